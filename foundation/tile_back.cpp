/*
 * Implements a control's background, which can be nothing, the owned gradient, or the owned
 * picture placed according to the style. A single change handler is forwarded into the gradient
 * and the picture, and a style change calls that handler directly, so the owner hears every kind
 * of change through one event. Drawing sends the gradient style to the gradient and every other
 * non-empty style to DrawPicture, which places the graphic inside the target rectangle.
 */
#include "foundation/tile_back.h"

#include <cmath>

namespace qel {

QEL_IMPLEMENT_CLASS(TqelTileBack, [](auto& c) {
    c.Object("Gradient", &TqelTileBack::GetGradient, &TqelTileBack::SetGradient);
    c.Object("Picture", &TqelTileBack::GetPicture, &TqelTileBack::SetPicture);
    c.Property("Style", &TqelTileBack::GetStyle, &TqelTileBack::SetStyle).Default(tbsNone);
})

TqelTileBack::TqelTileBack()
    : FGradient(std::make_unique<TqelGradient>()), FPicture(std::make_unique<TPicture>()) {}

// Detaches the forwarded handler from both owned objects before the unique_ptr members destroy
// them.
TqelTileBack::~TqelTileBack() {
    FPicture->SetOnChange(nullptr);
    FGradient->SetOnChange(nullptr);
}

void TqelTileBack::SetGradient(TqelGradient* value) {
    FGradient->Assign(value);
}

void TqelTileBack::SetPicture(TPicture* value) {
    FPicture->Assign(value);
}

// Notifies only on a real change; setting the current style again does nothing.
void TqelTileBack::SetStyle(TqelTileBackStyle value) {
    if (value == FStyle) return;
    FStyle = value;
    if (FOnChange) FOnChange(this);
}

// The handler is installed in three places, so a later call replaces it everywhere at once.
void TqelTileBack::SetOnChange(TNotifyEvent handler) {
    FOnChange = handler;
    FGradient->SetOnChange(handler);
    FPicture->SetOnChange(handler);
}

void TqelTileBack::Assign(TPersistent* source) {
    if (auto* t = dynamic_cast<TqelTileBack*>(source)) {
        FStyle = t->FStyle;
        SetGradient(t->FGradient.get());
        SetPicture(t->FPicture.get());
        return;
    }
    TPersistent::Assign(source);
}

bool TqelTileBack::HasPicture() const {
    // A graphic without area is as good as none: nothing can be placed, and tiling it would not advance.
    const TGraphic* g = FPicture->GetGraphic();
    return g && !g->Empty() && g->GetWidth() > 0 && g->GetHeight() > 0;
}

// The gradient and centred styles never count as empty, even with no graphic. The remaining
// picture styles are empty exactly when HasPicture fails.
bool TqelTileBack::IsEmpty() const {
    switch (FStyle) {
    case tbsNone: return true;
    case tbsGradient:
    case tbsPicCenter: return false;
    default: return !HasPicture();
    }
}

// A null canvas is ignored. Every style other than none and gradient reaches DrawPicture.
void TqelTileBack::Draw(TCanvas* canvas, const TRect& rect) {
    if (!canvas) return;
    switch (FStyle) {
    case tbsNone: return;
    case tbsGradient: FGradient->Draw(canvas, rect); return;
    default: DrawPicture(canvas, rect); return;
    }
}

void TqelTileBack::DrawPicture(TCanvas* canvas, const TRect& rect) {
    if (!HasPicture()) return;
    TGraphic* g = FPicture->GetGraphic();
    const int w = rect.Width(), h = rect.Height();
    const int pw = g->GetWidth(), ph = g->GetHeight();
    switch (FStyle) {
    // Centring example: a 100-wide rectangle and a 40-wide picture give Left + 30. A picture
    // larger than the rectangle gets a negative offset and overhangs on both sides.
    case tbsPicCenter: canvas->Draw(rect.Left + (w - pw) / 2, rect.Top + (h - ph) / 2, g); return;
    case tbsPicClip: canvas->Draw(rect.Left, rect.Top, g); return;
    case tbsPicFit: {
        // An empty target has no aspect ratio to fit into.
        if (w <= 0 || h <= 0) return;
        // Compares the picture's height/width ratio with the target's and keeps the limiting side.
        // For a 100x100 picture in 200x100, ratio 1 > 0.5, so fw = 100 and fh = 100. For 100x20,
        // ratio 0.2 < 0.5, so fh = trunc(0.2*200) = 40 and fw = 200. The result is anchored at the
        // top-left.
        const double ratio = double(ph) / pw;
        int fw = w, fh = h;
        if (ratio > double(h) / w)
            fw = static_cast<int>(std::trunc(h / ratio));
        else
            fh = static_cast<int>(std::trunc(ratio * w));
        canvas->StretchDraw(TRect{rect.Left, rect.Top, rect.Left + fw, rect.Top + fh}, g);
        return;
    }
    case tbsPicHeight: {
        // The full height is kept and the width is scaled. For example, a 40x20 picture with h =
        // 50 gives fw = trunc(40*50/20) = 100.
        const int fw = static_cast<int>(std::trunc(double(pw) * h / ph));
        canvas->StretchDraw(TRect{rect.Left, rect.Top, rect.Left + fw, rect.Top + h}, g);
        return;
    }
    case tbsPicStretch: canvas->StretchDraw(rect, g); return;
    case tbsPicTile:
        // Walks column by column from the top-left and clips nothing itself. HasPicture guarantees
        // pw and ph are positive, so both loops advance.
        for (int x = rect.Left; x < rect.Right; x += pw)
            for (int y = rect.Top; y < rect.Bottom; y += ph) canvas->Draw(x, y, g);
        return;
    case tbsPicWidth: {
        // The full width is kept and the height is scaled. For example, a 40x20 picture with w =
        // 100 gives fh = trunc(0.5*100) = 50.
        const int fh = static_cast<int>(std::trunc(double(ph) / pw * w));
        canvas->StretchDraw(TRect{rect.Left, rect.Top, rect.Left + w, rect.Top + fh}, g);
        return;
    }
    default: return;
    }
}

} // namespace qel
