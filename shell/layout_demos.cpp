/*
 * Implements the layout demonstration forms. After streaming, each form looks up its components by
 * name, and the shaped-form page fills its four sample pictures with half-size thumbnails. A
 * sample button passes its Tag to ShowSample, which refuses sample 1 on a screen of 8 bits per
 * pixel or fewer. Otherwise ShowSample creates a TfrmShapeSample, gives it the full picture and
 * runs it modally. Both pictures are drawn pixel by pixel, and every pixel outside the shape gets
 * one key colour, which the bottom-left pixel also carries.
 */
#include "shell/layout_demos.h"

#include <cmath>

#include "platform/controls/dialogs.h"
#include "platform/controls/stdctrls.h"
#include "platform/core/filer.h"
#include "shell/main_form.h"

namespace qel {

// Each c.Method pairs a handler name with its member function, so the streamed forms can refer to
// these handlers by name.
QEL_IMPLEMENT_CLASS(TfrmDemo530)
QEL_IMPLEMENT_CLASS(TfrmDemo531)
QEL_IMPLEMENT_CLASS(TfrmDemo470, [](auto& c) { c.Method("btnSampleClick", &TfrmDemo470::btnSampleClick); })
QEL_IMPLEMENT_CLASS(TfrmShapeSample, [](auto& c) {
    c.Method("ShapeDblClick", &TfrmShapeSample::ShapeDblClick);
    c.Method("FormKeyDown", &TfrmShapeSample::FormKeyDown);
})

void TfrmDemo530::AfterStreaming() {
    TfrmSub::AfterStreaming();
    qelFormTabControl1 = dynamic_cast<TqelFormTabControl*>(FindComponent("qelFormTabControl1"));
}

void TfrmDemo531::AfterStreaming() {
    TfrmSub::AfterStreaming();
    lblInstance = dynamic_cast<TLabel*>(FindComponent("lblInstance"));
}

void TfrmDemo531::DoShow() {
    // The label names this form's own instance, so each copy hosted on a tab shows its own name;
    // it is set before the inherited DoShow runs.
    if (lblInstance) lblInstance->SetCaption("This is instance \"" + GetName() + "\" of TfrmDemo531.");
    TfrmSub::DoShow();
}

namespace {

// Uses the main form's answer when the main form is a TfrmMain; otherwise it asks the whole
// screen's device context, and 8 bits per pixel or fewer counts as low colour.
bool LowColorScreen() {
    if (auto* main = dynamic_cast<TfrmMain*>(Application ? Application->MainForm() : nullptr))
        return main->LowColor();
    HDC dc = GetDC(nullptr);
    const bool low = GetDeviceCaps(dc, BITSPIXEL) <= 8;
    ReleaseDC(nullptr, dc);
    return low;
}

} // namespace

void TfrmDemo470::AfterStreaming() {
    TfrmSub::AfterStreaming();
    // Components imgSample1 to imgSample4 fill slots 0 to 3; a missing component leaves its slot
    // null and gets no thumbnail.
    for (int n = 1; n <= 4; ++n) {
        auto* image = dynamic_cast<TImage*>(FindComponent("imgSample" + std::to_string(n)));
        imgSample[n - 1] = image;
        if (!image) continue;
        std::unique_ptr<TBitmap> picture = ShapeSampleThumbnail(n);
        image->GetPicture()->SetBitmap(picture.get());
    }
}

void TfrmDemo470::btnSampleClick(TObject* sender) {
    auto* button = dynamic_cast<TComponent*>(sender);
    // The sending component's Tag picks the sample; a sender that is not a TComponent shows sample
    // 1.
    ShowSample(button ? static_cast<int>(button->GetTag()) : 1);
}

void TfrmDemo470::ShowSample(int n) {
    // The first sample is a photograph-like picture that needs a true-colour screen.
    if (n == 1 && LowColorScreen()) {
        MessageDlg(kLowColorMessage, mtInformation, {mbOK}, 0);
        return;
    }
    // The sample is deleted here whether ShowModal returns or throws, and the exception is
    // rethrown after the delete; the modal result is not used.
    auto* sample = CreateComponent<TfrmShapeSample>(Application);
    sample->SetSample(n);
    try {
        sample->ShowModal();
    } catch (...) {
        delete sample;
        throw;
    }
    delete sample;
}

void TfrmShapeSample::AfterStreaming() {
    TForm::AfterStreaming();
    qelShapeForm1 = dynamic_cast<TqelShapeForm*>(FindComponent("qelShapeForm1"));
}

std::unique_ptr<TBitmap> ShapeSamplePicture(int n) {
    const int w = 240, h = 200;
    auto bmp = std::make_unique<TBitmap>(w, h);
    TDibPtr dib = bmp->GetDib();
    const uint32_t key = 0xFF00FF;
    // The centre of the 240 x 200 picture is (120, 100); r and a are each pixel's distance and
    // angle from it.
    const double cx = w / 2.0, cy = h / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x - cx, dy = y - cy, r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
            bool inside = false;
            uint32_t colour = 0;
            switch (n) {
            case 1: // a shaded disc
                inside = r < 95;
                // Example at the centre: r = 0 and dx = dy = 0 give red 255, green 120 and blue
                // 160; red falls with distance but never below 40.
                colour = (static_cast<uint32_t>(std::clamp(255 - r * 2, 40.0, 255.0)) << 16) |
                         (static_cast<uint32_t>(std::clamp(120 + dx, 0.0, 255.0)) << 8) |
                         static_cast<uint32_t>(std::clamp(160 - dy, 0.0, 255.0));
                break;
            case 2: // a star
                // The star has five points: at a = 0 the edge is r < 95, and at a = 36 degrees
                // cos(180) = -1 leaves r < 15. The green byte drops by the radius, capped at 90,
                // so 0xC0 never borrows.
                inside = r < 55 + 40 * std::cos(5 * a);
                colour = 0xF0C020 - (static_cast<uint32_t>(std::min(r, 90.0)) << 8);
                break;
            case 3: // a ring with a gap
                // A ring between radii 50 and 95 with a gap 30 pixels high on its right side; the
                // fill alternates in 12-pixel checks.
                inside = r > 50 && r < 95 && !(dx > 0 && std::abs(dy) < 15);
                colour = ((x / 12 + y / 12) & 1) ? 0x2060C0 : 0x3080E0;
                break;
            default: // a rounded cloud of three discs
                // Any n other than 1 to 3 lands here and gets the union of three discs. y / 4,
                // masked to 5 bits, adds 0 to 31 to the blue byte, so it never carries, and the
                // pattern repeats every 128 rows.
                inside = std::hypot(dx + 45, dy + 10) < 55 || std::hypot(dx - 40, dy + 20) < 60 ||
                         std::hypot(dx, dy - 35) < 50;
                colour = 0x40A060 + (static_cast<uint32_t>(y / 4) & 0x1F);
                break;
            }
            dib->SetPixel(x, y, inside ? colour : key);
        }
    // The bottom-left pixel decides the transparent colour.
    dib->SetPixel(0, h - 1, key);
    return bmp;
}

std::unique_ptr<TBitmap> ShapeSampleThumbnail(int n) {
    std::unique_ptr<TBitmap> full = ShapeSamplePicture(n);
    TDibPtr src = full->GetDib();
    const int w = full->GetWidth() / 2, h = full->GetHeight() / 2;
    auto thumb = std::make_unique<TBitmap>(w, h);
    TDibPtr dib = thumb->GetDib();
    // The key is read back from the source with any top byte masked off, so it compares equal with
    // the 24-bit values below.
    const uint32_t key = src->GetPixel(0, full->GetHeight() - 1) & 0xFFFFFF;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t r = 0, g = 0, b = 0, inside = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    const uint32_t c = src->GetPixel(2 * x + dx, 2 * y + dy) & 0xFFFFFF;
                    if (c == key) continue;
                    r += c >> 16;
                    g += (c >> 8) & 0xFF;
                    b += c & 0xFF;
                    ++inside;
                }
            // At least 2 of the 4 source pixels must lie inside the shape. For example, three
            // inside with red 255, 255 and 252 give red 762 / 3 = 254, while a block with only one
            // inside gets the key.
            dib->SetPixel(x, y,
                          inside >= 2 ? ((r / inside) << 16) | ((g / inside) << 8) | (b / inside) : key);
        }
    // Set again because an averaged block could otherwise put a shape colour into the pixel that
    // decides transparency.
    dib->SetPixel(0, h - 1, key);
    return thumb;
}

void TfrmShapeSample::SetSample(int n) {
    // Without the shape form nothing is drawn and the caption stays as streamed.
    if (!qelShapeForm1) return;
    std::unique_ptr<TBitmap> picture = ShapeSamplePicture(n);
    qelShapeForm1->GetPicture()->SetBitmap(picture.get());
    SetCaption("Sample " + std::to_string(n));
}

void TfrmShapeSample::ShapeDblClick(TObject*) {
    // Setting either modal result ends the ShowModal call in ShowSample.
    SetModalResult(mrOk);
}

void TfrmShapeSample::FormKeyDown(TObject*, uint16_t& key, TShiftState) {
    if (key == VK_ESCAPE) SetModalResult(mrCancel);
}

} // namespace qel
