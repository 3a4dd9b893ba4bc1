// Draws the check glyphs and font marks pixel by pixel and registers them as BITMAP resources.
#include "text/list_glyphs.h"

#include <mutex>
#include <vector>

#include "platform/core/resources.h"
#include "platform/graphics/bitmap.h"

namespace qel {

namespace {

// Pixels are 0x00RRGGBB; kGround is the grey left in every pixel that no box or mark covers, and
// kMark the magenta of every mark.
constexpr unsigned kGround = 0x808080, kMark = 0xFF00FF, kWhite = 0xFFFFFF, kBlack = 0x000000,
                   kShadow = 0x6E6E6E, kFace = 0xC0C0C0, kDark = 0x404040;

enum class Box { Sunken, Flat, Raised, None, ThreeD };
enum class Mark { Tick, Cross, Diamond };

struct Canvas {
    int W, H;
    std::vector<unsigned> Px;
    Canvas(int w, int h) : W(w), H(h), Px(static_cast<size_t>(w * h), kGround) {}
    void Set(int x, int y, unsigned c) {
        // Points outside the canvas are dropped, so boxes and marks are drawn without their own
        // bounds checks.
        if (x >= 0 && y >= 0 && x < W && y < H) Px[static_cast<size_t>(y * W + x)] = c;
    }
    void Fill(int l, int t, int r, int b, unsigned c) {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x) Set(x, y, c);
    }
};

// One cell at x0: a box of size n and, when checked, the mark inside it.
void DrawCell(Canvas& c, int x0, int n, Box box, Mark mark, bool checked) {
    // in is the margin from the cell's edge to the mark's square: 2 inside a drawn box, 1 with no
    // box.
    int in = 0;
    switch (box) {
    case Box::Sunken:
    case Box::ThreeD:
        // A white square whose top row and left column are shadow; ThreeD adds a dark inner top
        // and left and a face-coloured inner bottom and right.
        c.Fill(x0, 0, x0 + n, n, kWhite);
        c.Fill(x0, 0, x0 + n, 1, kShadow);
        c.Fill(x0, 0, x0 + 1, n, kShadow);
        c.Fill(x0, n - 1, x0 + n, n, kWhite);
        c.Fill(x0 + n - 1, 0, x0 + n, n, kWhite);
        if (box == Box::ThreeD) {
            c.Fill(x0 + 1, 1, x0 + n - 1, 2, kDark);
            c.Fill(x0 + 1, 1, x0 + 2, n - 1, kDark);
            c.Fill(x0 + 1, n - 2, x0 + n - 1, n - 1, kFace);
            c.Fill(x0 + n - 2, 1, x0 + n - 1, n - 1, kFace);
        }
        in = 2;
        break;
    case Box::Flat:
        c.Fill(x0, 0, x0 + n, n, kShadow);
        c.Fill(x0 + 1, 1, x0 + n - 1, n - 1, kWhite);
        in = 2;
        break;
    case Box::Raised:
        c.Fill(x0, 0, x0 + n, n, kFace);
        c.Fill(x0, 0, x0 + n, 1, kWhite);
        c.Fill(x0, 0, x0 + 1, n, kWhite);
        c.Fill(x0, n - 1, x0 + n, n, kDark);
        c.Fill(x0 + n - 1, 0, x0 + n, n, kDark);
        in = 2;
        break;
    case Box::None: in = 1; break;
    }
    if (!checked) return;
    // With n = 13 and a box, the square starts 2 pixels in and is 9 pixels wide.
    int l = x0 + in, t = in, s = n - 2 * in; // the mark's square
    switch (mark) {
    case Mark::Tick: {
        // A short stroke down to the bottom third, then a long one up to the right, two pixels thick.
        int bx = l + s / 3, by = t + s - 2;
        // For s = 9 the corner sits 3 pixels right of l and 7 below t; four pixels run up-left
        // from it, and the next loop runs six up-right.
        for (int i = 0; i <= s / 3; ++i) {
            c.Set(bx - i, by - i, kMark);
            c.Set(bx - i, by - i - 1, kMark);
        }
        for (int i = 0; i <= s - s / 3 - 1; ++i) {
            c.Set(bx + i, by - i, kMark);
            c.Set(bx + i, by - i - 1, kMark);
        }
        break;
    }
    case Mark::Cross:
        // Two diagonals, each two pixels wide, leaving the square's first and last rows free.
        for (int i = 1; i < s - 1; ++i) {
            c.Set(l + i, t + i, kMark);
            c.Set(l + i + 1, t + i, kMark);
            c.Set(l + s - 1 - i, t + i, kMark);
            c.Set(l + s - 2 - i, t + i, kMark);
        }
        break;
    case Mark::Diamond: {
        // Every pixel within taxicab distance r of the centre: for s = 9, the centre is l+4, t+4
        // and r = 3, a diamond seven pixels across.
        int cx = l + s / 2, cy = t + s / 2, r = s / 2 - 1;
        for (int y = -r; y <= r; ++y)
            for (int x = -r; x <= r; ++x)
                if ((x < 0 ? -x : x) + (y < 0 ? -y : y) <= r) c.Set(cx + x, cy + y, kMark);
        break;
    }
    }
}

std::string CheckGlyph(int n, Box box, Mark mark) {
    // Two cells side by side, checked at x 0 and unchecked at x n, so n = 13 gives a 26 x 13
    // picture.
    Canvas c(2 * n, n);
    DrawCell(c, 0, n, box, mark, true);
    DrawCell(c, n, n, box, mark, false);
    return QelEncodeBmp24(c.W, c.H, c.Px.data());
}

// "TT" in two shades, and a small printer, on fuchsia.
std::string FontMark(bool trueType) {
    Canvas c(13, 13);
    c.Fill(0, 0, 13, 13, 0xFF00FF);
    if (trueType) {
        // Each T is a bar 7 wide and 2 high over a stem 3 wide and 9 high; the black one, drawn
        // second, lies over the grey one 5 right and 3 down.
        auto T = [&](int x, int y, unsigned col) {
            c.Fill(x, y, x + 7, y + 2, col);
            c.Fill(x + 2, y, x + 5, y + 9, col);
        };
        T(0, 0, 0x808080);
        T(5, 3, 0x000000);
    } else {
        // White paper with a black top edge, a face-coloured body outlined in black, white paper
        // out below, and one green pixel on the body.
        c.Fill(3, 1, 10, 5, kWhite);
        c.Fill(3, 1, 10, 2, kBlack);
        c.Fill(0, 5, 13, 10, kFace);
        c.Fill(0, 5, 13, 6, kBlack);
        c.Fill(0, 9, 13, 10, kBlack);
        c.Fill(0, 5, 1, 10, kBlack);
        c.Fill(12, 5, 13, 10, kBlack);
        c.Fill(3, 10, 10, 12, kWhite);
        c.Set(10, 7, 0x00C000);
    }
    return QelEncodeBmp24(c.W, c.H, c.Px.data());
}

// Initialising this namespace-scope constant runs the registration during static initialisation.
const bool GRegistered = [] {
    QelRegisterListGlyphs();
    return true;
}();

} // namespace

std::string QelEncodeBmp24(int width, int height, const unsigned* pixels) {
    // Each row's bytes are rounded up to a multiple of four: width 26 needs 78 bytes and gets 80,
    // so 13 rows take 1040 bytes after the 54-byte header.
    const int stride = (width * 3 + 3) & ~3;
    const uint32_t imageSize = static_cast<uint32_t>(stride * height);
    std::string out(54 + imageSize, '\0');
    auto put16 = [&](size_t at, uint32_t v) {
        out[at] = static_cast<char>(v & 0xFF);
        out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
    };
    auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, v >> 16);
    };
    // The 14-byte file header, then the 40-byte info header; compression and the fields after the
    // bit count keep the string's zero bytes.
    out[0] = 'B';
    out[1] = 'M';
    put32(2, static_cast<uint32_t>(out.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    // A positive height makes the rows bottom-up, which is why the loop below writes the top row
    // last in the file.
    put32(22, static_cast<uint32_t>(height));
    put16(26, 1);
    put16(28, 24);
    put32(34, imageSize);
    for (int y = 0; y < height; ++y) {
        size_t row = 54 + static_cast<size_t>((height - 1 - y) * stride);
        for (int x = 0; x < width; ++x) {
            unsigned p = pixels[y * width + x];
            // Bytes go blue, green, red; the padding at each row's end keeps its zero.
            out[row + static_cast<size_t>(x * 3)] = static_cast<char>(p & 0xFF);
            out[row + static_cast<size_t>(x * 3 + 1)] = static_cast<char>((p >> 8) & 0xFF);
            out[row + static_cast<size_t>(x * 3 + 2)] = static_cast<char>((p >> 16) & 0xFF);
        }
    }
    return out;
}

void QelRegisterListGlyphs() {
    static std::once_flag once;
    // call_once makes the start-up call and every later call register each name once.
    std::call_once(once, [] {
        (void)GRegistered;
        struct G {
            const char* name;
            Box box;
            Mark mark;
        } glyphs[] = {
            {"QELBMSCHECK", Box::Sunken, Mark::Tick},   {"QELBMFCHECK", Box::Flat, Mark::Tick},
            {"QELBMRCHECK", Box::Raised, Mark::Tick},   {"QELBMTCHECK", Box::None, Mark::Tick},
            {"QELBM3DCHECK", Box::ThreeD, Mark::Tick},  {"QELBMSCROSS", Box::Sunken, Mark::Cross},
            {"QELBMFCROSS", Box::Flat, Mark::Cross},    {"QELBMRCROSS", Box::Raised, Mark::Cross},
            {"QELBMTCROSS", Box::None, Mark::Cross},    {"QELBM3DCROSS", Box::ThreeD, Mark::Cross},
            {"QELBMSDIAM", Box::Sunken, Mark::Diamond}, {"QELBMFDIAM", Box::Flat, Mark::Diamond},
            {"QELBMRDIAM", Box::Raised, Mark::Diamond}, {"QELBM3DDIAM", Box::ThreeD, Mark::Diamond},
        };
        // Both tables: the program's resources, and the graphic resources that TBitmap loads from.
        auto add = [](const char* name, const std::string& bytes) {
            RegisterResourceCopy(name, "BITMAP", bytes);
            RegisterGraphicResource("BITMAP", name, bytes);
        };
        for (const G& g : glyphs) add(g.name, CheckGlyph(13, g.box, g.mark));
        add("QELBMFCHECKWIN", CheckGlyph(11, Box::Flat, Mark::Tick));
        add("QEL_FONT_TRUETYPE", FontMark(true));
        add("QEL_FONT_PRINTER", FontMark(false));
    });
}

} // namespace qel
