/*
 * Builds and runs the standard message dialogs, input prompts and message boxes as forms laid out
 * in dialog units, which are derived from the average character size of the hint font. Each public
 * entry point builds its form, fills a TDialogRequest that describes it and passes that to the
 * process-wide hook first. If the hook answers with a modal result the form is never shown; if it
 * returns -1 the form runs modally. MessageDlg, ShowMessage and ShowMessageBox all go through
 * CreateMessageDialog, while InputQuery builds its own fixed layout; each entry point deletes its
 * form once it has an answer.
 */
#include "platform/controls/dialogs.h"

#include <algorithm>

#include "platform/graphics/font.h"

namespace qel {

namespace {
// A function-local static, so the hook exists on first use and SetDialogHook, CallDialogHook,
// RunDialog and InputQuery all share this one instance.
TDialogHook& Hook() {
    static TDialogHook hook;
    return hook;
}

struct TButtonInfo {
    const char* Name;
    const char* Caption;
    // The modal result the button sets. It is 0 for Help, which gets a click handler that opens
    // help instead.
    int Result;
};
// The rows are indexed by the TMsgDlgBtn value, so they must stay in the enum's declaration order,
// from Yes to Help, or the captions, names and results will belong to the wrong buttons.
const TButtonInfo ButtonTable[] = {
    {"Yes", "&Yes", mrYes},
    {"No", "&No", mrNo},
    {"OK", "OK", mrOk},
    {"Cancel", "Cancel", mrCancel},
    {"Abort", "&Abort", mrAbort},
    {"Retry", "&Retry", mrRetry},
    {"Ignore", "&Ignore", mrIgnore},
    {"All", "&All", mrAll},
    {"NoToAll", "N&o to All", mrNoToAll},
    {"YesToAll", "Yes to &All", mrYesToAll},
    {"Help", "&Help", 0},
};

// The dialog's icon, drawn in the classic shapes.
class TDlgIcon : public TGraphicControl {
public:
    // The fixed 32 x 32 size matches the area that DrawMsgDlgIcon paints.
    TDlgIcon(TComponent* owner, TMsgDlgType type) : TGraphicControl(owner), FType(type) {
        DoSetBounds(0, 0, 32, 32);
    }

protected:
    void Paint() override { DrawMsgDlgIcon(Canvas(), FType, 0, 0); }

private:
    TMsgDlgType FType;
};

// Returns the average character width in pixels and writes the text height to cy. For example, a
// 52-letter sample 364 pixels wide gives 7. Both values are kept at 1 or more, so later scaling
// never multiplies by zero.
int DialogUnitsX(TCustomForm* f, int* cy) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, f->GetFont()->GetHandle());
    TSize sz = GetTextExtent(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    if (cy) *cy = std::max(sz.cy, 1);
    return std::max(sz.cx / 52, 1);
}

// Computes a * b / c rounded to nearest, with a 64-bit intermediate so the product cannot overflow
// int. For example, (8, 7, 4) gives (56 + 2) / 4 = 14. A zero divisor yields 0.
int MulDivRound(int a, int b, int c) {
    return c ? static_cast<int>((static_cast<int64_t>(a) * b + c / 2) / c) : 0;
}

// The hook gets the first say. Any result other than -1 is returned as the answer without the form
// ever being shown.
int RunDialog(TDialogRequest& req) {
    if (Hook()) {
        int r = Hook()(req);
        if (r != -1) return r;
    }
    return req.Form->ShowModal();
}
} // namespace

void DrawMsgDlgIcon(TCanvas* cv, TMsgDlgType type, int x, int y) {
    // Custom dialogs have no icon, so nothing is drawn and the canvas state is left untouched.
    if (type == mtCustom) return;
    cv->GetPen()->SetColor(clBlack);
    cv->GetPen()->SetStyle(psSolid);
    cv->GetBrush()->SetStyle(bsSolid);
    TColor fill = clWhite;
    std::string mark;
    switch (type) {
    case mtWarning:
        cv->GetBrush()->SetColor(clYellow);
        // The triangle's apex is at the top centre and its base runs along y + 29 inside the
        // 32-pixel box.
        cv->Polygon({{x + 16, y + 1}, {x + 31, y + 29}, {x + 1, y + 29}});
        mark = "!";
        break;
    case mtError:
        fill = clRed;
        mark = "X";
        break;
    case mtInformation: mark = "i"; break;
    case mtConfirmation: mark = "?"; break;
    // Types outside the four iconic ones return here before any shape is drawn.
    default: return;
    }
    if (type != mtWarning) {
        cv->GetBrush()->SetColor(fill);
        cv->Ellipse(x + 1, y + 1, x + 31, y + 31);
    }
    // A clear brush lets the mark's text sit on the filled shape without painting a background
    // box.
    cv->GetBrush()->SetStyle(bsClear);
    cv->GetFont()->SetName("Arial");
    cv->GetFont()->SetHeight(-18);
    cv->GetFont()->SetStyle(TFontStyles{fsBold});
    cv->GetFont()->SetColor(type == mtError ? clWhite : type == mtWarning ? clBlack : clBlue);
    // The warning mark starts 6 pixels down instead of 2 so it is centred in the wider lower part
    // of the triangle rather than in the narrow apex.
    TRect r{x, y + (type == mtWarning ? 6 : 2), x + 32, y + 32};
    cv->TextRect(r, mark, TTextFormat{tfCenter, tfVerticalCenter, tfSingleLine});
}

TDialogHook SetDialogHook(TDialogHook hook) {
    // Moves the current hook out before installing the new one, so the caller gets the previous
    // hook back and can restore it later.
    TDialogHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

int CallDialogHook(TDialogRequest& request) {
    // This is the same hook check that RunDialog makes, exposed for dialogs that show themselves.
    // -1 means there is no hook or the hook lets the dialog run.
    return Hook() ? Hook()(request) : -1;
}

const char* MsgDlgCaption(TMsgDlgType type) {
    switch (type) {
    case mtWarning: return "Warning";
    case mtError: return "Error";
    case mtInformation: return "Information";
    case mtConfirmation: return "Confirm";
    default: return "";
    }
}
const char* MsgDlgButtonCaption(TMsgDlgBtn b) {
    // All three lookups index ButtonTable directly by the enum value, with no range check.
    return ButtonTable[static_cast<int>(b)].Caption;
}
const char* MsgDlgButtonName(TMsgDlgBtn b) {
    return ButtonTable[static_cast<int>(b)].Name;
}
int MsgDlgButtonResult(TMsgDlgBtn b) {
    return ButtonTable[static_cast<int>(b)].Result;
}

TForm* CreateMessageDialog(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons) {
    EnsureApplication();
    // The application owns the form, but the callers here delete it themselves. The catch below
    // deletes it if building fails partway and then rethrows.
    auto* form = static_cast<TForm*>(TCustomForm::CreateNew(Application));
    try {
        form->SetBorderStyle(bsDialog);
        form->SetBorderIcons(TBorderIcons{biSystemMenu});
        form->SetPosition(poScreenCenter);
        form->GetFont()->Assign(Screen->GetHintFont());
        form->GetFont()->SetColor(clWindowText);
        int cy = 0;
        int cx = DialogUnitsX(form, &cy);
        // One horizontal dialog unit is cx / 4 and one vertical unit is cy / 8. With cx = 7 and cy
        // = 16, the margins come out as 14 and 16 pixels.
        int hMargin = MulDivRound(8, cx, 4), vMargin = MulDivRound(8, cy, 8);
        int hSpacing = MulDivRound(10, cx, 4), vSpacing = MulDivRound(10, cy, 8);
        int buttonWidth = MulDivRound(50, cx, 4), buttonHeight = MulDivRound(14, cy, 8);
        int buttonSpacing = MulDivRound(4, cx, 4);
        std::string caption = type == mtCustom ? Application->GetTitle() : MsgDlgCaption(type);
        // With mtCustom there is no type caption, so the application title is used instead.
        form->SetCaption(caption);
        // Message text, wrapped at half the screen width.
        TRect textRect{0, 0, std::max(Screen->Width() / 2, 100), 0};
        {
            HDC dc = GetDC(nullptr);
            HGDIOBJ old = SelectObject(dc, form->GetFont()->GetHandle());
            // DT_CALCRECT keeps the width and sets the height to fit the wrapped text. An empty
            // message is measured as a single space so the text area still gets one line of
            // height. DT_NOPREFIX matches the label's ShowAccelChar(false), so an & is both
            // measured and shown literally.
            DrawText(dc, msg.empty() ? std::string(" ") : msg, &textRect,
                     DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            // Button captions may be wider than the standard width.
            for (int b = 0; b <= static_cast<int>(mbHelp); ++b)
                if (buttons.Contains(static_cast<TMsgDlgBtn>(b))) {
                    TRect br{0, 0, 0, 0};
                    // The & hotkey marker is stripped because it is not drawn. The 8 extra pixels
                    // are padding inside the button.
                    DrawText(dc, StripHotkey(MsgDlgButtonCaption(static_cast<TMsgDlgBtn>(b))), &br,
                             DT_CALCRECT | DT_SINGLELINE);
                    buttonWidth = std::max(buttonWidth, br.Width() + 8);
                }
            SelectObject(dc, old);
            ReleaseDC(nullptr, dc);
        }
        int iconW = type == mtCustom ? 0 : 32, iconH = type == mtCustom ? 0 : 32;
        int count = 0;
        for (int b = 0; b <= static_cast<int>(mbHelp); ++b)
            if (buttons.Contains(static_cast<TMsgDlgBtn>(b))) ++count;
        // A dialog with no buttons could not be closed, so it falls back to a single OK button.
        if (count == 0) {
            buttons = TMsgDlgButtons{mbOK};
            count = 1;
        }
        // With cx = 7 each button is MulDivRound(50, 7, 4) = 88 pixels wide and the spacing is 7.
        // Three buttons therefore need 3 * 88 + 2 * 7 = 278 pixels.
        int groupWidth = count * buttonWidth + (count - 1) * buttonSpacing;
        int textLeft = hMargin + (iconW ? iconW + hSpacing : 0);
        // The client width is whichever is wider: the icon and text row, or the button row. Each
        // is padded by a margin on both sides.
        int clientW = std::max(textLeft + textRect.Width() + hMargin, groupWidth + 2 * hMargin);
        int contentH = std::max(iconH, textRect.Height());
        int clientH = vMargin + contentH + vSpacing + buttonHeight + vMargin;
        form->SetClientSize(clientW, clientH);
        if (iconW) {
            auto* icon = new TDlgIcon(form, type);
            icon->SetName("Image");
            icon->SetParent(form);
            icon->SetBounds(hMargin, vMargin, iconW, iconH);
        }
        auto* label = new TLabel(form);
        label->SetName("Message");
        label->SetParent(form);
        label->SetWordWrap(true);
        label->SetShowAccelChar(false);
        label->SetBounds(textLeft, vMargin, textRect.Width(), textRect.Height());
        label->SetCaption(msg);
        label->SetBounds(textLeft, vMargin, textRect.Width(), textRect.Height());
        // mbHelp serves as the fallback default. If the set has neither OK nor Yes (and no Help),
        // the loop below makes the first button it creates the default. For example, with Abort,
        // Retry and Ignore, Abort becomes the default.
        TMsgDlgBtn def = buttons.Contains(mbOK) ? mbOK : buttons.Contains(mbYes) ? mbYes : mbHelp;
        // If the set has none of Cancel, No or OK, no button gets the cancel role. For example,
        // Abort, Retry and Ignore leave Esc with no button to press.
        TMsgDlgBtn cancel = buttons.Contains(mbCancel) ? mbCancel : buttons.Contains(mbNo) ? mbNo : mbOK;
        // The buttons are centred as a group and laid out left to right in enum order, whatever
        // order the caller listed them in.
        int x = (clientW - groupWidth) / 2;
        int y = vMargin + contentH + vSpacing;
        bool firstDefault = false;
        for (int b = 0; b <= static_cast<int>(mbHelp); ++b) {
            auto kind = static_cast<TMsgDlgBtn>(b);
            if (!buttons.Contains(kind)) continue;
            auto* btn = new TButton(form);
            btn->SetName(MsgDlgButtonName(kind));
            btn->SetParent(form);
            btn->SetCaption(MsgDlgButtonCaption(kind));
            btn->SetModalResult(MsgDlgButtonResult(kind));
            btn->SetBounds(x, y, buttonWidth, buttonHeight);
            if (kind == def || (!buttons.Contains(def) && !firstDefault)) {
                btn->SetDefault(true);
                firstDefault = true;
            }
            if (kind == cancel) btn->SetCancel(true);
            if (kind == mbHelp) {
                btn->SetOnClick(
                    TNotifyEvent([form](TObject*) { Application->HelpContext(form->GetHelpContext()); }));
            }
            // The default button also gets the initial focus.
            if (btn->GetDefault()) form->SetActiveControl(btn);
            x += buttonWidth + buttonSpacing;
        }
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

int MessageDlgPos(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx, int x,
                  int y) {
    TForm* form = CreateMessageDialog(msg, type, buttons);
    // The guard deletes the form when this function returns, whether the hook answered or the form
    // ran modally.
    std::unique_ptr<TForm> guard(form);
    form->SetHelpContext(helpCtx);
    // A negative coordinate keeps the screen-centred position. Any coordinate of 0 or more
    // switches to poDesigned, and each coordinate is handled on its own.
    if (x >= 0) {
        form->SetPosition(poDesigned);
        form->SetLeft(x);
    }
    if (y >= 0) {
        form->SetPosition(poDesigned);
        form->SetTop(y);
    }
    TDialogRequest req;
    req.Kind = "MessageDlg";
    req.Caption = form->GetCaption();
    req.Text = msg;
    req.Type = type;
    req.Buttons = buttons;
    req.Form = form;
    return RunDialog(req);
}

int MessageDlg(const std::string& msg, TMsgDlgType type, TMsgDlgButtons buttons, int helpCtx) {
    return MessageDlgPos(msg, type, buttons, helpCtx, -1, -1);
}

void ShowMessage(const std::string& msg) {
    // mtCustom gives the application title as the caption and no icon; the result is discarded.
    MessageDlgPos(msg, mtCustom, TMsgDlgButtons{mbOK}, 0, -1, -1);
}
void ShowMessagePos(const std::string& msg, int x, int y) {
    MessageDlgPos(msg, mtCustom, TMsgDlgButtons{mbOK}, 0, x, y);
}

bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    EnsureApplication();
    std::unique_ptr<TCustomForm> form(TCustomForm::CreateNew(Application));
    form->SetBorderStyle(bsDialog);
    form->SetCaption(caption);
    form->SetPosition(poScreenCenter);
    form->GetFont()->Assign(Screen->GetHintFont());
    form->GetFont()->SetColor(clWindowText);
    int cy = 0;
    int cx = DialogUnitsX(form.get(), &cy);
    // The client size is a fixed 180 x 63 dialog units, and the controls below are placed in the
    // same units.
    form->SetClientSize(MulDivRound(180, cx, 4), MulDivRound(63, cy, 8));
    auto* label = new TLabel(form.get());
    label->SetName("Prompt");
    label->SetParent(form.get());
    label->SetCaption(prompt);
    label->SetLeft(MulDivRound(8, cx, 4));
    label->SetTop(MulDivRound(8, cy, 8));
    auto* edit = new TEdit(form.get());
    edit->SetName("Value");
    edit->SetParent(form.get());
    // The edit sits 5 pixels below the label's actual height and keeps its own default height.
    edit->SetBounds(MulDivRound(8, cx, 4), label->GetTop() + label->GetHeight() + 5, MulDivRound(164, cx, 4),
                    edit->GetHeight());
    edit->SetMaxLength(255);
    edit->SetText(value);
    label->SetFocusControl(edit);
    int buttonTop = MulDivRound(41, cy, 8), buttonWidth = MulDivRound(50, cx, 4),
        buttonHeight = MulDivRound(14, cy, 8);
    auto* ok = new TButton(form.get());
    ok->SetName("OK");
    ok->SetParent(form.get());
    ok->SetCaption("OK");
    ok->SetModalResult(mrOk);
    ok->SetDefault(true);
    ok->SetBounds(MulDivRound(38, cx, 4), buttonTop, buttonWidth, buttonHeight);
    auto* cancel = new TButton(form.get());
    cancel->SetName("Cancel");
    cancel->SetParent(form.get());
    cancel->SetCaption("Cancel");
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);
    cancel->SetBounds(MulDivRound(92, cx, 4), buttonTop, buttonWidth, buttonHeight);
    form->SetActiveControl(edit);
    TDialogRequest req;
    req.Kind = "InputQuery";
    req.Caption = caption;
    req.Text = prompt;
    // The request points at the caller's string so that a hook answering mrOk can supply the
    // entered value.
    req.Value = &value;
    req.Form = form.get();
    // The value is saved before the hook runs so that a cancel can undo anything a hook wrote
    // through req.Value.
    std::string before = value;
    if (Hook()) {
        int r = Hook()(req);
        // When the hook answers, its result alone decides the return value. Any value it set
        // through req.Value is kept.
        if (r != -1) return r == mrOk;
    }
    // The initial text is selected so that typing replaces it.
    edit->SelectAll();
    if (form->ShowModal() == mrOk) {
        value = edit->GetText();
        return true;
    }
    value = before;
    return false;
}

std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& defaultValue) {
    std::string v = defaultValue;
    // A cancel returns the default unchanged, so the caller cannot tell a cancel from accepting
    // the default.
    if (!InputQuery(caption, prompt, v)) return defaultValue;
    return v;
}

int ShowMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    TMsgDlgButtons buttons;
    // The low nibble of the flags chooses the buttons; MB_OK and any unknown value give a single
    // OK button.
    switch (flags & 0x0F) {
    case MB_OKCANCEL: buttons = {mbOK, mbCancel}; break;
    case MB_ABORTRETRYIGNORE: buttons = {mbAbort, mbRetry, mbIgnore}; break;
    case MB_YESNOCANCEL: buttons = {mbYes, mbNo, mbCancel}; break;
    case MB_YESNO: buttons = {mbYes, mbNo}; break;
    case MB_RETRYCANCEL: buttons = {mbRetry, mbCancel}; break;
    default: buttons = {mbOK}; break;
    }
    TMsgDlgType type = mtCustom;
    // The next nibble chooses the icon type. Without one the dialog is mtCustom, with no icon.
    switch (flags & 0xF0) {
    case MB_ICONHAND: type = mtError; break;
    case MB_ICONQUESTION: type = mtConfirmation; break;
    case MB_ICONEXCLAMATION: type = mtWarning; break;
    case MB_ICONASTERISK: type = mtInformation; break;
    default: break;
    }
    std::unique_ptr<TForm> form(CreateMessageDialog(text, type, buttons));
    // The caption passed in replaces the type or title caption that CreateMessageDialog set.
    form->SetCaption(caption);
    TDialogRequest req;
    req.Kind = "MessageBox";
    req.Caption = caption;
    req.Text = text;
    req.Type = type;
    req.Buttons = buttons;
    req.Form = form.get();
    int r = RunDialog(req);
    // Modal results and the ID* codes coincide (IDOK = mrOk = 1 ... IDNO = mrNo = 7).
    return r;
}

} // namespace qel
