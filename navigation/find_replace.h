#pragma once
// Find and replace across the records of a dataset: a navigation button that opens a small stay-on-top
// dialog and searches the active field (or all fields) record by record.
//
//   auto* find = new TqelnpFindReplace(form);
//   find->SetParent(navToolbar);
//   find->SetFindText("Smith");
//   find->FindNext();                 // moves to the next record whose active field contains "Smith"
#include <string>

#include "foundation/base_forms.h"
#include "navigation/field_editors.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/stdctrls.h"

namespace qel {

QEL_ENUM(TqelnpFindAction, nfaFind, nfaReplace)
QEL_ENUM(TqelnpFindOption, nfrMatchCase, nfrWholeField, nfrAllFields, nfrDown, nfrHideMatchCase,
         nfrHideWholeField, nfrHideAllFields, nfrHideUpDown, nfrDisableMatchCase, nfrDisableWholeField,
         nfrDisableAllFields, nfrDisableUpDown, nfrShowHelp, nfrShowProgress, nfrFocusField)
using TqelnpFindOptions = Set<TqelnpFindOption>;
QEL_ENUM(TqelnpReplaceOption, nfrShowReplace, nfrShowReplaceAll, nfrReplacePost, nfrReplaceFindNext)
using TqelnpReplaceOptions = Set<TqelnpReplaceOption>;

class TqelsfDBFindReplace;

class TqelnpFindReplace : public TqelnpActiveFieldBtn {
    QEL_CLASS(TqelnpFindReplace, TqelnpActiveFieldBtn)
    explicit TqelnpFindReplace(TComponent* owner);
    ~TqelnpFindReplace() override;

    TqelnpFindAction GetAction() const { return FAction; }
    void SetAction(TqelnpFindAction value) { FAction = value; }
    const std::string& GetFindText() const { return FFindText; }
    void SetFindText(const std::string& value);
    const std::string& GetReplaceText() const { return FReplaceText; }
    void SetReplaceText(const std::string& value) { FReplaceText = value; }
    int GetHelpContext() const { return FHelpContext; }
    void SetHelpContext(int value) { FHelpContext = value; }
    TqelnpFindOptions GetOptionsFind() const { return FOptionsFind; }
    void SetOptionsFind(TqelnpFindOptions value) { FOptionsFind = value; }
    TqelnpReplaceOptions GetOptionsReplace() const { return FOptionsReplace; }
    void SetOptionsReplace(TqelnpReplaceOptions value);
    QEL_EVENT(TqelnpFieldEvent, OnFind)
    QEL_EVENT(TqelnpFieldEvent, OnReplace)

    bool FindTextChanged() const { return FFindTextChanged; }
    int SearchCount() const { return FSearchCount; }
    TqelsfDBFindReplace* Dialog() const { return FDialog; }

    void UpdateState() override;
    const char* DefaultGlyphName() const override { return "DBN_FINDREPLACE"; }

    virtual bool SearchRecords(TBookmark& bookmark, TField*& field, bool& cancelled, bool mustModify,
                               bool includeStart);
    virtual void FocusFoundField(TField* field);
    virtual bool FieldMatches(TField* field, bool mustModify) const;
    virtual void CloseDialog();
    virtual bool FindNext();
    virtual bool Replace();
    virtual int ReplaceAll();

protected:
    void ClickAction() override;
    void NavMessage(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    // Counts a searched record. The label follows the count at most every ProgressInterval
    // milliseconds of the platform clock, so painting never dominates a long search.
    void ProgressStep();
    // Shows the count reached now (before a question, when the search ends).
    void FlushProgress();
    // The search keeps the dataset's controls disabled; they are enabled again once, on every exit.
    void ControlsOff();
    void RestoreControls();
    void ShowSearching(bool visible);
    bool BeginSearch();
    void NotFound() const;
    // Writes the replacement into `field` as Replace does.
    void WriteReplacement(TField* field) const;
    friend class TqelsfDBFindReplace;

    TqelnpFindAction FAction = nfaFind;
    std::string FFindText, FReplaceText;
    int FHelpContext = 0;
    TqelnpFindOptions FOptionsFind{nfrDown, nfrShowProgress, nfrFocusField};
    TqelnpReplaceOptions FOptionsReplace{nfrShowReplace, nfrShowReplaceAll, nfrReplacePost,
                                         nfrReplaceFindNext};
    TqelsfDBFindReplace* FDialog = nullptr;
    bool FFindTextChanged = false;
    int FSearchCount = 0;
    TDataSet* FLastDataset = nullptr;
    // While Replace All runs: the record it started on, where a wrapped search stops.
    TBookmark FStopBookmark;
    TDataSet* FControlsDataset = nullptr;
    // Where the last FindNext matched, so the next one goes on from there.
    TBookmark FLastFoundBookmark;
    TField* FLastFoundField = nullptr;
    // FindText upper-cased once, for the searches without match case.
    std::string FFindTextUpper;
    // The count the label shows, and when it was painted (-1: not yet in this search).
    int FProgressShown = -1;
    uint64_t FProgressShownAt = 0;

public:
    static constexpr uint64_t ProgressInterval = 50;
};

// The find/replace dialog a TqelnpFindReplace opens (owned by the button).
class TqelsfDBFindReplace : public TqelSystemForm {
    QEL_CLASS(TqelsfDBFindReplace, TqelSystemForm)
    explicit TqelsfDBFindReplace(TComponent* owner);
    ~TqelsfDBFindReplace() override;

    TqelnpFindReplace* Button() const { return FButton; }
    // Switches to replace mode (caption, replace box, buttons); `focus` moves the focus as the user's
    // switch does.
    void SwitchToReplace(bool focus);
    bool ReplaceMode() const { return FReplaceMode; }
    // Places the dialog below the button (above it or further left at the screen's edges).
    void PlaceAtButton();

    TLabel* lblFind = nullptr;
    TEdit* edtFind = nullptr;
    TLabel* lblReplace = nullptr;
    TEdit* edtReplace = nullptr;
    TCheckBox* chkMatchCase = nullptr;
    TCheckBox* chkMatchWholeField = nullptr;
    TCheckBox* chkSearchAllFields = nullptr;
    TRadioGroup* rgDirection = nullptr;
    TButton* btnFindNext = nullptr;
    TButton* btnClose = nullptr;
    TButton* btnReplace = nullptr;
    TButton* btnReplaceAll = nullptr;
    TButton* btnHelp = nullptr;
    TLabel* lblSearching = nullptr;

protected:
    void DoClose(TCloseAction& action) override;
    void KeyDown(uint16_t& key, TShiftState shift) override;

private:
    void OptionClick(TObject* sender);
    void FindChange(TObject* sender);
    TqelnpFindReplace* FButton = nullptr;
    bool FReplaceMode = false;
    bool FSettingUp = false;
};

} // namespace qel
