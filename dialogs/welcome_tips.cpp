/*
 * Shows a welcome dialog and keeps it in step with its owning component. The component holds the
 * captions, progress settings and visible buttons. Show creates a TqelsfTip through the form
 * factory, copies those settings into it, and shows it modal or modeless. The ini-backed subclass
 * opens its ini file and optional shared tip file around each showing, and from them answers
 * whether to show, stores the check box choice and supplies tips, unless event handlers take over.
 * The dialog builds its controls in code and takes its check state and first tip from the owner.
 * When destroyed it tells the owner, which drops its pointer and closes the files.
 */
#include "dialogs/welcome_tips.h"

#include <algorithm>

#include "buttons/aligned_buttons.h"
#include "dialogs/tip_file.h"
#include "foundation/form_factory.h"
#include "platform/controls/dialogs.h"
#include "platform/core/files.h"
#include "platform/core/format.h"
#include "platform/graphics/bitmap.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelCustomWelcomeTips)

QEL_IMPLEMENT_CLASS(TqelWelcomeTips, [](auto& c) {
    using W = TqelWelcomeTips;
    c.Property("AutoShow", &W::GetAutoShow, &W::SetAutoShow).Default(true);
    c.Property("Caption", &W::GetCaption, &W::SetCaption).Default("Welcome");
    c.Object("CaptionGreeting", &W::GetCaptionGreeting, &W::SetCaptionGreeting);
    c.Property("CaptionProgress", &W::GetCaptionProgress, &W::SetCaptionProgress)
        .Default("Please wait while #AppTitle# loads ...");
    c.Property("CaptionShowNext", &W::GetCaptionShowNext, &W::SetCaptionShowNext)
        .Default("&Show this Welcome Screen the next time you start #AppTitle#");
    c.Property("CaptionTip", &W::GetCaptionTip, &W::SetCaptionTip).Default("Did you know...");
    c.Property("HelpContents", &W::GetHelpContents, &W::SetHelpContents).Default(0);
    c.Property("HelpWhatsNew", &W::GetHelpWhatsNew, &W::SetHelpWhatsNew).Default(0);
    c.Property("IniLocal", &W::GetIniLocal, &W::SetIniLocal).Default(false);
    c.Property("IniFileName", &W::GetIniFileName, &W::SetIniFileName);
    c.Property("ProgressMin", &W::GetProgressMin, &W::SetProgressMin).Default(0);
    c.Property("ProgressMax", &W::GetProgressMax, &W::SetProgressMax).Default(100);
    c.Property("ProgressPos", &W::GetProgressPos, &W::SetProgressPos).Default(0);
    c.Property("ProgressStep", &W::GetProgressStep, &W::SetProgressStep).Default(10);
    c.Property("SharedTipFileName", &W::GetSharedTipFileName, &W::SetSharedTipFileName);
    c.Property("ShowProgress", &W::GetShowProgress, &W::SetShowProgress).Default(false);
    c.Property("ShowModal", &W::GetShowModal, &W::SetShowModal).Default(false);
    c.Property("StayOnTop", &W::GetStayOnTop, &W::SetStayOnTop).Default(true);
    c.Event("OnGetShow", &W::GetOnGetShow, &W::SetOnGetShow);
    c.Event("OnSetShow", &W::GetOnSetShow, &W::SetOnSetShow);
    c.Event("OnGetTip", &W::GetOnGetTip, &W::SetOnGetTip);
    // Matches the header's initialiser: only the Next Tip and Close buttons show unless changed.
    c.Property("VisibleButtons", &W::GetVisibleButtons, &W::SetVisibleButtons)
        .Default(TqelTipButtons{qtbNextTip, qtbClose});
})

QEL_IMPLEMENT_CLASS(TqelsfTip)

namespace {
// Runs at static initialisation so the form factory knows TqelsfTip before Show asks it to create
// one; the bool exists only to run the lambda.
const bool GRegistered = [] {
    FormFactory()->RegisterForm(TqelsfTip::StaticClass());
    return true;
}();

const char* const kTips = "TIPS";
// The info panel, its two labels and the bulb's background all use this colour, so the bulb's
// square blends into the panel.
constexpr TColor kInfoColor = TColor(15204351);

// The light bulb beside the tip, drawn once.
void DrawBulb(TPicture* picture) {
    // Sized to match imgBulb's 32x38 bounds; the drawing is a yellow ellipse for the glass, a grey
    // base crossed by two lines and a small cap below it.
    TBitmap bmp;
    bmp.SetSize(32, 38);
    TCanvas* cv = bmp.GetCanvas();
    cv->GetBrush()->SetColor(kInfoColor);
    cv->FillRect({0, 0, 32, 38});
    cv->GetPen()->SetColor(clBlack);
    cv->GetBrush()->SetColor(clYellow);
    cv->Ellipse(4, 1, 28, 25);
    cv->GetBrush()->SetColor(clGray);
    cv->Rectangle(10, 24, 22, 34);
    cv->MoveTo(10, 28);
    cv->LineTo(22, 28);
    cv->MoveTo(10, 31);
    cv->LineTo(22, 31);
    cv->Rectangle(13, 34, 19, 37);
    picture->Assign(&bmp);
}
} // namespace

// Copies the text between matches and appends the title at each one, resuming after the key, so a
// title that itself contains the key is not expanded again; with title "Editor", "Welcome to
// #AppTitle#" becomes "Welcome to Editor", and with no Application every key is simply removed.
std::string ReplaceAppTitle(const std::string& text) {
    static const std::string key = "#AppTitle#";
    const std::string title = Application ? Application->GetTitle() : std::string();
    std::string out;
    size_t pos = 0;
    while (true) {
        const size_t hit = text.find(key, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out += title;
        pos = hit + key.size();
    }
    // The tail after the last match, or the whole text when there was none.
    out.append(text, pos, std::string::npos);
    return out;
}

// ---- base ----------------------------------------------------------------------------------------------

TqelCustomWelcomeTips::TqelCustomWelcomeTips(TComponent* owner) : TComponent(owner) {
    // One greeting line per list entry; Show joins them with CRLF.
    FCaptionGreeting = std::make_unique<TStringList>();
    FCaptionGreeting->Add("Welcome to #AppTitle#");
}

// FDialog is cleared and the dialog's back pointer nulled before delete, so the dialog's
// destructor does not call DialogDestroyed on this object.
TqelCustomWelcomeTips::~TqelCustomWelcomeTips() {
    // The dialog would call back into a component that is half gone: cut it loose first.
    if (FDialog) {
        TqelsfTip* d = FDialog;
        FDialog = nullptr;
        d->FTips = nullptr;
        delete d;
    }
}

// While the dialog is tearing itself down FDialog is still set until DialogDestroyed runs; this
// keeps the setters from touching its controls then.
TqelsfTip* TqelCustomWelcomeTips::Dialog() const {
    return FDialog && !FDialog->IsDestroying() ? FDialog : nullptr;
}

void TqelCustomWelcomeTips::SetCaptionProgress(std::string v) {
    // An unchanged value returns early; a changed one is stored and, when a live dialog exists,
    // pushed into its control, and the same holds for the setters below.
    if (v == FCaptionProgress) return;
    FCaptionProgress = std::move(v);
    if (Dialog()) FDialog->lblProgress->SetCaption(ReplaceAppTitle(FCaptionProgress));
}

void TqelCustomWelcomeTips::SetProgressMin(int v) {
    if (v == FProgressMin) return;
    FProgressMin = v;
    if (Dialog()) FDialog->ProgressBar->SetMin(v);
}

void TqelCustomWelcomeTips::SetProgressMax(int v) {
    if (v == FProgressMax) return;
    FProgressMax = v;
    if (Dialog()) FDialog->ProgressBar->SetMax(v);
}

void TqelCustomWelcomeTips::SetProgressPos(int v) {
    if (v == FProgressPos) return;
    FProgressPos = v;
    if (Dialog()) FDialog->ProgressBar->SetPosition(v);
}

void TqelCustomWelcomeTips::SetProgressStep(int v) {
    if (v == FProgressStep) return;
    FProgressStep = v;
    if (Dialog()) FDialog->ProgressBar->SetStep(v);
}

void TqelCustomWelcomeTips::SetShowProgress(bool v) {
    if (v == FShowProgress) return;
    FShowProgress = v;
    if (Dialog()) {
        FDialog->pnlProgress->SetVisible(v);
        // Showing or hiding the progress panel changes the needed client height, so the layout is
        // recomputed.
        FDialog->UpdateLayout();
    }
}

void TqelCustomWelcomeTips::Show() {
    EnsureApplication();
    // The dialog is owned by this component; its constructor already asks this component for the
    // check box state and the first tip, so anything those calls need must be ready before Show.
    FDialog = static_cast<TqelsfTip*>(FormFactory()->CreateForm(TqelsfTip::StaticClass(), this));
    TqelsfTip* d = FDialog;
    d->btnNext->SetVisible(FVisibleButtons.Contains(qtbNextTip));
    d->btnHelp->SetVisible(FVisibleButtons.Contains(qtbHelpContents));
    d->btnHelp->SetHelpContext(FHelpContents);
    d->btnWhatsNew->SetVisible(FVisibleButtons.Contains(qtbHelpWhatsNew));
    d->btnWhatsNew->SetHelpContext(FHelpWhatsNew);
    d->btnClose->SetVisible(FVisibleButtons.Contains(qtbClose));
    d->SetCaption(FCaption);
    std::string greeting;
    // Lines are joined without a trailing break: "A" and "B" give "A\r\nB".
    for (int i = 0; i < FCaptionGreeting->Count(); ++i) {
        if (i) greeting += "\r\n";
        greeting += FCaptionGreeting->Get(i);
    }
    d->lblGreeting->SetCaption(ReplaceAppTitle(greeting));
    d->chkShowNext->SetCaption(ReplaceAppTitle(FCaptionShowNext));
    // The tip heading is the one text not passed through ReplaceAppTitle.
    d->lblDidYouKnow->SetCaption(FCaptionTip);
    d->lblProgress->SetCaption(ReplaceAppTitle(FCaptionProgress));
    d->ProgressBar->SetMax(FProgressMax);
    d->ProgressBar->SetMin(FProgressMin);
    d->ProgressBar->SetPosition(FProgressPos);
    d->ProgressBar->SetStep(FProgressStep);
    d->pnlProgress->SetVisible(FShowProgress);
    // Replaces the fsStayOnTop the dialog's constructor set.
    d->SetFormStyle(FStayOnTop ? fsStayOnTop : fsNormal);
    // Either way the dialog frees itself on close (DoClose sets caFree), and its destructor clears
    // FDialog through DialogDestroyed.
    if (FShowModal)
        d->ShowModal();
    else
        d->Show();
}

void TqelCustomWelcomeTips::DialogDestroyed() {
    FDialog = nullptr;
}

void TqelCustomWelcomeTips::Execute() {
    if (GetShowDialog()) Show();
}

void TqelCustomWelcomeTips::Loaded() {
    TComponent::Loaded();
    // Auto show happens only after streaming and only at run time.
    if (FAutoShow && !IsDesigning() && GetShowDialog()) Show();
}

// ---- ini storage ---------------------------------------------------------------------------------------

TqelWelcomeTips::TqelWelcomeTips(TComponent* owner) : TqelCustomWelcomeTips(owner) {}

// Same detaching as the base destructor, done here so the dialog goes before the files are closed;
// the base destructor then finds FDialog null.
TqelWelcomeTips::~TqelWelcomeTips() {
    if (FDialog) {
        TqelsfTip* d = FDialog;
        FDialog = nullptr;
        d->FTips = nullptr;
        delete d;
    }
    CloseIniFiles();
}

std::string TqelWelcomeTips::IniPath() const {
    // With IniLocal the name is taken relative to ProgramFolder(), e.g. "tips.ini" becomes
    // ProgramFolder() + "tips.ini".
    return FIniLocal ? ProgramFolder() + FIniFileName : FIniFileName;
}

void TqelWelcomeTips::Warn(const std::string& text) {
    // FWarned is reset only in Show, so one showing reports at most one missing file, even when
    // both are missing.
    if (FWarned) return;
    FWarned = true;
    MessageDlg(text, mtWarning, TMsgDlgButtons{mbOK}, 0);
}

void TqelWelcomeTips::OpenIniFiles() {
    if (IsDesigning()) return;
    // Both files go first: a shared file opened while the ini file was missing is not left behind.
    CloseIniFiles();
    // With no file name nothing opens and FFilesOpen stays false.
    if (FIniFileName.empty()) return;
    // Set even when the ini file turns out to be missing, so GetShowDialog treats the files as
    // open and does not reopen them.
    FFilesOpen = true;
    const std::string path = IniPath();
    if (FileExists(path))
        FIniFile = std::make_unique<TIniFile>(path);
    else
        Warn(Format("Ini File \"%s\" was not found.", {path}));
    if (!FSharedTipFileName.empty()) {
        if (FileExists(FSharedTipFileName))
            FSharedTipFile = std::make_unique<TIniFile>(FSharedTipFileName);
        else
            Warn(Format("Shared Tip File \"%s\" was not found.", {FSharedTipFileName}));
    }
}

void TqelWelcomeTips::CloseIniFiles() {
    FIniFile.reset();
    FSharedTipFile.reset();
    FFilesOpen = false;
}

bool TqelWelcomeTips::GetShowDialog() {
    // Files are opened only when closed and closed again afterwards; a call while Show holds them
    // open leaves them open.
    const bool wasClosed = !FFilesOpen;
    if (wasClosed) OpenIniFiles();
    bool show = false;
    try {
        if (FOnGetShow) {
            // The handler starts from true and may change it; without a handler or ini file the
            // answer is false.
            show = true;
            FOnGetShow(this, show);
        } else if (FIniFile) {
            // A missing key counts as showing.
            show = FIniFile->ReadBool(kTips, "ShowOnStartup", true);
        }
    } catch (...) {
        // The files are closed on the exception path too, then the exception continues.
        if (wasClosed) CloseIniFiles();
        throw;
    }
    if (wasClosed) CloseIniFiles();
    return show;
}

// Opens no files itself: without a handler, it writes only while Show holds the ini file open, and
// not at all when IniReadOnly is set.
void TqelWelcomeTips::SetShowDialog(bool showDialog) {
    if (FOnSetShow)
        FOnSetShow(this, showDialog);
    else if (FIniFile && !IniReadOnly)
        FIniFile->WriteBool(kTips, "ShowOnStartup", showDialog);
}

void TqelWelcomeTips::GetTip(std::string& tipText) {
    tipText.clear();
    if (FOnGetTip) {
        // The handler gets TipIndex by reference, so it can advance the tip number itself.
        FOnGetTip(this, TipIndex, tipText);
        return;
    }
    if (!FIniFile) return;
    // The reading of the next tip is left to ReadNextTip, given the shared file (possibly null),
    // the tip number and the read-only flag.
    tipText = ReadNextTip(*FIniFile, FSharedTipFile.get(), TipIndex, IniReadOnly);
}

void TqelWelcomeTips::Show() {
    FWarned = false;
    // Files open before the base Show because the dialog's constructor calls GetShowDialog and
    // GetTip; they stay open until DialogDestroyed.
    OpenIniFiles();
    TqelCustomWelcomeTips::Show();
}

void TqelWelcomeTips::DialogDestroyed() {
    TqelCustomWelcomeTips::DialogDestroyed();
    // The files live exactly as long as the dialog.
    CloseIniFiles();
}

// ---- the dialog ----------------------------------------------------------------------------------------

TqelsfTip::TqelsfTip(TComponent* owner) : TqelForm(owner) {
    auto* tips = dynamic_cast<TqelCustomWelcomeTips*>(owner);
    // Thrown before any control exists or the owner is stored, so the destructor finds FTips null
    // and notifies no one.
    if (!tips) throw Exception("This component must be owned by TqelCustomWelcomeTips");
    SetBorderStyle(bsDialog);
    SetBorderIcons(TBorderIcons{biSystemMenu});
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    SetAutoScroll(false);
    GetFont()->SetName("MS Sans Serif");
    GetFont()->SetHeight(-11);
    SetClientSize(486, 316);
    // Each panel is put in its place before it is aligned: aligning a control first puts it ahead of
    // the others with the same alignment that are not clearly before it, which would stack the centre
    // above the greeting (and the check box row below the progress panel).
    auto panel = [this](const char* name, TAlign align, int top, int height) {
        auto* p = new TPanel(this);
        p->SetName(name);
        p->SetParent(this);
        p->SetBevelOuter(bvNone);
        p->SetCaption("");
        p->SetBounds(0, top, GetClientWidth(), height);
        p->SetAlign(align);
        return p;
    };
    auto button = [this](TWinControl* parent, const char* name, const char* caption, int x, int y) {
        auto* b = new TButton(this);
        b->SetName(name);
        b->SetParent(parent);
        b->SetCaption(caption);
        b->SetBounds(x, y, 113, 23);
        return b;
    };
    // Heights add up to the client height of 316: top 0..41, centre 41..221, bottom row 221..262
    // and progress 262..316.
    pnlTop = panel("pnlTop", alTop, 0, 41);
    lblGreeting = new TLabel(this);
    lblGreeting->SetName("lblGreeting");
    lblGreeting->SetParent(pnlTop);
    lblGreeting->SetLeft(16);
    lblGreeting->SetTop(10);
    lblGreeting->GetFont()->SetName("Times New Roman");
    lblGreeting->GetFont()->SetHeight(-24);
    lblGreeting->GetFont()->SetStyle(TFontStyles{fsBold});
    pnlCenter = panel("pnlCenter", alTop, 41, 180);
    pnlInfo = new TPanel(this);
    pnlInfo->SetName("pnlInfo");
    pnlInfo->SetParent(pnlCenter);
    pnlInfo->SetBounds(13, 6, 329, 155);
    pnlInfo->SetBevelOuter(bvLowered);
    pnlInfo->SetColor(kInfoColor);
    pnlInfo->SetCaption("");
    imgBulb = new TImage(this);
    imgBulb->SetName("imgBulb");
    // The bulb and the two texts sit on the info panel: a windowed panel covers whatever its parent
    // paints beneath it, so graphic controls beside it on the centre panel would never show.
    imgBulb->SetParent(pnlInfo);
    imgBulb->SetBounds(13, 18, 32, 38);
    DrawBulb(imgBulb->GetPicture());
    lblDidYouKnow = new TLabel(this);
    lblDidYouKnow->SetName("lblDidYouKnow");
    lblDidYouKnow->SetParent(pnlInfo);
    lblDidYouKnow->SetBounds(61, 27, 100, 13);
    lblDidYouKnow->SetColor(kInfoColor);
    lblDidYouKnow->GetFont()->SetStyle(TFontStyles{fsBold});
    lblTip = new TLabel(this);
    lblTip->SetName("lblTip");
    lblTip->SetParent(pnlInfo);
    lblTip->SetAutoSize(false);
    lblTip->SetWordWrap(true);
    lblTip->SetBounds(61, 58, 249, 81);
    lblTip->SetColor(kInfoColor);
    btnNext = button(pnlCenter, "btnNext", "Next &Tip", 356, 6);
    btnHelp = button(pnlCenter, "btnHelp", "&Help Contents", 356, 34);
    btnWhatsNew = button(pnlCenter, "btnWhatsNew", "What's &New", 356, 62);
    bvlButtons = new TBevel(this);
    bvlButtons->SetName("bvlButtons");
    bvlButtons->SetParent(pnlCenter);
    bvlButtons->SetShape(bsTopLine);
    bvlButtons->SetBounds(356, 160, 113, 2);
    // The progress panel is placed at the very bottom and pnlBottom just above it, so aligning
    // both to the bottom keeps the check box row above the progress bar.
    pnlProgress = panel("pnlProgress", alBottom, GetClientHeight() - 54, 54);
    ProgressBar = new TProgressBar(this);
    ProgressBar->SetName("ProgressBar");
    ProgressBar->SetParent(pnlProgress);
    ProgressBar->SetBounds(14, 8, 454, 16);
    lblProgress = new TLabel(this);
    lblProgress->SetName("lblProgress");
    lblProgress->SetParent(pnlProgress);
    lblProgress->SetLeft(14);
    lblProgress->SetTop(33);
    pnlBottom = panel("pnlBottom", alBottom, GetClientHeight() - 54 - 41, 41);
    btnClose = button(pnlBottom, "btnClose", "Close", 356, 2);
    // Both Enter and Esc press Close.
    btnClose->SetDefault(true);
    btnClose->SetCancel(true);
    chkShowNext = new TqelCheckBox(this);
    chkShowNext->SetName("chkShowNext");
    chkShowNext->SetParent(pnlBottom);
    chkShowNext->SetBounds(14, 4, 327, 32);
    chkShowNext->SetChecked(true);
    btnNext->SetOnClick(TNotifyEvent(this, &TqelsfTip::NextClick));
    btnHelp->SetOnClick(TNotifyEvent(this, &TqelsfTip::HelpClick));
    btnWhatsNew->SetOnClick(TNotifyEvent(this, &TqelsfTip::HelpClick));
    btnClose->SetOnClick(TNotifyEvent(this, &TqelsfTip::CloseClick));
    // The owner is known from here on: the check box and the first tip come from it.
    FTips = tips;
    chkShowNext->SetChecked(FTips->GetShowDialog());
    // The handler is attached only after the initial state is set, so loading the state does not
    // trigger a write back.
    chkShowNext->SetOnClick(TNotifyEvent(this, &TqelsfTip::ShowNextClick));
    // The first tip is fetched as soon as the dialog is built.
    NextClick(btnNext);
}

TqelsfTip::~TqelsfTip() {
    // Only an owner that was accepted hears of the end.
    if (FTips) FTips->DialogDestroyed();
}

void TqelsfTip::UpdateLayout() {
    // The top panel fits the greeting plus 2 pixels, at least 41: a greeting at top 10 with height
    // 37 gives 49.
    const int top = std::max(lblGreeting->GetTop() + lblGreeting->GetHeight() + 2, 41);
    // The check box at top 4 with height 32 gives 38, so the minimum of 40 applies.
    const int bottom = std::max(chkShowNext->GetTop() + chkShowNext->GetHeight() + 2, 40);
    int height = top + pnlCenter->GetHeight() + bottom;
    // A hidden progress panel adds nothing, which shrinks the form by 54 pixels.
    if (pnlProgress->GetVisible()) height += pnlProgress->GetHeight();
    SetClientHeight(height);
    pnlTop->SetHeight(top);
    pnlBottom->SetHeight(bottom);
}

void TqelsfTip::DoShow() {
    // Run here because Show sets the captions, and the label heights that decide the layout, only
    // after the constructor.
    UpdateLayout();
    TqelForm::DoShow();
}

void TqelsfTip::DoClose(TCloseAction& action) {
    // Closing always frees the form, which in turn notifies the owner from the destructor.
    action = caFree;
    TqelForm::DoClose(action);
}

void TqelsfTip::NextClick(TObject*) {
    // FTips is null once the owner has detached itself during its own destruction.
    if (!FTips) return;
    std::string tip;
    FTips->GetTip(tip);
    lblTip->SetCaption(tip);
}

void TqelsfTip::HelpClick(TObject* sender) {
    // Both help buttons share this handler; each carries the help context Show gave it.
    if (auto* b = dynamic_cast<TButton*>(sender)) Application->HelpContext(b->GetHelpContext());
}

void TqelsfTip::CloseClick(TObject*) {
    Close();
}

void TqelsfTip::ShowNextClick(TObject*) {
    // Every click stores the choice at once, not when the dialog closes.
    if (FTips) FTips->SetShowDialog(chkShowNext->GetChecked());
}

} // namespace qel
