#include "layout/shape_form.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/controls/publish.h"
#include "platform/graphics/color.h"

namespace qel {

// ---- the region builder
// ---------------------------------------------------------------------------------------

namespace {

// The rectangles gathered so far become a region joined to the result.
void FlushRects(std::vector<TRect>& rects, HRGN& result) {
    if (rects.empty()) return;
    std::vector<uint8_t> buffer(sizeof(RGNDATAHEADER) + sizeof(TRect) * rects.size());
    auto* data = reinterpret_cast<RGNDATA*>(buffer.data());
    data->rdh.dwSize = 32;
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(rects.size());
    data->rdh.nRgnSize = 0;
    data->rdh.rcBound = TRect{0, 0, 0, 0};
    std::copy(rects.begin(), rects.end(), data->Buffer);
    HRGN part = ExtCreateRegion(nullptr, static_cast<DWORD>(32 + 16 * rects.size()), data);
    rects.clear();
    if (!part) return;
    if (!result) {
        result = part;
        return;
    }
    CombineRgn(result, result, part, RGN_OR);
    DeleteObject(part);
}

} // namespace

HRGN BitmapToRegion(TBitmap* bitmap, TColor tolerance, TPoint offset) {
    if (!bitmap || bitmap->Empty()) return nullptr;
    const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
    if (w <= 0 || h <= 0) return nullptr;
    // The flag byte of a system colour says nothing about the channels.
    const uint32_t t = static_cast<uint32_t>(ColorToRGB(bitmap->GetTransparentColor())) & 0xFFFFFF;
    const uint32_t d = static_cast<uint32_t>(ColorToRGB(tolerance)) & 0xFFFFFF;
    int lo[3], hi[3]; // red, green, blue
    for (int ch = 0; ch < 3; ++ch) {
        const int tc = static_cast<int>((t >> (8 * ch)) & 0xFF);
        const int dc = static_cast<int>((d >> (8 * ch)) & 0xFF);
        // Both bounds come from the unclamped colour, so a key near black or white keeps its width.
        lo[ch] = std::clamp(tc - dc, 0, 255);
        hi[ch] = std::clamp(tc + dc, 0, 255);
    }
    HDC mem = CreateCompatibleDC(nullptr);
    if (!mem) return nullptr;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = 40;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h; // bottom-up: memory row 0 is the bottom row
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits);
    if (!section || !bits) {
        if (section) DeleteObject(section);
        DeleteDC(mem);
        return nullptr;
    }
    HGDIOBJ old = SelectObject(mem, section);
    BitBlt(mem, 0, 0, w, h, bitmap->GetCanvas()->GetHandle(), 0, 0, SRCCOPY);
    HRGN result = nullptr;
    std::vector<TRect> rects;
    rects.reserve(kRegionBatch);
    const auto* base = static_cast<const uint8_t*>(bits);
    const size_t stride = static_cast<size_t>(w) * 4;
    // Per channel value: whether it lies in the key's range. A pixel is transparent when all three do.
    std::array<uint8_t, 256> inR{}, inG{}, inB{};
    for (int v = 0; v < 256; ++v) {
        inR[static_cast<size_t>(v)] = v >= lo[0] && v <= hi[0];
        inG[static_cast<size_t>(v)] = v >= lo[1] && v <= hi[1];
        inB[static_cast<size_t>(v)] = v >= lo[2] && v <= hi[2];
    }
    auto transparent = [&](uint32_t p) {
        return (inR[(p >> 16) & 0xFF] & inG[(p >> 8) & 0xFF] & inB[p & 0xFF]) != 0;
    };
    for (int y = 0; y < h; ++y) {
        // Row y from the top lives at memory row h - 1 - y.
        const auto* row = reinterpret_cast<const uint32_t*>(base + stride * static_cast<size_t>(h - 1 - y));
        int x = 0;
        while (x < w) {
            while (x < w && transparent(row[x])) ++x;
            const int x0 = x;
            while (x < w && !transparent(row[x])) ++x;
            if (x > x0) {
                rects.push_back(TRect{x0 + offset.X, y + offset.Y, x + offset.X, y + 1 + offset.Y});
                if (static_cast<int>(rects.size()) == kRegionBatch) FlushRects(rects, result);
            }
        }
    }
    FlushRects(rects, result);
    SelectObject(mem, old);
    DeleteObject(section);
    DeleteDC(mem);
    // A picture without any opaque pixel shapes the window to nothing.
    if (!result) result = CreateRectRgn(0, 0, 0, 0);
    return result;
}

// ---- TqelShapeForm
// --------------------------------------------------------------------------------------------

QEL_IMPLEMENT_CLASS(TqelShapeForm, [](auto& c) {
    c.Property("DragAnywhere", &TqelShapeForm::GetDragAnywhere, &TqelShapeForm::SetDragAnywhere)
        .Default(false);
    c.Property("DragControl", &TqelShapeForm::GetDragControl, &TqelShapeForm::SetDragControl);
    Publish(c, {"Enabled", "ParentShowHint"});
    c.Object("Picture", &TqelShapeForm::GetPicture, &TqelShapeForm::SetPicture);
    Publish(c, {"PopupMenu", "ShowHint"});
    c.Property("Tolerance", &TqelShapeForm::GetTolerance, &TqelShapeForm::SetTolerance)
        .Default(TColor(0x101010));
    Publish(c, {"Visible", "OnClick", "OnDblClick", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
})

TqelShapeForm::TqelShapeForm(TComponent* owner) : TGraphicControl(owner) {
    FOwnerForm = dynamic_cast<TForm*>(owner);
    if (!FOwnerForm) throw EComponentError("This component must be owned by a TForm");
    FPicture = std::make_unique<TPicture>();
    FPicture->SetOnChange(TNotifyEvent(this, &TqelShapeForm::PictureChanged));
    FBitmap = std::make_unique<TBitmap>();
    FAlign = alClient;
}

TqelShapeForm::~TqelShapeForm() {
    Destroying();
    Unhook();
    if (FDragControl) FDragControl->RemoveFreeNotification(this);
    if (FPicture) FPicture->SetOnChange(TNotifyEvent());
}

void TqelShapeForm::Unhook() {
    if (!FHooked) return;
    FHooked = false;
    // The form's message route goes back as it was, unless the form is on its way out anyway.
    if (FOwnerForm && !FOwnerForm->IsDestroying() &&
        FOwnerForm->GetWindowProc() == TWindowProc(this, &TqelShapeForm::FormWindowProc))
        FOwnerForm->SetWindowProc(FOldWindowProc);
    FOldWindowProc = TWindowProc();
}

void TqelShapeForm::SetDragControl(TControl* value) {
    if (value == FDragControl) return;
    if (FDragControl) FDragControl->RemoveFreeNotification(this);
    FDragControl = value;
    if (value) {
        value->FreeNotification(this);
        FDragAnywhere = false;
    }
}

void TqelShapeForm::SetTolerance(TColor value) {
    if (value == FTolerance) return;
    FTolerance = value;
    if (GetEnabled() && FHooked) ApplyShape(true);
}

void TqelShapeForm::Notification(TComponent* component, TOperation operation) {
    TGraphicControl::Notification(component, operation);
    if (operation == opRemove && component == FDragControl) FDragControl = nullptr;
    if (operation == opRemove && component == FOwnerForm) {
        FHooked = false;
        FOwnerForm = nullptr;
    }
}

void TqelShapeForm::Loaded() {
    TGraphicControl::Loaded();
    if (!FHooked && !IsDesigning() && FOwnerForm) {
        // The hook lives on the form's message route, not on its window, so it outlives a re-created
        // window.
        FOldWindowProc = FOwnerForm->GetWindowProc();
        FOwnerForm->SetWindowProc(TWindowProc(this, &TqelShapeForm::FormWindowProc));
        FHooked = true;
    }
    if (GetEnabled()) ApplyShape(true);
}

void TqelShapeForm::FormWindowProc(TMessage& message) {
    if (HandleFormMessage(message)) return;
    if (FOldWindowProc) FOldWindowProc(message);
}

bool TqelShapeForm::HandleFormMessage(TMessage& message) {
    if (message.Msg != WM_NCHITTEST || !FOwnerForm) return false;
    if (FDragAnywhere) {
        message.Result = HTCAPTION;
        return true;
    }
    if (FDragControl && FDragControl->GetParent()) {
        // The control's bounds are in its own parent's coordinates, which may be a panel on the form.
        TPoint p =
            FDragControl->GetParent()->ScreenToClient({LParamX(message.LParam), LParamY(message.LParam)});
        if (FDragControl->BoundsRect().Contains(p)) {
            message.Result = HTCAPTION;
            return true;
        }
    }
    return false;
}

void TqelShapeForm::ApplyShape(bool shaped) {
    if (IsLoading() || IsDesigning() || IsDestroying() || !FOwnerForm) return;
    HWND wnd = FOwnerForm->Handle();
    HRGN rgn = nullptr;
    if (shaped) {
        // The region is in window coordinates: the client area's place in the window plus the
        // picture's place in the client area.
        TRect wr;
        GetWindowRect(wnd, &wr);
        TPoint client = FOwnerForm->ClientToScreen({0, 0});
        TPoint offset{client.X - wr.Left + FLeft, client.Y - wr.Top + FTop};
        rgn = BitmapToRegion(FBitmap.get(), FTolerance, offset);
        if (!rgn) return; // no region could be made: the window stays as it is
    }
    SetWindowRgn(wnd, rgn, IsWindowVisible(wnd));
}

void TqelShapeForm::PictureChanged(TObject*) {
    FBitmap = std::make_unique<TBitmap>();
    TGraphic* g = FPicture->GetGraphic();
    if (g && !g->Empty()) {
        FBitmap->SetSize(g->GetWidth(), g->GetHeight());
        FBitmap->GetCanvas()->Draw(0, 0, g);
    }
    FBitmap->SetTransparentMode(tmAuto);
    if (IsDestroying()) return;
    if (g && !g->Empty() && FOwnerForm &&
        (FOwnerForm->GetClientWidth() != g->GetWidth() || FOwnerForm->GetClientHeight() != g->GetHeight()))
        FOwnerForm->SetClientSize(g->GetWidth(), g->GetHeight());
    if (GetEnabled() && FHooked)
        ApplyShape(true);
    else if (!FPainting)
        Invalidate();
    Invalidate();
}

void TqelShapeForm::Paint() {
    TCanvas* cv = Canvas();
    if (IsDesigning()) {
        cv->GetPen()->SetStyle(psDash);
        cv->GetBrush()->SetStyle(bsClear);
        cv->Rectangle(0, 0, FWidth, FHeight);
    }
    if (FBitmap->Empty()) return;
    FPainting = true;
    cv->Draw(0, 0, FBitmap.get());
    FPainting = false;
}

void TqelShapeForm::Dispatch(TMessage& message) {
    TGraphicControl::Dispatch(message);
    if (message.Msg == CM_ENABLEDCHANGED && FHooked) ApplyShape(GetEnabled());
}

HPALETTE TqelShapeForm::GetPalette() {
    // Surfaces are true colour: only a bitmap carries a palette handle at all.
    auto* b = dynamic_cast<TBitmap*>(FPicture->GetGraphic());
    return b ? b->GetPalette() : nullptr;
}

void TqelShapeForm::Assign(TPersistent* source) {
    if (auto* other = dynamic_cast<TqelShapeForm*>(source)) {
        FDragAnywhere = other->FDragAnywhere;
        FTolerance = other->FTolerance;
        FPicture->Assign(other->FPicture.get());
        return;
    }
    TGraphicControl::Assign(source);
}

} // namespace qel
