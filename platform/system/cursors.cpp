/*
 * Turns the bytes of a .cur file into a cursor handle. CursorHotSpots reads the hot spots from the
 * file's directory, and the images are decoded as an icon file; the image closest to 32 x 32
 * becomes a colour bitmap plus a one-bit mask for CreateCursorFromDib. Resource cursors are cached
 * by upper-cased name under gLock, and file cursors are built anew on each call.
 */
#include "platform/system/cursors.h"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>

#include "platform/core/files.h"
#include "platform/core/resources.h"
#include "platform/core/strutils.h"
#include "platform/graphics/codecs.h"

namespace qel {

namespace {
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

std::mutex gLock;
std::map<std::string, HCURSOR>& Loaded() {
    // Allocated once and never destroyed, so the cache stays usable during static destruction.
    static auto* m = new std::map<std::string, HCURSOR>;
    return *m;
}
} // namespace

std::vector<TPoint> CursorHotSpots(std::span<const uint8_t> b) {
    std::vector<TPoint> out;
    // The six-byte header must hold a reserved 0 and type 2; anything else yields no hot spots.
    if (b.size() < 6 || U16(b.data()) != 0 || U16(b.data() + 2) != 2) return out;
    unsigned count = U16(b.data() + 4);
    // Each directory entry is 16 bytes after the header, so 2 images need at least 38 bytes; the
    // 64-bit product cannot wrap.
    if (6 + 16ull * count > b.size()) return out;
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* e = b.data() + 6 + 16 * i;
        out.push_back({U16(e + 4), U16(e + 6)});
    }
    return out;
}

HCURSOR CreateCursorFromCurBytes(std::span<const uint8_t> bytes, std::string_view name) {
    std::vector<TPoint> hots = CursorHotSpots(bytes);
    if (hots.empty()) throw EInvalidGraphic("Cursor image is not valid");
    std::vector<TIconImage> images = DecodeIco(bytes.data(), bytes.size());
    // Hot spot i pairs with image i, so the two counts must agree.
    if (images.size() != hots.size()) throw EInvalidGraphic("Cursor image is not valid");
    int best = BestIconImage(images, 32, 32);
    if (best < 0) throw EInvalidGraphic("Cursor image is not valid");
    const TImageData& img = images[static_cast<size_t>(best)].Image;
    auto image = std::make_shared<TDib>(img.Width, img.Height);
    auto mask = std::make_shared<TDib>(img.Width, img.Height, TDibFormat::Mono1);
    for (int y = 0; y < img.Height; ++y)
        for (int x = 0; x < img.Width; ++x) {
            uint32_t p = img.At(x, y);
            // An image without alpha is wholly opaque; with alpha, a pixel is opaque from 0x80 up.
            bool opaque = !img.HasAlpha || (p >> 24) >= 0x80;
            image->SetPixel(x, y, p & 0xFFFFFF);
            mask->SetPixel(x, y, opaque ? 0xFFFFFF : 0);
        }
    TPoint hot = hots[static_cast<size_t>(best)];
    // Keeps the hot spot inside the image: X 40 on a 32-wide image becomes 31.
    hot.X = std::min(hot.X, img.Width - 1);
    hot.Y = std::min(hot.Y, img.Height - 1);
    return CreateCursorFromDib(image, mask, hot, name);
}

HCURSOR LoadCursorFromResource(std::string_view name) {
    std::string key = UpperCase(name);
    {
        std::lock_guard g(gLock);
        if (auto it = Loaded().find(key); it != Loaded().end()) return it->second;
    }
    auto bytes = FindResource(name, kCursorResourceType);
    if (!bytes) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    HCURSOR c;
    try {
        c = CreateCursorFromCurBytes(*bytes, name);
    } catch (const EInvalidGraphic&) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    // The cursor is built without the lock; if another thread stored this name meanwhile, emplace
    // keeps and returns the stored handle.
    std::lock_guard g(gLock);
    return Loaded().emplace(key, c).first->second;
}

HCURSOR LoadCursorFromFile(const std::string& fileName) {
    if (!FileExists(fileName)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    std::ifstream f(fileName, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    try {
        return CreateCursorFromCurBytes(bytes);
    } catch (const EInvalidGraphic&) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
}

} // namespace qel
