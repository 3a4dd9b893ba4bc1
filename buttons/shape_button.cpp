/*
 * A windowless button drawn from an image list, whose visible shape is also its hit area.
 * Image-list changes arrive through the change link at ImageListChange, which rebuilds the mouse
 * mask that Inside reads. Dispatch drops presses and hit tests off the mask, so only presses on
 * the shape reach MouseDown, MouseMove and MouseUp. Those handlers, together with the enter and
 * leave messages, drive the shared FShapeState, FLeftDown, FPointerOver and FMouseInControl flags.
 * Paint turns those flags into an image via FaceIndex and a position via FaceRect.
 */
#include "buttons/shape_button.h"

#include "platform/controls/forms.h"
#include "platform/controls/publish.h"
#include "platform/controls/stdctrls.h"
#include "platform/graphics/gdi.h"
#include "platform/windows/ctlmessages.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TqelCustomShapeButton)

QEL_IMPLEMENT_CLASS(TqelShapeButton, [](auto& c) {
    using B = TqelCustomShapeButton;
    // TqelShapeButton adds no behaviour; each property binds straight to the accessors of
    // TqelCustomShapeButton.
    Publish(c, {"Action", "Anchors", "BiDiMode", "Constraints", "Caption", "Enabled", "Font"});
    c.Property("ImageList", &B::GetImageList, &B::SetImageList);
    c.Property("IndexDisabled", &B::GetIndexDisabled, &B::SetIndexDisabled).Default(-1);
    c.Property("IndexDown", &B::GetIndexDown, &B::SetIndexDown).Default(-1);
    c.Property("IndexFlat", &B::GetIndexFlat, &B::SetIndexFlat).Default(-1);
    c.Property("IndexMouseMask", &B::GetIndexMouseMask, &B::SetIndexMouseMask).Default(-1);
    c.Property("IndexUp", &B::GetIndexUp, &B::SetIndexUp).Default(-1);
    c.Property("OffsetDownX", &B::GetOffsetDownX, &B::SetOffsetDownX).Default(1);
    c.Property("OffsetDownY", &B::GetOffsetDownY, &B::SetOffsetDownY).Default(1);
    c.Property("OffsetUpX", &B::GetOffsetUpX, &B::SetOffsetUpX).Default(-1);
    c.Property("OffsetUpY", &B::GetOffsetUpY, &B::SetOffsetUpY).Default(-1);
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentFont", "ParentShowHint", "PopupMenu"});
    c.Property("Popup", &B::GetPopup, &B::SetPopup).Default(true);
    c.Property("Scaled", &B::GetScaled, &B::SetScaled).Default(false);
    Publish(c, {"ShowHint"});
    c.Property("SoundDown", &B::GetSoundDown, &B::SetSoundDown).Default(-1);
    c.Property("SoundList", &B::GetSoundList, &B::SetSoundList);
    c.Property("SoundOver", &B::GetSoundOver, &B::SetSoundOver).Default(-1);
    Publish(c, {"Visible", "OnClick", "OnDblClick", "OnMouseDown", "OnMouseEnter", "OnMouseLeave",
                "OnMouseMove", "OnMouseUp"});
})

TqelCustomShapeButton::TqelCustomShapeButton(TComponent* owner)
    : TGraphicControl(owner), FChangeLink(std::make_unique<TChangeLink>()),
      FMouseMask(std::make_unique<TBitmap>()) {
    // csFixedWidth and csFixedHeight pin the size until SetScaled removes them, and ChangeScale
    // honours them. csCaptureMouse keeps moves coming to MouseMove after a press, even off the
    // button.
    FControlStyle = {csCaptureMouse, csDoubleClicks, csFixedWidth, csFixedHeight};
    FParentFont = true;
    // Every change of the registered image list arrives at ImageListChange through this link.
    FChangeLink->SetOnChange(TNotifyEvent(this, &TqelCustomShapeButton::ImageListChange));
    SetBounds(0, 0, 75, 50);
}

// The mask goes first, so any RebuildMask reached during teardown returns at once. Clearing the
// list then unregisters the link and the free notification before the link itself is freed.
TqelCustomShapeButton::~TqelCustomShapeButton() {
    FMouseMask.reset();
    SetImageList(nullptr);
    FChangeLink.reset();
}

void TqelCustomShapeButton::SetImageList(TCustomImageList* value) {
    if (value == FImageList) return;
    if (FImageList) {
        // A list on its way out has already let go of the link (and is no image list any more).
        if (FChangeLink->GetSender() == FImageList) FImageList->UnRegisterChanges(FChangeLink.get());
        FImageList->RemoveFreeNotification(this);
    }
    FImageList = value;
    if (value) {
        value->RegisterChanges(FChangeLink.get());
        value->FreeNotification(this);
    }
    // During destruction there is nothing left to measure or repaint.
    if (!IsDestroying()) ImageListChange(value);
}

void TqelCustomShapeButton::ImageListChange(TObject*) {
    if (FImageList) {
        FImageCount = FImageList->Count();
        // Only at design time, and not while loading, does the button take the image size; loading
        // keeps the stored bounds.
        if (IsDesigning() && !IsLoading())
            SetBounds(GetLeft(), GetTop(), FImageList->GetWidth(), FImageList->GetHeight());
    }
    RebuildMask();
    Invalidate();
}

// Falls back from the dedicated mask image to the up image with its transparent colour. With
// neither, the mask stays empty and Inside rejects every point, so at run time the button takes no
// presses.
void TqelCustomShapeButton::RebuildMask() {
    // At design time the mask stays empty: the designer needs the whole rectangle to pick the button.
    if (IsDesigning() || !FMouseMask) return;
    auto mask = std::make_unique<TBitmap>();
    if (FImageList && ValidIndex(FIndexMouseMask)) {
        // Every pixel that is not white reacts.
        FImageList->GetBitmap(FIndexMouseMask, mask.get());
        mask->Mask(clWhite);
    } else if (FImageList && ValidIndex(FIndexUp)) {
        FImageList->GetBitmap(FIndexUp, mask.get());
        mask->SetTransparent(true);
        mask->Mask(mask->GetTransparentColor());
    }
    // The old mask is replaced whole, so a lookup that found nothing leaves an empty mask rather
    // than a stale one.
    FMouseMask = std::move(mask);
}

bool TqelCustomShapeButton::Inside(int x, int y) const {
    // Moves under capture report points left of and above the button: those are outside, and are not
    // looked up in the mask.
    if (!FMouseMask || FMouseMask->Empty()) return false;
    // The bounds come from the mask, not the control, so points past the image size are outside
    // even on a larger control.
    if (x < 0 || y < 0 || x >= FMouseMask->GetWidth() || y >= FMouseMask->GetHeight()) return false;
    if (FMouseMask->GetMonochrome()) return static_cast<const uint8_t*>(FMouseMask->ScanLine(y))[x] == 0;
    // Only the colour bytes are tested, so a black pixel counts as inside whatever its top byte
    // holds.
    return (static_cast<const uint32_t*>(FMouseMask->ScanLine(y))[x] & 0xFFFFFF) == 0;
}

// This reads the real cursor rather than message coordinates, for use after code that may have
// moved the pointer or the button.
bool TqelCustomShapeButton::CursorInside() const {
    const TPoint p = ScreenToClient(CursorPosition());
    return Inside(p.X, p.Y);
}

// Each index setter repaints only while its image could be the current face.
void TqelCustomShapeButton::SetIndexUp(int value) {
    if (value == FIndexUp) return;
    FIndexUp = value;
    if (FShapeState == ssUp) Invalidate();
}

void TqelCustomShapeButton::SetIndexFlat(int value) {
    if (value == FIndexFlat) return;
    FIndexFlat = value;
    if (FShapeState == ssUp) Invalidate();
}

void TqelCustomShapeButton::SetIndexDown(int value) {
    if (value == FIndexDown) return;
    FIndexDown = value;
    if (FShapeState == ssDown) Invalidate();
}

void TqelCustomShapeButton::SetIndexDisabled(int value) {
    if (value == FIndexDisabled) return;
    FIndexDisabled = value;
    if (FShapeState == ssDisabled) Invalidate();
}

void TqelCustomShapeButton::SetIndexMouseMask(int value) {
    if (value == FIndexMouseMask) return;
    FIndexMouseMask = value;
    // The mask index changes the hit area, not the look, so the mask is rebuilt and nothing is
    // repainted.
    RebuildMask();
}

void TqelCustomShapeButton::SetPopup(bool value) {
    if (value == FPopup) return;
    FPopup = value;
    Invalidate();
}

// ChangeScale reads these styles to decide whether the size scales along with the position.
void TqelCustomShapeButton::SetScaled(bool value) {
    if (value == FScaled) return;
    FScaled = value;
    if (value) {
        FControlStyle.Exclude(csFixedWidth);
        FControlStyle.Exclude(csFixedHeight);
    } else {
        FControlStyle.Include(csFixedWidth);
        FControlStyle.Include(csFixedHeight);
    }
}

void TqelCustomShapeButton::SetOffset(int& field, int value) {
    if (value == field) return;
    field = value;
    Invalidate();
}

// The free notification lets Notification clear the pointer when the wave list is destroyed.
void TqelCustomShapeButton::SetSoundList(TqelCustomWaveList* value) {
    if (value == FSoundList) return;
    if (FSoundList) FSoundList->RemoveFreeNotification(this);
    FSoundList = value;
    if (value) value->FreeNotification(this);
}

void TqelCustomShapeButton::PlaySound(int index) {
    // A negative index means no sound.
    if (index >= 0 && FSoundList) FSoundList->PlayIndex(index);
}

void TqelCustomShapeButton::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    if (operation != opRemove) return;
    // The image list goes through SetImageList, which also unregisters the change link and
    // rebuilds the mask.
    if (component == FImageList) SetImageList(nullptr);
    if (component == FSoundList) FSoundList = nullptr;
}

void TqelCustomShapeButton::SetState(TqelShapeState state) {
    if (state == FShapeState) return;
    FShapeState = state;
    Invalidate();
}

// For example, an up face with the pointer away, Popup on and IndexFlat -1 gives index -1, which
// becomes 0. Image 0 is drawn if ValidIndex accepts it; otherwise the result is -1 and Paint draws
// no image.
int TqelCustomShapeButton::FaceIndex() const {
    if (!FImageList) return -1;
    int index = -1;
    switch (FShapeState) {
    case ssUp: index = FPointerOver ? FIndexUp : (FPopup ? FIndexFlat : FIndexUp); break;
    case ssDisabled:
        index = ValidIndex(FIndexDisabled) ? FIndexDisabled : ValidIndex(FIndexFlat) ? FIndexFlat : FIndexUp;
        break;
    case ssDown: index = FIndexDown; break;
    }
    if (index == -1) index = 0;
    return ValidIndex(index) ? index : -1;
}

// With the published defaults, a hovered popup face shifts by (-1,-1) and a pressed face by (1,1);
// the caption rectangle moves with it.
TRect TqelCustomShapeButton::FaceRect() const {
    TRect r = GetClientRect();
    if (FShapeState == ssUp && FPopup && FPointerOver)
        r = OffsetRect(r, FOffsetUpX, FOffsetUpY);
    else if (FShapeState == ssDown)
        r = OffsetRect(r, FOffsetDownX, FOffsetDownY);
    return r;
}

void TqelCustomShapeButton::Paint() {
    TCanvas* cv = Canvas();
    TRect r = FaceRect();
    const int face = FaceIndex();
    if (face >= 0) {
        // Blending applies only when a dedicated disabled image exists. A disabled face that falls
        // back to the flat or up image is drawn normally.
        if (FShapeState == ssDisabled && ValidIndex(FIndexDisabled))
            ImageList_DrawEx(FImageList, face, cv->GetHandle(), r.Left, r.Top, 0, 0, CLR_NONE, 0x808080,
                             ILD_BLEND25);
        else
            FImageList->Draw(cv, r.Left, r.Top, face, true);
    } else if (IsDesigning()) {
        // At design time a button with no drawable face gets a dashed outline so that it stays
        // visible and can be picked.
        cv->GetPen()->SetColor(clBlack);
        cv->GetPen()->SetStyle(psDash);
        cv->GetBrush()->SetStyle(bsClear);
        cv->Rectangle(0, 0, GetWidth(), GetHeight());
    }
    const std::string caption = GetCaption();
    if (caption.empty()) return;
    cv->GetBrush()->SetStyle(bsClear);
    cv->SetFont(GetFont());
    // One line high, centred on the face (which moves with the offsets).
    const int h = cv->TextHeight("W");
    // For example, a face from 0 to 50 with a text height of 16 gives a line from 17 to 33, or
    // from 18 to 34 when pressed.
    r.Top = (r.Top + r.Bottom - h) / 2;
    r.Bottom = r.Top + h;
    // The raw GDI calls below use the handle directly, so the canvas must first select its font
    // and brush into it.
    cv->RequiredState(TCanvasState{csHandleValid, csFontValid, csBrushValid});
    HDC dc = cv->GetHandle();
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToColorRef(GetFont()->GetColor()));
    DrawText(dc, caption, &r, DT_CENTER | DT_VCENTER | DT_EXPANDTABS);
}

void TqelCustomShapeButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // Only a left press on an enabled button changes the look. The down sound plays for any
    // button, since Dispatch has already dropped presses off the shape.
    if (button == mbLeft && GetEnabled()) {
        SetState(ssDown);
        FLeftDown = true;
    }
    if (FSoundDown >= 0 && FSoundList) PlaySound(FSoundDown);
    inherited::MouseDown(button, shift, x, y);
}

void TqelCustomShapeButton::MouseMove(TShiftState shift, int x, int y) {
    TqelShapeState state = FShapeState;
    // Inside the shape, the state follows the held button and OnMouseMove fires. Outside while
    // held, the face pops up. Outside without a press, the state is left as it is.
    if (Inside(x, y)) {
        inherited::MouseMove(shift, x, y);
        state = FLeftDown ? ssDown : ssUp;
    } else if (FLeftDown) {
        state = ssUp;
    }
    // A disabled button keeps its look whatever the pointer does.
    if (FShapeState != ssDisabled) SetState(state);
}

void TqelCustomShapeButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    inherited::MouseUp(button, shift, x, y);
    // The guard ignores releases of presses that never set FLeftDown, such as right presses.
    if (!FLeftDown || IsDestroying()) return;
    FLeftDown = false;
    const bool inside = Inside(x, y);
    // The state is written directly and repainted once, instead of going through SetState.
    FShapeState = GetEnabled() ? ssUp : ssDisabled;
    FPointerOver = false;
    Invalidate();
    if (inside) Click();
    // Click runs handler code, which may have started destroying the button.
    if (IsDestroying()) return;
    // Hover is settled again from the real cursor: over the shape it stays lit, and off the shape
    // the button sends itself a leave.
    if (CursorInside())
        FPointerOver = true;
    else
        Perform(CM_MOUSELEAVE, 0, reinterpret_cast<intptr_t>(this));
    Invalidate();
}

void TqelCustomShapeButton::DoMouseEnter() {
    inherited::DoMouseEnter();
}

void TqelCustomShapeButton::DoMouseLeave() {
    inherited::DoMouseLeave();
}

// The indexes are set before the image list, so the single SetImageList rebuilds the mask against
// the new list. Width and height are copied, but position is kept. A source that is not a shape
// button goes to the inherited Assign.
void TqelCustomShapeButton::Assign(TPersistent* source) {
    auto* s = dynamic_cast<TqelCustomShapeButton*>(source);
    if (!s) {
        inherited::Assign(source);
        return;
    }
    SetCaption(s->GetCaption());
    SetCursor(s->GetCursor());
    SetEnabled(s->GetEnabled());
    SetFont(s->GetFont());
    SetHint(s->GetHint());
    SetIndexDisabled(s->FIndexDisabled);
    SetIndexDown(s->FIndexDown);
    SetIndexFlat(s->FIndexFlat);
    SetIndexMouseMask(s->FIndexMouseMask);
    SetIndexUp(s->FIndexUp);
    SetImageList(s->FImageList);
    SetOffsetDownX(s->FOffsetDownX);
    SetOffsetDownY(s->FOffsetDownY);
    SetOffsetUpX(s->FOffsetUpX);
    SetOffsetUpY(s->FOffsetUpY);
    SetParentColor(s->GetParentColor());
    SetParentFont(s->GetParentFont());
    SetParentShowHint(s->GetParentShowHint());
    SetPopup(s->FPopup);
    SetShowHint(s->GetShowHint());
    SetTag(s->GetTag());
    SetVisible(s->GetVisible());
    SetOnClick(s->GetOnClick());
    SetOnDblClick(s->GetOnDblClick());
    SetOnMouseDown(s->GetOnMouseDown());
    SetOnMouseEnter(s->GetOnMouseEnter());
    SetOnMouseLeave(s->GetOnMouseLeave());
    SetOnMouseMove(s->GetOnMouseMove());
    SetOnMouseUp(s->GetOnMouseUp());
    SetBounds(GetLeft(), GetTop(), s->GetWidth(), s->GetHeight());
}

// For example, with m=2 and d=1 on a fixed button, the position doubles while the 75x50 size
// stays. The font height is put back unless Scaled is set.
void TqelCustomShapeButton::ChangeScale(int m, int d) {
    const int fontHeight = GetFont()->GetHeight();
    const int w = GetWidth(), h = GetHeight();
    inherited::ChangeScale(m, d);
    // The fixed-size styles keep the size while the position scales.
    if (FControlStyle.Contains(csFixedWidth) || FControlStyle.Contains(csFixedHeight))
        SetBounds(GetLeft(), GetTop(), FControlStyle.Contains(csFixedWidth) ? w : GetWidth(),
                  FControlStyle.Contains(csFixedHeight) ? h : GetHeight());
    if (!FScaled) GetFont()->SetHeight(fontHeight);
}

void TqelCustomShapeButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // Outside the mask the control reports no hit, so the transparent parts do not count as this
    // control.
    case CM_HITTEST: m.Result = Inside(LParamX(m.LParam), LParamY(m.LParam)) ? HTCLIENT : HTNOWHERE; return;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
        // A press off the shape is no press at all: no look, no sound, no OnMouseDown, no capture.
        if (!Inside(LParamX(m.LParam), LParamY(m.LParam))) return;
        inherited::Dispatch(m);
        return;
    case CM_DIALOGCHAR:
        // The caption's accelerator, pressed with Alt on an enabled button, clicks it; a Result of
        // 1 marks the key as handled.
        if (IsAccel(static_cast<uint32_t>(m.WParam), GetCaption()) && GetEnabled() &&
            (m.LParam & AltKeyData)) {
            Click();
            m.Result = 1;
            return;
        }
        inherited::Dispatch(m);
        return;
    case CM_ENABLEDCHANGED:
        // Enabling resets the face to up even from down. With the cursor on the shape, the button
        // sends itself an enter or a leave so that hover and its events match the new state.
        FShapeState = GetEnabled() ? ssUp : ssDisabled;
        if (!IsDestroying() && FPopup && CursorInside())
            Perform(GetEnabled() ? CM_MOUSEENTER : CM_MOUSELEAVE, 0, reinterpret_cast<intptr_t>(this));
        Invalidate();
        return;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED: Invalidate(); return;
    case CM_MOUSEENTER:
        // FMouseInControl is set even while the application is inactive, so the later leave still
        // clears it. Lighting, sound and OnMouseEnter happen only while the application is active.
        FMouseInControl = true;
        if (!Application || !Application->Active()) return;
        FPointerOver = true;
        if (FPopup && GetEnabled()) Invalidate();
        if (FSoundOver >= 0 && FSoundList) PlaySound(FSoundOver);
        DoMouseEnter();
        return;
    case CM_MOUSELEAVE:
        // The button tells itself of a leave after a release off the shape; the platform's own leave
        // that follows is not reported a second time.
        if (!FMouseInControl && !FPointerOver) return;
        FMouseInControl = false;
        FPointerOver = false;
        if (FPopup && GetEnabled()) Invalidate();
        DoMouseLeave();
        return;
    default: inherited::Dispatch(m); return;
    }
}

} // namespace qel
