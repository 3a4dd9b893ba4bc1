// The modeless find and replace dialogs and the page setup dialog.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/controls/combobox.h"
#include "platform/controls/commdlg.h"
#include "platform/core/format.h"
#include "platform/core/strutils.h"
#include "platform/printer/printers.h"

namespace qel {

// ---- TFindDialog ---------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TFindDialog, [](auto& c) {
    // With frDown as the default option, a new dialog searches downwards unless the options say
    // otherwise.
    c.Property("FindText", &TFindDialog::GetFindText, &TFindDialog::SetFindText).Default(std::string());
    c.Property("Options", &TFindDialog::GetOptions, &TFindDialog::SetOptions).Default(TFindOptions{frDown});
    c.Event("OnFind", &TFindDialog::GetOnFind, &TFindDialog::SetOnFind);
})

TFindDialog::TFindDialog(TComponent* owner) : TCommonDialog(owner) {}
// Frees the dialog form, if one was built, before the component goes away.
TFindDialog::~TFindDialog() {
    FreeForm();
}

// The text is always stored; the edit and the Find Next button are updated only when a form
// exists, which a non-null FFindEdit shows.
void TFindDialog::SetFindText(const std::string& v) {
    FFindText = v;
    if (FFindEdit) {
        FFindEdit->SetText(v);
        UpdateButtons();
    }
}

// A null FFindEdit means no form exists yet, and BuildForm will then read FOptions itself. FDown
// is null in the replace dialog, which has no direction box, so the radio buttons are updated only
// when it exists.
void TFindDialog::SetOptions(TFindOptions v) {
    FOptions = v;
    if (!FFindEdit) return;
    if (FMatchCase) FMatchCase->SetChecked(v.Contains(frMatchCase));
    if (FWholeWord) FWholeWord->SetChecked(v.Contains(frWholeWord));
    if (FDown) {
        FDown->SetChecked(v.Contains(frDown));
        FUp->SetChecked(!v.Contains(frDown));
    }
}

// Lays out two columns in dialog units: y advances down the left column of edits and checkboxes,
// by advances down the right column of buttons. The replace dialog uses this same method and gets
// its extra edit and buttons from the IsReplace branch.
void TFindDialog::BuildForm() {
    TForm* f = NewDialogForm(IsReplace() ? "Replace" : "Find");
    f->SetFormStyle(fsNormal);
    // m is the outer margin, eh the height of an edit row, bw and bh the button size, and lw the
    // width of the label column to the left of the edits.
    int m = DX(6), eh = DY(12) + 2, bw = DX(64), bh = DY(14), lw = DX(48);
    int editW = DX(140);
    int y = m;
    FFindEdit = Add<TEdit>(f, "FindEdit");
    FFindEdit->SetBounds(m + lw, y, editW, eh);
    AddLabel(f, "Fi&nd what:", m, y, FFindEdit, eh);
    int bx = m + lw + editW + DX(8);
    FFindNext = Add<TButton>(f, "FindNextButton");
    FFindNext->SetCaption("&Find Next");
    FFindNext->SetDefault(true);
    FFindNext->SetBounds(bx, y, bw, bh);
    FFindNext->SetOnClick(TNotifyEvent([this](TObject* s) { FindClick(s); }));
    // The second button goes one button height plus a gap below Find Next; this is independent of
    // y, which moves past the edit row.
    int by = y + bh + DY(4);
    y += eh + DY(6);
    // The replace dialog adds its edit and buttons (BuildForm of TReplaceDialog).
    if (IsReplace()) {
        // The cast is valid only because IsReplace is true for a TReplaceDialog object;
        // FReplaceText lives in the find dialog and seeds the new edit.
        auto* rd = static_cast<TReplaceDialog*>(this);
        rd->FReplaceEdit = Add<TEdit>(f, "ReplaceEdit");
        rd->FReplaceEdit->SetBounds(m + lw, y, editW, eh);
        rd->FReplaceEdit->SetText(FReplaceText);
        AddLabel(f, "Re&place with:", m, y, rd->FReplaceEdit, eh);
        y += eh + DY(6);
        rd->FReplaceBtn = Add<TButton>(f, "ReplaceButton");
        rd->FReplaceBtn->SetCaption("&Replace");
        rd->FReplaceBtn->SetBounds(bx, by, bw, bh);
        // TakeControls runs first, so Replace sees the typed texts and frReplace as the only
        // action flag.
        rd->FReplaceBtn->SetOnClick(TNotifyEvent([this](TObject*) {
            TakeControls(frReplace);
            Replace();
        }));
        by += bh + DY(4);
        rd->FReplaceAll = Add<TButton>(f, "ReplaceAllButton");
        rd->FReplaceAll->SetCaption("Replace &All");
        rd->FReplaceAll->SetBounds(bx, by, bw, bh);
        rd->FReplaceAll->SetOnClick(TNotifyEvent([this](TObject*) {
            TakeControls(frReplaceAll);
            Replace();
        }));
        by += bh + DY(4);
    }
    // Cancel sits below the last button added, whichever dialog is being built.
    FCancel = Add<TButton>(f, "CancelButton");
    FCancel->SetCaption("Cancel");
    FCancel->SetCancel(true);
    FCancel->SetBounds(bx, by, bw, bh);
    FCancel->SetOnClick(TNotifyEvent([this](TObject* s) { CancelClick(s); }));
    by += bh + DY(4);
    // The help button is added only with frShowHelp and then takes the next slot in the button
    // column.
    if (FOptions.Contains(frShowHelp)) {
        AddHelpButton(Bounds(bx, by, bw, bh));
        by += bh + DY(4);
    }
    // The checkboxes start below the last edit row, so they fall lower in the replace dialog,
    // whose second edit pushed y down.
    int checkY = y + DY(4);
    int checksW = DX(90);
    FWholeWord = Add<TCheckBox>(f, "WholeWordCheck");
    FWholeWord->SetCaption("Match &whole word only");
    FWholeWord->SetBounds(m, checkY, checksW, eh);
    FWholeWord->SetChecked(FOptions.Contains(frWholeWord));
    FWholeWord->SetVisible(!FOptions.Contains(frHideWholeWord));
    FWholeWord->SetEnabled(!FOptions.Contains(frDisableWholeWord));
    FMatchCase = Add<TCheckBox>(f, "MatchCaseCheck");
    FMatchCase->SetCaption("Match &case");
    FMatchCase->SetBounds(m, checkY + eh + DY(3), checksW, eh);
    FMatchCase->SetChecked(FOptions.Contains(frMatchCase));
    FMatchCase->SetVisible(!FOptions.Contains(frHideMatchCase));
    FMatchCase->SetEnabled(!FOptions.Contains(frDisableMatchCase));
    // bottom is the lower edge of Match case; the direction box can only make it larger.
    int bottom = checkY + 2 * eh + DY(3);
    // Only the find dialog gets a direction box, placed right of the checkboxes and running to the
    // right edge of the edit. FDown stays null in the replace dialog, which is why other code
    // tests it before use.
    if (!IsReplace()) {
        FDirection = Add<TGroupBox>(f, "DirectionBox");
        FDirection->SetCaption("Direction");
        FDirection->SetBounds(m + checksW + DX(4), y, m + lw + editW - (m + checksW + DX(4)), DY(28));
        FUp = Add<TRadioButton>(FDirection, "UpButton");
        FUp->SetCaption("&Up");
        FUp->SetBounds(DX(6), DY(12), DX(24), eh);
        FDown = Add<TRadioButton>(FDirection, "DownButton");
        FDown->SetCaption("&Down");
        FDown->SetBounds(DX(34), DY(12), DX(30), eh);
        FDown->SetChecked(FOptions.Contains(frDown));
        FUp->SetChecked(!FOptions.Contains(frDown));
        FDirection->SetVisible(!FOptions.Contains(frHideUpDown));
        FDirection->SetEnabled(!FOptions.Contains(frDisableUpDown));
        bottom = std::max(bottom, FDirection->GetTop() + FDirection->GetHeight());
    }
    // The width reaches past the button column by one margin. The height is the lower of the left
    // column and the button column; the final gap added to by is taken back off first.
    f->SetClientSize(bx + bw + m, std::max(bottom, by - DY(4)) + m);
    FFindEdit->SetText(FFindText);
    // OnChange is assigned only after the initial SetText, so the call below is what sets the
    // first enabled state.
    FFindEdit->SetOnChange(TNotifyEvent([this](TObject*) { UpdateButtons(); }));
    f->SetActiveControl(FFindEdit);
    f->SetOnClose(TCloseEvent([this](TObject* s, TCloseAction& a) { FormClose(s, a); }));
    // FLeft and FTop are recorded by FormClose. When either is non-negative the form takes its
    // designed position, so a dialog that is built again reappears where it was closed.
    if (FLeft >= 0 || FTop >= 0) {
        f->SetPosition(poDesigned);
        if (FLeft >= 0) f->SetLeft(FLeft);
        if (FTop >= 0) f->SetTop(FTop);
    }
    UpdateButtons();
}

// Nulls every control pointer. SetFindText, SetOptions and UpdateButtons test these pointers to
// tell whether a form exists.
void TFindDialog::ClearControls() {
    FFindEdit = nullptr;
    FFindNext = FCancel = nullptr;
    FWholeWord = FMatchCase = nullptr;
    FUp = FDown = nullptr;
    FDirection = nullptr;
    if (IsReplace()) {
        auto* rd = static_cast<TReplaceDialog*>(this);
        rd->FReplaceEdit = nullptr;
        rd->FReplaceBtn = rd->FReplaceAll = nullptr;
    }
}

// For example, an edit holding "" disables Find Next, and typing one character re-enables it
// through OnChange.
void TFindDialog::UpdateButtons() {
    // Nothing to find in an empty text.
    bool any = FFindEdit && !FFindEdit->GetText().empty();
    if (FFindNext) FFindNext->SetEnabled(any);
}

// Copies the state of the controls into FFindText, FOptions and FReplaceText. The three action
// flags are cleared before action is added, so only the pressed action remains among them.
// FFindEdit and the checkboxes are used without null tests, so a form must exist.
void TFindDialog::TakeControls(TFindOption action) {
    FFindText = FFindEdit->GetText();
    FOptions -= TFindOptions{frFindNext, frReplace, frReplaceAll};
    FOptions += action;
    auto set = [this](TFindOption o, bool on) {
        if (on)
            FOptions.Include(o);
        else
            FOptions.Exclude(o);
    };
    set(frMatchCase, FMatchCase->GetChecked());
    set(frWholeWord, FWholeWord->GetChecked());
    // Without a direction box (the replace dialog), frDown keeps whatever value it already had.
    if (FDown) set(frDown, FDown->GetChecked());
    if (IsReplace()) {
        auto* rd = static_cast<TReplaceDialog*>(this);
        FReplaceText = rd->FReplaceEdit->GetText();
    }
}

void TFindDialog::Find() {
    if (FOnFind) FOnFind(this);
}

void TFindDialog::Replace() {}

// The empty test covers the case where the click arrives even though UpdateButtons has disabled
// the button; nothing is stored and OnFind is not raised.
void TFindDialog::FindClick(TObject*) {
    if (FFindEdit->GetText().empty()) return;
    TakeControls(frFindNext);
    Find();
}

void TFindDialog::CancelClick(TObject*) {
    CloseDialog();
}

// caHide keeps the form alive for the next Execute. FClosing stops a nested close during DoClose
// from running this again. The position is stored for BuildForm.
void TFindDialog::FormClose(TObject*, TCloseAction& action) {
    action = caHide;
    if (FClosing) return;
    FClosing = true;
    FLeft = FForm->GetLeft();
    FTop = FForm->GetTop();
    DoClose();
    FClosing = false;
}

// Does nothing when there is no form or it is hidden; otherwise Close reaches FormClose through
// OnClose.
void TFindDialog::CloseDialog() {
    if (!FForm || !FForm->GetVisible()) return;
    FForm->Close();
}

// The dialog is modeless: this returns true as soon as the form is shown, and results arrive later
// through OnFind and OnReplace.
bool TFindDialog::Execute() {
    if (FForm && FForm->GetVisible()) {
        // Already up: to the front with the current text.
        FFindEdit->SetText(FFindText);
        FForm->BringToFront();
        FForm->SetFocus();
        return true;
    }
    BuildForm();
    // AskHook may change FFindText through the pointer. -1 means no scripted answer, so the form
    // is shown for the user; mrOk means a scripted answer; any other result, such as mrCancel,
    // frees the form and returns false.
    int r = AskHook(Kind(), &FFindText);
    if (r != -1 && r != mrOk) {
        FreeForm();
        return false;
    }
    if (r == mrOk) {
        FFindEdit->SetText(FFindText);
        // Pushes the current text and options into the freshly built controls, so a scripted
        // answer sees them as the user would.
        SetOptions(FOptions);
    }
    DoShow();
    FForm->Show();
    // An empty scripted text presses nothing; the form is still shown.
    if (r == mrOk && !FFindText.empty()) {
        // A scripted answer presses the button its options name.
        TFindOption action = FOptions.Contains(frReplaceAll) ? frReplaceAll
                             : FOptions.Contains(frReplace)  ? frReplace
                                                             : frFindNext;
        // TakeControls reads the options back from the controls just set, so the chosen action
        // flag is the only one left.
        TakeControls(action);
        if (action == frFindNext)
            Find();
        else
            Replace();
    }
    return true;
}

// ---- TReplaceDialog ------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TReplaceDialog, [](auto& c) {
    c.Property("ReplaceText", &TReplaceDialog::GetReplaceText, &TReplaceDialog::SetReplaceText)
        .Default(std::string());
    c.Event("OnReplace", &TReplaceDialog::GetOnReplace, &TReplaceDialog::SetOnReplace);
})

TReplaceDialog::TReplaceDialog(TComponent* owner) : TFindDialog(owner) {}

// The edit is updated only while the form exists; a later BuildForm reads FReplaceText.
void TReplaceDialog::SetReplaceText(const std::string& v) {
    FReplaceText = v;
    if (FReplaceEdit) FReplaceEdit->SetText(v);
}

// TFindDialog::BuildForm already adds the replace controls when IsReplace is true, so nothing more
// is needed here.
void TReplaceDialog::BuildForm() {
    TFindDialog::BuildForm();
}

// Replace and Replace All follow the same rule as Find Next: enabled only while the find text is
// not empty.
void TReplaceDialog::UpdateButtons() {
    TFindDialog::UpdateButtons();
    bool any = FFindEdit && !FFindEdit->GetText().empty();
    if (FReplaceBtn) FReplaceBtn->SetEnabled(any);
    if (FReplaceAll) FReplaceAll->SetEnabled(any);
}

// Tests FFindText, which TakeControls filled, and not the edit, so the event sees the text that
// was stored.
void TReplaceDialog::Replace() {
    if (FFindText.empty()) return;
    if (FOnReplace) FOnReplace(this);
}

// ---- TPageSetupDialog ----------------------------------------------------------------------------------

namespace {
// A known paper size in the unit it is defined in, which keeps it exact.
struct TPaper {
    const char* Name;
    int Width, Height; // in the paper's own unit
    bool Inches;       // thousandths of an inch, else hundredths of a millimetre
};
// The combo box lists these in this order, so a combo index below the array size indexes this
// table directly; "Custom" can only follow them.
const TPaper Papers[] = {
    {"A4", 21000, 29700, false}, {"Letter", 8500, 11000, true}, {"Legal", 8500, 14000, true},
    {"A5", 14800, 21000, false}, {"A3", 29700, 42000, false},   {"Executive", 7250, 10500, true},
    {"B5", 18200, 25700, false},
};
// Process-wide setting shared by every page setup dialog; ResolveUnits uses it when a dialog's own
// Units is pmDefault.
TPageMeasureUnits GDefaultUnits = pmDefault;

// Handles only hundredths of a millimetre and thousandths of an inch: any target other than
// pmInches is treated as millimetres, so callers pass resolved units. For example, Letter's 8500
// thousandths become 8500 × 2540 / 1000 = 21590 hundredths, and A4's 21000 hundredths become
// lround(8267.7) = 8268 thousandths.
int Convert(int v, TPageMeasureUnits from, TPageMeasureUnits to) {
    if (from == to) return v;
    // 1 inch = 2540 hundredths of a millimetre = 1000 thousandths.
    double r = to == pmInches ? v * 1000.0 / 2540.0 : v * 2540.0 / 1000.0;
    return static_cast<int>(std::lround(r));
}
int PaperSize(const TPaper& p, bool width, TPageMeasureUnits units) {
    int v = width ? p.Width : p.Height;
    return Convert(v, p.Inches ? pmInches : pmMillimeters, units);
}
// "25.4" or "25,4" to a whole number of hundredths (mm) or thousandths (inches); false for other text.
bool ParseMeasure(const std::string& text, TPageMeasureUnits units, int& value) {
    // Leading and trailing spaces are dropped; signs, exponents and any other character are
    // rejected, so a parsed value is never negative.
    std::string t = Trim(text);
    // The length limit and the 1e7 cap below keep the rounded result within int range.
    if (t.empty() || t.size() > 12) return false;
    for (char& c : t)
        if (c == ',') c = '.';
    for (char c : t)
        if (!(c >= '0' && c <= '9') && c != '.') return false;
    // A lone "." would parse as zero, so it is refused; "1." and ".5" are accepted. For example,
    // "25,4" in millimetres becomes 25.4 × 100 = 2540.
    if (std::count(t.begin(), t.end(), '.') > 1 || t == ".") return false;
    double d = std::strtod(t.c_str(), nullptr);
    double scaled = d * (units == pmInches ? 1000.0 : 100.0);
    if (scaled > 1e7) return false;
    value = static_cast<int>(std::lround(scaled));
    return true;
}
// Two decimals for inches and one for millimetres: 1000 in inches gives "1.00", and 2540 in
// millimetres gives "25.4".
std::string FormatMeasure(int v, TPageMeasureUnits units) {
    char buf[32];
    if (units == pmInches)
        std::snprintf(buf, sizeof buf, "%.2f", v / 1000.0);
    else
        std::snprintf(buf, sizeof buf, "%.1f", v / 100.0);
    return buf;
}

// The page with its margins, drawn to scale.
class TPagePreview : public TGraphicControl {
public:
    // source is called on each paint to supply the page width, height and four margins (left, top,
    // right, bottom), so the preview follows values not yet stored.
    TPagePreview(TComponent* owner, std::function<void(int&, int&, int (&)[4])> source)
        : TGraphicControl(owner), FSource(std::move(source)) {}

protected:
    void Paint() override {
        TCanvas* cv = Canvas();
        int w = 0, h = 0, mg[4] = {};
        FSource(w, h, mg);
        cv->GetBrush()->SetColor(clBtnFace);
        cv->FillRect(GetClientRect());
        // A missing or non-positive size leaves only the background.
        if (w <= 0 || h <= 0) return;
        // The longer page side is scaled into the smaller client side less 8 pixels, which leaves
        // room for the 3-pixel shadow. For example, in a 90 × 90 control an A4 portrait page in
        // millimetres gets avail 82 and is drawn about 57 pixels wide and 82 high.
        int avail = std::min(GetWidth(), GetHeight()) - 8;
        double scale = static_cast<double>(avail) / std::max(w, h);
        // At least 4 pixels each way, so a very thin page still shows.
        int pw = std::max(static_cast<int>(w * scale), 4), ph = std::max(static_cast<int>(h * scale), 4);
        int x = (GetWidth() - pw) / 2, y = (GetHeight() - ph) / 2;
        cv->GetBrush()->SetColor(clGray);
        cv->FillRect({x + 3, y + 3, x + pw + 3, y + ph + 3});
        cv->GetBrush()->SetColor(clWhite);
        cv->GetPen()->SetColor(clBlack);
        cv->Rectangle(x, y, x + pw, y + ph);
        TRect in{x + static_cast<int>(mg[0] * scale), y + static_cast<int>(mg[1] * scale),
                 x + pw - static_cast<int>(mg[2] * scale), y + ph - static_cast<int>(mg[3] * scale)};
        // Margins that meet or cross leave no inner area, and then nothing is drawn inside.
        if (in.Right > in.Left && in.Bottom > in.Top) {
            // Grey lines of "text" inside the margins.
            cv->GetBrush()->SetColor(clSilver);
            // Stripes 2 pixels high with a 4-pixel pitch, stopping before they would cross the
            // bottom margin.
            for (int ly = in.Top + 1; ly + 2 <= in.Bottom; ly += 4)
                cv->FillRect({in.Left, ly, in.Right, ly + 2});
            // The clear brush keeps the dotted margin frame from painting over the stripes.
            cv->GetBrush()->SetStyle(bsClear);
            cv->GetPen()->SetStyle(psDot);
            cv->GetPen()->SetColor(clGray);
            cv->Rectangle(in);
            cv->GetPen()->SetStyle(psSolid);
        }
    }

private:
    std::function<void(int&, int&, int (&)[4])> FSource;
};
} // namespace

QEL_IMPLEMENT_CLASS(TPageSetupDialog, [](auto& c) {
    c.Property("MarginBottom", &TPageSetupDialog::GetMarginBottom, &TPageSetupDialog::SetMarginBottom)
        .Default(0);
    c.Property("MarginLeft", &TPageSetupDialog::GetMarginLeft, &TPageSetupDialog::SetMarginLeft).Default(0);
    c.Property("MarginRight", &TPageSetupDialog::GetMarginRight, &TPageSetupDialog::SetMarginRight)
        .Default(0);
    c.Property("MarginTop", &TPageSetupDialog::GetMarginTop, &TPageSetupDialog::SetMarginTop).Default(0);
    c.Property("MinMarginBottom", &TPageSetupDialog::GetMinMarginBottom,
               &TPageSetupDialog::SetMinMarginBottom)
        .Default(0);
    c.Property("MinMarginLeft", &TPageSetupDialog::GetMinMarginLeft, &TPageSetupDialog::SetMinMarginLeft)
        .Default(0);
    c.Property("MinMarginRight", &TPageSetupDialog::GetMinMarginRight, &TPageSetupDialog::SetMinMarginRight)
        .Default(0);
    c.Property("MinMarginTop", &TPageSetupDialog::GetMinMarginTop, &TPageSetupDialog::SetMinMarginTop)
        .Default(0);
    c.Property("Options", &TPageSetupDialog::GetOptions, &TPageSetupDialog::SetOptions)
        .Default(TPageSetupDialogOptions{psoDefaultMinMargins});
    c.Property("PageHeight", &TPageSetupDialog::GetPageHeight, &TPageSetupDialog::SetPageHeight).Default(0);
    c.Property("PageWidth", &TPageSetupDialog::GetPageWidth, &TPageSetupDialog::SetPageWidth).Default(0);
    c.Property("Units", &TPageSetupDialog::GetUnits, &TPageSetupDialog::SetUnits).Default(pmDefault);
})

TPageSetupDialog::TPageSetupDialog(TComponent* owner) : TCommonDialog(owner) {}
TPageSetupDialog::~TPageSetupDialog() {
    FreeForm();
}

// Nulls the control pointers. FPagePreview is dereferenced inside edit handlers, so it must be
// cleared together with the controls.
void TPageSetupDialog::ClearControls() {
    FPaperCombo = nullptr;
    FPortrait = FLandscapeButton = nullptr;
    for (auto& e : FMarginEdit) e = nullptr;
    FMarginsBox = nullptr;
    FPagePreview = nullptr;
}

void TPageSetupDialog::SetDefaultUnits(TPageMeasureUnits units) {
    GDefaultUnits = units;
}

// An explicit unit wins, then the process-wide default, then the environment. The first non-empty
// variable decides alone: LANG=en_US.UTF-8 gives inches, while LC_ALL=de_DE gives millimetres
// without LANG being read.
TPageMeasureUnits TPageSetupDialog::ResolveUnits(TPageMeasureUnits units) {
    if (units != pmDefault) return units;
    if (GDefaultUnits != pmDefault) return GDefaultUnits;
    // The locale's measurement system: the United States, Liberia and Myanmar measure in inches.
    for (const char* var : {"LC_ALL", "LC_MEASUREMENT", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s(v);
        for (const char* t : {"_US", "_LR", "_MM"})
            if (s.find(t) != std::string::npos) return pmInches;
        return pmMillimeters;
    }
    return pmMillimeters;
}

// Outside loading, the stored margins, minimums and page size are converted, so they keep their
// physical size. For example, a 2500 margin in millimetres becomes 984 in inches. While loading
// the values are not converted, and when both units resolve alike Convert leaves them unchanged.
void TPageSetupDialog::SetUnits(TPageMeasureUnits v) {
    if (v == FUnits) return;
    if (!(ComponentState().Contains(csLoading))) {
        TPageMeasureUnits from = ResolveUnits(FUnits), to = ResolveUnits(v);
        for (int i = 0; i < 4; ++i) {
            FMargin[i] = Convert(FMargin[i], from, to);
            FMinMargin[i] = Convert(FMinMargin[i], from, to);
        }
        FPageWidth = Convert(FPageWidth, from, to);
        FPageHeight = Convert(FPageHeight, from, to);
    }
    FUnits = v;
}

// Swapping keeps width as the horizontal side in either orientation; setting the current value
// again changes nothing.
void TPageSetupDialog::SetLandscape(bool v) {
    if (v == FLandscape) return;
    FLandscape = v;
    std::swap(FPageWidth, FPageHeight);
}

// mg is ordered left, top, right, bottom, and bad receives the index of the edit to focus.
// Minimums apply only with psoMinMargins, while negative margins always fail. The message uses
// FShownUnits, which Execute sets. Margins that only fill the page also fail: with width 21000, a
// left of 10000 and a right of 11000 give 21000 >= 21000.
bool TPageSetupDialog::CheckValues(const int mg[4], int width, int height, std::string& error,
                                   int& bad) const {
    const char* names[4] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i) {
        int mn = FOptions.Contains(psoMinMargins) ? FMinMargin[i] : 0;
        if (mg[i] < 0 || mg[i] < mn) {
            error = std::string("The ") + names[i] + " margin is smaller than the printer can print (" +
                    FormatMeasure(mn, FShownUnits) + ").\r\nEnter a new margin measurement.";
            bad = i;
            return false;
        }
    }
    if (mg[0] + mg[2] >= width) {
        error = "The margins overlap or they are off the paper.\r\nEnter a new margin measurement.";
        bad = 0;
        return false;
    }
    if (mg[1] + mg[3] >= height) {
        error = "The margins overlap or they are off the paper.\r\nEnter a new margin measurement.";
        bad = 1;
        return false;
    }
    return true;
}

void TPageSetupDialog::BuildForm() {
    TForm* f = NewDialogForm("Page Setup");
    int m = DX(6), eh = DY(12) + 2, bw = DX(50), bh = DY(14);
    int previewW = DX(90);
    // The preview reads the live controls: a margin edit that does not parse falls back to the
    // stored margin, a named paper replaces the stored size, and the landscape button turns the
    // size to match.
    FPagePreview = new TPagePreview(f, [this](int& w, int& h, int(&mg)[4]) {
        w = FPageWidth;
        h = FPageHeight;
        for (int i = 0; i < 4; ++i) {
            int v = 0;
            mg[i] =
                FMarginEdit[i] && ParseMeasure(FMarginEdit[i]->GetText(), FShownUnits, v) ? v : FMargin[i];
        }
        if (FPaperCombo) {
            int pi = FPaperCombo->GetItemIndex();
            if (pi >= 0 && pi < static_cast<int>(std::size(Papers))) {
                w = PaperSize(Papers[pi], true, FShownUnits);
                h = PaperSize(Papers[pi], false, FShownUnits);
            }
            // The swap makes the longer side horizontal exactly when Landscape is checked; for a
            // square paper it changes nothing.
            if (FLandscapeButton && FLandscapeButton->GetChecked() != (w > h)) std::swap(w, h);
        }
    });
    FPagePreview->SetName("PagePreview");
    FPagePreview->SetParent(f);
    FPagePreview->SetBounds(m, m, previewW, previewW);
    FPagePreview->SetVisible(!FOptions.Contains(psoDisablePagePainting));
    int x = m + previewW + DX(6);
    int gw = DX(150);
    auto* paperBox = Add<TGroupBox>(f, "PaperBox");
    paperBox->SetCaption("Paper");
    paperBox->SetBounds(x, m, gw, DY(28));
    FPaperCombo = Add<TComboBox>(paperBox, "PaperCombo");
    FPaperCombo->SetStyle(csDropDownList);
    FPaperCombo->SetBounds(DX(36), DY(11), gw - DX(42), eh);
    AddLabel(paperBox, "Si&ze:", DX(6), DY(11), FPaperCombo, eh);
    for (const auto& p : Papers) FPaperCombo->GetItems()->Add(p.Name);
    paperBox->SetEnabled(!FOptions.Contains(psoDisablePaper));
    int y = m + paperBox->GetHeight() + DY(4);
    auto* orient = Add<TGroupBox>(f, "OrientationBox");
    orient->SetCaption("Orientation");
    orient->SetBounds(x, y, gw, DY(24));
    FPortrait = Add<TRadioButton>(orient, "PortraitButton");
    FPortrait->SetCaption("P&ortrait");
    FPortrait->SetBounds(DX(6), DY(11), DX(50), eh);
    FLandscapeButton = Add<TRadioButton>(orient, "LandscapeButton");
    FLandscapeButton->SetCaption("L&andscape");
    FLandscapeButton->SetBounds(DX(66), DY(11), DX(60), eh);
    orient->SetEnabled(!FOptions.Contains(psoDisableOrientation));
    y += orient->GetHeight() + DY(4);
    FMarginsBox = Add<TGroupBox>(f, "MarginsBox");
    // All values shown and typed in this form are in FShownUnits.
    FMarginsBox->SetCaption(FShownUnits == pmInches ? "Margins (inches)" : "Margins (millimeters)");
    FMarginsBox->SetBounds(x, y, gw, DY(44));
    const char* caps[4] = {"&Left:", "&Top:", "&Right:", "&Bottom:"};
    const char* ids[4] = {"LeftEdit", "TopEdit", "RightEdit", "BottomEdit"};
    for (int i = 0; i < 4; ++i) {
        // Index order is left, top, right, bottom, so the grid reads left and right on the first
        // row, top and bottom on the second.
        int col = i == 0 || i == 1 ? 0 : 1; // left/top in the first column, right/bottom in the second
        int row = i == 0 || i == 2 ? 0 : 1;
        int ex = DX(6) + col * (gw / 2);
        int ey = DY(11) + row * (eh + DY(4));
        FMarginEdit[i] = Add<TEdit>(FMarginsBox, ids[i]);
        FMarginEdit[i]->SetBounds(ex + DX(30), ey, gw / 2 - DX(40), eh);
        FMarginEdit[i]->SetText(FormatMeasure(FMargin[i], FShownUnits));
        // Every keystroke in a margin edit repaints the preview, which re-parses all four edits.
        FMarginEdit[i]->SetOnChange(TNotifyEvent([this](TObject*) { FPagePreview->Invalidate(); }));
        AddLabel(FMarginsBox, caps[i], ex, ey, FMarginEdit[i], eh);
    }
    FMarginsBox->SetEnabled(!FOptions.Contains(psoDisableMargins));
    y += FMarginsBox->GetHeight() + DY(6);
    auto* ok = AddOkButton("OK", Bounds(x + gw - 2 * bw - DX(4), y, bw, bh),
                           TNotifyEvent([this](TObject* s) { OkClick(s); }));
    AddCancelButton(Bounds(x + gw - bw, y, bw, bh));
    if (FOptions.Contains(psoShowHelp)) {
        AddHelpButton(Bounds(m, y, bw, bh));
    }
    f->SetClientSize(x + gw + m, y + bh + m);
    // The paper in use: the one of the stored size (either way round), else the first of the units.
    int found = -1;
    for (size_t i = 0; i < std::size(Papers) && found < 0; ++i) {
        int w = PaperSize(Papers[i], true, FShownUnits), h = PaperSize(Papers[i], false, FShownUnits);
        if ((std::abs(w - FPageWidth) <= 2 && std::abs(h - FPageHeight) <= 2) ||
            (std::abs(h - FPageWidth) <= 2 && std::abs(w - FPageHeight) <= 2))
            found = static_cast<int>(i);
    }
    if (found < 0) {
        // An unnamed size stays as it is, listed as "Custom".
        FPaperCombo->GetItems()->Add("Custom");
        found = FPaperCombo->GetItems()->Count() - 1;
    }
    FPaperCombo->SetItemIndex(found);
    FLandscapeButton->SetChecked(FLandscape);
    FPortrait->SetChecked(!FLandscape);
    TNotifyEvent repaint([this](TObject*) { FPagePreview->Invalidate(); });
    FPaperCombo->SetOnChange(repaint);
    FPortrait->SetOnClick(repaint);
    FLandscapeButton->SetOnClick(repaint);
    // Focus goes to the left margin edit, or to OK when the margins box is disabled.
    f->SetActiveControl(FMarginsBox->GetEnabled() ? FMarginEdit[0] : static_cast<TWinControl*>(ok));
}

// Checks the controls and stores margins, page size and orientation only when all of them pass; on
// any failure the stored values stay unchanged. With interactive set, the first bad edit gets a
// message and is focused with its text selected.
bool TPageSetupDialog::Validate(bool interactive) {
    int mg[4];
    for (int i = 0; i < 4; ++i) {
        if (!ParseMeasure(FMarginEdit[i]->GetText(), FShownUnits, mg[i])) {
            if (interactive) {
                MessageDlg("Enter a number for the margin.", mtWarning, TMsgDlgButtons{mbOK}, 0);
                FMarginEdit[i]->SetFocus();
                FMarginEdit[i]->SelectAll();
            }
            return false;
        }
    }
    // The stored size stands for a "Custom" entry; a named paper replaces it with the size from
    // the table.
    int w = FPageWidth, h = FPageHeight;
    int pi = FPaperCombo->GetItemIndex();
    if (pi >= 0 && pi < static_cast<int>(std::size(Papers))) {
        w = PaperSize(Papers[pi], true, FShownUnits);
        h = PaperSize(Papers[pi], false, FShownUnits);
    }
    bool landscape = FLandscapeButton->GetChecked();
    // For example, A4 in millimetres with Landscape checked: 21000 > 29700 is false and differs
    // from true, so the stored width becomes 29700.
    if (landscape != (w > h) && w != h) std::swap(w, h);
    std::string error;
    int bad = 0;
    if (!CheckValues(mg, w, h, error, bad)) {
        if (interactive) {
            MessageDlg(error, mtWarning, TMsgDlgButtons{mbOK}, 0);
            FMarginEdit[bad]->SetFocus();
            FMarginEdit[bad]->SelectAll();
        }
        return false;
    }
    for (int i = 0; i < 4; ++i) FMargin[i] = mg[i];
    FPageWidth = w;
    FPageHeight = h;
    FLandscape = landscape;
    return true;
}

// The modal result is set only for valid input, so invalid input leaves the form open for
// correction.
void TPageSetupDialog::OkClick(TObject*) {
    if (Validate(true)) FForm->SetModalResult(mrOk);
}

// Sends the stored size, orientation and margins to the printer in hundredths of a millimetre. The
// paper size is then rounded half up to tenths: 21590 gives (21590 + 5) / 10 = 2159.
void TPageSetupDialog::HandToPrinter(TPageMeasureUnits units) const {
    TPrinter* printer = Printer();
    auto hundredthsMM = [units](int v) { return Convert(v, units, pmMillimeters); };
    // The device mode and margins are saved first so a failure part way through can put them back.
    const TPrinterDeviceMode oldMode = printer->GetDeviceMode();
    const TRect oldMargins = printer->GetMargins();
    try {
        printer->SetPaperSize((hundredthsMM(FPageWidth) + 5) / 10, (hundredthsMM(FPageHeight) + 5) / 10);
        printer->SetOrientation(FLandscape ? poLandscape : poPortrait);
        printer->SetMargins(TRect{hundredthsMM(FMargin[0]), hundredthsMM(FMargin[1]),
                                  hundredthsMM(FMargin[2]), hundredthsMM(FMargin[3])});
    } catch (const EPrinter&) {
        // A paper the printer cannot take, or a printer busy printing: it keeps all it had.
        if (!printer->GetPrinting()) {
            printer->SetDeviceMode(oldMode);
            printer->SetMargins(oldMargins);
        }
        throw;
    }
}

// Resolves the units once, so every value handled during this call is in FShownUnits. The stored
// values are snapshotted before the form is built, and they are restored if the dialog is
// cancelled, a scripted answer fails, or the printer throws.
bool TPageSetupDialog::Execute() {
    TPageMeasureUnits units = ResolveUnits(FUnits);
    FShownUnits = units;
    TPrinter* printer = Printer();
    // A zero or negative size means none was given, so the printer's paper is taken instead.
    if (FPageWidth <= 0 || FPageHeight <= 0) {
        // The paper the printer will print on, turned as it turns it.
        FPageWidth = Convert(printer->GetPaperWidth() * 10, pmMillimeters, units);
        FPageHeight = Convert(printer->GetPaperHeight() * 10, pmMillimeters, units);
        FLandscape = printer->GetOrientation() == poLandscape;
        if (FLandscape) std::swap(FPageWidth, FPageHeight);
    }
    // Margins come from the printer or the default only when psoMargins is off and all four stored
    // margins are zero.
    if (!FOptions.Contains(psoMargins) && FMargin[0] == 0 && FMargin[1] == 0 && FMargin[2] == 0 &&
        FMargin[3] == 0) {
        const TRect pm = printer->GetMargins();
        if (pm.Left != 0 || pm.Top != 0 || pm.Right != 0 || pm.Bottom != 0) {
            // The margins chosen last time.
            FMargin[0] = Convert(pm.Left, pmMillimeters, units);
            FMargin[1] = Convert(pm.Top, pmMillimeters, units);
            FMargin[2] = Convert(pm.Right, pmMillimeters, units);
            FMargin[3] = Convert(pm.Bottom, pmMillimeters, units);
        } else {
            // No margins given: an inch, or 25 mm.
            int d = units == pmInches ? 1000 : 2500;
            for (int& v : FMargin) v = d;
        }
    }
    int keep[4];
    std::copy(std::begin(FMargin), std::end(FMargin), keep);
    int keepW = FPageWidth, keepH = FPageHeight;
    bool keepLandscape = FLandscape;
    // Captures by reference and writes back into the dialog's own fields.
    auto restore = [&] {
        std::copy(std::begin(keep), std::end(keep), FMargin);
        FPageWidth = keepW;
        FPageHeight = keepH;
        FLandscape = keepLandscape;
    };
    BuildForm();
    // As in the find dialog, -1 means no scripted answer and the form is shown modally.
    int r = AskHook("PageSetupDialog");
    bool ok;
    if (r != -1) {
        // A scripted answer: the margins the hook left must fit the paper, as typed ones must.
        std::string error;
        int bad = 0;
        // The controls are not read on this path: the stored margins and size are checked as they
        // stand, and any result but mrOk fails.
        ok = r == mrOk && CheckValues(FMargin, FPageWidth, FPageHeight, error, bad);
    } else {
        DoShow();
        ok = FForm->ShowModal() == mrOk;
        DoClose();
    }
    // The form is freed before the printer is touched, so only the stored fields are used from
    // here on.
    FreeForm();
    if (!ok) {
        restore();
        return false;
    }
    try {
        HandToPrinter(units);
    } catch (...) {
        restore();
        throw;
    }
    return true;
}

} // namespace qel
