/*
 * Makes labels react to the mouse and registers their published properties. TqelCustomMouseLabel
 * keeps two flags, over and pressed, which the enter, leave, button, drag-end and enabled-change
 * paths set and clear; each change repaints, and DoDrawText uses the pressed effects and colour
 * before the over ones, falling back to the base drawing when no effect applies. Sounds come from
 * a sound list the label tracks through free notification. The link labels open their address
 * after the click handlers run, and the multiline label rebuilds its caption whenever its lines
 * change.
 */
#include "text/mouse_labels.h"

#include "platform/controls/publish.h"
#include "platform/graphics/font.h"
#include "platform/graphics/gdi.h"
#include "platform/windows/winuser.h"

namespace qel {

namespace {

// The published list shared by the three mouse labels; the link classes add their own properties
// after it.
template <class B>
void PublishMouseLabel(B& c) {
    Publish(c, {"Align"});
    c.Property("Alignment", &TCustomLabel::GetAlignment, &TCustomLabel::SetAlignment).Default(taLeftJustify);
    Publish(c, {"Anchors"});
    c.Property("AutoSize", &TControl::GetAutoSize, &TCustomLabel::SetAutoSize).Default(true);
    Publish(c, {"Caption", "Color", "DragCursor", "DragMode", "Enabled", "Font"});
    c.Property("Layout", &TCustomLabel::GetLayout, &TCustomLabel::SetLayout).Default(tlTop);
    c.Property("MouseDownColor", &TqelCustomMouseLabel::GetMouseDownColor,
               &TqelCustomMouseLabel::SetMouseDownColor);
    c.Property("MouseDownEffects", &TqelCustomMouseLabel::GetMouseDownEffects,
               &TqelCustomMouseLabel::SetMouseDownEffects);
    c.Property("MouseOverColor", &TqelCustomMouseLabel::GetMouseOverColor,
               &TqelCustomMouseLabel::SetMouseOverColor);
    c.Property("MouseOverEffects", &TqelCustomMouseLabel::GetMouseOverEffects,
               &TqelCustomMouseLabel::SetMouseOverEffects);
    Publish(c, {"ParentColor", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("ShowAccelChar", &TCustomLabel::GetShowAccelChar, &TCustomLabel::SetShowAccelChar)
        .Default(true);
    Publish(c, {"ShowHint"});
    c.Property("SoundDown", &TqelCustomMouseLabel::GetSoundDown, &TqelCustomMouseLabel::SetSoundDown)
        .Default(0);
    c.Property("SoundList", &TqelCustomMouseLabel::GetSoundList, &TqelCustomMouseLabel::SetSoundList);
    c.Property("SoundOver", &TqelCustomMouseLabel::GetSoundOver, &TqelCustomMouseLabel::SetSoundOver)
        .Default(0);
    c.Property("Transparent", &TCustomLabel::GetTransparent, &TCustomLabel::SetTransparent).Default(false);
    Publish(c, {"Visible"});
    c.Property("WordWrap", &TCustomLabel::GetWordWrap, &TCustomLabel::SetWordWrap).Default(false);
    Publish(c, {"OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnMouseDown",
                "OnMouseMove", "OnMouseUp", "OnMouseEnter", "OnMouseLeave", "OnStartDrag"});
}

} // namespace

QEL_IMPLEMENT_CLASS(TqelCustomMouseLabel)
QEL_IMPLEMENT_CLASS(TqelMouseLabel, [](auto& c) { PublishMouseLabel(c); })
QEL_IMPLEMENT_CLASS(TqelURLLabel, [](auto& c) {
    PublishMouseLabel(c);
    c.Property("ShowBrowser", &TqelURLLabel::GetShowBrowser, &TqelURLLabel::SetShowBrowser)
        .Default(qswShowMaximized);
    c.Property("URL", &TqelURLLabel::GetURL, &TqelURLLabel::SetURL);
})
QEL_IMPLEMENT_CLASS(TqelMailToLabel, [](auto& c) {
    PublishMouseLabel(c);
    c.Object("Mail", &TqelMailToLabel::GetMail, &TqelMailToLabel::SetMail);
    c.Property("ShowWindow", &TqelMailToLabel::GetShowWindow, &TqelMailToLabel::SetShowWindow)
        .Default(qswShowMaximized);
})
QEL_IMPLEMENT_CLASS(TqelMultilineLabel, [](auto& c) {
    Publish(c, {"Align"});
    c.Property("Alignment", &TCustomLabel::GetAlignment, &TCustomLabel::SetAlignment).Default(taLeftJustify);
    c.Property("AutoSize", &TControl::GetAutoSize, &TCustomLabel::SetAutoSize).Default(true);
    Publish(c, {"Color", "Enabled", "Font"});
    c.Property("Layout", &TCustomLabel::GetLayout, &TCustomLabel::SetLayout).Default(tlTop);
    c.Object("Lines", &TqelMultilineLabel::GetLines, &TqelMultilineLabel::SetLines);
    Publish(c, {"ParentColor", "ParentFont", "ShowHint"});
    c.Property("Transparent", &TCustomLabel::GetTransparent, &TCustomLabel::SetTransparent).Default(false);
    Publish(c, {"Visible"});
    c.Property("WordWrap", &TCustomLabel::GetWordWrap, &TCustomLabel::SetWordWrap).Default(false);
    Publish(c, {"OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnResize"});
})

// ---- mouse label ---------------------------------------------------------------------------------------

TqelCustomMouseLabel::TqelCustomMouseLabel(TComponent* owner) : TCustomLabel(owner) {}

TqelLabelMouseEffects TqelCustomMouseLabel::ExclusiveEffects(TqelLabelMouseEffects old,
                                                             TqelLabelMouseEffects value) {
    // The newly added effect wins: going from {qlmColor} to {qlmColor, qlmColorShadow} gives
    // {qlmColorShadow}; when both are new at once, qlmColorShadow is kept.
    if (value.Contains(qlmColorShadow) && !old.Contains(qlmColorShadow))
        value.Exclude(qlmColor);
    else if (value.Contains(qlmColor) && !old.Contains(qlmColor))
        value.Exclude(qlmColorShadow);
    return value;
}

void TqelCustomMouseLabel::SetMouseOverEffects(TqelLabelMouseEffects value) {
    value = ExclusiveEffects(FMouseOverEffects, value);
    if (value == FMouseOverEffects) return;
    FMouseOverEffects = value;
    // The over look is on screen only while the pointer is over and no button is pressed, so only
    // then is a repaint needed.
    if (FOver && !FPressed) Invalidate();
}

void TqelCustomMouseLabel::SetMouseDownEffects(TqelLabelMouseEffects value) {
    value = ExclusiveEffects(FMouseDownEffects, value);
    if (value == FMouseDownEffects) return;
    FMouseDownEffects = value;
    if (FPressed) Invalidate();
}

void TqelCustomMouseLabel::SetMouseOverColor(TColor value) {
    if (value == FMouseOverColor) return;
    FMouseOverColor = value;
    if (FOver && !FPressed) Invalidate();
}

void TqelCustomMouseLabel::SetMouseDownColor(TColor value) {
    if (value == FMouseDownColor) return;
    FMouseDownColor = value;
    if (FPressed) Invalidate();
}

void TqelCustomMouseLabel::SetSoundList(TqelCustomWaveList* value) {
    if (value == FSoundList) return;
    // The old list is released from free notification and the new one registered, so Notification
    // can clear the pointer when that list is destroyed.
    if (FSoundList) RemoveFreeNotification(FSoundList);
    FSoundList = value;
    if (FSoundList) FreeNotification(FSoundList);
}

void TqelCustomMouseLabel::Notification(TComponent* component, TOperation operation) {
    TCustomLabel::Notification(component, operation);
    if (operation == opRemove && component == FSoundList) FSoundList = nullptr;
}

void TqelCustomMouseLabel::Play(int index, TqelLabelMouseEffects effects) {
    // Nothing plays unless the given effects include qlmSound and a list is set; the index is
    // passed on unchecked.
    if (effects.Contains(qlmSound) && FSoundList) FSoundList->PlayIndex(index);
}

void TqelCustomMouseLabel::DoMouseEnter() {
    // A disabled label, or one already over, keeps its state, but the base call below still runs
    // the enter handlers.
    if (IsEnabledChain() && !FOver) {
        FOver = true;
        Invalidate();
        Play(FSoundOver, FMouseOverEffects);
    }
    TCustomLabel::DoMouseEnter();
}

void TqelCustomMouseLabel::DoMouseLeave() {
    // While the label is being dragged the over state is kept; DoEndDrag sets it again from the
    // pointer.
    if (IsEnabledChain() && !Dragging() && FOver) {
        FOver = false;
        Invalidate();
    }
    TCustomLabel::DoMouseLeave();
}

void TqelCustomMouseLabel::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // Any button presses the label; MouseUp clears the pressed state even if the label was
    // disabled in the meantime.
    if (IsEnabledChain() && !FPressed) {
        FPressed = true;
        Invalidate();
        Play(FSoundDown, FMouseDownEffects);
    }
    TCustomLabel::MouseDown(button, shift, x, y);
}

void TqelCustomMouseLabel::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (FPressed) {
        FPressed = false;
        Invalidate();
    }
    TCustomLabel::MouseUp(button, shift, x, y);
}

void TqelCustomMouseLabel::DoEndDrag(TObject* target, int x, int y) {
    // The base end-drag runs first, so its handlers still see the pressed state.
    TCustomLabel::DoEndDrag(target, x, y);
    // No leave was taken while dragging.
    FPressed = false;
    SyncOver();
    Invalidate();
}

void TqelCustomMouseLabel::SyncOver() {
    TPoint p;
    bool inside = false;
    if (GetParent() && GetCursorPos(&p)) {
        // Inside means the pointer lies in the client area and the label is enabled; with no
        // parent or no cursor position it counts as outside.
        TPoint c = ScreenToClient(p);
        inside = GetClientRect().Contains(c) && IsEnabledChain();
    }
    // Entering goes through DoMouseEnter, with its repaint, sound and handlers; leaving calls the
    // base leave directly, so the drag check in DoMouseLeave does not hold it back.
    if (inside && !FOver)
        DoMouseEnter();
    else if (!inside && FOver) {
        FOver = false;
        Invalidate();
        TCustomLabel::DoMouseLeave();
    }
}

void TqelCustomMouseLabel::Dispatch(TMessage& m) {
    if (m.Msg == CM_ENABLEDCHANGED) {
        // The base handler runs first so the enabled state is current; a label just disabled loses
        // its pressed state here and its over state through SyncOver.
        TCustomLabel::Dispatch(m);
        if (!IsEnabledChain()) FPressed = false;
        SyncOver();
        Invalidate();
        return;
    }
    // After something is dropped on the label, the over state is set again from the pointer.
    if (m.Msg == CM_DRAG && static_cast<TDragMessage>(m.WParam) == dmDragDrop) {
        TCustomLabel::Dispatch(m);
        SyncOver();
        return;
    }
    TCustomLabel::Dispatch(m);
}

void TqelCustomMouseLabel::DoDrawText(TRect& rect, unsigned flags) {
    const bool enabled = IsEnabledChain();
    // Measuring with DT_CALCRECT always takes the base path, so the label's size never depends on
    // the mouse state.
    const bool measuring = (flags & DT_CALCRECT) != 0;
    TqelLabelMouseEffects effects;
    TColor color = FFont->GetColor();
    if (enabled && !measuring) {
        if (FPressed) {
            effects = FMouseDownEffects;
            color = FMouseDownColor;
        } else if (FOver) {
            effects = FMouseOverEffects;
            color = FMouseOverColor;
        }
    }
    // The base drawing also serves a disabled label and a state whose effect set is empty.
    if (measuring || !enabled || effects.Empty()) {
        TCustomLabel::DoDrawText(rect, flags);
        return;
    }
    std::string text = GetLabelText();
    if (!FShowAccelChar) flags |= DT_NOPREFIX;
    TCanvas* cv = Canvas();
    cv->GetFont()->Assign(FFont.get());
    if (effects.Contains(qlmUnderline)) {
        TFontStyles style = cv->GetFont()->GetStyle();
        style.Include(fsUnderline);
        cv->GetFont()->SetStyle(style);
    }
    HDC dc = cv->GetHandle();
    // The handle and the font are made valid before the raw calls below use dc.
    cv->RequiredState(TCanvasState{csHandleValid, csFontValid});
    SetBkMode(dc, TRANSPARENT);
    if (effects.Contains(qlmColorShadow)) {
        // The outline: the text in the effect colour one pixel up-left and one pixel down-right,
        // then the plain text in the font colour over it.
        TRect r = OffsetRect(rect, -1, -1);
        SetTextColor(dc, ColorToColorRef(color));
        DrawText(dc, text, &r, flags);
        r = OffsetRect(rect, 1, 1);
        DrawText(dc, text, &r, flags);
        SetTextColor(dc, ColorToColorRef(FFont->GetColor()));
    } else {
        // Without qlmColor the font colour stays, as when the effects are only an underline or a
        // sound.
        SetTextColor(dc, ColorToColorRef(effects.Contains(qlmColor) ? color : FFont->GetColor()));
    }
    DrawText(dc, text, &rect, flags);
}

// ---- links ---------------------------------------------------------------------------------------------

TqelURLLabel::TqelURLLabel(TComponent* owner) : TqelMouseLabel(owner) {
    // Link defaults differ from the base ones: blue text, purple while pressed, colour and sound
    // on press, underline and sound while over, and a hand cursor.
    FFont->SetColor(clBlue);
    FMouseDownColor = clPurple;
    FMouseDownEffects = {qlmColor, qlmSound};
    FMouseOverEffects = {qlmUnderline, qlmSound};
    SetCursor(crHandPoint);
}

void TqelURLLabel::SetURL(const std::string& value) {
    if (value == FURL) return;
    // While designing, a caption that still equals the component's name follows the address.
    if (IsDesigning() && GetCaption() == GetName()) SetCaption(value);
    FURL = value;
}

void TqelURLLabel::Click() {
    TqelMouseLabel::Click();
    // An empty address opens nothing; whether the browser started is not reported.
    if (!FURL.empty()) OpenURL(FURL, FShowBrowser);
}

TqelMailToLabel::TqelMailToLabel(TComponent* owner)
    : TqelMouseLabel(owner), FMail(std::make_unique<TqelMail>()) {
    FFont->SetColor(clBlue);
    FMouseDownColor = clPurple;
    FMouseDownEffects = {qlmColor, qlmSound};
    FMouseOverEffects = {qlmUnderline, qlmSound};
    SetCursor(crHandPoint);
    FMail->SetOnChange(TNotifyEvent(this, &TqelMailToLabel::MailChanged));
}

TqelMailToLabel::~TqelMailToLabel() {
    // Unhooked before the owned mail is destroyed, so it cannot call back into this label.
    FMail->SetOnChange(nullptr);
}

void TqelMailToLabel::MailChanged(TObject*) {
    // The design-time caption shows the address unescaped, as "mailto:" followed by the address.
    if (IsDesigning() && GetCaption() == GetName()) SetCaption("mailto:" + FMail->GetAddress());
}

void TqelMailToLabel::Click() {
    TqelMouseLabel::Click();
    // The mail opens even with an empty address, as a bare "mailto:" address.
    OpenMail(*FMail, FShowWindow);
}

// ---- multiline label -----------------------------------------------------------------------------------

TqelMultilineLabel::TqelMultilineLabel(TComponent* owner)
    : TCustomLabel(owner), FLines(std::make_unique<TStringList>()) {
    FLines->OnChange = TNotifyEvent(this, &TqelMultilineLabel::LinesChanged);
}

TqelMultilineLabel::~TqelMultilineLabel() {
    FLines->OnChange = nullptr;
}

void TqelMultilineLabel::LinesChanged(TObject*) {
    // Changes reported while the label is being destroyed set no caption.
    if (IsDestroying()) return;
    std::string text;
    for (int i = 0; i < FLines->Count(); ++i) {
        if (i) text += "\r\n";
        text += FLines->Get(i);
    }
    // Trailing empty lines add nothing but blank space.
    while (text.size() >= 2 && text.ends_with("\r\n")) text.resize(text.size() - 2);
    // Lines "a", "" and "" join to "a\r\n\r\n", and the loop above leaves "a".
    SetCaption(text);
}

void TqelMultilineLabel::Resize() {
    TCustomLabel::Resize();
}

} // namespace qel
