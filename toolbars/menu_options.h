/*
 * Declares the display options of the custom-drawn menus as persistent objects: margins, colours,
 * the title band and TqelMenuOptions, which owns one of each plus a background bitmap. Getters of
 * object properties return the owned object, and setters copy into it with Assign, so callers keep
 * what they pass. Streaming writes a value only when its Is…Stored check or registered default
 * says it differs. Timeout and OpenAnimation compare against defaults the owning component sets.
 * The sound list and the notify owner are outside components that are not owned.
 */
#pragma once
// Display options of the custom-drawn menus (popup menus, system menus, menu toolbars): margins, colours,
// the vertical title band, the background picture, highlight style, animations and sounds.
//
//   TqelMenuOptions* o = popup->GetOptions();
//   o->SetItemHeight(20);
//   o->GetMargins()->SetItemSpace(2);          // a gap below every row but the last
//   o->GetTitle()->SetText("Test Title");
//   o->GetTitle()->SetVisible(true);           // a band along the left of the top-level window
//   o->SetStyle(qhsBevelRaised);
//   o->SetOpenAnimation(qmnPopup);             // unfolds; submenus slide in from the side
//
// Every object-valued setter copies into the object the owner already holds.
#include <memory>

#include "platform/controls/controls.h"
#include "platform/core/alignment.h"
#include "platform/graphics/graphics.h"

namespace qel {

// Both are used here only through pointers, so forward declarations are enough.
class TBitmap;
class TqelCustomWaveList;

// These enumerations are the value types of the Align, Alignment, Style and animation properties.
QEL_ENUM(TqelMenuTitleAlign, qltLeft, qltRight)
QEL_ENUM(TqelMenuAlignment, qtaLeftJustify, qtaRightJustify, qtaCenter)
QEL_ENUM(TqelMenuHighlightingStyle, qhsDefault, qhsRectangle, qhsBevelLowered, qhsBevelRaised, qhsShadow,
         qhsUnderline)
QEL_ENUM(TqelMenuAnimation, qmnNone, qmnVSlide, qmnHSlide, qmnSmartt, qmnUnfold, qmnPopup, qmnRandom,
         qmnSysMenu, qmnToolbar, qmnVSlideUp)

class TqelMenuMargins : public TPersistent {
    QEL_CLASS(TqelMenuMargins, TPersistent)
    TqelMenuMargins() = default;
    int GetLeft() const { return FLeft; }
    void SetLeft(int v) { FLeft = v; }
    int GetTop() const { return FTop; }
    void SetTop(int v) { FTop = v; }
    int GetRight() const { return FRight; }
    void SetRight(int v) { FRight = v; }
    int GetBottom() const { return FBottom; }
    void SetBottom(int v) { FBottom = v; }
    int GetItemSpace() const { return FItemSpace; }
    void SetItemSpace(int v) { FItemSpace = v; }
    void Assign(TPersistent* source) override;

private:
    // These initialisers are the registered defaults (25, 1, 25, 1, 0) and must match them.
    int FLeft = 25, FTop = 1, FRight = 25, FBottom = 1, FItemSpace = 0;
};

class TqelMenuColors : public TPersistent {
    QEL_CLASS(TqelMenuColors, TPersistent)
    TqelMenuColors() = default;
    TColor GetBorder() const { return FBorder; }
    void SetBorder(TColor v) { FBorder = v; }
    TColor GetMenu() const { return FMenu; }
    void SetMenu(TColor v) { FMenu = v; }
    TColor GetMenuText() const { return FMenuText; }
    void SetMenuText(TColor v) { FMenuText = v; }
    TColor GetMenuShadow() const { return FMenuShadow; }
    void SetMenuShadow(TColor v) { FMenuShadow = v; }
    TColor GetHighlight() const { return FHighlight; }
    void SetHighlight(TColor v) { FHighlight = v; }
    TColor GetHighlightText() const { return FHighlightText; }
    void SetHighlightText(TColor v) { FHighlightText = v; }
    TColor GetDisabledText() const { return FDisabledText; }
    void SetDisabledText(TColor v) { FDisabledText = v; }
    TColor GetDisabledShadow() const { return FDisabledShadow; }
    void SetDisabledShadow(TColor v) { FDisabledShadow = v; }
    TColor GetLine() const { return FLine; }
    void SetLine(TColor v) { FLine = v; }
    TColor GetLineShadow() const { return FLineShadow; }
    void SetLineShadow(TColor v) { FLineShadow = v; }
    // Whether every colour has its default (the object is then left out of form files).
    bool IsDefault() const;
    void Assign(TPersistent* source) override;

private:
    // These ten initialisers are what IsDefault compares against, through a freshly built
    // instance.
    TColor FBorder = clBtnShadow, FMenu = clMenu, FMenuText = clMenuText, FMenuShadow = clBtnShadow,
           FHighlight = clHighlight, FHighlightText = clHighlightText, FDisabledText = clBtnShadow,
           FDisabledShadow = clBtnHighlight, FLine = clBtnShadow, FLineShadow = clBtnHighlight;
};

class TqelMenuTitle : public TPersistent {
    QEL_CLASS(TqelMenuTitle, TPersistent)
    TqelMenuTitle();
    ~TqelMenuTitle() override;
    TqelMenuTitleAlign GetAlign() const { return FAlign; }
    void SetAlign(TqelMenuTitleAlign v) { FAlign = v; }
    TAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TAlignment v) { FAlignment = v; }
    const std::string& GetText() const { return FText; }
    void SetText(const std::string& v) { FText = v; }
    TFont* GetFont() const { return FFont.get(); }
    void SetFont(TFont* v);
    TColor GetColorBegin() const { return FColorBegin; }
    void SetColorBegin(TColor v) { FColorBegin = v; }
    TColor GetColorEnd() const { return FColorEnd; }
    void SetColorEnd(TColor v) { FColorEnd = v; }
    int GetWidth() const { return FWidth; }
    void SetWidth(int v) { FWidth = v; }
    bool GetDirection() const { return FDirection; }
    void SetDirection(bool v) { FDirection = v; }
    bool GetVisible() const { return FVisible; }
    void SetVisible(bool v) { FVisible = v; }
    TBitmap* GetBitmap() const { return FBitmap.get(); }
    void SetBitmap(TBitmap* v);
    bool IsFontStored() const;
    bool IsBitmapStored() const;
    void Assign(TPersistent* source) override;

private:
    TqelMenuTitleAlign FAlign = qltLeft;
    TAlignment FAlignment = taLeftJustify;
    std::string FText;
    // Owned. The constructor gives it the default title font, and SetFont copies into it.
    std::unique_ptr<TFont> FFont;
    TColor FColorBegin = TColor(0), FColorEnd = TColor(0x800000);
    int FWidth = 50;
    bool FDirection = true, FVisible = false;
    // Owned and starts empty; an empty bitmap is not stored.
    std::unique_ptr<TBitmap> FBitmap;
};

class TqelMenuOptions : public TPersistent {
    QEL_CLASS(TqelMenuOptions, TPersistent)
    TqelMenuOptions();
    ~TqelMenuOptions() override;
    TqelMenuAlignment GetAlignment() const { return FAlignment; }
    void SetAlignment(TqelMenuAlignment v) { FAlignment = v; }
    TBitmap* GetBackground() const { return FBackground.get(); }
    void SetBackground(TBitmap* v);
    bool GetBackTiled() const { return FBackTiled; }
    // True clears FitToBackground.
    void SetBackTiled(bool v);
    TqelMenuColors* GetColors() const { return FColors.get(); }
    void SetColors(TqelMenuColors* v) { FColors->Assign(v); }
    bool GetCtl3D() const { return FCtl3D; }
    void SetCtl3D(bool v) { FCtl3D = v; }
    bool GetFitToBackground() const { return FFitToBackground; }
    // True clears BackTiled.
    void SetFitToBackground(bool v);
    bool GetFitToTitle() const { return FFitToTitle; }
    void SetFitToTitle(bool v) { FFitToTitle = v; }
    int GetMinWidth() const { return FMinWidth; }
    void SetMinWidth(int v) { FMinWidth = v; }
    int GetItemHeight() const { return FItemHeight; }
    void SetItemHeight(int v) { FItemHeight = v; }
    TqelMenuMargins* GetMargins() const { return FMargins.get(); }
    void SetMargins(TqelMenuMargins* v) { FMargins->Assign(v); }
    int GetSeparatorHeight() const { return FSeparatorHeight; }
    void SetSeparatorHeight(int v) { FSeparatorHeight = v; }
    TqelMenuHighlightingStyle GetStyle() const { return FStyle; }
    void SetStyle(TqelMenuHighlightingStyle v) { FStyle = v; }
    TqelMenuTitle* GetTitle() const { return FTitle.get(); }
    void SetTitle(TqelMenuTitle* v) { FTitle->Assign(v); }
    TqelMenuAnimation GetOpenAnimation() const { return FOpenAnimation; }
    void SetOpenAnimation(TqelMenuAnimation v) { FOpenAnimation = v; }
    TqelMenuAnimation GetCloseAnimation() const { return FCloseAnimation; }
    void SetCloseAnimation(TqelMenuAnimation v) { FCloseAnimation = v; }
    int GetTimeout() const { return FTimeout; }
    void SetTimeout(int v) { FTimeout = v; }
    bool GetDoubleSpeed() const { return FDoubleSpeed; }
    void SetDoubleSpeed(bool v) { FDoubleSpeed = v; }
    TqelCustomWaveList* GetSoundList() const { return FSoundList; }
    // The component that owns the options hears of the list's removal and clears it.
    void SetSoundList(TqelCustomWaveList* v);
    int GetSoundPopup() const { return FSoundPopup; }
    void SetSoundPopup(int v) { FSoundPopup = v; }
    int GetSoundClose() const { return FSoundClose; }
    void SetSoundClose(int v) { FSoundClose = v; }
    int GetSoundCommand() const { return FSoundCommand; }
    void SetSoundCommand(int v) { FSoundCommand = v; }

    bool IsBackgroundStored() const;
    // The colours object is written only when at least one colour differs from its default.
    bool IsColorsStored() const { return !FColors->IsDefault(); }
    // The default Timeout the owner gives (menu toolbars start at 10 instead of 20).
    void SetTimeoutDefault(int v) { FTimeoutDefault = v; }
    bool IsTimeoutStored() const { return FTimeout != FTimeoutDefault; }
    // It works like SetTimeoutDefault. Once an owner sets qmnToolbar, a value of qmnToolbar is no
    // longer written, and qmnSmartt is.
    void SetOpenAnimationDefault(TqelMenuAnimation v) { FOpenAnimationDefault = v; }
    bool IsOpenAnimationStored() const { return FOpenAnimation != FOpenAnimationDefault; }
    // The component told of the sound list's removal.
    void SetNotifyOwner(TComponent* owner) { FNotifyOwner = owner; }
    // Plays a sound of the list by index (-1 and no list do nothing).
    void PlaySound(int index) const;
    void Assign(TPersistent* source) override;

private:
    TqelMenuAlignment FAlignment = qtaLeftJustify;
    // Owned objects built by the constructor; their setters copy into them and never replace them.
    std::unique_ptr<TBitmap> FBackground;
    bool FBackTiled = false;
    std::unique_ptr<TqelMenuColors> FColors;
    bool FCtl3D = true, FFitToBackground = false, FFitToTitle = false;
    int FMinWidth = 0, FItemHeight = 19;
    std::unique_ptr<TqelMenuMargins> FMargins;
    int FSeparatorHeight = 11;
    TqelMenuHighlightingStyle FStyle = qhsDefault;
    std::unique_ptr<TqelMenuTitle> FTitle;
    // The starting value matches FOpenAnimationDefault, so new options store nothing until one of
    // them changes.
    TqelMenuAnimation FOpenAnimation = qmnSmartt, FCloseAnimation = qmnNone;
    TqelMenuAnimation FOpenAnimationDefault = qmnSmartt;
    // Both start at 20, so an unchanged Timeout is not written.
    int FTimeout = 20, FTimeoutDefault = 20;
    bool FDoubleSpeed = false;
    // Not owned. It is kept valid only through the notify owner clearing it when the list is
    // removed.
    TqelCustomWaveList* FSoundList = nullptr;
    // -1 selects no sound; PlaySound ignores every negative index.
    int FSoundPopup = -1, FSoundClose = -1, FSoundCommand = -1;
    // Non-owning; a null value means SetSoundList registers no notification.
    TComponent* FNotifyOwner = nullptr;
};

} // namespace qel
