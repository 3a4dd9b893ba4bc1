// The colour and font combo boxes.
#include "text/combos.h"

#include <algorithm>

#include "platform/controls/extctrls.h"
#include "platform/controls/publish.h"
#include "platform/core/colornames.h"
#include "platform/core/format.h"
#include "platform/core/strutils.h"
#include "platform/graphics/fontenum.h"
#include "platform/printer/printers.h"
#include "text/list_glyphs.h"

namespace qel {

namespace {
// Publishes the streamed properties and events that both combo boxes share. Each Property call
// binds a TCustomComboBox getter and setter and declares a default; the Object call binds the
// Items list.
template <typename C>
void PublishComboCommon(TClassBuilder<C>& c) {
    Publish(c,
            {"Anchors", "BiDiMode", "Color", "Constraints", "Ctl3D", "DragCursor", "DragKind", "DragMode"});
    c.Property("DropDownCount", &TCustomComboBox::GetDropDownCount, &TCustomComboBox::SetDropDownCount)
        .Default(8);
    Publish(c, {"Enabled", "Font"});
    c.Property("ItemHeight", &TCustomComboBox::GetItemHeight, &TCustomComboBox::SetItemHeight).Default(16);
    c.Object("Items", &TCustomComboBox::GetItems, &TCustomComboBox::SetItems);
    Publish(c, {"ParentBiDiMode", "ParentColor", "ParentCtl3D", "ParentFont", "ParentShowHint", "PopupMenu",
                "ShowHint"});
    c.Property("Sorted", &TCustomComboBox::GetSorted, &TCustomComboBox::SetSorted).Default(false);
    Publish(c, {"TabOrder", "TabStop", "Visible"});
    c.Event("OnChange", &TCustomComboBox::GetOnChange, &TCustomComboBox::SetOnChange);
    Publish(c, {"OnClick", "OnDblClick", "OnDragDrop", "OnDragOver"});
    c.Event("OnDrawItem", &TCustomComboBox::GetOnDrawItem, &TCustomComboBox::SetOnDrawItem);
    c.Event("OnDropDown", &TCustomComboBox::GetOnDropDown, &TCustomComboBox::SetOnDropDown);
    Publish(c, {"OnEndDock", "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp"});
    c.Event("OnMeasureItem", &TCustomComboBox::GetOnMeasureItem, &TCustomComboBox::SetOnMeasureItem);
    Publish(c, {"OnStartDock", "OnStartDrag"});
}
} // namespace

// ---- colours
// ------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelColorComboBox, [](auto& c) {
    PublishComboCommon(c);
    c.Property("ShowText", &TqelColorComboBox::GetShowText, &TqelColorComboBox::SetShowText).Default(false);
})

TqelColorComboBox::TqelColorComboBox(TComponent* owner) : TCustomComboBox(owner) {
    // Owner-drawn at a fixed height, so DrawItem paints every swatch. The items start as the
    // platform's colour names.
    SetStyle(csOwnerDrawFixed);
    SetColor(clBtnFace);
    LoadColorNames();
}

void TqelColorComboBox::SetShowText(bool v) {
    // Repaints only when the value actually changes.
    if (v == FShowText) return;
    FShowText = v;
    Invalidate();
}

// Tries a colour identifier first, then any integer text after trimming, so " 255 " becomes
// ToColor(255). One specific integer is refused. On failure `color` is left unchanged.
bool TqelColorComboBox::ParseColor(const std::string& text, TColor& color) {
    std::string t = Trim(text);
    if (IdentToColor(t, color)) return true;
    int v = 0;
    if (!TryStrToInt(t, v) || v == -28) return false;
    color = ToColor(v);
    return true;
}

// The refill is wrapped in BeginUpdate/EndUpdate so the list is updated once. RebuildColors then
// parses every name.
void TqelColorComboBox::LoadColorNames() {
    GetItems()->BeginUpdate();
    GetItems()->Clear();
    for (const std::string& n : GetColorValues()) GetItems()->Add(n);
    GetItems()->EndUpdate();
    RebuildColors();
}

// Walks backwards so that deleting an unparsable item does not shift indices still to be visited.
// Erasing from `colors` in step keeps FColors[i] matched to Items[i]. For example, with items
// "clRed", "x", "clBlue": i=2 stores blue, i=1 deletes "x" and its slot, and i=0 stores red,
// leaving two of each.
void TqelColorComboBox::RebuildColors() {
    std::vector<TColor> colors(static_cast<size_t>(GetItems()->Count()), clBlack);
    for (int i = GetItems()->Count() - 1; i >= 0; --i) {
        TColor c = clBlack;
        if (ParseColor(GetItems()->Get(i), c))
            colors[static_cast<size_t>(i)] = c;
        else {
            GetItems()->Delete(i);
            colors.erase(colors.begin() + i);
        }
    }
    FColors = std::move(colors);
}

// Items streamed in while loading never pass through LoadColorNames, so the colours are rebuilt
// once loading ends.
void TqelColorComboBox::Loaded() {
    TCustomComboBox::Loaded();
    RebuildColors();
}

// Uses the cache only when the index fits both the cache and the list. Otherwise it parses the
// text, which yields clBlack for an out-of-range index or unparsable text.
TColor TqelColorComboBox::Colors(int index) const {
    if (index >= 0 && index < static_cast<int>(FColors.size()) && index < GetItems()->Count())
        return FColors[static_cast<size_t>(index)];
    // Items changed since the last rebuild: read the text itself.
    TColor c = clBlack;
    if (index >= 0 && index < GetItems()->Count()) ParseColor(GetItems()->Get(index), c);
    return c;
}

TColor TqelColorComboBox::GetSelectedColor() const {
    int i = GetItemIndex();
    // With nothing selected this returns TColor(0) instead of looking anything up.
    return i < 0 ? TColor(0) : Colors(i);
}

// Selects the first item with an equal colour, so among duplicates the lowest index wins. If
// nothing matches, the selection is cleared.
void TqelColorComboBox::SetSelectedColor(TColor v) {
    for (int i = 0; i < GetItems()->Count(); ++i)
        if (Colors(i) == v) {
            SetItemIndex(i);
            return;
        }
    SetItemIndex(-1);
}

void TqelColorComboBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
    // A user handler replaces the built-in painting entirely.
    if (FOnDrawItem) {
        FOnDrawItem(this, index, rect, state);
        return;
    }
    // The platform binds the combo box's canvas to the list or the edit part, whichever is drawn.
    TCanvas* cv = Canvas();
    // An index outside the list, such as the edit part with no selection, only gets a fill in the
    // current brush.
    if (index < 0 || index >= GetItems()->Count()) {
        cv->FillRect(rect);
        return;
    }
    // Saved so the text, drawn by the inherited DrawItem, uses the canvas colours present on entry
    // rather than the swatch colours.
    TColor oldBrush = cv->GetBrush()->GetColor(), oldPen = cv->GetPen()->GetColor();
    TRect swatch = rect;
    // With text shown, the swatch is two item heights wide, capped at the item: a 16-pixel item
    // gives a 32-pixel swatch. Without text it covers the whole item.
    if (FShowText) swatch.Right = std::min(rect.Left + 2 * rect.Height(), rect.Right);
    cv->GetBrush()->SetColor(GetColor());
    cv->FillRect(swatch);
    // The inner box is 2 pixels smaller on each side. When the item is too small for that, the
    // frame and colour fill are skipped.
    TRect inner = InflateRect(swatch, -2, -2);
    if (inner.Width() > 0 && inner.Height() > 0) {
        Frame3D(cv, inner, clBtnHighlight, clBtnShadow, 1);
        cv->GetBrush()->SetColor(Colors(index));
        cv->FillRect(inner);
    }
    if (FShowText) {
        cv->GetBrush()->SetColor(oldBrush);
        cv->GetPen()->SetColor(oldPen);
        // The text area begins where the swatch ends.
        TRect text{swatch.Right, rect.Top, rect.Right, rect.Bottom};
        TCustomComboBox::DrawItem(index, text, state);
    }
}

// ---- fonts
// --------------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelFontComboBox, [](auto& c) {
    PublishComboCommon(c);
    c.Property("FontOptions", &TqelFontComboBox::GetFontOptions, &TqelFontComboBox::SetFontOptions)
        .Default(TqelFontOptions{qfsScreen, qfsPrinter, qfsTrueType, qfsDevice, qfsRaster, qfsVector});
})

TqelFontComboBox::TqelFontComboBox(TComponent* owner)
    : TCustomComboBox(owner), FTrueType(std::make_unique<TBitmap>()),
      FPrinterGlyph(std::make_unique<TBitmap>()) {
    QelRegisterListGlyphs();
    SetStyle(csOwnerDrawFixed);
    // Sorted, and RebuildFonts adds names in std::map key order.
    SetSorted(true);
    FTrueType->LoadFromResourceName(nullptr, "QEL_FONT_TRUETYPE");
    FPrinterGlyph->LoadFromResourceName(nullptr, "QEL_FONT_PRINTER");
    // Both glyphs are drawn transparently so the item background shows around them.
    for (TBitmap* b : {FTrueType.get(), FPrinterGlyph.get()}) {
        b->SetTransparentMode(tmAuto);
        b->SetTransparent(true);
    }
    // Fills the list at construction so a box created in code is ready at once. Loaded refills it
    // after any streamed FontOptions.
    RebuildFonts();
}

TqelFontComboBox::~TqelFontComboBox() = default;

void TqelFontComboBox::SetFontOptions(TqelFontOptions v) {
    // Normalises the set so it always holds at least one source (screen by default) and one font
    // kind (TrueType by default). An empty set therefore becomes {qfsScreen, qfsTrueType}.
    if (!v.Contains(qfsScreen) && !v.Contains(qfsPrinter)) v.Include(qfsScreen);
    if (!v.Contains(qfsTrueType) && !v.Contains(qfsDevice) && !v.Contains(qfsRaster) &&
        !v.Contains(qfsVector))
        v.Include(qfsTrueType);
    // Compared after normalising, so an equivalent set does not trigger a rebuild.
    if (v == FFontOptions) return;
    FFontOptions = v;
    // While loading, the rebuild is left to Loaded.
    if (!IsLoading()) RebuildFonts();
}

void TqelFontComboBox::Loaded() {
    TCustomComboBox::Loaded();
    RebuildFonts();
}

uint32_t TqelFontComboBox::FontType(const std::string& name) const {
    auto it = FTypes.find(name);
    // Returns 0 for a name that is not listed.
    return it == FTypes.end() ? 0 : it->second;
}

void TqelFontComboBox::RebuildFonts() {
    // The current text is kept so it can be reselected after the refill. A family found on both
    // printer and screen gets its type bits OR-ed together.
    std::string current = GetText();
    std::map<std::string, uint32_t> types;
    auto add = [&](HDC dc) {
        for (const TFontFamily& f : EnumFontFamilies(dc)) types[f.Name] |= f.FontType;
    };
    if (FFontOptions.Contains(qfsPrinter)) {
        // A default printer is one the printer list knows.
        TPrinter* p = Printer();
        std::string def = TPrinter::DefaultPrinterName();
        // Printer fonts are enumerated only when a default printer name exists and appears in the
        // printer list.
        if (!def.empty() && p->GetPrinters()->IndexOf(def) >= 0) add(p->GetHandle());
    }
    if (FFontOptions.Contains(qfsScreen)) {
        HDC dc = GetDC(nullptr);
        add(dc);
        ReleaseDC(nullptr, dc);
    }
    // A family is dropped if any of its type bits names an excluded kind. A type with none of the
    // low three bits set counts as vector. For example, TRUETYPE|DEVICE with qfsDevice off is
    // dropped even though TrueType is allowed.
    for (auto it = types.begin(); it != types.end();) {
        uint32_t t = it->second;
        bool drop = ((t & TRUETYPE_FONTTYPE) && !FFontOptions.Contains(qfsTrueType)) ||
                    ((t & DEVICE_FONTTYPE) && !FFontOptions.Contains(qfsDevice)) ||
                    ((t & RASTER_FONTTYPE) && !FFontOptions.Contains(qfsRaster)) ||
                    ((t & 7) == 0 && !FFontOptions.Contains(qfsVector));
        it = drop ? types.erase(it) : std::next(it);
    }
    FTypes = std::move(types);
    GetItems()->BeginUpdate();
    GetItems()->Clear();
    for (const auto& [name, t] : FTypes) GetItems()->Add(name);
    GetItems()->EndUpdate();
    // If the old text is no longer listed, the selection stays as Clear left it.
    int i = GetItems()->IndexOf(current);
    if (i >= 0) SetItemIndex(i);
}

void TqelFontComboBox::DrawItem(int index, TRect rect, TOwnerDrawState state) {
    if (FOnDrawItem) {
        FOnDrawItem(this, index, rect, state);
        return;
    }
    // The platform binds the combo box's canvas to the list or the edit part, whichever is drawn.
    TCanvas* cv = Canvas();
    cv->FillRect(rect);
    if (index < 0 || index >= GetItems()->Count()) return;
    std::string name = GetItems()->Get(index);
    // Centres the text vertically using the height of "Ag".
    int textY = rect.Top + (rect.Height() - cv->TextHeight("Ag")) / 2;
    // The edit part shows only the name, 2 pixels in, with no glyph.
    if (state.Contains(odComboBoxEdit)) {
        cv->TextRect(rect, rect.Left + 2, textY, name);
        return;
    }
    // The text first: TextRect fills its rectangle.
    cv->TextRect(rect, rect.Left + 17, textY, name);
    uint32_t t = FontType(name);
    // When both bits are set, TrueType wins over device. All other fonts get no glyph.
    TBitmap* glyph = (t & TRUETYPE_FONTTYPE) ? FTrueType.get()
                     : (t & DEVICE_FONTTYPE) ? FPrinterGlyph.get()
                                             : nullptr;
    if (glyph && !glyph->Empty()) {
        int gy = rect.Top + (rect.Height() - glyph->GetHeight()) / 2;
        cv->Draw(rect.Left + 2, gy, glyph);
    }
}

} // namespace qel
