/*
 * Builds message dialogs at run time and shows them modally. Execute calls DoExecute, which runs
 * BuildForm, PositionForm, ShowModal and then FreeForm. Every layout size in BuildForm comes from
 * the font's average character width and height. Button widths are cached per kind and cleared
 * whenever the captions or the font change. The form's OnShow and OnHide go to DoShow and DoClose,
 * which fire the user's events and track the check box. The progress dialog adds a timer that
 * counts between Min and Max, rewrites the message with the count on each tick and closes with
 * mrTimeout.
 */
#include "dialogs/message_dialog.h"

#include <algorithm>

#include "buttons/aligned_buttons.h"
#include "platform/controls/extctrls.h"
#include "platform/core/format.h"
#include "platform/graphics/bitmap.h"
#include "platform/graphics/font.h"
#include "platform/graphics/graphics.h"
#include "platform/windows/winuser.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelCustomDlg)

QEL_IMPLEMENT_CLASS(TqelMessageDlg, [](auto& c) {
    using D = TqelMessageDlg;
    c.Property("Buttons", &D::GetButtons, &D::SetButtons).Default(TMsgDlgButtons{mbOK, mbCancel});
    c.Object("ButtonCaptions", &D::GetButtonCaptions, &D::SetButtonCaptions);
    c.Property("Caption", &D::GetCaption, &D::SetCaption);
    c.Property("CheckBoxCaption", &D::GetCheckBoxCaption, &D::SetCheckBoxCaption);
    c.Property("CheckBoxVisible", &D::GetCheckBoxVisible, &D::SetCheckBoxVisible).Default(false);
    c.Property("Checked", &D::GetChecked, &D::SetChecked).Default(false);
    c.Property("CheckBoxResult", &D::GetCheckBoxResult, &D::SetCheckBoxResult).Default(0);
    // Left and top are read before the position, which they would otherwise switch to custom.
    c.Property("DlgLeft", &D::GetDlgLeft, &D::SetDlgLeft).Default(-1);
    c.Property("DlgTop", &D::GetDlgTop, &D::SetDlgTop).Default(-1);
    c.Property("DlgPosition", &D::GetDlgPosition, &D::SetDlgPosition).Default(qppScreenCenter);
    c.Property("DlgType", &D::GetDlgType, &D::SetDlgType).Default(mtWarning);
    c.Object("Font", &D::GetFont, &D::SetFont);
    // Font is written only when IsFontStored finds it different from the system message font it
    // starts with.
    c.Stored(&D::IsFontStored);
    c.Property("HelpContext", &D::GetHelpContext, &D::SetHelpContext).Default(0);
    c.Object("Icon", &D::GetIcon, &D::SetIcon);
    c.Object("Message", &D::GetMessage, &D::SetMessage);
    c.Event("OnClose", &D::GetOnClose, &D::SetOnClose);
    c.Event("OnShow", &D::GetOnShow, &D::SetOnShow);
    c.Event("OnChecked", &D::GetOnChecked, &D::SetOnChecked);
})

QEL_IMPLEMENT_CLASS(TqelProgressDlg, [](auto& c) {
    using D = TqelProgressDlg;
    c.Property("ProgressBarVisible", &D::GetProgressBarVisible, &D::SetProgressBarVisible).Default(true);
    c.Property("Min", &D::GetMin, &D::SetMin).Default(0);
    c.Property("Max", &D::GetMax, &D::SetMax).Default(60);
    // With Step -1, BuildForm starts the count at Max, so the defaults give a 60-tick countdown
    // from 60 to 0, one tick per 1000 ms.
    c.Property("Step", &D::GetStep, &D::SetStep).Default(-1);
    c.Property("TimerInterval", &D::GetTimerInterval, &D::SetTimerInterval).Default(uint32_t{1000});
    c.Event("OnTimer", &D::GetOnTimer, &D::SetOnTimer);
    c.Event("OnTimeout", &D::GetOnTimeout, &D::SetOnTimeout);
})

namespace {

// Both button loops walk TMsgDlgBtn values 0 to 10 in this order, and FButtonWidths is indexed by
// the same value.
constexpr int kButtonKinds = 11;

// The system's message font, or the platform's default font when the metrics cannot be read.
void AssignMessageFont(TFont* font) {
    NONCLIENTMETRICS ncm;
    if (!SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0)) return;
    font->SetName(ncm.lfMessageFont.lfFaceName);
    font->SetHeight(ncm.lfMessageFont.lfHeight);
    // Any weight of 700 or more maps to bold; the italic and underline flags of the system font
    // are not copied.
    font->SetStyle(ncm.lfMessageFont.lfWeight >= 700 ? TFontStyles{fsBold} : TFontStyles{});
}

// A device context with `font` selected, for measuring.
class TMeasureDC {
public:
    // The screen DC gets the font selected; the destructor selects the previous object back before
    // releasing the DC.
    explicit TMeasureDC(TFont* font) : FDC(GetDC(nullptr)) { FOld = SelectObject(FDC, font->GetHandle()); }
    ~TMeasureDC() {
        SelectObject(FDC, FOld);
        ReleaseDC(nullptr, FDC);
    }
    TMeasureDC(const TMeasureDC&) = delete;
    TMeasureDC& operator=(const TMeasureDC&) = delete;
    operator HDC() const { return FDC; }

private:
    HDC FDC;
    HGDIOBJ FOld;
};

// Captions are positional: entry n is for the n-th button present in Buttons, not for a kind. For
// {mbYes, mbNo} with captions "Save" and "", Yes shows "Save" and No shows its standard caption.
std::string ButtonCaption(const TStrings* captions, int n, TMsgDlgBtn kind) {
    if (n < captions->Count() && !captions->Get(n).empty()) return captions->Get(n);
    return MsgDlgButtonCaption(kind);
}

} // namespace

TqelCustomDlg::TqelCustomDlg(TComponent* owner) : TComponent(owner) {
    FButtonCaptions = std::make_unique<TStringList>();
    // Editing the captions clears the cached widths, so BuildForm measures them again.
    FButtonCaptions->OnChange = TNotifyEvent(this, &TqelCustomDlg::ClearButtonWidths);
    FFont = std::make_unique<TFont>();
    // This system font is also what IsFontStored compares against, so an untouched font is not
    // stored.
    AssignMessageFont(FFont.get());
    FFont->SetOnChange(TNotifyEvent(this, &TqelCustomDlg::ClearButtonWidths));
    FIcon = std::make_unique<TIcon>();
    FMessage = std::make_unique<TStringList>();
}

TqelCustomDlg::~TqelCustomDlg() {
    FreeForm();
    // The handlers point back at this object, so they are cleared before the caption list and font
    // are destroyed.
    FButtonCaptions->OnChange = TNotifyEvent();
    FFont->SetOnChange(TNotifyEvent());
}

bool TqelCustomDlg::IsFontStored() const {
    TFont system;
    AssignMessageFont(&system);
    // Only these five attributes are compared; fonts that differ in nothing else count as the
    // system font.
    return FFont->GetCharset() != system.GetCharset() || FFont->GetColor() != system.GetColor() ||
           FFont->GetName() != system.GetName() || FFont->GetSize() != system.GetSize() ||
           FFont->GetStyle() != system.GetStyle();
}

void TqelCustomDlg::ClearButtonWidths(TObject*) {
    // A zero entry means "not measured yet"; BuildForm fills entries on demand.
    FButtonWidths.fill(0);
}

void TqelCustomDlg::SetDlgLeft(int v) {
    if (v == FDlgLeft) return;
    FDlgLeft = v;
    // Moving the dialog by left or top makes the position custom.
    FDlgPosition = qppCustom;
}

void TqelCustomDlg::SetDlgTop(int v) {
    if (v == FDlgTop) return;
    FDlgTop = v;
    FDlgPosition = qppCustom;
}

void TqelCustomDlg::SetDlgPosition(TqelPopupPosition v) {
    if (v == FDlgPosition) return;
    FDlgPosition = v;
    if (v != qppCustom) {
        // Any non-custom position resets left and top to -1. For example, SetDlgLeft(100) followed
        // by SetDlgPosition(qppScreenCenter) leaves both at -1.
        FDlgLeft = -1;
        FDlgTop = -1;
    }
}

void TqelCustomDlg::Assign(TPersistent* source) {
    auto* s = dynamic_cast<TqelCustomDlg*>(source);
    if (!s) {
        TComponent::Assign(source);
        return;
    }
    // Settings and event handlers are copied, but not the built form, its metrics or the cached
    // widths.
    FButtons = s->FButtons;
    FButtonCaptions->Assign(s->FButtonCaptions.get());
    FCaption = s->FCaption;
    FCheckBoxVisible = s->FCheckBoxVisible;
    FCheckBoxCaption = s->FCheckBoxCaption;
    FChecked = s->FChecked;
    FCheckBoxResult = s->FCheckBoxResult;
    FDlgLeft = s->FDlgLeft;
    FDlgTop = s->FDlgTop;
    FDlgPosition = s->FDlgPosition;
    FDlgType = s->FDlgType;
    FFont->Assign(s->FFont.get());
    FHelpContext = s->FHelpContext;
    FIcon->Assign(s->FIcon.get());
    FMessage->Assign(s->FMessage.get());
    FOnClose = s->FOnClose;
    FOnShow = s->FOnShow;
    FOnChecked = s->FOnChecked;
}

std::string TqelCustomDlg::MessageText() const {
    std::string text;
    for (int i = 0; i < FMessage->Count(); ++i) {
        // Lines are joined with CRLF and no trailing break; an empty list gives an empty string.
        if (i) text += "\r\n";
        text += FMessage->Get(i);
    }
    return text;
}

int TqelCustomDlg::Execute() {
    return DoExecute();
}

void TqelCustomDlg::FreeForm() {
    TForm* form = FForm;
    // The members are cleared before the delete.
    FForm = nullptr;
    FMessageLabel = nullptr;
    FCheckBox = nullptr;
    if (form) {
        // The form's handlers are unhooked first, so destroying the form cannot call back into
        // DoShow or DoClose.
        form->SetOnShow(TNotifyEvent());
        form->SetOnHide(TNotifyEvent());
        delete form;
    }
}

void TqelCustomDlg::BuildForm() {
    // An existing form is kept, which lets a subclass build on top of this one.
    if (FForm) return;
    EnsureApplication();
    FForm = static_cast<TForm*>(TCustomForm::CreateNew(Application));
    TForm* form = FForm;
    form->SetBorderStyle(bsDialog);
    form->SetAutoScroll(false);
    form->SetBorderIcons(TBorderIcons{biSystemMenu});
    form->GetFont()->Assign(FFont.get());
    TMetrics& m = FMetrics;
    m = TMetrics();

    TMeasureDC dc(form->GetFont());
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    TSize extent{};
    GetTextExtentPoint32(dc, letters, 52, &extent);
    // Horizontal sizes are in quarters of the average letter width and vertical ones in eighths of
    // the letter height. With cx 7 and cy 16, HorzMargin is 14, VertMargin 16, ButtonWidth 88
    // (MulDiv rounds 87.5 up) and ButtonHeight 28.
    const int cx = extent.cx / 52, cy = extent.cy;
    m.HorzMargin = MulDiv(8, cx, 4);
    m.VertMargin = MulDiv(8, cy, 8);
    m.HorzSpacing = MulDiv(10, cx, 4);
    m.VertSpacing = MulDiv(10, cy, 8);
    m.ButtonWidth = MulDiv(50, cx, 4);
    m.ButtonHeight = MulDiv(14, cy, 8);
    m.ButtonSpacing = MulDiv(4, cx, 4);

    // 1. Button widths: each kind measured once until the captions or the font change.
    int n = 0;
    for (int b = 0; b < kButtonKinds; ++b) {
        auto kind = static_cast<TMsgDlgBtn>(b);
        if (!FButtons.Contains(kind)) continue;
        int& cached = FButtonWidths[static_cast<size_t>(b)];
        if (cached == 0) {
            TRect r{0, 0, 0, 0};
            DrawText(dc, ButtonCaption(FButtonCaptions.get(), n, kind), &r, DT_CALCRECT | DT_SINGLELINE);
            // The caption width plus 16 is cached. Every button gets the widest of these or the
            // unit-based minimum, whichever is larger.
            cached = r.Right + 16;
        }
        m.ButtonWidth = std::max(m.ButtonWidth, cached);
        ++n;
    }
    m.ButtonCount = n;

    // 2, 3. The message wrapped at half the screen width; the check box caption negotiates the width.
    const std::string text = MessageText();
    // The measured text may differ from the shown text; the progress dialog measures its longer
    // formatted message.
    const std::string measured = MeasuredMessageText();
    const UINT textFlags = DT_CALCRECT | DT_EXPANDTABS | DT_WORDBREAK;
    // Text wraps at half the screen width. DT_CALCRECT sets Bottom and can narrow Right to the
    // widest wrapped line.
    TRect textRect{0, 0, Screen->Width() / 2, 0};
    DrawText(dc, measured, &textRect, textFlags);
    TRect checkRect{0, 0, Screen->Width() / 2, 0};
    if (FCheckBoxVisible) {
        DrawText(dc, FCheckBoxCaption, &checkRect, textFlags);
        // The check box's width is its caption width plus 21. Whichever of text and check box is
        // wider sets the width, and the other is wrapped again to match.
        checkRect.Right += 21;
        if (checkRect.Right > textRect.Right) {
            textRect.Right = checkRect.Right;
            // Bottom is reset so the height is measured again at the new width.
            textRect.Bottom = 0;
            DrawText(dc, measured, &textRect, textFlags);
        } else {
            // For example, text 300 wide and a 221 check box: the caption is rewrapped at 279,
            // then 21 is added back.
            checkRect.Right = textRect.Right - 21;
            checkRect.Bottom = 0;
            DrawText(dc, FCheckBoxCaption, &checkRect, textFlags);
            checkRect.Right += 21;
        }
        m.TextWidth = std::max(textRect.Right, checkRect.Right);
    } else {
        m.TextWidth = textRect.Right;
    }

    // 4. The icon.
    m.TextHeight = textRect.Bottom;
    const bool customIcon = !FIcon->Empty();
    if (customIcon) {
        m.IconWidth = FIcon->GetWidth();
        m.IconHeight = FIcon->GetHeight();
    } else if (FDlgType != mtCustom) {
        m.IconWidth = 32;
        m.IconHeight = 32;
    }
    const bool hasIcon = m.IconWidth > 0 && m.IconHeight > 0;
    if (hasIcon) {
        // The icon sits left of the text, so it widens the text block, and the block is at least
        // as tall as the icon.
        m.TextWidth += m.IconWidth + m.HorzSpacing;
        m.TextHeight = std::max(m.TextHeight, m.IconHeight);
    }

    // 5, 6. The client size.
    m.ButtonGroupWidth = n ? n * m.ButtonWidth + (n - 1) * m.ButtonSpacing : 0;
    const int clientWidth = std::max(m.TextWidth, m.ButtonGroupWidth) + 2 * m.HorzMargin;
    // This covers the text block, one button row and the margins; the check box row is added below
    // if present.
    int clientHeight = m.TextHeight + m.ButtonHeight + m.VertSpacing + 2 * m.VertMargin;
    form->SetClientSize(clientWidth, clientHeight);

    // 7. The caption.
    if (!FCaption.empty())
        form->SetCaption(FCaption);
    else if (FDlgType == mtCustom)
        form->SetCaption(Application->GetTitle());
    else
        form->SetCaption(MsgDlgCaption(FDlgType));

    // 8. The icon image.
    if (hasIcon) {
        auto* image = new TImage(form);
        image->SetName("Image");
        image->SetParent(form);
        image->SetBounds(m.HorzMargin, m.VertMargin, m.IconWidth, m.IconHeight);
        if (customIcon) {
            image->GetPicture()->Assign(FIcon.get());
        } else {
            TBitmap bmp;
            bmp.SetSize(32, 32);
            bmp.GetCanvas()->GetBrush()->SetColor(clFuchsia);
            bmp.GetCanvas()->FillRect(TRect{0, 0, 32, 32});
            DrawMsgDlgIcon(bmp.GetCanvas(), FDlgType, 0, 0);
            bmp.SetTransparentColor(clFuchsia);
            bmp.SetTransparent(true);
            image->GetPicture()->Assign(&bmp);
            image->SetTransparent(true);
        }
    }

    // 9. The message label.
    FMessageLabel = new TLabel(form);
    FMessageLabel->SetName("Message");
    FMessageLabel->SetParent(form);
    FMessageLabel->SetBiDiMode(form->GetBiDiMode());
    FMessageLabel->SetAutoSize(false);
    FMessageLabel->SetWordWrap(true);
    FMessageLabel->SetCaption(text);
    int left = hasIcon ? m.IconWidth + m.HorzMargin + m.HorzSpacing : m.HorzMargin;
    // In right-to-left mode the label's offset is mirrored from the right edge of the client area.
    if (FMessageLabel->UseRightToLeftAlignment()) left = clientWidth - left - textRect.Width();
    FMessageLabel->SetBounds(left, m.VertMargin, textRect.Width(), textRect.Height());

    // 10, 11. The check box below the text.
    m.NextRow = m.TextHeight + m.VertMargin + m.VertSpacing;
    if (FCheckBoxVisible) {
        FCheckBox = new TqelCheckBox(form);
        FCheckBox->SetName("CheckBox");
        FCheckBox->SetParent(form);
        FCheckBox->SetBiDiMode(form->GetBiDiMode());
        FCheckBox->SetCaption(FCheckBoxCaption);
        FCheckBox->SetChecked(FChecked);
        // The check box is never shorter than the control's own height, even for a one-line
        // caption.
        const int height = std::max(checkRect.Height(), FCheckBox->GetHeight());
        FCheckBox->SetBounds(FMessageLabel->GetLeft(), m.NextRow, checkRect.Width(), height);
        m.NextRow += height + m.VertSpacing;
        clientHeight += height + m.VertSpacing;
        form->SetClientHeight(clientHeight);
    }

    // 12, 13. The buttons with their default and cancel fall-backs.
    const TMsgDlgBtn defaultButton = FButtons.Contains(mbOK)    ? mbOK
                                     : FButtons.Contains(mbYes) ? mbYes
                                                                : mbRetry;
    const TMsgDlgBtn cancelButton = FButtons.Contains(mbCancel) ? mbCancel
                                    : FButtons.Contains(mbNo)   ? mbNo
                                                                : mbOK;
    // The button row is centred in the client area; tab order follows the kind order.
    int x = (clientWidth - m.ButtonGroupWidth) / 2;
    n = 0;
    for (int b = 0; b < kButtonKinds; ++b) {
        auto kind = static_cast<TMsgDlgBtn>(b);
        if (!FButtons.Contains(kind)) continue;
        auto* button = new TButton(form);
        button->SetName(MsgDlgButtonName(kind));
        button->SetParent(form);
        button->SetTabOrder(n);
        button->SetCaption(ButtonCaption(FButtonCaptions.get(), n, kind));
        button->SetModalResult(MsgDlgButtonResult(kind));
        button->SetDefault(kind == defaultButton);
        button->SetCancel(kind == cancelButton);
        button->SetBounds(x, m.NextRow, m.ButtonWidth, m.ButtonHeight);
        if (kind == mbHelp) button->SetOnClick(TNotifyEvent(this, &TqelCustomDlg::HelpClick));
        if (kind == defaultButton) form->SetActiveControl(button);
        x += m.ButtonWidth + m.ButtonSpacing;
        ++n;
    }

    // 14.
    form->SetHelpContext(FHelpContext);
    // These handlers are virtual, so the progress dialog's timer starts and stops with the form.
    form->SetOnShow(TNotifyEvent(this, &TqelCustomDlg::DoShow));
    form->SetOnHide(TNotifyEvent(this, &TqelCustomDlg::DoClose));
}

void TqelCustomDlg::HelpClick(TObject*) {
    Application->HelpContext(FHelpContext);
}

void TqelCustomDlg::PositionForm() {
    if (!FForm) return;
    TqelPopupPosition pos = FDlgPosition;
    TCustomForm* centre = nullptr;
    if (pos == qppActiveFormCenter) {
        centre = Screen->ActiveForm();
        // The active form falls back to the main form when there is none or it is this dialog. The
        // main form falls back to the screen centre when missing.
        if (!centre || centre == FForm) pos = qppMainFormCenter;
    }
    if (pos == qppMainFormCenter) {
        centre = Application->MainForm();
        if (!centre) pos = qppScreenCenter;
    }
    // The form keeps the bounds set below instead of placing itself.
    FForm->SetPosition(poDesigned);
    switch (pos) {
    case qppScreenCenter:
        FForm->SetBounds((Screen->Width() - FForm->GetWidth()) / 2,
                         (Screen->Height() - FForm->GetHeight()) / 2, FForm->GetWidth(), FForm->GetHeight());
        break;
    case qppMainFormCenter:
    case qppActiveFormCenter:
        FForm->SetBounds(centre->GetLeft() + (centre->GetWidth() - FForm->GetWidth()) / 2,
                         centre->GetTop() + (centre->GetHeight() - FForm->GetHeight()) / 2, FForm->GetWidth(),
                         FForm->GetHeight());
        break;
    // Left and top are used as stored.
    case qppCustom: FForm->SetBounds(FDlgLeft, FDlgTop, FForm->GetWidth(), FForm->GetHeight()); break;
    }
}

int TqelCustomDlg::DoExecute() {
    // A visible check box with a nonzero CheckBoxResult returns that result without building or
    // showing anything.
    if (FCheckBoxVisible && FCheckBoxResult != 0) return FCheckBoxResult;
    try {
        BuildForm();
        PositionForm();
        // Reset first, so a ShowModal that throws leaves no stale result; the form is freed and
        // the exception rethrown.
        FModalResult = 0;
        FModalResult = FForm->ShowModal();
    } catch (...) {
        FreeForm();
        throw;
    }
    FreeForm();
    return FModalResult;
}

void TqelCustomDlg::DoShow(TObject* sender) {
    if (FOnShow) FOnShow(sender);
    // The check state at show time is recorded so DoClose fires OnChecked only on an actual
    // change.
    FShowChecked = FCheckBox ? FCheckBox->GetChecked() : FChecked;
}

void TqelCustomDlg::DoClose(TObject* sender) {
    // The answer is known once the form hides: OnClose and OnChecked can read it (to remember it).
    if (FForm) FModalResult = FForm->GetModalResult();
    if (FCheckBox) FChecked = FCheckBox->GetChecked();
    if (FOnClose) FOnClose(sender);
    // OnChecked receives the dialog itself, not the form.
    if (FChecked != FShowChecked && FOnChecked) FOnChecked(this);
}

// ---- progress dialog ------------------------------------------------------------------------------------

TqelProgressDlg::TqelProgressDlg(TComponent* owner) : TqelMessageDlg(owner) {}

void TqelProgressDlg::Assign(TPersistent* source) {
    TqelMessageDlg::Assign(source);
    // The message-dialog part is copied for any source; the progress fields only when the source
    // is a progress dialog too.
    if (auto* s = dynamic_cast<TqelProgressDlg*>(source)) {
        FProgressBarVisible = s->FProgressBarVisible;
        FMin = s->FMin;
        FMax = s->FMax;
        FStep = s->FStep;
        FTimerInterval = s->FTimerInterval;
        FOnTimer = s->FOnTimer;
        FOnTimeout = s->FOnTimeout;
    }
}

std::string TqelProgressDlg::FormattedMessage() const {
    return MessageWithCount(FCount);
}

std::string TqelProgressDlg::MessageWithCount(int count) const {
    const std::string text = MessageText();
    // The message is the application's text, not a trusted format: any "%" code that does not take
    // the one integer ("100%", "%s", "%d of %d") shows the text as it stands instead of failing on
    // every tick.
    try {
        // Format is given the count as its one argument; for example, "%d seconds left" with a
        // count of 42 reads "42 seconds left".
        return Format(text, {count});
    } catch (const EConvertError&) {
        return text;
    }
}

std::string TqelProgressDlg::MeasuredMessageText() const {
    std::string low = MessageWithCount(FMin), high = MessageWithCount(FMax);
    // Picks the longer string by character count. With Min 0, Max 60 and "%d s", "60 s" is
    // measured, so the label is sized for the largest count.
    return low.size() > high.size() ? low : high;
}

void TqelProgressDlg::BuildForm() {
    if (FForm) return;
    TqelMessageDlg::BuildForm();
    // The timer and progress bar are owned by the form and are destroyed when FreeForm deletes it.
    FTimer = new TTimer(FForm);
    FTimer->SetEnabled(false);
    FTimer->SetInterval(FTimerInterval);
    FTimer->SetOnTimer(TNotifyEvent(this, &TqelProgressDlg::TimerTick));
    // A step of zero or less counts down from Max; a positive step counts up from Min.
    FCount = FStep <= 0 ? FMax : FMin;
    FMessageLabel->SetCaption(FormattedMessage());
    FProgressBar = nullptr;
    if (FProgressBarVisible) {
        FProgressBar = new TProgressBar(FForm);
        FProgressBar->SetName("ProgressBar");
        FProgressBar->SetParent(FForm);
        FProgressBar->SetSmooth(true);
        FProgressBar->SetRange(FMin, FMax);
        FProgressBar->SetStep(FStep);
        FProgressBar->SetPosition(FCount);
        TMetrics& m = FMetrics;
        FProgressBar->SetBounds(m.HorzMargin, m.NextRow, FForm->GetClientWidth() - 2 * m.HorzMargin,
                                FProgressBar->GetHeight());
        // The bar is inserted above the buttons: every button moves down and the form grows by the
        // bar's height plus one spacing.
        const int grow = FProgressBar->GetHeight() + m.VertSpacing;
        m.NextRow += grow;
        for (int i = 0; i < FForm->ControlCount(); ++i)
            if (auto* button = dynamic_cast<TButton*>(FForm->Controls(i))) button->SetTop(m.NextRow);
        FForm->SetHeight(FForm->GetHeight() + grow);
    }
}

int TqelProgressDlg::DoExecute() {
    int result = 0;
    try {
        result = TqelMessageDlg::DoExecute();
    } catch (...) {
        // The form is already freed here, taking the timer and bar with it, so the pointers are
        // cleared on both paths.
        FTimer = nullptr;
        FProgressBar = nullptr;
        throw;
    }
    FTimer = nullptr;
    FProgressBar = nullptr;
    // OnTimeout runs after the form is gone, once the result is known.
    if (result == mrTimeout && FOnTimeout) FOnTimeout(this);
    return result;
}

void TqelProgressDlg::DoShow(TObject* sender) {
    TqelMessageDlg::DoShow(sender);
    // The timer is enabled only once the form is showing, so no tick runs during the build.
    if (FTimer) FTimer->SetEnabled(true);
}

void TqelProgressDlg::DoClose(TObject* sender) {
    if (FTimer) FTimer->SetEnabled(false);
    TqelMessageDlg::DoClose(sender);
}

void TqelProgressDlg::TimerTick(TObject*) {
    if (!FForm) return;
    // Each tick advances the count, rewrites the caption, steps the bar and then calls OnTimer.
    FCount += FStep;
    FMessageLabel->SetCaption(FormattedMessage());
    if (FProgressBar) FProgressBar->StepIt();
    if (FOnTimer) FOnTimer(this);
    // Step 0 never ends the count: it neither rises to Max nor falls to Min.
    if (!FForm) return;
    // Counting up ends at Max or above; either direction ends at Min or below. For example, Min 0,
    // Max 60 and Step 10 time out on the sixth tick; Step -1 from 60 times out on the sixtieth.
    if ((FStep > 0 && FCount >= FMax) || FCount <= FMin) FForm->SetModalResult(mrTimeout);
}

} // namespace qel
