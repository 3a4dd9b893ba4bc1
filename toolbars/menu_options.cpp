/*
 * Registers the streamed properties of the menu display options and implements their copying and
 * storage rules. TqelMenuOptions holds its background, colours, margins and title as owned
 * objects, and its Assign copies each into the object already held. The IsXStored predicates
 * compare against defaults, so only changed values reach form files. The sound list is an outside
 * component: SetSoundList asks it to notify the owner set through SetNotifyOwner, and PlaySound
 * plays from it by index.
 */
#include "toolbars/menu_options.h"

#include "platform/graphics/bitmap.h"
#include "resources/wave_sound.h"

namespace qel {

// The Default values repeat the field initialisers in menu_options.h. Both must change together,
// or an unchanged value would be written to form files, or a changed one left out.
QEL_IMPLEMENT_CLASS(TqelMenuMargins, [](auto& c) {
    c.Property("Left", &TqelMenuMargins::GetLeft, &TqelMenuMargins::SetLeft).Default(25);
    c.Property("Top", &TqelMenuMargins::GetTop, &TqelMenuMargins::SetTop).Default(1);
    c.Property("Right", &TqelMenuMargins::GetRight, &TqelMenuMargins::SetRight).Default(25);
    c.Property("Bottom", &TqelMenuMargins::GetBottom, &TqelMenuMargins::SetBottom).Default(1);
    c.Property("ItemSpace", &TqelMenuMargins::GetItemSpace, &TqelMenuMargins::SetItemSpace).Default(0);
})

QEL_IMPLEMENT_CLASS(TqelMenuColors, [](auto& c) {
    using C = TqelMenuColors;
    c.Property("Border", &C::GetBorder, &C::SetBorder).Default(clBtnShadow);
    c.Property("Menu", &C::GetMenu, &C::SetMenu).Default(clMenu);
    c.Property("MenuText", &C::GetMenuText, &C::SetMenuText).Default(clMenuText);
    c.Property("MenuShadow", &C::GetMenuShadow, &C::SetMenuShadow).Default(clBtnShadow);
    c.Property("Highlight", &C::GetHighlight, &C::SetHighlight).Default(clHighlight);
    c.Property("HighlightText", &C::GetHighlightText, &C::SetHighlightText).Default(clHighlightText);
    c.Property("DisabledText", &C::GetDisabledText, &C::SetDisabledText).Default(clBtnShadow);
    c.Property("DisabledShadow", &C::GetDisabledShadow, &C::SetDisabledShadow).Default(clBtnHighlight);
    c.Property("Line", &C::GetLine, &C::SetLine).Default(clBtnShadow);
    c.Property("LineShadow", &C::GetLineShadow, &C::SetLineShadow).Default(clBtnHighlight);
})

QEL_IMPLEMENT_CLASS(TqelMenuTitle, [](auto& c) {
    using C = TqelMenuTitle;
    c.Property("Align", &C::GetAlign, &C::SetAlign).Default(qltLeft);
    c.Property("Alignment", &C::GetAlignment, &C::SetAlignment).Default(taLeftJustify);
    c.Property("Text", &C::GetText, &C::SetText);
    // The font is written only when IsFontStored finds it differs from the default title font.
    c.Object("Font", &C::GetFont, &C::SetFont).Stored(&C::IsFontStored);
    c.Property("ColorBegin", &C::GetColorBegin, &C::SetColorBegin).Default(TColor(0));
    c.Property("ColorEnd", &C::GetColorEnd, &C::SetColorEnd).Default(TColor(0x800000));
    c.Property("Width", &C::GetWidth, &C::SetWidth).Default(50);
    c.Property("Direction", &C::GetDirection, &C::SetDirection).Default(true);
    c.Property("Visible", &C::GetVisible, &C::SetVisible).Default(false);
    c.Object("Bitmap", &C::GetBitmap, &C::SetBitmap).Stored(&C::IsBitmapStored);
})

QEL_IMPLEMENT_CLASS(TqelMenuOptions, [](auto& c) {
    using C = TqelMenuOptions;
    c.Property("Alignment", &C::GetAlignment, &C::SetAlignment).Default(qtaLeftJustify);
    // The background is stored only when it holds a picture.
    c.Object("Background", &C::GetBackground, &C::SetBackground).Stored(&C::IsBackgroundStored);
    c.Property("BackTiled", &C::GetBackTiled, &C::SetBackTiled).Default(false);
    c.Object("Colors", &C::GetColors, &C::SetColors).Stored(&C::IsColorsStored);
    c.Property("Ctl3D", &C::GetCtl3D, &C::SetCtl3D).Default(true);
    c.Property("FitToBackground", &C::GetFitToBackground, &C::SetFitToBackground).Default(false);
    c.Property("FitToTitle", &C::GetFitToTitle, &C::SetFitToTitle).Default(false);
    c.Property("MinWidth", &C::GetMinWidth, &C::SetMinWidth).Default(0);
    c.Property("ItemHeight", &C::GetItemHeight, &C::SetItemHeight).Default(19);
    c.Object("Margins", &C::GetMargins, &C::SetMargins);
    c.Property("SeparatorHeight", &C::GetSeparatorHeight, &C::SetSeparatorHeight).Default(11);
    c.Property("Style", &C::GetStyle, &C::SetStyle).Default(qhsDefault);
    c.Object("Title", &C::GetTitle, &C::SetTitle);
    // NoDefault leaves storage to IsOpenAnimationStored, whose default the owner can change. For
    // example, a toolbar whose default is qmnToolbar omits qmnToolbar but would write qmnSmartt.
    c.Property("OpenAnimation", &C::GetOpenAnimation, &C::SetOpenAnimation)
        .NoDefault()
        .Stored(&C::IsOpenAnimationStored);
    c.Property("CloseAnimation", &C::GetCloseAnimation, &C::SetCloseAnimation).Default(qmnNone);
    // Timeout is handled the same way against the owner's FTimeoutDefault.
    c.Property("Timeout", &C::GetTimeout, &C::SetTimeout).NoDefault().Stored(&C::IsTimeoutStored);
    c.Property("DoubleSpeed", &C::GetDoubleSpeed, &C::SetDoubleSpeed).Default(false);
    c.Property("SoundList", &C::GetSoundList, &C::SetSoundList);
    c.Property("SoundPopup", &C::GetSoundPopup, &C::SetSoundPopup).Default(-1);
    c.Property("SoundClose", &C::GetSoundClose, &C::SetSoundClose).Default(-1);
    c.Property("SoundCommand", &C::GetSoundCommand, &C::SetSoundCommand).Default(-1);
})

// ---- TqelMenuMargins -------------------------------------------------------------------------------

void TqelMenuMargins::Assign(TPersistent* source) {
    // All five values are copied; any other source type goes to the base Assign.
    if (auto* m = dynamic_cast<TqelMenuMargins*>(source)) {
        FLeft = m->FLeft;
        FTop = m->FTop;
        FRight = m->FRight;
        FBottom = m->FBottom;
        FItemSpace = m->FItemSpace;
        return;
    }
    TPersistent::Assign(source);
}

// ---- TqelMenuColors --------------------------------------------------------------------------------

bool TqelMenuColors::IsDefault() const {
    // A freshly built instance holds the default colours. Comparing against it keeps IsDefault in
    // step with the initialisers, and all ten colours must match.
    const TqelMenuColors d;
    return FBorder == d.FBorder && FMenu == d.FMenu && FMenuText == d.FMenuText &&
           FMenuShadow == d.FMenuShadow && FHighlight == d.FHighlight && FHighlightText == d.FHighlightText &&
           FDisabledText == d.FDisabledText && FDisabledShadow == d.FDisabledShadow && FLine == d.FLine &&
           FLineShadow == d.FLineShadow;
}

void TqelMenuColors::Assign(TPersistent* source) {
    if (auto* c = dynamic_cast<TqelMenuColors*>(source)) {
        FBorder = c->FBorder;
        FMenu = c->FMenu;
        FMenuText = c->FMenuText;
        FMenuShadow = c->FMenuShadow;
        FHighlight = c->FHighlight;
        FHighlightText = c->FHighlightText;
        FDisabledText = c->FDisabledText;
        FDisabledShadow = c->FDisabledShadow;
        FLine = c->FLine;
        FLineShadow = c->FLineShadow;
        return;
    }
    TPersistent::Assign(source);
}

// ---- TqelMenuTitle ---------------------------------------------------------------------------------

namespace {
// The constructor and IsFontStored both use this, so the two always agree on what the default
// title font is.
void SetDefaultTitleFont(TFont* f) {
    f->SetName("Arial");
    f->SetSize(24);
    f->SetStyle({fsBold});
    f->SetColor(clWhite);
}
} // namespace

TqelMenuTitle::TqelMenuTitle() : FFont(std::make_unique<TFont>()), FBitmap(std::make_unique<TBitmap>()) {
    SetDefaultTitleFont(FFont.get());
}

TqelMenuTitle::~TqelMenuTitle() = default;

void TqelMenuTitle::SetFont(TFont* v) {
    FFont->Assign(v);
}

void TqelMenuTitle::SetBitmap(TBitmap* v) {
    FBitmap->Assign(v);
}

// Only name, height, style and colour are compared, so a font differing in any other attribute is
// still left out of form files. The default is built the same way with SetSize(24) and compared
// through GetHeight.
bool TqelMenuTitle::IsFontStored() const {
    TFont d;
    SetDefaultTitleFont(&d);
    return FFont->GetName() != d.GetName() || FFont->GetHeight() != d.GetHeight() ||
           FFont->GetStyle() != d.GetStyle() || FFont->GetColor() != d.GetColor();
}

// An empty title bitmap is not written.
bool TqelMenuTitle::IsBitmapStored() const {
    return !FBitmap->Empty();
}

// The font and the bitmap are copied into this title's own objects, so the source can be freed
// afterwards.
void TqelMenuTitle::Assign(TPersistent* source) {
    if (auto* t = dynamic_cast<TqelMenuTitle*>(source)) {
        FAlign = t->FAlign;
        FAlignment = t->FAlignment;
        FText = t->FText;
        FFont->Assign(t->FFont.get());
        FColorBegin = t->FColorBegin;
        FColorEnd = t->FColorEnd;
        FWidth = t->FWidth;
        FDirection = t->FDirection;
        FVisible = t->FVisible;
        FBitmap->Assign(t->FBitmap.get());
        return;
    }
    TPersistent::Assign(source);
}

// ---- TqelMenuOptions -------------------------------------------------------------------------------

TqelMenuOptions::TqelMenuOptions()
    : FBackground(std::make_unique<TBitmap>()), FColors(std::make_unique<TqelMenuColors>()),
      FMargins(std::make_unique<TqelMenuMargins>()), FTitle(std::make_unique<TqelMenuTitle>()) {}

TqelMenuOptions::~TqelMenuOptions() = default;

// The picture is copied into the owned bitmap; the caller keeps ownership of v.
void TqelMenuOptions::SetBackground(TBitmap* v) {
    FBackground->Assign(v);
}

bool TqelMenuOptions::IsBackgroundStored() const {
    return !FBackground->Empty();
}

// Tiling and fitting to the background exclude each other through the setters. SetBackTiled(true)
// clears FitToBackground, while passing false leaves the other flag as it was.
void TqelMenuOptions::SetBackTiled(bool v) {
    FBackTiled = v;
    if (v) FFitToBackground = false;
}

// SetFitToBackground(true) after SetBackTiled(true) leaves only FitToBackground set.
void TqelMenuOptions::SetFitToBackground(bool v) {
    FFitToBackground = v;
    if (v) FBackTiled = false;
}

// With no notify owner set, the list is stored but nobody is told when it is removed.
void TqelMenuOptions::SetSoundList(TqelCustomWaveList* v) {
    if (v == FSoundList) return;
    FSoundList = v;
    if (v && FNotifyOwner) v->FreeNotification(FNotifyOwner);
}

// Indices below 0, such as the -1 default of the Sound properties, and a missing list play
// nothing.
void TqelMenuOptions::PlaySound(int index) const {
    if (FSoundList && index >= 0) FSoundList->PlayIndex(index);
}

// Assign copies the fields directly, so the BackTiled/FitToBackground exclusion of the setters is
// not applied. The sound list goes through SetSoundList so this owner is notified. FNotifyOwner
// and the Timeout and OpenAnimation defaults are not copied and stay this object's own.
void TqelMenuOptions::Assign(TPersistent* source) {
    if (auto* o = dynamic_cast<TqelMenuOptions*>(source)) {
        FAlignment = o->FAlignment;
        FBackground->Assign(o->FBackground.get());
        FBackTiled = o->FBackTiled;
        FColors->Assign(o->FColors.get());
        FCtl3D = o->FCtl3D;
        FFitToBackground = o->FFitToBackground;
        FFitToTitle = o->FFitToTitle;
        FMinWidth = o->FMinWidth;
        FItemHeight = o->FItemHeight;
        FMargins->Assign(o->FMargins.get());
        FSeparatorHeight = o->FSeparatorHeight;
        FStyle = o->FStyle;
        FTitle->Assign(o->FTitle.get());
        FOpenAnimation = o->FOpenAnimation;
        FCloseAnimation = o->FCloseAnimation;
        FTimeout = o->FTimeout;
        FDoubleSpeed = o->FDoubleSpeed;
        SetSoundList(o->FSoundList);
        FSoundPopup = o->FSoundPopup;
        FSoundClose = o->FSoundClose;
        FSoundCommand = o->FSoundCommand;
        return;
    }
    TPersistent::Assign(source);
}

} // namespace qel
