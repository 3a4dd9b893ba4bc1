#pragma once
// The Component Browser: a floating window beside the main window holding a button bar whose pages
// carry lists of large-icon items, one item per demonstration. Choosing an item shows its page in the
// main window's animation frame. The bar and its image lists come from the form file; the pages and
// their lists are built from the demonstration catalogue.
#include <string>
#include <vector>

#include "buttons/button_bar.h"
#include "buttons/button_list.h"
#include "buttons/spin.h"
#include "platform/controls/combobox.h"
#include "platform/controls/forms.h"
#include "platform/controls/stdctrls.h"

namespace qel {

class TfrmMain;
class TqelAnimationFrame;

class TfrmComponentBrowser : public TForm {
    QEL_CLASS(TfrmComponentBrowser, TForm)
    using TForm::TForm;

    TqelButtonBar* qelButtonBar1 = nullptr;
    TImageList* ImageList1 = nullptr; // the items' 32 x 32 picture (0), and its low-colour form (1)
    TImageList* ImageList2 = nullptr; // the page buttons: 0 closed page, 1 open page

    // Builds the pages and lists; the items link to the pages of `main` and show them there. With
    // `lowColor` the bar takes the system colours and six lists lose their gradient; with
    // `databaseMissing` the items of the database demonstrations are disabled.
    void Populate(TfrmMain* main, bool lowColor, bool databaseMissing);

    // The lists in the order of the bar's pages.
    const std::vector<TqelButtonList*>& Lists() const { return FLists; }
    TqelButtonPage* FindPage(const std::string& caption) const;
    TqelButtonListItem* FindItem(const std::string& pageCaption, const std::string& itemCaption) const;

    void qelButtonList1SelectItem(TObject* Sender, TqelButtonListItem* Item);
    void qelButtonBar1Changing(TObject* Sender, TqelButtonPage* Page, bool& AllowChange);

    // The options page: the main window's page-change settings. Opening the page fills the controls
    // from the animation frame without writing anything back; changing a control sets the frame.
    TqelButtonPage* qelButtonPage7 = nullptr;
    TComboBox* cboAnimation = nullptr;
    TqelSpinEdit* speAnimationSteps = nullptr;
    TqelSpinEdit* speAnimationTime = nullptr;
    TCheckBox* chkHotTrack = nullptr;
    TRadioButton* rdoTransitionEffects = nullptr;
    TRadioButton* rdoWindowAnimation = nullptr;
    bool UpdatingOptions() const { return FUpdatingOptions; }

    void qelButtonBar1Change(TObject* Sender);
    void cboAnimationClick(TObject* Sender);
    void speAnimationStepsChange(TObject* Sender);
    void speAnimationTimeChange(TObject* Sender);
    void chkHotTrackClick(TObject* Sender);
    void rdoTransitionEffectsClick(TObject* Sender);
    void rdoWindowAnimationClick(TObject* Sender);

protected:
    void AfterStreaming() override;

private:
    void BuildOptionsPage(bool lowColor);
    TqelAnimationFrame* Frame() const;

    TfrmMain* FMain = nullptr;
    bool FUpdatingOptions = false;
    std::vector<TqelButtonList*> FLists;
};

// Where the browser goes beside the main window. `browserWidth` is the browser's stored width at 96
// dots per inch. When the screen is narrower than both windows side by side the main window is
// maximised and the browser overlaps its right side; otherwise the pair is centred on the screen with
// the browser on the left, both as high as the main window.
struct TBrowserPlacement {
    bool MaximizeMain = false;
    TRect Main;    // the main window's bounds (unchanged when maximised)
    TRect Browser; // the browser's bounds
};
TBrowserPlacement PlaceBrowser(int browserWidth, int dpi, const TRect& mainBounds,
                               const TRect& maximizedBounds, int screenWidth, int screenHeight);

} // namespace qel
