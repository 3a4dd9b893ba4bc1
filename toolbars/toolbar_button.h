#pragma once
// Controls for toolbars: the flat toolbar button (hover border on a shared 125 ms timer, auto-repeat,
// latching groups, drop-down menus placed by the dock side, Default/Cancel keys, Alt+accelerator)
// with its glyph renderer, and the flat toolbar edit.
//
//   auto* b = new TqelToolbarButton(form);
//   b->SetParent(bar);
//   b->SetCaption("&Bold");
//   b->SetGroupIndex(1);          // latches; the other buttons of group 1 on this toolbar release
//   b->SetDropdownMenu(menu);     // pressing it opens the menu under it
#include <memory>
#include <string>

#include "platform/controls/actions.h"
#include "platform/controls/extctrls.h"
#include "platform/controls/menus.h"
#include "platform/controls/stdctrls.h"
#include "platform/core/alignment.h"

namespace qel {

QEL_ENUM(TqelTBButtonDisplayMode, qdmBoth, qdmGlyphOnly, qdmTextOnly)

using TqelTBButtonDropdownEvent = TEvent<void(TObject* Sender, bool& ShowMenu, bool& RemoveClicks)>;

// Button face states.
enum : int { tbsUp = 0, tbsDisabled = 1, tbsDown = 2, tbsExclusive = 3, tbsHot = 4 };

// The glyph of a toolbar button: a strip of up to five images (up, disabled, down, exclusive, hot), an
// optional monochrome mask, or an image-list entry. Images of each state are built on first use, drawn
// through their masks; a missing disabled image is made from the up image.
class TqelTBButtonGlyph {
public:
    TqelTBButtonGlyph();
    ~TqelTBButtonGlyph();
    TBitmap* GetGlyph() const { return FGlyph.get(); }
    void SetGlyph(TBitmap* value);
    TBitmap* GetGlyphMask() const { return FGlyphMask.get(); }
    void SetGlyphMask(TBitmap* value);
    TCustomImageList* GetImages() const { return FImages; }
    void SetImages(TCustomImageList* value);
    int GetImageIndex() const { return FImageIndex; }
    void SetImageIndex(int value);
    int GetNumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int value);
    bool GetOldDisabledStyle() const { return FOldDisabledStyle; }
    void SetOldDisabledStyle(bool value);
    // Forgets every built image (glyph, mask, list, colours changed).
    void ReleaseImages();
    // The size of one image (0 x 0 without a glyph).
    TPoint Size() const;
    bool Empty() const;
    // Draws the image of `state` with its top-left corner at (x, y).
    void Draw(HDC dc, int x, int y, int state);
    // The image and mask (1 = transparent) of a state, building them when needed.
    struct TImage {
        std::unique_ptr<TBitmap> Image; // transparent pixels black
        std::unique_ptr<TBitmap> Mask;  // monochrome: 1 where the background shows
    };
    const TImage& ImageOf(int state);
    TNotifyEvent OnChange;

private:
    void Changed();
    void BuildSlot(int slot, TImage& out);
    void BuildDisabled(TImage& out);
    std::unique_ptr<TBitmap> FGlyph, FGlyphMask;
    TCustomImageList* FImages = nullptr;
    int FImageIndex = -1;
    int FNumGlyphs = 1;
    bool FOldDisabledStyle = false;
    TImage FCache[5];
};

class TqelToolbarButton : public TGraphicControl {
    QEL_CLASS(TqelToolbarButton, TGraphicControl)
    explicit TqelToolbarButton(TComponent* owner);
    ~TqelToolbarButton() override;

    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment value);
    bool GetAllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool value);
    bool GetCancel() const { return FCancel; }
    void SetCancel(bool value) { FCancel = value; }
    bool GetDefault() const { return FDefault; }
    void SetDefault(bool value) { FDefault = value; }
    TqelTBButtonDisplayMode GetDisplayMode() const { return FDisplayMode; }
    void SetDisplayMode(TqelTBButtonDisplayMode value);
    bool GetDown() const { return FDown; }
    void SetDown(bool value);
    bool GetDropdownAlways() const { return FDropdownAlways; }
    void SetDropdownAlways(bool value);
    bool GetDropdownArrow() const { return FDropdownArrow; }
    void SetDropdownArrow(bool value);
    int GetDropdownArrowWidth() const { return FDropdownArrowWidth; }
    void SetDropdownArrowWidth(int value);
    bool GetDropdownCombo() const { return FDropdownCombo; }
    void SetDropdownCombo(bool value);
    TPopupMenu* GetDropdownMenu() const { return FDropdownMenu; }
    void SetDropdownMenu(TPopupMenu* value);
    bool GetFlat() const { return FFlat; }
    void SetFlat(bool value);
    TBitmap* GetGlyph() const { return FGlyph->GetGlyph(); }
    void SetGlyph(TBitmap* value);
    TBitmap* GetGlyphMask() const { return FGlyph->GetGlyphMask(); }
    void SetGlyphMask(TBitmap* value);
    int GetGroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int value);
    bool GetHighlightWhenDown() const { return FHighlightWhenDown; }
    void SetHighlightWhenDown(bool value);
    int GetImageIndex() const { return FGlyph->GetImageIndex(); }
    void SetImageIndex(int value);
    TCustomImageList* GetImages() const { return FGlyph->GetImages(); }
    void SetImages(TCustomImageList* value);
    TButtonLayout GetLayout() const { return FLayout; }
    void SetLayout(TButtonLayout value);
    int GetMargin() const { return FMargin; }
    void SetMargin(int value);
    int GetModalResult() const { return FModalResult; }
    void SetModalResult(int value) { FModalResult = value; }
    bool GetNoBorder() const { return FNoBorder; }
    void SetNoBorder(bool value);
    int GetNumGlyphs() const { return FGlyph->GetNumGlyphs(); }
    void SetNumGlyphs(int value);
    bool GetOldDisabledStyle() const { return FGlyph->GetOldDisabledStyle(); }
    void SetOldDisabledStyle(bool value);
    bool GetOpaque() const { return FOpaque; }
    void SetOpaque(bool value);
    bool GetRepeating() const { return FRepeating; }
    void SetRepeating(bool value) { FRepeating = value; }
    int GetRepeatDelay() const { return FRepeatDelay; }
    void SetRepeatDelay(int value) { FRepeatDelay = value; }
    int GetRepeatInterval() const { return FRepeatInterval; }
    void SetRepeatInterval(int value) { FRepeatInterval = value; }
    bool GetShowBorderWhenInactive() const { return FShowBorderWhenInactive; }
    void SetShowBorderWhenInactive(bool value) { FShowBorderWhenInactive = value; }
    int GetSpacing() const { return FSpacing; }
    void SetSpacing(int value);
    bool GetWordWrap() const { return FWordWrap; }
    void SetWordWrap(bool value);

    QEL_EVENT(TqelTBButtonDropdownEvent, OnDropdown)

    int FaceState() const { return FFaceState; }
    bool Hovered() const { return FHovered; }
    bool HasDropdown() const { return FDropdownMenu != nullptr || FDropdownAlways; }
    // The button the mouse is over now (process-wide), or null.
    static TqelToolbarButton* ButtonUnderMouse();
    // Lets the button under the mouse leave (the hook service and tests).
    static void LeaveCurrent();
    // Re-checks whether the control under the cursor is still the hovered button.
    static void HoverCheck();
    TqelTBButtonGlyph* ButtonGlyph() const { return FGlyph.get(); }

    void Click() override;
    void Loaded() override;
    void AssignTo(TPersistent* dest) override;
    void Dispatch(TMessage& message) override;
    TControlActionLinkClass GetActionLinkClass() const override;
    void ActionChange(TObject* sender, bool checkDefaults) override;
    bool IsDownStored() const;
    bool IsImageIndexStored() const;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Notification(TComponent* component, TOperation operation) override;
    void Enter();
    void Leave();
    bool Inside(int x, int y) const;
    bool OnArrowPart(int x) const;
    void StartRepeat();
    void StopRepeat();
    void RepeatTick();
    void DropDown();
    void ReleaseGroup();
    void GlyphChanged(TObject*);
    void AdjustComboWidth(int delta);

    std::unique_ptr<TqelTBButtonGlyph> FGlyph;
    TAlignment FAlignment = taCenter;
    bool FAllowAllUp = false, FCancel = false, FDefault = false;
    TqelTBButtonDisplayMode FDisplayMode = qdmBoth;
    bool FDown = false, FDropdownAlways = false, FDropdownArrow = true;
    int FDropdownArrowWidth = 9;
    bool FDropdownCombo = false;
    TPopupMenu* FDropdownMenu = nullptr;
    bool FFlat = true;
    int FGroupIndex = 0;
    bool FHighlightWhenDown = true;
    TButtonLayout FLayout = blGlyphLeft;
    int FMargin = -1;
    int FModalResult = 0;
    bool FNoBorder = false, FOpaque = true, FRepeating = false;
    int FRepeatDelay = 400, FRepeatInterval = 100;
    bool FShowBorderWhenInactive = false;
    int FSpacing = 4;
    bool FWordWrap = false;

    int FFaceState = tbsUp;
    bool FHovered = false, FPressTracked = false, FArrowPressed = false, FClicking = false;
    bool FMenuPress = false;
    bool FReleasing = false;
    uintptr_t FAutoRepeatTimer = 0;
    // Shared with running drop-downs: false once the button is gone.
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

class TqelToolbarButtonActionLink : public TControlActionLink {
    QEL_CLASS(TqelToolbarButtonActionLink, TControlActionLink)
    explicit TqelToolbarButtonActionLink(TObject* client = nullptr);
    bool IsCheckedLinked() override;
    bool IsHelpContextLinked() override;
    bool IsImageIndexLinked() override;
    void SetChecked(bool v) override;
    void SetHelpContext(int v) override;
    void SetImageIndex(int v) override;

protected:
    TqelToolbarButton* Button() const { return static_cast<TqelToolbarButton*>(FClient); }
};

// A flat edit for toolbars: a three-pixel frame of its own, drawn flat, or sunken while hot or focused.
class TqelToolbarEdit : public TCustomEdit {
    QEL_CLASS(TqelToolbarEdit, TCustomEdit)
    explicit TqelToolbarEdit(TComponent* owner);
    bool Hot() const { return FHot; }
    void Dispatch(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    TRect NonClientInsets() const override { return {3, 3, 3, 3}; }
    void PaintFrame(HDC windowDC);
    void UpdateColor();
    bool ShowsHot() const;
    bool FHot = false;
};

} // namespace qel
