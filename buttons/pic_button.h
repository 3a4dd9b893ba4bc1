#pragma once
// Picture buttons painted through TqelButtonGlyph: the windowless speed button with mouse-over tracking,
// latching groups, sounds and cancellable press and click events; the self-grouped toggle button with a
// hint per state; and the windowed, focusable push button with the same look.
//
//   auto* b = new TqelPicSpeedBtn(form);
//   b->SetParent(form);
//   b->GetPicture()->LoadFromFile("open.bmp");
//   b->SetGroupIndex(1);                      // latches; its siblings of group 1 release
//   b->SetBeforeClick([](TObject*, bool& cancel) { cancel = !Confirmed(); });
#include <memory>
#include <string>

#include "buttons/button_frame.h"
#include "buttons/button_glyph.h"
#include "platform/controls/actions.h"
#include "platform/controls/stdctrls.h"
#include "resources/wave_sound.h"

namespace qel {

// Plays `index` through `list` when the index is not negative and the component plays sounds.
void PlaySoundOf(TComponent* list, int index);

// The group notification of picture buttons: WParam the group index, LParam the sending button. A
// message of its own, so that buttons of other kinds with a GroupIndex never misread it.
enum : uint32_t { CM_QELBUTTONPRESSED = CM_BASE + 0x0A21 };

using TqelCancelEvent = TEvent<void(TObject* Sender, bool& Cancel)>;
using TqelMouseCancelEvent =
    TEvent<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y, bool& Cancel)>;

// The process-wide source of group indexes for buttons that form a group of their own: distinct and
// never zero, however many are made within one tick of the clock.
int NewOwnGroupIndex();

class TqelCustomPicSpeedBtn : public TGraphicControl {
    QEL_CLASS(TqelCustomPicSpeedBtn, TGraphicControl)
    explicit TqelCustomPicSpeedBtn(TComponent* owner);
    ~TqelCustomPicSpeedBtn() override;

    bool GetAllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool value);
    bool GetDisabledShadow() const { return FDisabledShadow; }
    void SetDisabledShadow(bool value);
    bool GetDown() const { return FDown; }
    void SetDown(bool value);
    int GetGroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value);
    TqelButtonLayout GetLayout() const { return FLayout; }
    void SetLayout(TqelButtonLayout value);
    int GetMargin() const { return FMargin; }
    void SetMargin(int value);
    TqelGlyphHighlight GetPictureHighlight() const { return FGlyph->GetHighlight(); }
    void SetPictureHighlight(TqelGlyphHighlight value);
    bool GetPopup() const { return FPopup; }
    void SetPopup(bool value);
    int GetSpacing() const { return FSpacing; }
    void SetSpacing(int value);
    TqelButtonStyle GetStyle() const { return FStyle; }
    void SetStyle(TqelButtonStyle value);
    TqelTextStyle GetTextStyle() const { return FTextStyle; }
    void SetTextStyle(TqelTextStyle value);
    TComponent* GetSoundList() const { return FSoundList; }
    void SetSoundList(TComponent* value);
    int GetSoundDown() const { return FSoundDown; }
    void SetSoundDown(int value) { FSoundDown = value; }
    int GetSoundOver() const { return FSoundOver; }
    void SetSoundOver(int value) { FSoundOver = value; }
    bool GetFocusRect() const { return FFocusRect; }
    void SetFocusRect(bool value);

    // Forwarded to the glyph. While the button is being destroyed Picture reads null.
    TPicture* GetPicture() const;
    void SetPicture(TPicture* value);
    int GetNumGlyphs() const { return FGlyph->GetNumGlyphs(); }
    void SetNumGlyphs(int value);
    TColor GetTransparentColor() const { return FGlyph->GetTransparentColor(); }
    void SetTransparentColor(TColor value);
    TCustomImageList* GetImages() const { return FGlyph->GetImages(); }
    void SetImages(TCustomImageList* value);
    int GetImageIndex() const { return FGlyph->GetImageIndex(); }
    void SetImageIndex(int value);

    TqelGlyphState FaceState() const { return FFaceState; }
    bool Hovered() const { return FHovered; }
    bool Tracking() const { return FTracking; }
    TqelButtonGlyph* Glyph() const { return FGlyph.get(); }

    // Re-reads whether the cursor is over the button (only with Popup).
    void SyncHover();
    // Tells the siblings of the same group that this button changed.
    void NotifyGroup();

    void Click() override;
    void DblClick() override;
    void Loaded() override;
    void Dispatch(TMessage& message) override;
    void AssignTo(TPersistent* dest) override;
    TControlActionLinkClass GetActionLinkClass() const override;
    void ActionChange(TObject* sender, bool checkDefaults) override;

    bool IsDownStored() const;
    bool IsImageIndexStored() const;
    bool IsTransparentColorStored() const { return FGlyph->GetTransparentColorSet(); }

    QEL_EVENT(TqelCancelEvent, BeforeClick)
    QEL_EVENT(TqelMouseCancelEvent, BeforeMouseDown)

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Notification(TComponent* component, TOperation operation) override;
    // Raises OnMouseEnter / OnMouseLeave after the hover processing.
    void DoMouseEnter() override;
    void DoMouseLeave() override;
    // Runs between BeforeClick and the platform click; empty here.
    virtual void ClickAction() {}
    // The group notification reached this button.
    virtual void ButtonPressed(int groupIndex, TqelCustomPicSpeedBtn* sender);

    bool RepaintOnHover() const;
    bool Inside(int x, int y) const;
    bool UnderCursor() const;
    void MouseEnterMessage();
    void MouseLeaveMessage();
    void ColorsChanged(bool copyColor);
    void ReleasePattern();
    void GlyphChanged(TObject* sender);

    std::unique_ptr<TqelButtonGlyph> FGlyph;
    TqelGlyphState FFaceState = gsUp;
    TqelBrushPattern* FPattern = nullptr;
    TComponent* FSoundList = nullptr;
    TqelButtonLayout FLayout = qblGlyphLeft;
    TqelButtonStyle FStyle = qbsThin;
    TqelTextStyle FTextStyle = tsNormal;
    int FGroupIndex = 0;
    int FMargin = -1;
    int FSpacing = 4;
    int FSoundDown = -1;
    int FSoundOver = -1;
    bool FAllowAllUp = false;
    bool FDisabledShadow = true;
    bool FDown = false;
    bool FPopup = true;
    bool FHovered = false;
    bool FTracking = false;
    bool FSkipMouseUp = false;
    bool FFocusRect = false;
    bool FDblClickAllowed = false;
};

class TqelPicSpeedBtn : public TqelCustomPicSpeedBtn {
    QEL_CLASS(TqelPicSpeedBtn, TqelCustomPicSpeedBtn)
    using TqelCustomPicSpeedBtn::TqelCustomPicSpeedBtn;
};

// A two-state button that is a group of its own; its hint is HintDown or HintUp, whichever matches Down.
class TqelToggleBtn : public TqelPicSpeedBtn {
    QEL_CLASS(TqelToggleBtn, TqelPicSpeedBtn)
    explicit TqelToggleBtn(TComponent* owner);
    const std::string& GetHintDown() const { return FHintDown; }
    void SetHintDown(const std::string& value);
    const std::string& GetHintUp() const { return FHintUp; }
    void SetHintUp(const std::string& value);
    void Click() override;

    QEL_EVENT(TNotifyEvent, OnClickDown)
    QEL_EVENT(TNotifyEvent, OnClickUp)

protected:
    void ButtonPressed(int groupIndex, TqelCustomPicSpeedBtn* sender) override;
    void ChooseHint();
    std::string FHintDown, FHintUp;
};

class TqelPicSpeedBtnActionLink : public TControlActionLink {
    QEL_CLASS(TqelPicSpeedBtnActionLink, TControlActionLink)
    explicit TqelPicSpeedBtnActionLink(TObject* client = nullptr);
    bool IsCheckedLinked() override;
    bool IsImageIndexLinked() override;
    void SetChecked(bool v) override;
    void SetImageIndex(int v) override;

protected:
    TqelCustomPicSpeedBtn* Button() const { return static_cast<TqelCustomPicSpeedBtn*>(FClient); }
};

// The windowed push button with the picture-button look.
class TqelPicBtn : public TButton {
    QEL_CLASS(TqelPicBtn, TButton)
    explicit TqelPicBtn(TComponent* owner);
    ~TqelPicBtn() override;

    TqelTextStyle GetTextStyle() const { return FTextStyle; }
    void SetTextStyle(TqelTextStyle value);
    TPicture* GetPicture() const { return FGlyph->GetPicture(); }
    void SetPicture(TPicture* value) { FGlyph->SetPicture(value); }
    TqelGlyphHighlight GetPictureHighlight() const { return FGlyph->GetHighlight(); }
    void SetPictureHighlight(TqelGlyphHighlight value);
    bool GetPopup() const { return FPopup; }
    void SetPopup(bool value);
    TColor GetTransparentColor() const { return FGlyph->GetTransparentColor(); }
    void SetTransparentColor(TColor value) { FGlyph->SetTransparentColor(value); }
    bool GetDisabledShadow() const { return FDisabledShadow; }
    void SetDisabledShadow(bool value);
    int GetImageIndex() const { return FGlyph->GetImageIndex(); }
    void SetImageIndex(int value) { FGlyph->SetImageIndex(value); }
    TCustomImageList* GetImages() const { return FGlyph->GetImages(); }
    void SetImages(TCustomImageList* value);
    TqelButtonLayout GetLayout() const { return FLayout; }
    void SetLayout(TqelButtonLayout value);
    int GetMargin() const { return FMargin; }
    void SetMargin(int value);
    int GetNumGlyphs() const { return FGlyph->GetNumGlyphs(); }
    void SetNumGlyphs(int value) { FGlyph->SetNumGlyphs(value); }
    TComponent* GetSoundList() const { return FSoundList; }
    void SetSoundList(TComponent* value);
    int GetSoundDown() const { return FSoundDown; }
    void SetSoundDown(int value) { FSoundDown = value; }
    int GetSoundOver() const { return FSoundOver; }
    void SetSoundOver(int value) { FSoundOver = value; }
    TqelButtonStyle GetStyle() const { return FStyle; }
    void SetStyle(TqelButtonStyle value);
    int GetSpacing() const { return FSpacing; }
    void SetSpacing(int value);

    bool Hovered() const { return FHovered; }
    bool DefaultLook() const { return FDefaultLook; }
    TqelButtonGlyph* Glyph() const { return FGlyph.get(); }
    // The state the face is drawn in for the given press and focus.
    TqelGlyphState DrawState(bool pressed, bool focused) const;

    void SetButtonStyle(bool isDefault) override;
    void Dispatch(TMessage& message) override;
    TControlActionLinkClass GetActionLinkClass() const override;
    void ActionChange(TObject* sender, bool checkDefaults) override;
    bool IsImageIndexStored() const;
    bool IsTransparentColorStored() const { return FGlyph->GetTransparentColorSet(); }

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void Paint() override;
    // Draws the whole button: the owner-draw request of a pushed or focused button.
    void DrawItem(TCanvas* canvas, bool pressed, bool focused);
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void Notification(TComponent* component, TOperation operation) override;
    void DoMouseEnter() override;
    void DoMouseLeave() override;
    bool RepaintOnHover() const;
    void GlyphChanged(TObject* sender);

    std::unique_ptr<TqelButtonGlyph> FGlyph;
    TComponent* FSoundList = nullptr;
    TqelTextStyle FTextStyle = tsNormal;
    TqelButtonLayout FLayout = qblGlyphLeft;
    TqelButtonStyle FStyle = qbsAutoDetect;
    int FMargin = -1;
    int FSpacing = 4;
    int FSoundDown = -1;
    int FSoundOver = -1;
    bool FPopup = false;
    bool FDisabledShadow = false;
    bool FHovered = false;
    bool FDefaultLook = false;
};

class TqelPicBtnActionLink : public TControlActionLink {
    QEL_CLASS(TqelPicBtnActionLink, TControlActionLink)
    explicit TqelPicBtnActionLink(TObject* client = nullptr);
    bool IsImageIndexLinked() override;
    void SetImageIndex(int v) override;

protected:
    TqelPicBtn* Button() const { return static_cast<TqelPicBtn*>(FClient); }
};

} // namespace qel
