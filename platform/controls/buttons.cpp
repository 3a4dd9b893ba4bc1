/*
 * Supplies the standard kinds of bitmap button (caption, modal result and a drawn 18 x 18 glyph)
 * and implements TBitBtn on top of them. Setting a kind copies its default, cancel, caption, modal
 * result and glyph into the button while FSettingKind keeps GlyphChanged from counting that glyph
 * as the user's. GetKind then reports bkCustom as soon as any of those values drifts, and the
 * IsCustom predicates use it to decide which properties are streamed. Click and PaintFace add the
 * close, help and glyph behaviour over the plain button.
 */
#include "platform/controls/buttons.h"

#include <algorithm>
#include <cmath>

#include "platform/controls/publish.h"

namespace qel {

namespace {
constexpr int kGlyphSize = 18;
// The transparent colour of the standard glyphs (their bottom-left pixel).
constexpr TColor kGlyphKey = clOlive;

struct TKindInfo {
    const char* Caption;
    int ModalResult;
};
// Looks up the table by the kind's ordinal, clamped to its 11 entries so an out-of-range value
// gets the first or last one.
const TKindInfo& KindInfo(TBitBtnKind kind) {
    static const TKindInfo info[] = {
        {"", mrNone},        {"OK", mrOk},          {"Cancel", mrCancel}, {"&Help", mrNone},
        {"&Yes", mrYes},     {"&No", mrNo},         {"&Close", mrNone},   {"Abort", mrAbort},
        {"&Retry", mrRetry}, {"&Ignore", mrIgnore}, {"&All", mrAll},
    };
    return info[std::clamp(static_cast<int>(kind), 0, 10)];
}

// Resets the pen width to 1 afterwards so the next drawing is not thickened.
void ThickLine(TCanvas* c, TColor color, int width, std::initializer_list<TPoint> points) {
    c->GetPen()->SetColor(color);
    c->GetPen()->SetWidth(width);
    c->Polyline(std::vector<TPoint>(points));
    c->GetPen()->SetWidth(1);
}

// The pen draws the edge and the brush fills the inside; passing the key colour as fill leaves a
// hollow ring.
void Disc(TCanvas* c, TColor fill, TColor edge, TRect r) {
    c->GetPen()->SetColor(edge);
    c->GetBrush()->SetColor(fill);
    c->Ellipse(r);
}
} // namespace

std::string BitBtnCaption(TBitBtnKind kind) {
    return KindInfo(kind).Caption;
}

int BitBtnModalResult(TBitBtnKind kind) {
    return KindInfo(kind).ModalResult;
}

// Returns false and leaves the glyph untouched for bkCustom or a null bitmap. Otherwise the glyph
// is resized to 18 x 18 and cleared to the key colour before the kind's picture is drawn.
bool LoadBitBtnGlyph(TBitBtnKind kind, TBitmap* glyph) {
    if (kind == bkCustom || !glyph) return false;
    glyph->SetSize(kGlyphSize, kGlyphSize);
    TCanvas* c = glyph->GetCanvas();
    c->GetBrush()->SetColor(kGlyphKey);
    c->FillRect({0, 0, kGlyphSize, kGlyphSize});
    const TColor green = static_cast<TColor>(0x008000), red = static_cast<TColor>(0x0000C0);
    switch (kind) {
    case bkOK: ThickLine(c, green, 3, {{3, 9}, {7, 13}, {15, 4}}); break;
    case bkYes:
        ThickLine(c, green, 2, {{2, 10}, {6, 14}, {16, 3}});
        ThickLine(c, static_cast<TColor>(0x004000), 1, {{2, 16}, {16, 16}});
        break;
    case bkAll:
        ThickLine(c, green, 2, {{1, 8}, {4, 11}, {10, 4}});
        ThickLine(c, green, 2, {{7, 11}, {10, 14}, {16, 6}});
        break;
    case bkCancel:
        ThickLine(c, red, 3, {{4, 4}, {14, 14}});
        ThickLine(c, red, 3, {{14, 4}, {4, 14}});
        break;
    case bkNo:
        // The disc is filled with the key colour, so only its red ring and slash show.
        Disc(c, kGlyphKey, red, {2, 2, 16, 16});
        c->GetBrush()->SetColor(kGlyphKey);
        ThickLine(c, red, 2, {{3, 3}, {2, 2}});
        ThickLine(c, red, 2, {{4, 13}, {13, 4}});
        break;
    case bkAbort:
        Disc(c, red, static_cast<TColor>(0x000080), {1, 1, 17, 17});
        ThickLine(c, clWhite, 2, {{6, 6}, {12, 12}});
        ThickLine(c, clWhite, 2, {{12, 6}, {6, 12}});
        break;
    case bkHelp: {
        Disc(c, static_cast<TColor>(0xC08000), clNavy, {1, 1, 17, 17});
        ThickLine(c, clWhite, 2, {{6, 6}, {7, 4}, {11, 4}, {12, 6}, {12, 7}, {9, 9}, {9, 11}});
        c->GetBrush()->SetColor(clWhite);
        c->FillRect({8, 13, 11, 15});
        break;
    }
    case bkClose:
        // A door standing open.
        c->GetPen()->SetColor(clBlack);
        c->GetBrush()->SetColor(static_cast<TColor>(0x004080));
        c->Rectangle(4, 2, 14, 17);
        c->GetBrush()->SetColor(static_cast<TColor>(0x0080FF));
        c->Polygon({{4, 2}, {10, 4}, {10, 17}, {4, 16}});
        c->GetBrush()->SetColor(clBlack);
        c->FillRect({8, 9, 10, 11});
        break;
    case bkRetry:
        c->GetPen()->SetColor(green);
        c->GetPen()->SetWidth(2);
        // Draws a 2-pixel arc from the right edge round to the top, finished by the arrowhead
        // polygon below.
        c->Arc(3, 3, 15, 15, 15, 9, 9, 3);
        c->GetPen()->SetWidth(1);
        c->GetPen()->SetColor(green);
        c->GetBrush()->SetColor(green);
        c->Polygon({{9, 1}, {13, 4}, {9, 7}});
        break;
    case bkIgnore:
        // A hop over an obstacle.
        c->GetBrush()->SetColor(clGray);
        c->GetPen()->SetColor(clBlack);
        c->Rectangle(7, 10, 11, 16);
        ThickLine(c, clNavy, 2, {{1, 15}, {4, 6}, {9, 3}, {14, 6}, {16, 14}});
        c->GetBrush()->SetColor(clNavy);
        c->GetPen()->SetColor(clNavy);
        c->Polygon({{13, 12}, {17, 12}, {16, 16}});
        break;
    default: break;
    }
    // The key colour must stay in the bottom-left corner.
    c->SetPixel(0, kGlyphSize - 1, kGlyphKey);
    // Glyph pixels of the key colour become see-through when drawn.
    glyph->SetTransparentColor(kGlyphKey);
    glyph->SetTransparent(true);
    return true;
}

// Caption, Glyph and ModalResult use Stored predicates, so they are stored only when they differ
// from what the current kind would set.
QEL_IMPLEMENT_CLASS(TBitBtn, [](auto& c) {
    Publish(c, {"Action", "Anchors", "BiDiMode"});
    c.Property("Cancel", &TButton::GetCancel, &TButton::SetCancel).Default(false);
    c.Property("Caption", &TControl::GetCaption, &TControl::SetCaption).Stored(&TBitBtn::IsCustomCaption);
    Publish(c, {"Constraints"});
    c.Property("Default", &TButton::GetDefault, &TButton::SetDefault).Default(false);
    Publish(c, {"DragCursor", "DragKind", "DragMode", "Enabled", "Font"});
    c.Object("Glyph", &TBitBtn::GetGlyph, &TBitBtn::SetGlyph).Stored(&TBitBtn::IsCustomGlyph);
    c.Property("Kind", &TBitBtn::GetKind, &TBitBtn::SetKind).Default(bkCustom);
    c.Property("Layout", &TBitBtn::GetLayout, &TBitBtn::SetLayout).Default(blGlyphLeft);
    c.Property("Margin", &TBitBtn::GetMargin, &TBitBtn::SetMargin).Default(-1);
    c.Property("ModalResult", &TButton::GetModalResult, &TButton::SetModalResult)
        .Stored(&TBitBtn::IsCustomModalResult);
    c.Property("NumGlyphs", &TBitBtn::GetNumGlyphs, &TBitBtn::SetNumGlyphs).Default(1);
    Publish(c, {"ParentBiDiMode", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint"});
    c.Property("Spacing", &TBitBtn::GetSpacing, &TBitBtn::SetSpacing).Default(4);
    c.Property("Style", &TBitBtn::GetStyle, &TBitBtn::SetStyle).Default(bsAutoDetect);
    Publish(c, {"TabOrder"});
    c.Property("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop).Default(true);
    Publish(c, {"Visible", "OnClick", "OnContextPopup", "OnDragDrop", "OnDragOver", "OnEndDock", "OnEndDrag",
                "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp", "OnMouseDown", "OnMouseMove",
                "OnMouseUp", "OnStartDock", "OnStartDrag"});
})

TBitBtn::TBitBtn(TComponent* owner) : TButton(owner), FGlyph(std::make_unique<TBitmap>()) {
    // Every change to the glyph bitmap runs GlyphChanged, including changes made inside SetKind.
    FGlyph->SetOnChange(TNotifyEvent(this, &TBitBtn::GlyphChanged));
}

TBitBtn::~TBitBtn() {
    // Detaches the handler before the member bitmap is destroyed, so its later changes do not
    // reach GlyphChanged on a button being torn down.
    FGlyph->SetOnChange(nullptr);
}

void TBitBtn::GlyphChanged(TObject*) {
    // While SetKind loads a standard glyph, FSettingKind is true, so that glyph neither counts as
    // modified nor changes NumGlyphs.
    if (!FSettingKind) FModifiedGlyph = true;
    // A strip of square images tells its own count.
    int w = FGlyph->GetWidth(), h = FGlyph->GetHeight();
    // A strip wider than it is tall and an exact multiple of its height sets the count, but only
    // up to 4: 72 x 18 gives 4, while 90 x 18 (5) and 40 x 18 leave it as it is.
    if (!FSettingKind && h > 0 && w > h && w % h == 0) {
        int n = w / h;
        if (n >= 1 && n <= 4) FNumGlyphs = n;
    }
    Invalidate();
}

void TBitBtn::SetGlyph(TBitmap* v) {
    // Marks the glyph as modified directly, whether or not the assignment triggers GlyphChanged.
    FGlyph->Assign(v);
    FModifiedGlyph = true;
}

// A standard kind is reported only while Default, Cancel and ModalResult still match it and the
// glyph is untouched. A bkOK button with Default cleared reads as bkCustom, but the caption is not
// checked.
TBitBtnKind TBitBtn::GetKind() const {
    if (FKind == bkCustom) return bkCustom;
    bool wantsDefault = FKind == bkOK || FKind == bkYes;
    bool wantsCancel = FKind == bkCancel || FKind == bkNo;
    if (wantsDefault != FDefault || wantsCancel != FCancel || FModalResult != BitBtnModalResult(FKind) ||
        FModifiedGlyph)
        return bkCustom;
    return FKind;
}

void TBitBtn::SetKind(TBitBtnKind v) {
    // Setting the same kind again still reapplies it if the button has drifted to bkCustom.
    if (v == GetKind() && v == FKind) return;
    FKind = v;
    if (v != bkCustom) {
        // FSettingKind must be set before LoadBitBtnGlyph so that the change events it fires are
        // not taken as a custom glyph.
        FSettingKind = true;
        FDefault = v == bkOK || v == bkYes;
        FCancel = v == bkCancel || v == bkNo;
        // While a form file is read, a caption read before the kind stays (one read after it wins anyway).
        if (!ComponentState().Contains(csLoading) || GetCaption().empty() || GetCaption() == GetName())
            SetCaption(BitBtnCaption(v));
        FModalResult = BitBtnModalResult(v);
        LoadBitBtnGlyph(v, FGlyph.get());
        // These are reset after the glyph loads, which undoes anything GlyphChanged did during
        // loading.
        FNumGlyphs = 1;
        FModifiedGlyph = false;
        FSettingKind = false;
    }
    Invalidate();
}

bool TBitBtn::IsCustomCaption() const {
    // A bkCustom caption is always stored. For a standard kind it is stored only if it differs
    // from the kind's caption.
    return FKind == bkCustom || GetCaption() != BitBtnCaption(FKind);
}

bool TBitBtn::IsCustomGlyph() const {
    // An empty glyph is never stored, even on a custom button.
    return GetKind() == bkCustom && !FGlyph->Empty();
}

bool TBitBtn::IsCustomModalResult() const {
    // For bkCustom the baseline is mrNone; otherwise it is the kind's own result.
    return FKind == bkCustom ? FModalResult != mrNone : FModalResult != BitBtnModalResult(FKind);
}

void TBitBtn::SetLayout(TButtonLayout v) {
    if (v == FLayout) return;
    FLayout = v;
    Invalidate();
}

void TBitBtn::SetMargin(int v) {
    // Values below -1 collapse to -1, the published default.
    v = std::max(-1, v);
    if (v == FMargin) return;
    FMargin = v;
    Invalidate();
}

void TBitBtn::SetNumGlyphs(int v) {
    // Out-of-range counts are clamped: 0 becomes 1 and 6 becomes 4.
    v = std::clamp(v, 1, 4);
    if (v == FNumGlyphs) return;
    FNumGlyphs = v;
    Invalidate();
}

void TBitBtn::SetSpacing(int v) {
    if (v == FSpacing) return;
    FSpacing = v;
    Invalidate();
}

void TBitBtn::SetStyle(TButtonStyle v) {
    if (v == FStyle) return;
    FStyle = v;
    Invalidate();
}

void TBitBtn::Click() {
    TCustomForm* form = GetParentForm(this);
    // A close button closes its form and then runs only TButtonControl::Click, bypassing
    // TButton::Click. Without a parent form it falls through to the plain button click.
    if (FKind == bkClose && form) {
        form->Close();
        TButtonControl::Click();
        return;
    }
    if (FKind == bkHelp) {
        // The help of the nearest context: the button's, its parents', or the form's.
        int context = 0;
        // A zero context means none set, so the walk continues upward. If no control has one, no
        // help is requested.
        for (TControl* c = this; c && !context; c = c->GetParent()) context = c->GetHelpContext();
        if (context) Application->HelpContext(context);
        TButtonControl::Click();
        return;
    }
    TButton::Click();
}

void TBitBtn::PaintFace(HDC dc, TRect content, bool enabled) {
    // Disabled takes precedence over pressed, which takes precedence over up.
    TButtonState state = !enabled ? bsDisabled : FPressed ? bsDown : bsUp;
    TCanvas* cv = Canvas();
    cv->GetFont()->Assign(FFont.get());
    // DrawButtonGlyph places the glyph according to layout, margin and spacing, and returns the
    // rectangle left for the caption. An empty caption leaves only the glyph drawn.
    TRect textRect = DrawButtonGlyph(dc, FFont.get(), FGlyph.get(), FNumGlyphs, GetCaption(), FLayout,
                                     FMargin, FSpacing, content, state);
    if (GetCaption().empty()) return;
    DrawCaption(textRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE, enabled);
}

} // namespace qel
