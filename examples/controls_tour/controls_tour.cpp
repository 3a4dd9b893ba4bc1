// A window with the platform's tab and page controls, tabbed notebook, status and progress bars,
// bitmap buttons, actions shared by buttons and menu items, menu images and column breaks, and F1
// help; on either backend.
//   controls_tour [--backend headless|sdl] [--snapshot FILE]
// With --snapshot the program paints once, writes a PNG of the screen and exits.
#include <cstdio>
#include <string>

#include "platform/controls/actions.h"
#include "platform/controls/buttons.h"
#include "platform/controls/comctrls.h"
#include "platform/controls/tabs.h"
#include "platform/core/filer.h"
#include "platform/windows/backend.h"

using namespace qel;

namespace {

// A form built in code. Build sets every field below, and the event handlers use them, so Build
// must run before the form is shown or any action, menu item or page change fires.
class TTourForm : public TForm {
    QEL_CLASS(TTourForm, TForm)
    explicit TTourForm(TComponent* owner) : TForm(owner) {}

    // NewSheet attaches new sheets to this page control, so it must exist before the first
    // NewSheet call.
    TPageControl* Pages = nullptr;
    TStatusBar* Status = nullptr;
    // Stepped and reset by the two actions; ResetUpdate also reads its position.
    TProgressBar* Progress = nullptr;
    TAction* StepAction = nullptr;
    TAction* ResetAction = nullptr;

    void Build() {
        SetCaption("Controls tour");
        SetBounds(40, 40, 560, 400);
        SetHelpContext(1);
        // Actions: one command for a button, a menu item and a shortcut.
        auto* images = new TImageList(this);
        for (TColor c : {clGreen, clRed}) {
            TBitmap b;
            b.SetSize(16, 16);
            b.GetCanvas()->GetBrush()->SetColor(clOlive);
            b.GetCanvas()->FillRect({0, 0, 16, 16});
            b.GetCanvas()->GetBrush()->SetColor(c);
            b.GetCanvas()->Ellipse(2, 2, 14, 14);
            images->AddMasked(&b, clOlive);
        }
        auto* actions = new TActionList(this);
        actions->SetImages(images);
        // F5 with no modifier keys. Image 0 gives the Step action the green circle.
        StepAction = NewAction(actions, "&Step", ShortCut(VK_F5, {}), 0, &TTourForm::StepExecute);
        ResetAction = NewAction(actions, "&Reset", ShortCut('R', {ssCtrl}), 1, &TTourForm::ResetExecute);
        // The action list calls ResetUpdate, so Reset is enabled only while the progress position
        // is above zero.
        ResetAction->SetOnUpdate(TNotifyEvent(this, &TTourForm::ResetUpdate));
        auto* menu = new TMainMenu(this);
        menu->SetImages(images);
        auto* run = new TMenuItem(this);
        run->SetCaption("&Run");
        menu->GetItems()->Add(run);
        // Each menu item takes its caption, shortcut, image and click from its action, so the menu
        // and the buttons run the same command.
        for (TAction* a : {StepAction, ResetAction}) {
            auto* item = new TMenuItem(this);
            item->SetAction(a);
            run->Add(item);
        }
        auto* view = new TMenuItem(this);
        view->SetCaption("&Pages");
        menu->GetItems()->Add(view);
        // Six page items. At i == 3 ("Page 4") a bar break starts a second column. The tag keeps i
        // for PageClick, which shows i + 1.
        for (int i = 0; i < 6; ++i) {
            auto* item = new TMenuItem(this);
            item->SetCaption("Page &" + std::to_string(i + 1));
            if (i == 3) item->SetBreak(mbBarBreak);
            item->SetTag(i);
            item->SetOnClick(TNotifyEvent(this, &TTourForm::PageClick));
            view->Add(item);
        }
        SetMenu(menu);

        Status = new TStatusBar(this);
        Status->SetParent(this);
        // Two panels, 160 and 120 wide. Panel 0 is the one the handlers rewrite.
        for (int w : {160, 120}) Status->GetPanels()->Add()->SetWidth(w);
        Status->GetPanels()->Items(0)->SetText("Ready");
        Status->GetPanels()->Items(1)->SetText("F1: help");
        Status->GetPanels()->Items(1)->SetAlignment(taCenter);

        Pages = new TPageControl(this);
        Pages->SetParent(this);
        Pages->SetAlign(alClient);
        TTabSheet* buttons = NewSheet("Buttons and bars");
        TTabSheet* tabs = NewSheet("Tabs");
        NewSheet("Notebook");
        // Wired after the sheets are added. PageChange reads the active page's caption.
        Pages->SetOnChange(TNotifyEvent(this, &TTourForm::PageChange));

        // The six kinds of button are stacked 32 apart, at y = 12, 44, ... 172.
        int y = 12;
        for (TBitBtnKind k : {bkOK, bkCancel, bkHelp, bkYes, bkNo, bkClose}) {
            auto* b = new TBitBtn(this);
            b->SetParent(buttons);
            b->SetBounds(12, y, 90, 27);
            b->SetKind(k);
            y += 32;
        }
        auto* stepButton = new TButton(this);
        stepButton->SetParent(buttons);
        stepButton->SetBounds(130, 12, 90, 25);
        stepButton->SetAction(StepAction);
        auto* resetButton = new TButton(this);
        resetButton->SetParent(buttons);
        resetButton->SetBounds(230, 12, 90, 25);
        resetButton->SetAction(ResetAction);
        // bkAll with the glyph above the caption, so this button is 52 high instead of 27.
        auto* glyphTop = new TBitBtn(this);
        glyphTop->SetParent(buttons);
        glyphTop->SetBounds(130, 50, 90, 52);
        glyphTop->SetKind(bkAll);
        glyphTop->SetLayout(blGlyphTop);
        Progress = new TProgressBar(this);
        Progress->SetParent(buttons);
        Progress->SetBounds(130, 120, 250, 18);
        // The start at 40 makes Reset enabled from the start. The second bar at 65 is drawn smooth
        // for comparison.
        Progress->SetPosition(40);
        auto* smooth = new TProgressBar(this);
        smooth->SetParent(buttons);
        smooth->SetBounds(130, 146, 250, 18);
        smooth->SetSmooth(true);
        smooth->SetPosition(65);

        auto* bottom = new TTabControl(this);
        bottom->SetParent(tabs);
        bottom->SetBounds(8, 8, 250, 120);
        bottom->SetTabPosition(tpBottom);
        // One tab per line of text: Alpha, Beta and Gamma, so index 1 selects Beta.
        bottom->GetTabs()->SetText("Alpha\nBeta\nGamma\n");
        bottom->SetTabIndex(1);
        auto* left = new TTabControl(this);
        left->SetParent(tabs);
        left->SetBounds(270, 8, 250, 120);
        left->SetTabPosition(tpLeft);
        left->GetTabs()->SetText("One\nTwo\n");
        left->SetTabIndex(0);
        auto* multi = new TTabControl(this);
        multi->SetParent(tabs);
        multi->SetBounds(8, 140, 250, 120);
        multi->SetMultiLine(true);
        multi->GetTabs()->SetText("January\nFebruary\nMarch\nApril\nMay\nJune\n");
        // Six months on a multi-line control; index 4 selects May.
        multi->SetTabIndex(4);
        auto* buttonTabs = new TTabControl(this);
        buttonTabs->SetParent(tabs);
        buttonTabs->SetBounds(270, 140, 250, 120);
        buttonTabs->SetStyle(tsButtons);
        buttonTabs->GetTabs()->SetText("Left\nCentre\nRight\n");
        buttonTabs->SetTabIndex(0);

        auto* notebook = new TTabbedNotebook(this);
        // Index 2 is the "Notebook" sheet made by the third NewSheet call.
        notebook->SetParent(Pages->Pages(2));
        notebook->SetAlign(alClient);
        notebook->GetPages()->SetText("General\nAddress\nNotes\nOrders\nHistory\n");
        // Five pages at three per row lay out the tabs in two rows.
        notebook->SetTabsPerRow(3);
        auto* note = new TLabel(this);
        note->SetParent(notebook->Page(0));
        note->SetBounds(12, 12, 300, 20);
        note->SetCaption("Pages of a tabbed notebook");
    }

    // The new sheet is owned by the form and belongs to Pages.
    TTabSheet* NewSheet(const std::string& caption) {
        auto* s = new TTabSheet(this);
        s->SetPageControl(Pages);
        s->SetCaption(caption);
        return s;
    }

    // Makes an action owned by the form and put in the list. For example "&Step" gets the hint
    // "Step the progress bar".
    TAction* NewAction(TActionList* list, const std::string& caption, TShortCut sc, int image,
                       void (TTourForm::*handler)(TObject*)) {
        auto* a = new TAction(this);
        a->SetActionList(list);
        a->SetCaption(caption);
        a->SetShortCut(sc);
        a->SetImageIndex(image);
        a->SetHint(StripHotkey(caption) + " the progress bar");
        a->SetOnExecute(TNotifyEvent(this, handler));
        return a;
    }

    void StepExecute(TObject*) {
        // The position grows by the bar's step, and panel 0 then shows the new value.
        Progress->StepIt();
        Status->GetPanels()->Items(0)->SetText("Position " + std::to_string(Progress->GetPosition()));
    }
    void ResetExecute(TObject*) {
        Progress->SetPosition(0);
        Status->GetPanels()->Items(0)->SetText("Ready");
    }
    void ResetUpdate(TObject*) { ResetAction->SetEnabled(Progress->GetPosition() > 0); }
    void PageClick(TObject* sender) {
        // Only the page menu items use this handler, so the sender is always one of them. Its tag
        // holds the zero-based index.
        int i = static_cast<TMenuItem*>(sender)->GetTag();
        Status->GetPanels()->Items(0)->SetText("Page " + std::to_string(i + 1) + " chosen");
    }
    void PageChange(TObject*) {
        Status->GetPanels()->Items(0)->SetText(Pages->GetActivePage()->GetCaption());
    }
};
QEL_IMPLEMENT_CLASS(TTourForm)

} // namespace

int main(int argc, char** argv) {
    std::string snapshot;
    // The loop stops before the last argument, so a trailing --snapshot with no file is ignored.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--snapshot") snapshot = argv[i + 1];
    std::string backend = ChooseBackendName(argc, argv);
    // A picture is taken on the headless backend unless "--backend" is the very first argument, so
    // only an explicit choice keeps sdl for a snapshot.
    if (!snapshot.empty() && backend == "sdl" && std::string(argc > 1 ? argv[1] : "") != "--backend")
        backend = "headless";
    // If the chosen backend fails, the headless one is tried next; the program exits with 1 only
    // when that fails too.
    if (!StartBackend(backend, 800, 600)) {
        std::fprintf(stderr, "controls_tour: cannot start the %s backend\n", backend.c_str());
        if (backend == "headless" || !StartBackend("headless", 800, 600)) return 1;
    }
    EnsureApplication();
    Application->Initialize();
    // F1 help is answered here: the handler prints the data it receives, and callHelp = false with
    // result = true marks it handled without calling a help system.
    Application->SetOnHelp(THelpEvent([](uint16_t, intptr_t data, bool& callHelp, bool& result) {
        std::printf("help context %ld\n", static_cast<long>(data));
        callHelp = false;
        result = true;
    }));
    auto* form = CreateComponent<TTourForm>(Application);
    form->Build();
    Application->AddCreatedForm(form);
    form->Show();
    // One round of messages paints the form, then the whole screen is saved and the program
    // returns without entering the message loop.
    if (!snapshot.empty()) {
        Application->ProcessMessages();
        SaveScreenPng(snapshot);
        std::printf("%s\n", snapshot.c_str());
        return 0;
    }
    Application->Run();
    return 0;
}
