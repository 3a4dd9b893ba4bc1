#pragma once
// The dataset report button of a navigation container and its report form.
//
//   auto* info = new TqelnpDBInfo(form);
//   info->SetParent(navToolbar);   // enabled while the toolbar serves a dataset
//   info->Click();                 // "Dataset information for customer": Components, DataSet, Fields...
//
// Without a dataset the button says "DataSet is nil." instead.
#include <array>
#include <string>
#include <vector>

#include "foundation/base_forms.h"
#include "navigation/nav_buttons.h"
#include "navigation/ro_memo.h"

namespace qel {

class TButton;
class TPanel;
class TSaveDialog;
class TTabbedNotebook;

// A tabbed report about a dataset: one read-only memo a page, printable page by page or all at once,
// and saved as one text file.
class TqelsfDSInfo : public TqelSystemForm {
    QEL_CLASS(TqelsfDSInfo, TqelSystemForm)
    explicit TqelsfDSInfo(TComponent* owner);

    static constexpr int PageCount = 8;
    TTabbedNotebook* Notebook() const { return FNotebook; }
    // The memo of page `index` (0 "Components" ... 7 "DB Engine").
    TqelROMemo* Memo(int index) const { return FMemos.at(static_cast<size_t>(index)); }
    TqelROMemo* memComp() const { return FMemos[0]; }
    TqelROMemo* memDataSet() const { return FMemos[1]; }
    TqelROMemo* memFields() const { return FMemos[2]; }
    TqelROMemo* memIndexes() const { return FMemos[3]; }
    TqelROMemo* memParams() const { return FMemos[4]; }
    TqelROMemo* memDatabase() const { return FMemos[5]; }
    TqelROMemo* memSession() const { return FMemos[6]; }
    TqelROMemo* memEngine() const { return FMemos[7]; }
    TButton* OkButton() const { return FOk; }
    TButton* PrintButton() const { return FPrint; }
    TButton* SaveAllButton() const { return FSaveAll; }
    TButton* PrintAllButton() const { return FPrintAll; }
    TSaveDialog* SaveDialog() const { return FSaveDialog; }

    // The lines of all eight pages, one page after another.
    std::vector<std::string> AllLines() const;
    // Writes AllLines to `fileName` as text (raises the platform's file error when it cannot).
    void SaveAllTo(const std::string& fileName) const;
    // Prints the memo of the page on show.
    void PrintCurrent();
    // Prints all pages' lines as one job.
    void PrintAll();

protected:
    void PrintClick(TObject* sender);
    void PrintAllClick(TObject* sender);
    void SaveAllClick(TObject* sender);

    TTabbedNotebook* FNotebook = nullptr;
    std::array<TqelROMemo*, PageCount> FMemos{};
    TPanel* FBottom = nullptr;
    TButton* FOk = nullptr;
    TButton* FPrint = nullptr;
    TButton* FSaveAll = nullptr;
    TButton* FPrintAll = nullptr;
    TSaveDialog* FSaveDialog = nullptr;
};

// Appends the "Components" page's report on `button`: its name and owner, its parent and the parent's
// data source.
void AddComponentInfo(TStrings* Lines, TqelCustomnpBtn* button);

class TqelnpDBInfo : public TqelCustomnpBtn {
    QEL_CLASS(TqelnpDBInfo, TqelCustomnpBtn)
    explicit TqelnpDBInfo(TComponent* owner);
    void UpdateState() override;
    const char* DefaultGlyphName() const override { return "DBN_DBINFO"; }
    // Whether the container's data link was active at its last NPM_ACTIVECHANGED.
    bool LinkActive() const { return FLinkActive; }
    // A filled report form (owned by the button; the caller frees it), or null after the
    // "DataSet is nil." message.
    TqelsfDSInfo* CreateReport();

protected:
    void NavMessage(TMessage& message) override;
    void ContainerChanged() override;
    void ClickAction() override;
};

} // namespace qel
