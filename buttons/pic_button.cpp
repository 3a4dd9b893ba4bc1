/*
 * Implements picture buttons of two kinds and their action links. TqelCustomPicSpeedBtn is a
 * windowless control: mouse messages pass through Dispatch, where BeforeMouseDown may cancel a
 * press, into MouseDown, MouseMove and MouseUp, which move FFaceState between up, hot, down,
 * exclusive and disabled, and Paint draws frame, glyph and frame again from that state. Buttons
 * sharing a nonzero group keep at most one down by broadcasting CM_QELBUTTONPRESSED through their
 * parent, and TqelToggleBtn is such a button in a group of its own. TqelPicBtn is an owner-drawn
 * windowed button that paints the same glyph when CN_DRAWITEM comes back to it. Each button owns a
 * TqelButtonGlyph, watches its image and sound lists for removal, and plays sounds by index
 * through PlaySoundOf.
 */
#include "buttons/pic_button.h"

#include <atomic>

#include "platform/controls/forms.h"
#include "platform/controls/publish.h"
#include "platform/core/clock.h"
#include "platform/windows/ctlmessages.h"
#include "resources/wave_sound.h"

namespace qel {

// Plays the sound at `index` from `list`; a negative index, a null list or a component that is not
// an IqelSoundPlayer plays nothing, and the buttons' sound indexes default to -1.
void PlaySoundOf(TComponent* list, int index) {
    if (index < 0 || !list) return;
    // The library's sound lists are players; so may be an application's own components.
    if (auto* player = dynamic_cast<IqelSoundPlayer*>(list)) player->PlayIndex(index);
}

// Hands out group indexes for buttons that latch on their own; 0 is never returned, because
// SetDown keeps a button of group 0 up.
int NewOwnGroupIndex() {
    // Seeded from the tick count so that indexes differ between runs, then counted up: two buttons
    // made within one tick still get groups of their own.
    static std::atomic<int> next{0};
    int expected = 0;
    // Only the first call finds 0 and seeds the counter. The mask keeps the tick part at most
    // 0x3FFFFFFF, so adding 1 cannot overflow an int and the seed is never 0. With a tick count of
    // 0x40000005 the seed is 5 + 1 = 6: the first call returns 6, the next 7.
    next.compare_exchange_strong(expected, static_cast<int>(GetTickCount() & 0x3FFFFFFF) + 1);
    int v = next.fetch_add(1);
    // Skips 0 should the counter ever wrap round to it.
    if (v == 0) v = next.fetch_add(1);
    return v;
}

namespace {

// Turns the MK_ key bits of a mouse message's WParam into a shift state; Alt has no such bit and
// is never set here. MK_SHIFT | MK_RBUTTON gives {ssShift, ssRight}.
TShiftState ShiftOfKeys(uintptr_t keys) {
    TShiftState s;
    if (keys & MK_SHIFT) s += ssShift;
    if (keys & MK_CONTROL) s += ssCtrl;
    if (keys & MK_LBUTTON) s += ssLeft;
    if (keys & MK_RBUTTON) s += ssRight;
    if (keys & MK_MBUTTON) s += ssMiddle;
    return s;
}

// The frame styles whose look changes under the mouse; with any of them RepaintOnHover repaints on
// enter and leave.
bool IsHighlightStyle(TqelButtonStyle s) {
    switch (s) {
    case qbsThinHighlight:
    case qbsMidHighlight:
    case qbsThickHighlight:
    case qbsFramedHighlight:
    case qbsFramedBlackHighlight:
    case qbsRecessedHighlight:
    case qbsRecessedBlackHighlight: return true;
    default: return false;
    }
}

// Mouse-over processing runs only for the foreground application while nobody holds the mouse.
bool HoverAllowed(TControl* c) {
    // Disabled controls and controls in automatic drag mode get no hover processing either.
    return c->GetEnabled() && c->GetDragMode() != dmAutomatic && !GetCaptureControl() && !GetCapture();
}

} // namespace

// ---- TqelCustomPicSpeedBtn ---------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelCustomPicSpeedBtn)

TqelCustomPicSpeedBtn::TqelCustomPicSpeedBtn(TComponent* owner)
    : TGraphicControl(owner), FGlyph(std::make_unique<TqelButtonGlyph>()) {
    // Capturing the mouse keeps MouseMove and MouseUp arriving while a press is dragged outside;
    // the button paints its whole area and accepts double clicks.
    FControlStyle = {csCaptureMouse, csOpaque, csDoubleClicks, csReplicatable};
    SetBounds(0, 0, 22, 23);
    // The button keeps its own color instead of the parent's; face and glyph both start at
    // clBtnFace, and ColorsChanged copies later color changes to the glyph.
    FParentColor = false;
    FColor = clBtnFace;
    FGlyph->SetColor(clBtnFace);
    // Any change of the glyph, such as a new picture, repaints through GlyphChanged.
    FGlyph->SetOnChange(TNotifyEvent(this, &TqelCustomPicSpeedBtn::GlyphChanged));
}

TqelCustomPicSpeedBtn::~TqelCustomPicSpeedBtn() {
    // The cached brush pattern is freed first. The OnChange handler is then cleared because FGlyph
    // is destroyed after this body, so it cannot call GlyphChanged on a button being torn down.
    ReleasePattern();
    FGlyph->SetOnChange({});
}

void TqelCustomPicSpeedBtn::GlyphChanged(TObject*) {
    if (!IsDestroying()) Invalidate();
}

// Null while the button is being destroyed; otherwise the glyph's picture.
TPicture* TqelCustomPicSpeedBtn::GetPicture() const {
    return IsDestroying() ? nullptr : FGlyph->GetPicture();
}

void TqelCustomPicSpeedBtn::SetPicture(TPicture* value) {
    if (IsDestroying()) return;
    FGlyph->SetPicture(value);
    Invalidate();
}

void TqelCustomPicSpeedBtn::SetNumGlyphs(int value) {
    FGlyph->SetNumGlyphs(value);
    Invalidate();
}

void TqelCustomPicSpeedBtn::SetTransparentColor(TColor value) {
    FGlyph->SetTransparentColor(value);
    Invalidate();
}

// Moves the removal notice from the old image list to the new one, so Notification can clear the
// reference if the list is freed first; SetSoundList follows the same pattern.
void TqelCustomPicSpeedBtn::SetImages(TCustomImageList* value) {
    if (value == FGlyph->GetImages()) return;
    if (FGlyph->GetImages()) FGlyph->GetImages()->RemoveFreeNotification(this);
    FGlyph->SetImages(value);
    if (value) value->FreeNotification(this);
    Invalidate();
}

void TqelCustomPicSpeedBtn::SetImageIndex(int value) {
    if (value == FGlyph->GetImageIndex()) return;
    FGlyph->SetImageIndex(value);
    Invalidate();
}

void TqelCustomPicSpeedBtn::SetSoundList(TComponent* value) {
    if (value == FSoundList) return;
    if (FSoundList) FSoundList->RemoveFreeNotification(this);
    FSoundList = value;
    if (value) value->FreeNotification(this);
}

// Clears whichever watched component is being removed; the two checks are separate, so one
// component used as both is cleared from both.
void TqelCustomPicSpeedBtn::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FGlyph->GetImages()) FGlyph->SetImages(nullptr);
    if (component == FSoundList) FSoundList = nullptr;
}

// The broadcast lets the other group members copy the new AllowAllUp, since ButtonPressed takes it
// from the sender.
void TqelCustomPicSpeedBtn::SetAllowAllUp(bool value) {
    if (value == FAllowAllUp) return;
    FAllowAllUp = value;
    NotifyGroup();
}

// After the change, the broadcast raises a down button already in the new group if this one is
// down, and hands this button's AllowAllUp to that group.
void TqelCustomPicSpeedBtn::SetGroupIndex(int value) {
    if (value == FGroupIndex) return;
    FGroupIndex = value;
    NotifyGroup();
}

// A button in group 0 never goes down, and a down button goes up only with AllowAllUp set, so
// without it one button of a group stays down once any is. For group 3 without AllowAllUp,
// SetDown(false) on the down button stops at the third check and changes nothing.
void TqelCustomPicSpeedBtn::SetDown(bool value) {
    if (FGroupIndex == 0) value = false;
    if (value == FDown) return;
    if (FDown && !FAllowAllUp) return;
    FDown = value;
    if (value) {
        // From a pressed face no repaint is queued here; MouseUp, which calls SetDown on a
        // release, repaints at its end.
        if (FFaceState == gsUp || FFaceState == gsHot) Invalidate();
        FFaceState = gsExclusive;
        // Any other down button of the group goes up on this broadcast.
        NotifyGroup();
    } else {
        // Going up returns to the hot face when the mouse is over the button.
        FFaceState = FHovered ? gsHot : gsUp;
        Invalidate();
    }
}

// Sends the group index in WParam and this button in LParam through the parent's Broadcast, so
// only controls reached from that parent take part; without a group or a parent nothing is sent.
void TqelCustomPicSpeedBtn::NotifyGroup() {
    if (FGroupIndex == 0 || !FParent) return;
    TMessage m;
    m.Msg = CM_QELBUTTONPRESSED;
    m.WParam = static_cast<uintptr_t>(FGroupIndex);
    m.LParam = reinterpret_cast<intptr_t>(this);
    FParent->Broadcast(m);
}

// Handles another button's broadcast for this group. FDown is cleared directly instead of through
// SetDown, so the AllowAllUp rule cannot block it and no second broadcast starts; AllowAllUp is
// copied whether or not anything went up.
void TqelCustomPicSpeedBtn::ButtonPressed(int groupIndex, TqelCustomPicSpeedBtn* sender) {
    if (groupIndex != FGroupIndex || sender == this) return;
    if (sender->GetDown() && FDown) {
        FDown = false;
        FFaceState = gsUp;
        Invalidate();
    }
    FAllowAllUp = sender->GetAllowAllUp();
}

void TqelCustomPicSpeedBtn::SetDisabledShadow(bool value) {
    if (value == FDisabledShadow) return;
    FDisabledShadow = value;
    Invalidate();
}

void TqelCustomPicSpeedBtn::SetLayout(TqelButtonLayout value) {
    if (value == FLayout) return;
    FLayout = value;
    Invalidate();
}

// Values below -1 are clamped: -5 becomes -1, the published default.
void TqelCustomPicSpeedBtn::SetMargin(int value) {
    if (value < -1) value = -1;
    if (value == FMargin) return;
    FMargin = value;
    Invalidate();
}

void TqelCustomPicSpeedBtn::SetPictureHighlight(TqelGlyphHighlight value) {
    if (value == FGlyph->GetHighlight()) return;
    FGlyph->SetHighlight(value);
    Invalidate();
}

void TqelCustomPicSpeedBtn::SetPopup(bool value) {
    if (value == FPopup) return;
    FPopup = value;
    Invalidate();
}

void TqelCustomPicSpeedBtn::SetSpacing(int value) {
    if (value == FSpacing) return;
    FSpacing = value;
    Invalidate();
}

void TqelCustomPicSpeedBtn::SetStyle(TqelButtonStyle value) {
    if (value == FStyle) return;
    FStyle = value;
    Invalidate();
}

void TqelCustomPicSpeedBtn::SetTextStyle(TqelTextStyle value) {
    if (value == FTextStyle) return;
    FTextStyle = value;
    Invalidate();
}

void TqelCustomPicSpeedBtn::SetFocusRect(bool value) {
    if (value == FFocusRect) return;
    FFocusRect = value;
    Invalidate();
}

// Popup buttons, highlighted glyphs and highlight styles look different under the mouse; for any
// other button enter and leave skip the repaint.
bool TqelCustomPicSpeedBtn::RepaintOnHover() const {
    return FPopup || FGlyph->GetHighlight() != qghNormal || IsHighlightStyle(FStyle);
}

bool TqelCustomPicSpeedBtn::Inside(int x, int y) const {
    // The bottom edge counts as inside: a release on the last row of a button sitting on the bottom of
    // the screen still clicks.
    return x >= 0 && x < GetClientWidth() && y >= 0 && y <= GetClientHeight();
}

// True only when this button is the control found at the cursor's screen position.
bool TqelCustomPicSpeedBtn::UnderCursor() const {
    return TWinControl::FindDragTarget(CursorPosition(), true) == this;
}

// Enter is ignored while the application is inactive, the button is already hovered or
// HoverAllowed refuses; otherwise hover is marked, the face turns hot unless down, SoundOver plays
// and OnMouseEnter is raised last.
void TqelCustomPicSpeedBtn::MouseEnterMessage() {
    if (!Application || !Application->Active() || FHovered || !HoverAllowed(this)) return;
    FHovered = true;
    FMouseInControl = true;
    if (!FDown) FFaceState = gsHot;
    if (RepaintOnHover()) Invalidate();
    PlaySoundOf(FSoundList, FSoundOver);
    DoMouseEnter();
}

void TqelCustomPicSpeedBtn::MouseLeaveMessage() {
    // A leave for a button the mouse is not over (the platform's own after the button sent itself one)
    // changes nothing and is not reported twice.
    if (!FHovered) return;
    // The hover flags are cleared before the HoverAllowed check, so a leave during a capture still
    // lets the next enter through; face, repaint and OnMouseLeave wait until hover is allowed.
    FHovered = false;
    FMouseInControl = false;
    if (!HoverAllowed(this)) return;
    if (!FDown) FFaceState = gsUp;
    if (RepaintOnHover()) Invalidate();
    DoMouseLeave();
}

void TqelCustomPicSpeedBtn::DoMouseEnter() {
    FOnMouseEnter(this);
}

void TqelCustomPicSpeedBtn::DoMouseLeave() {
    FOnMouseLeave(this);
}

// Only popup buttons resync. The button sends itself enter or leave by whether it is under the
// cursor; both handlers return at once when hover already matches, so a redundant message changes
// nothing.
void TqelCustomPicSpeedBtn::SyncHover() {
    if (!FPopup || IsDestroying()) return;
    if (UnderCursor())
        Perform(CM_MOUSEENTER, 0, reinterpret_cast<intptr_t>(this));
    else
        Perform(CM_MOUSELEAVE, 0, reinterpret_cast<intptr_t>(this));
}

// A press on an up button shows the down face at once with Repaint rather than a queued Invalidate
// and plays SoundDown; a down button keeps its exclusive face. Tracking starts either way, so
// MouseUp can still toggle it.
void TqelCustomPicSpeedBtn::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    inherited::MouseDown(button, shift, x, y);
    if (button != mbLeft || !GetEnabled()) return;
    if (!FDown) {
        FFaceState = gsDown;
        Repaint();
        PlaySoundOf(FSoundList, FSoundDown);
    }
    FTracking = true;
}

void TqelCustomPicSpeedBtn::MouseMove(TShiftState shift, int x, int y) {
    inherited::MouseMove(shift, x, y);
    if (FTracking) {
        // While tracking, the face follows the pointer: an up button pressed and dragged out shows
        // hot, and down again once back inside; a down button stays exclusive throughout.
        TqelGlyphState s = FDown ? gsExclusive : gsHot;
        if (Inside(x, y)) s = FDown ? gsExclusive : gsDown;
        if (s != FFaceState) {
            FFaceState = s;
            Invalidate();
        }
    } else if (!FHovered) {
        // Without tracking, a move over a button not marked hovered catches up on a missed enter.
        SyncHover();
    }
}

void TqelCustomPicSpeedBtn::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    inherited::MouseUp(button, shift, x, y);
    // Only the left-button release that ends a tracked press goes on.
    if (!FTracking || button != mbLeft) return;
    FTracking = false;
    const bool wasHovered = FHovered;
    const bool inside = Inside(x, y);
    // Without a group the button only flashes, turning hot when released inside; FHovered is
    // cleared here and set again below from the cursor position.
    if (FGroupIndex == 0) {
        if (inside) FFaceState = gsHot;
        FHovered = false;
        if (FFaceState != gsDown && FFaceState != gsExclusive) Invalidate();
    } else if (inside) {
        // In a group, a release inside toggles through SetDown, which may refuse to go up.
        SetDown(!FDown);
    } else {
        // Released outside, a down button gets its exclusive face back.
        if (FDown) FFaceState = gsExclusive;
        Invalidate();
    }
    // Click comes after the state change, so handlers see the new Down; a Click handler can free
    // the button, which the following check covers.
    if (inside) Click();
    if (IsDestroying()) return;
    // Hover is worked out again from where the cursor is now.
    if (UnderCursor()) {
        FHovered = true;
        FMouseInControl = true;
    } else if (wasHovered) {
        // Released elsewhere after a press-drag: the leave held back by the capture happens now.
        FHovered = true;
        // FHovered was set just before, so MouseLeaveMessage does not return early.
        Perform(CM_MOUSELEAVE, 0, reinterpret_cast<intptr_t>(this));
    } else if (!FDown) {
        // A press simulated from the keyboard with the mouse elsewhere: no enter, so no leave either.
        FFaceState = gsUp;
    }
    Invalidate();
}

// BeforeClick can cancel the click; then neither ClickAction nor the inherited OnClick runs.
void TqelCustomPicSpeedBtn::Click() {
    bool cancel = false;
    FBeforeClick(this, cancel);
    if (cancel) return;
    ClickAction();
    inherited::Click();
}

// Dispatch sets FDblClickAllowed only around its own call for a double click on a down button, so
// every other call ends here without OnDblClick.
void TqelCustomPicSpeedBtn::DblClick() {
    // The platform's double click is replaced by the one that runs while the button is latched.
    if (FDblClickAllowed) inherited::DblClick();
}

void TqelCustomPicSpeedBtn::Loaded() {
    inherited::Loaded();
    // Built after loading, once Enabled holds its streamed value.
    FGlyph->BuildStateImage(GetEnabled() ? gsUp : gsDisabled);
    Invalidate();
}

// Frees the brush pattern Paint keeps for the exclusive face; the null makes the next Paint fetch
// one for the current color.
void TqelCustomPicSpeedBtn::ReleasePattern() {
    if (FPattern) {
        ReleaseBrushPattern(FPattern);
        FPattern = nullptr;
    }
}

// Called with copyColor for a change of the button's own color and without it for a system color
// change. The pattern goes because it was made from the old color, a stale hot face on a popup
// button the mouse has left falls back to up, and the glyph images are rebuilt for the current
// face.
void TqelCustomPicSpeedBtn::ColorsChanged(bool copyColor) {
    if (copyColor) FGlyph->SetColor(FColor);
    ReleasePattern();
    if (FFaceState == gsHot && FPopup && !FHovered) FFaceState = gsUp;
    FGlyph->ReleaseImages();
    FGlyph->BuildStateImage(FFaceState);
    Invalidate();
}

void TqelCustomPicSpeedBtn::Dispatch(TMessage& m) {
    switch (m.Msg) {
    // An Alt accelerator on an enabled, showing button is played as a left press and release at
    // (0, 0). That point is Inside, so MouseUp clicks or toggles, and with the cursor elsewhere it
    // takes its last branch; Result 1 marks the character as used.
    case CM_DIALOGCHAR:
        if (IsAccel(static_cast<uint32_t>(m.WParam), GetCaption()) && GetEnabled() && Showing() &&
            (m.LParam & AltKeyData)) {
            Perform(WM_LBUTTONDOWN, MK_LBUTTON, 0);
            Perform(WM_LBUTTONUP, 0, 0);
            m.Result = 1;
            return;
        }
        DefaultHandler(m);
        return;
    case CM_ENABLEDCHANGED:
        // Ignored while destroying; otherwise the images are rebuilt for the new state and popup
        // buttons resync hover.
        if (IsDestroying()) return;
        FGlyph->BuildStateImage(GetEnabled() ? gsUp : gsDisabled);
        SyncHover();
        Invalidate();
        return;
    case CM_COLORCHANGED: ColorsChanged(true); return;
    case CM_SYSCOLORCHANGE: ColorsChanged(false); return;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED: Invalidate(); return;
    case CM_MOUSEENTER: MouseEnterMessage(); return;
    case CM_MOUSELEAVE: MouseLeaveMessage(); return;
    case CM_QELBUTTONPRESSED: {
        // Only picture buttons send this; the sender's class is still checked before it is used.
        auto* sender = dynamic_cast<TqelCustomPicSpeedBtn*>(reinterpret_cast<TObject*>(m.LParam));
        if (sender) ButtonPressed(static_cast<int>(m.WParam), sender);
        return;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN: {
        // Builds the button and shift for BeforeMouseDown from the message: WM_RBUTTONDOWN with
        // MK_SHIFT gives mbRight with {ssShift, ssRight}, WM_LBUTTONDBLCLK gives mbLeft with
        // ssLeft and ssDouble, and non-client presses map like client ones.
        TMouseButton b = mbLeft;
        TShiftState shift = ShiftOfKeys(m.WParam);
        if (m.Msg == WM_RBUTTONDOWN || m.Msg == WM_NCRBUTTONDOWN) {
            b = mbRight;
            shift += ssRight;
        } else if (m.Msg == WM_MBUTTONDOWN) {
            b = mbMiddle;
            shift += ssMiddle;
        } else {
            shift += ssLeft;
        }
        if (m.Msg == WM_LBUTTONDBLCLK) shift += ssDouble;
        bool cancel = false;
        FBeforeMouseDown(this, b, shift, LParamX(m.LParam), LParamY(m.LParam), cancel);
        // A cancelled press marks the matching release to be swallowed, sends CM_CANCELMODE to the
        // parent form and drops any capture, so the press never reaches MouseDown.
        if (cancel) {
            FSkipMouseUp = true;
            if (TCustomForm* f = GetParentForm(this)) f->Perform(CM_CANCELMODE, 0, 0);
            if (GetMouseCapture()) SetMouseCapture(false);
            return;
        }
        inherited::Dispatch(m);
        // After the platform has handled a double click on a down button, the button raises its
        // own DblClick; the destroy check covers handlers that free it.
        if (m.Msg == WM_LBUTTONDBLCLK && FDown && !IsDestroying()) {
            FDblClickAllowed = true;
            DblClick();
            FDblClickAllowed = false;
        }
        return;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        // Swallows the one release that follows a cancelled press and lets go of the capture.
        if (FSkipMouseUp) {
            FSkipMouseUp = false;
            if (GetMouseCapture()) SetMouseCapture(false);
            return;
        }
        inherited::Dispatch(m);
        return;
    default: inherited::Dispatch(m);
    }
}

void TqelCustomPicSpeedBtn::Paint() {
    if (IsDestroying()) return;
    const bool designing = ComponentState().Contains(csDesigning);
    // A disabled button shows the disabled face and stops tracking, except while designing; once
    // enabled again, a down button in a group returns to exclusive and any other to up.
    if (!GetEnabled() && !designing) {
        FFaceState = gsDisabled;
        FTracking = false;
    } else if (GetEnabled() && FFaceState == gsDisabled) {
        FFaceState = FDown && FGroupIndex != 0 ? gsExclusive : gsUp;
    }
    const bool hot = GetEnabled() && FHovered;
    TCanvas* cv = Canvas();
    TBitmap* pattern = nullptr;
    int fill = bfmSolid;
    // The exclusive face is filled with a pattern made from FColor and kept in FPattern until
    // ReleasePattern. A tiled picture whose transparent color equals FColor leaves the face
    // unfilled.
    if (FFaceState == gsExclusive) {
        if (!FPattern) FPattern = GetBrushPattern(FColor);
        pattern = FPattern->GetBitmap();
        fill = bfmPattern;
    } else if (FLayout == qblGlyphTiled && FGlyph->GetPicture()->GetGraphic() &&
               FGlyph->GetTransparentColor() == FColor) {
        fill = bfmNone;
    }
    const bool down = FFaceState == gsDown || FFaceState == gsExclusive;
    const TRect bounds(0, 0, GetWidth(), GetHeight());
    TRect face;
    // The frame is drawn twice: once with the fill to get the face rectangle, and after the glyph
    // once more without fill, so the frame ends up over the glyph.
    DrawButtonFrame(cv, bounds, FStyle, face, pattern, FColor, fill, false, down, false, hot, FPopup);
    TRect tile = GetClientRect();
    // A down face shifts face and tile one pixel right and down.
    if (down) {
        face = OffsetRect(face, 1, 1);
        tile = OffsetRect(tile, 1, 1);
    }
    cv->SetFont(GetFont());
    TRect textBounds;
    FGlyph->Draw(cv, face, textBounds, DrawTextBiDiModeFlags(0), FDisabledShadow, FTextStyle, FFaceState,
                 FSpacing, FMargin, FLayout, GetCaption(), tile);
    TRect face2;
    DrawButtonFrame(cv, bounds, FStyle, face2, nullptr, FColor, bfmNone, false, down, false, hot, FPopup);
    // At design time a popup button gets an outline of its bounds in clBtnShadow.
    if (designing && FPopup) {
        cv->GetBrush()->SetColor(clBtnShadow);
        cv->GetBrush()->SetStyle(bsSolid);
        cv->FrameRect(bounds);
    }
    // FFocusRect draws the focus rectangle 2 pixels inside the client area.
    if (FFocusRect) {
        cv->GetFont()->SetColor(clBlack);
        cv->GetBrush()->SetColor(FColor);
        cv->GetBrush()->SetStyle(bsSolid);
        cv->DrawFocusRect(InflateRect(GetClientRect(), -2, -2));
    }
}

// Assigned to an action, the button sets the action's Checked from Down; any other target goes to
// the inherited AssignTo.
void TqelCustomPicSpeedBtn::AssignTo(TPersistent* dest) {
    if (auto* a = dynamic_cast<TCustomAction*>(dest)) {
        a->SetChecked(FDown);
        return;
    }
    inherited::AssignTo(dest);
}

// Makes the button's action links TqelPicSpeedBtnActionLink objects, which also handle Checked and
// ImageIndex.
TControlActionLinkClass TqelCustomPicSpeedBtn::GetActionLinkClass() const {
    return [](TControl* client) -> TControlActionLink* { return new TqelPicSpeedBtnActionLink(client); };
}

// With checkDefaults set, only values still at their defaults take the action's: Down when up,
// ImageIndex when -1. A button with ImageIndex 2 keeps it; one with -1 takes the action's index.
void TqelCustomPicSpeedBtn::ActionChange(TObject* sender, bool checkDefaults) {
    inherited::ActionChange(sender, checkDefaults);
    auto* a = dynamic_cast<TCustomAction*>(sender);
    if (!a) return;
    if (!checkDefaults || !FDown) SetDown(a->GetChecked());
    if (!checkDefaults || GetImageIndex() == -1) SetImageIndex(a->GetImageIndex());
}

// Down is not written while the action link holds the same value, and ImageIndex below follows the
// same rule.
bool TqelCustomPicSpeedBtn::IsDownStored() const {
    return !(ActionLink() && ActionLink()->IsCheckedLinked());
}

bool TqelCustomPicSpeedBtn::IsImageIndexStored() const {
    return !(ActionLink() && ActionLink()->IsImageIndexLinked());
}

// ---- action links ----------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelPicSpeedBtnActionLink)

TqelPicSpeedBtnActionLink::TqelPicSpeedBtnActionLink(TObject* client) : TControlActionLink(client) {}

// Counts as linked only while the button's Down equals the action's Checked.
bool TqelPicSpeedBtnActionLink::IsCheckedLinked() {
    TCustomAction* a = CustomAction();
    return a && Button() && Button()->GetDown() == a->GetChecked();
}

// The same match rule, for ImageIndex.
bool TqelPicSpeedBtnActionLink::IsImageIndexLinked() {
    TCustomAction* a = CustomAction();
    return a && Button() && Button()->GetImageIndex() == a->GetImageIndex();
}

// Pushes a new Checked to Down only while the two still match, so a button whose Down was changed
// apart from the action stops following it.
void TqelPicSpeedBtnActionLink::SetChecked(bool v) {
    if (IsCheckedLinked()) Button()->SetDown(v);
}

void TqelPicSpeedBtnActionLink::SetImageIndex(int v) {
    if (IsImageIndexLinked()) Button()->SetImageIndex(v);
}

QEL_IMPLEMENT_CLASS(TqelPicBtnActionLink)

TqelPicBtnActionLink::TqelPicBtnActionLink(TObject* client) : TControlActionLink(client) {}

bool TqelPicBtnActionLink::IsImageIndexLinked() {
    TCustomAction* a = CustomAction();
    return a && Button() && Button()->GetImageIndex() == a->GetImageIndex();
}

void TqelPicBtnActionLink::SetImageIndex(int v) {
    if (IsImageIndexLinked()) Button()->SetImageIndex(v);
}

// ---- TqelPicSpeedBtn / TqelToggleBtn ---------------------------------------------------------------

template <typename C>
static void PublishPicSpeedBtn(C& c) {
    using B = TqelCustomPicSpeedBtn;
    Publish(c, {"Action"});
    c.Property("AllowAllUp", &B::GetAllowAllUp, &B::SetAllowAllUp).Default(false);
    Publish(c, {"Align", "Anchors", "BiDiMode", "Caption"});
    c.Property("Color", &TControl::GetColor, &TControl::SetColor).Default(clBtnFace);
    Publish(c, {"Constraints"});
    c.Property("DisabledShadow", &B::GetDisabledShadow, &B::SetDisabledShadow).Default(true);
    // Down and ImageIndex are also left out while an action link supplies them.
    c.Property("Down", &B::GetDown, &B::SetDown).Default(false).Stored(&B::IsDownStored);
    Publish(c, {"Enabled", "Font"});
    c.Property("GroupIndex", &B::GetGroupIndex, &B::SetGroupIndex).Default(0);
    c.Property("ImageIndex", &B::GetImageIndex, &B::SetImageIndex).Default(-1).Stored(&B::IsImageIndexStored);
    c.Property("Images", &B::GetImages, &B::SetImages);
    c.Property("Layout", &B::GetLayout, &B::SetLayout).Default(qblGlyphLeft);
    c.Property("Margin", &B::GetMargin, &B::SetMargin).Default(-1);
    c.Property("NumGlyphs", &B::GetNumGlyphs, &B::SetNumGlyphs).Default(1);
    c.Property("ParentColor", &TControl::GetParentColor, &TControl::SetParentColor).Default(false);
    Publish(c, {"ParentFont", "ParentShowHint", "ParentBiDiMode"});
    c.Object("Picture", &B::GetPicture, &B::SetPicture);
    c.Property("PictureHighlight", &B::GetPictureHighlight, &B::SetPictureHighlight).Default(qghNormal);
    Publish(c, {"PopupMenu", "ShowHint"});
    c.Property("SoundDown", &B::GetSoundDown, &B::SetSoundDown).Default(-1);
    c.Property("SoundList", &B::GetSoundList, &B::SetSoundList);
    c.Property("SoundOver", &B::GetSoundOver, &B::SetSoundOver).Default(-1);
    c.Property("Spacing", &B::GetSpacing, &B::SetSpacing).Default(4);
    c.Property("Style", &B::GetStyle, &B::SetStyle).Default(qbsThin);
    c.Property("TextStyle", &B::GetTextStyle, &B::SetTextStyle).Default(tsNormal);
    c.Property("TransparentColor", &B::GetTransparentColor, &B::SetTransparentColor)
        .Stored(&B::IsTransparentColorStored);
    Publish(c, {"Visible"});
    c.Event("BeforeClick", &B::GetBeforeClick, &B::SetBeforeClick);
    c.Event("BeforeMouseDown", &B::GetBeforeMouseDown, &B::SetBeforeMouseDown);
    Publish(c, {"OnClick", "OnDblClick", "OnMouseDown", "OnMouseEnter", "OnMouseLeave", "OnMouseMove",
                "OnMouseUp"});
}

QEL_IMPLEMENT_CLASS(TqelPicSpeedBtn, [](auto& c) {
    PublishPicSpeedBtn(c);
    // The speed button publishes Popup with default true, the toggle button with false, matching
    // FPopup = false in its constructor.
    c.Property("Popup", &TqelCustomPicSpeedBtn::GetPopup, &TqelCustomPicSpeedBtn::SetPopup).Default(true);
    Publish(c, {"Hint"});
})

TqelToggleBtn::TqelToggleBtn(TComponent* owner) : TqelPicSpeedBtn(owner) {
    // A fresh group from NewOwnGroupIndex lets the toggle latch down without raising other
    // buttons, and AllowAllUp lets a second click raise it again.
    FGroupIndex = NewOwnGroupIndex();
    FAllowAllUp = true;
    FPopup = false;
}

QEL_IMPLEMENT_CLASS(TqelToggleBtn, [](auto& c) {
    PublishPicSpeedBtn(c);
    c.Property("Popup", &TqelCustomPicSpeedBtn::GetPopup, &TqelCustomPicSpeedBtn::SetPopup).Default(false);
    c.Property("HintDown", &TqelToggleBtn::GetHintDown, &TqelToggleBtn::SetHintDown);
    c.Property("HintUp", &TqelToggleBtn::GetHintUp, &TqelToggleBtn::SetHintUp);
    c.Event("OnClickDown", &TqelToggleBtn::GetOnClickDown, &TqelToggleBtn::SetOnClickDown);
    c.Event("OnClickUp", &TqelToggleBtn::GetOnClickUp, &TqelToggleBtn::SetOnClickUp);
})

void TqelToggleBtn::ChooseHint() {
    // The hint follows Down: HintDown while down, HintUp while up.
    SetHint(FDown ? FHintDown : FHintUp);
}

// A new text replaces the live hint only when it belongs to the current state.
void TqelToggleBtn::SetHintDown(const std::string& value) {
    FHintDown = value;
    if (FDown) ChooseHint();
}

void TqelToggleBtn::SetHintUp(const std::string& value) {
    FHintUp = value;
    if (!FDown) ChooseHint();
}

// MouseUp has already toggled Down before Click, so FDown here is the new state and picks
// OnClickDown or OnClickUp; the check covers a click handler that freed the button.
void TqelToggleBtn::Click() {
    inherited::Click();
    if (IsDestroying()) return;
    ChooseHint();
    if (FDown)
        FOnClickDown(this);
    else
        FOnClickUp(this);
}

// A button sharing the group may have raised this one, so the hint is chosen again.
void TqelToggleBtn::ButtonPressed(int groupIndex, TqelCustomPicSpeedBtn* sender) {
    inherited::ButtonPressed(groupIndex, sender);
    if (groupIndex == FGroupIndex) ChooseHint();
}

// ---- TqelPicBtn --------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelPicBtn, [](auto& c) {
    using B = TqelPicBtn;
    Publish(c, {"Action", "Anchors", "BiDiMode"});
    c.Property("Cancel", &TButton::GetCancel, &TButton::SetCancel).Default(false);
    Publish(c, {"Caption"});
    c.Property("Color", &TControl::GetColor, &TControl::SetColor).Default(clBtnFace);
    Publish(c, {"Constraints"});
    c.Property("Default", &TButton::GetDefault, &TButton::SetDefault).Default(false);
    c.Property("DisabledShadow", &B::GetDisabledShadow, &B::SetDisabledShadow);
    Publish(c, {"Enabled", "Font"});
    c.Property("ImageIndex", &B::GetImageIndex, &B::SetImageIndex).Default(-1).Stored(&B::IsImageIndexStored);
    c.Property("Images", &B::GetImages, &B::SetImages);
    c.Property("Layout", &B::GetLayout, &B::SetLayout).Default(qblGlyphLeft);
    c.Property("Margin", &B::GetMargin, &B::SetMargin).Default(-1);
    c.Property("ModalResult", &TButton::GetModalResult, &TButton::SetModalResult).Default(0);
    c.Property("NumGlyphs", &B::GetNumGlyphs, &B::SetNumGlyphs).Default(1);
    c.Property("ParentColor", &TControl::GetParentColor, &TControl::SetParentColor).Default(false);
    Publish(c, {"ParentFont", "ParentShowHint"});
    c.Object("Picture", &B::GetPicture, &B::SetPicture);
    c.Property("PictureHighlight", &B::GetPictureHighlight, &B::SetPictureHighlight).Default(qghNormal);
    c.Property("Popup", &B::GetPopup, &B::SetPopup).Default(false);
    Publish(c, {"PopupMenu", "ShowHint"});
    c.Property("SoundDown", &B::GetSoundDown, &B::SetSoundDown).Default(-1);
    c.Property("SoundList", &B::GetSoundList, &B::SetSoundList);
    c.Property("SoundOver", &B::GetSoundOver, &B::SetSoundOver).Default(-1);
    c.Property("Spacing", &B::GetSpacing, &B::SetSpacing).Default(4);
    c.Property("Style", &B::GetStyle, &B::SetStyle).Default(qbsAutoDetect);
    Publish(c, {"TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    c.Property("TextStyle", &B::GetTextStyle, &B::SetTextStyle).Default(tsNormal);
    c.Property("TransparentColor", &B::GetTransparentColor, &B::SetTransparentColor)
        .Stored(&B::IsTransparentColorStored);
    Publish(c, {"Visible", "OnClick", "OnEnter", "OnExit", "OnMouseDown", "OnMouseEnter", "OnMouseLeave",
                "OnMouseMove", "OnMouseUp"});
})

TqelPicBtn::TqelPicBtn(TComponent* owner) : TButton(owner), FGlyph(std::make_unique<TqelButtonGlyph>()) {
    // Replicatable is added to the platform button's own style.
    FControlStyle += csReplicatable;
    FParentColor = false;
    FColor = clBtnFace;
    FGlyph->SetColor(clBtnFace);
    FGlyph->SetOnChange(TNotifyEvent(this, &TqelPicBtn::GlyphChanged));
}

// Cleared because the glyph, destroyed after this body, could otherwise call GlyphChanged.
TqelPicBtn::~TqelPicBtn() {
    FGlyph->SetOnChange({});
}

void TqelPicBtn::GlyphChanged(TObject*) {
    if (!IsDestroying()) Invalidate();
}

// Replaces the button type bits with BS_OWNERDRAW, so the system asks for every painting; the
// request comes back as CN_DRAWITEM and is handled in Dispatch.
void TqelPicBtn::CreateParams(TCreateParams& params) {
    inherited::CreateParams(params);
    params.Style = (params.Style & ~static_cast<DWORD>(BS_TYPEMASK)) | BS_OWNERDRAW;
}

// The state image is built once a window exists.
void TqelPicBtn::CreateWnd() {
    inherited::CreateWnd();
    FGlyph->BuildStateImage(GetEnabled() ? gsUp : gsDisabled);
}

void TqelPicBtn::SetTextStyle(TqelTextStyle value) {
    if (value == FTextStyle) return;
    FTextStyle = value;
    Invalidate();
}

void TqelPicBtn::SetPictureHighlight(TqelGlyphHighlight value) {
    FGlyph->SetHighlight(value);
    Invalidate();
}

void TqelPicBtn::SetPopup(bool value) {
    if (value == FPopup) return;
    FPopup = value;
    Invalidate();
}

void TqelPicBtn::SetDisabledShadow(bool value) {
    if (value == FDisabledShadow) return;
    FDisabledShadow = value;
    Invalidate();
}

void TqelPicBtn::SetImages(TCustomImageList* value) {
    if (value == FGlyph->GetImages()) return;
    if (FGlyph->GetImages()) FGlyph->GetImages()->RemoveFreeNotification(this);
    FGlyph->SetImages(value);
    if (value) value->FreeNotification(this);
    Invalidate();
}

void TqelPicBtn::SetLayout(TqelButtonLayout value) {
    if (value == FLayout) return;
    FLayout = value;
    Invalidate();
}

// Clamped to -1 the same way as the speed button's margin.
void TqelPicBtn::SetMargin(int value) {
    if (value < -1) value = -1;
    if (value == FMargin) return;
    FMargin = value;
    Invalidate();
}

void TqelPicBtn::SetSoundList(TComponent* value) {
    if (value == FSoundList) return;
    if (FSoundList) FSoundList->RemoveFreeNotification(this);
    FSoundList = value;
    if (value) value->FreeNotification(this);
}

void TqelPicBtn::SetStyle(TqelButtonStyle value) {
    if (value == FStyle) return;
    FStyle = value;
    Invalidate();
}

void TqelPicBtn::SetSpacing(int value) {
    if (value == FSpacing) return;
    FSpacing = value;
    Invalidate();
}

void TqelPicBtn::Notification(TComponent* component, TOperation operation) {
    inherited::Notification(component, operation);
    if (operation != opRemove) return;
    if (component == FGlyph->GetImages()) FGlyph->SetImages(nullptr);
    if (component == FSoundList) FSoundList = nullptr;
}

bool TqelPicBtn::RepaintOnHover() const {
    return FPopup || FGlyph->GetHighlight() != qghNormal || IsHighlightStyle(FStyle);
}

// Hover is marked, repainted if needed and SoundOver played only under the same conditions as for
// the speed button, but OnMouseEnter is raised every time.
void TqelPicBtn::DoMouseEnter() {
    if (Application && Application->Active() && !FHovered && HoverAllowed(this)) {
        FHovered = true;
        if (RepaintOnHover()) Invalidate();
        PlaySoundOf(FSoundList, FSoundOver);
    }
    FOnMouseEnter(this);
}

// A leave always repaints, whatever RepaintOnHover says.
void TqelPicBtn::DoMouseLeave() {
    FHovered = false;
    Invalidate();
    FOnMouseLeave(this);
}

void TqelPicBtn::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // SoundDown plays before the platform handles the press.
    if (button == mbLeft && GetEnabled()) PlaySoundOf(FSoundList, FSoundDown);
    inherited::MouseDown(button, shift, x, y);
}

// Records whether the button has the default look, which DrawState treats as hot and DrawItem
// passes to the frame, then lets the platform set its own style.
void TqelPicBtn::SetButtonStyle(bool isDefault) {
    if (isDefault != FDefaultLook) {
        FDefaultLook = isDefault;
        Invalidate();
    }
    inherited::SetButtonStyle(isDefault);
}

void TqelPicBtn::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_LBUTTONDBLCLK:
        // A double click is a second press.
        m.Msg = WM_LBUTTONDOWN;
        // With the message rewritten, the platform only ever sees a plain press from this button.
        inherited::Dispatch(m);
        return;
    case WM_LBUTTONUP:
        // At the end of a drag the release is handled, a popup button sends itself enter or leave
        // by what lies under the cursor, and the button repaints; other releases go on to the
        // platform.
        if (Dragging()) {
            inherited::Dispatch(m);
            if (FPopup) {
                TControl* under = TWinControl::FindDragTarget(CursorPosition(), true);
                Perform(under == this ? CM_MOUSEENTER : CM_MOUSELEAVE, 0, reinterpret_cast<intptr_t>(this));
            }
            Invalidate();
            return;
        }
        break;
    case CN_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam);
        // Without a struct or a DC the message goes on to the platform.
        if (!dis || !dis->hDC) break;
        TCanvas canvas;
        // The system's DC is wrapped in a temporary canvas and detached again before the canvas
        // goes out of scope; ODS_SELECTED draws pressed, ODS_FOCUS focused, and Result 1 reports
        // the item drawn.
        canvas.SetHandle(dis->hDC);
        DrawItem(&canvas, (dis->itemState & ODS_SELECTED) != 0, (dis->itemState & ODS_FOCUS) != 0);
        canvas.SetHandle(nullptr);
        m.Result = 1;
        return;
    }
    case CM_COLORCHANGED:
    case CM_SYSCOLORCHANGE:
        // Only the control's own color is copied to the glyph; both messages rebuild the images
        // for up or disabled.
        if (m.Msg == CM_COLORCHANGED) FGlyph->SetColor(FColor);
        FGlyph->ReleaseImages();
        FGlyph->BuildStateImage(GetEnabled() ? gsUp : gsDisabled);
        Invalidate();
        return;
    case CM_ENABLEDCHANGED:
    case CM_FONTCHANGED:
        inherited::Dispatch(m);
        Invalidate();
        return;
    default: break;
    }
    inherited::Dispatch(m);
}

// Disabled wins, then pressed; hover, focus or the default look give hot, otherwise up. A focused,
// enabled button that is not pressed draws hot.
TqelGlyphState TqelPicBtn::DrawState(bool pressed, bool focused) const {
    const bool hot = IsEnabledChain() && FHovered;
    if (!IsEnabledChain()) return gsDisabled;
    if (pressed) return gsDown;
    if (hot || focused || FDefaultLook) return gsHot;
    return gsUp;
}

void TqelPicBtn::Paint() {
    // Asks the parent, which hands the request back as CN_DRAWITEM; drawn here when nobody does.
    if (!HandleAllocated() || !GetParent())
        DrawItem(Canvas(), FPressed, Focused());
    else
        inherited::Paint();
}

void TqelPicBtn::DrawItem(TCanvas* cv, bool pressed, bool focused) {
    const bool hot = IsEnabledChain() && FHovered;
    const TqelGlyphState state = DrawState(pressed, focused);
    // As in the speed button, a tiled picture with FColor as its transparent color leaves the face
    // unfilled.
    int fill = bfmSolid;
    if (FLayout == qblGlyphTiled && FGlyph->GetPicture()->GetGraphic() &&
        FGlyph->GetTransparentColor() == FColor)
        fill = bfmNone;
    const TRect client = GetClientRect();
    TRect face;
    // The first frame, drawn with the fill, gives the face; the glyph area is the client rectangle
    // inset by 1 and moves one pixel right and down when pressed.
    DrawButtonFrame(cv, client, FStyle, face, nullptr, FColor, fill, FDefaultLook || focused, pressed, true,
                    hot, FPopup);
    TRect area = InflateRect(client, -1, -1), tile = client;
    if (pressed) {
        area = OffsetRect(area, 1, 1);
        tile = OffsetRect(tile, 1, 1);
    }
    cv->SetFont(GetFont());
    TRect textBounds;
    FGlyph->Draw(cv, area, textBounds, DrawTextBiDiModeFlags(0), FDisabledShadow, FTextStyle, state, FSpacing,
                 FMargin, FLayout, GetCaption(), tile);
    // The second frame is drawn without fill, and its hot flag is dropped while the button is
    // focused or has the default look.
    TRect face2;
    DrawButtonFrame(cv, client, FStyle, face2, nullptr, FColor, bfmNone, FDefaultLook || focused, pressed,
                    true, hot && !focused && !FDefaultLook, FPopup);
    // Old-style buttons, qbsWin31 or qbsAutoDetect without NewStyleControls, put the focus
    // rectangle round the text, widened by 2 and 1; all others put it 4 pixels inside the client
    // area.
    if (focused) {
        TRect fr = (FStyle == qbsWin31 || (FStyle == qbsAutoDetect && !NewStyleControls))
                       ? InflateRect(textBounds, 2, 1)
                       : InflateRect(client, -4, -4);
        cv->GetFont()->SetColor(clBlack);
        cv->GetBrush()->SetColor(FColor);
        cv->GetBrush()->SetStyle(bsSolid);
        cv->DrawFocusRect(fr);
    }
}

// Returns a factory for TqelPicBtnActionLink, which links ImageIndex only.
TControlActionLinkClass TqelPicBtn::GetActionLinkClass() const {
    return [](TControl* client) -> TControlActionLink* { return new TqelPicBtnActionLink(client); };
}

// Only ImageIndex follows an action here; with checkDefaults it is taken only while still -1.
void TqelPicBtn::ActionChange(TObject* sender, bool checkDefaults) {
    inherited::ActionChange(sender, checkDefaults);
    auto* a = dynamic_cast<TCustomAction*>(sender);
    if (!a) return;
    if (!checkDefaults || GetImageIndex() == -1) SetImageIndex(a->GetImageIndex());
}

bool TqelPicBtn::IsImageIndexStored() const {
    return !(ActionLink() && ActionLink()->IsImageIndexLinked());
}

} // namespace qel
