// TClipboard over the desktop's clipboard: nesting of Open/Close, the formats put together in one
// open session, text, rich text, raw blocks and pictures.
#include "platform/controls/clipbrd.h"

#include <cstring>
#include <memory>

#include "platform/core/streams.h"
#include "platform/graphics/picture.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TClipboard)

namespace {

constexpr size_t BmpFileHeaderSize = 14;

uint32_t ReadLe32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

void WriteLe32(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A bitmap file made from a packed device-independent bitmap (its header, colour table and bits):
// the file header in front, with the offset of the bits computed from the header.
std::string BmpFileFromPackedDib(const std::string& dib) {
    if (dib.size() < 16) throw EInvalidGraphic("Bitmap image is not valid");
    const uint32_t headerSize = ReadLe32(dib, 0);
    if (headerSize < 12 || headerSize > dib.size()) throw EInvalidGraphic("Bitmap image is not valid");
    uint32_t colours = 0;
    uint32_t masks = 0;
    if (headerSize == 12) { // core header: 16-bit sizes, 3-byte colour entries
        const uint32_t bits = static_cast<uint8_t>(dib[10]) | static_cast<uint8_t>(dib[11]) << 8;
        if (bits <= 8) colours = (1u << bits) * 3;
    } else {
        if (dib.size() < 36) throw EInvalidGraphic("Bitmap image is not valid");
        const uint32_t bits = static_cast<uint8_t>(dib[14]) | static_cast<uint8_t>(dib[15]) << 8;
        const uint32_t compression = ReadLe32(dib, 16);
        uint32_t used = ReadLe32(dib, 32);
        if (bits <= 8 && (used == 0 || used > (1u << bits))) used = 1u << bits;
        if (bits > 8 && used > 256) used = 0;
        colours = used * 4;
        if (headerSize == 40 && (compression == 3 || compression == 6)) masks = compression == 3 ? 12 : 16;
    }
    const uint64_t offset = uint64_t(BmpFileHeaderSize) + headerSize + masks + colours;
    if (offset > BmpFileHeaderSize + dib.size()) throw EInvalidGraphic("Bitmap image is not valid");
    std::string file(BmpFileHeaderSize, '\0');
    file[0] = 'B';
    file[1] = 'M';
    WriteLe32(file, 2, static_cast<uint32_t>(BmpFileHeaderSize + dib.size()));
    WriteLe32(file, 10, static_cast<uint32_t>(offset));
    file += dib;
    return file;
}

std::string PackedDibOf(TBitmap& bitmap) {
    TMemoryStream ms;
    bitmap.SaveToStream(ms);
    std::string_view bytes = ms.Bytes();
    if (bytes.size() <= BmpFileHeaderSize || bytes[0] != 'B' || bytes[1] != 'M') return {};
    return std::string(bytes.substr(BmpFileHeaderSize));
}

} // namespace

TClipboard::~TClipboard() {
    // A clipboard left open by an exception is closed with its owner.
    if (FOpenRefCount > 0) {
        FOpenRefCount = 1;
        Close();
    }
}

void TClipboard::Open() {
    if (FOpenRefCount == 0) {
        if (!OpenClipboard(nullptr)) throw EClipboardException("Cannot open clipboard");
        FEmptied = false;
    }
    ++FOpenRefCount;
}

void TClipboard::Close() {
    if (FOpenRefCount == 0) return;
    if (--FOpenRefCount == 0) {
        CloseClipboard();
        FEmptied = false;
    }
}

void TClipboard::Clear() {
    Open();
    EmptyClipboard();
    Close();
}

// The first format put while the clipboard is open replaces what it held; the following ones join.
void TClipboard::Adding() {
    if (FOpenRefCount != 0 && !FEmptied) {
        EmptyClipboard();
        FEmptied = true;
    }
}

bool TClipboard::HasFormat(UINT format) const {
    if (IsClipboardFormatAvailable(format)) return true;
    return format == CF_PICTURE &&
           (IsClipboardFormatAvailable(CF_DIB) || IsClipboardFormatAvailable(CF_BITMAP));
}

int TClipboard::GetFormatCount() const {
    return CountClipboardFormats();
}

UINT TClipboard::GetFormats(int index) const {
    if (index < 0) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    UINT f = 0;
    for (int i = 0; i <= index; ++i) {
        f = EnumClipboardFormats(f);
        if (f == 0) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    }
    return f;
}

HGLOBAL TClipboard::GetAsHandle(UINT format) {
    Open();
    HGLOBAL h = GetClipboardData(format);
    Close();
    return h;
}

void TClipboard::SetAsHandle(UINT format, HGLOBAL value) {
    // Checked before anything is emptied: a refused block leaves the content as it was.
    if (format == 0 || !GlobalIsValid(value)) throw EClipboardException("Cannot put data on the clipboard");
    Open();
    try {
        Adding();
        if (!SetClipboardData(format, value)) throw EClipboardException("Cannot put data on the clipboard");
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

void TClipboard::SetBuffer(UINT format, const void* data, size_t size) {
    HGLOBAL h = GlobalAllocBytes(std::string_view(static_cast<const char*>(data), size));
    if (!h) throw EOutOfResources("Not enough memory for the clipboard");
    try {
        SetAsHandle(format, h);
    } catch (...) {
        GlobalFree(h); // the hand-over failed: the block is still ours
        throw;
    }
}

bool TClipboard::GetBuffer(UINT format, std::string& bytes) {
    Open();
    HGLOBAL h = GetClipboardData(format);
    bool found = h != nullptr;
    bytes = found ? GlobalBytes(h) : std::string();
    Close();
    return found;
}

std::string TClipboard::GetBuffer(UINT format) {
    std::string bytes;
    GetBuffer(format, bytes);
    return bytes;
}

std::string TClipboard::GetAsText() {
    std::string t = GetBuffer(CF_TEXT);
    size_t z = t.find('\0');
    if (z != std::string::npos) t.resize(z);
    return t;
}

void TClipboard::SetAsText(const std::string& text) {
    // Text stops at its first zero byte, as every reader of the format takes it.
    SetTextBuf(text.c_str());
}

int TClipboard::GetTextBuf(char* buffer, int bufSize) {
    if (!buffer || bufSize <= 0) return 0;
    std::string t = GetAsText();
    size_t n = std::min(t.size(), static_cast<size_t>(bufSize - 1));
    std::memcpy(buffer, t.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

void TClipboard::SetTextBuf(const char* buffer) {
    const char* text = buffer ? buffer : "";
    SetBuffer(CF_TEXT, text, std::strlen(text) + 1);
}

void TClipboard::SetRichText(const std::string& rtf, const std::string& plainText) {
    Open();
    try {
        SetBuffer(CF_RTF, rtf.c_str(), rtf.size() + 1);
        SetAsText(plainText);
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

std::string TClipboard::GetRichText() {
    std::string t = GetBuffer(CF_RTF);
    size_t z = t.find('\0');
    if (z != std::string::npos) t.resize(z);
    return t;
}

void TClipboard::AssignGraphic(TGraphic* graphic) {
    Open();
    try {
        Adding();
        if (graphic && !graphic->Empty()) {
            auto* bitmap = dynamic_cast<TBitmap*>(graphic);
            std::unique_ptr<TBitmap> drawn;
            if (!bitmap) {
                // Other classes travel whole as a picture, and as a bitmap for bitmap-only readers.
                TPicture picture;
                picture.SetGraphic(graphic);
                TMemoryStream ms;
                picture.WriteData(ms);
                SetBuffer(CF_PICTURE, ms.Memory(), static_cast<size_t>(ms.Size()));
                drawn = std::make_unique<TBitmap>();
                drawn->Assign(graphic);
                bitmap = drawn.get();
            }
            std::string dib = PackedDibOf(*bitmap);
            if (!dib.empty()) SetBuffer(CF_DIB, dib.data(), dib.size());
        }
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

void TClipboard::Assign(TPersistent* source) {
    if (auto* p = dynamic_cast<TPicture*>(source)) {
        AssignGraphic(p->GetGraphic());
        return;
    }
    if (auto* g = dynamic_cast<TGraphic*>(source)) {
        AssignGraphic(g);
        return;
    }
    inherited::Assign(source);
}

void TClipboard::AssignTo(TPersistent* dest) {
    auto* picture = dynamic_cast<TPicture*>(dest);
    auto* bitmap = dynamic_cast<TBitmap*>(dest);
    if (!picture && !bitmap) {
        inherited::AssignTo(dest);
        return;
    }
    std::string pictureData, dib;
    bool hasPicture, hasDib;
    Open();
    try {
        hasPicture = GetBuffer(CF_PICTURE, pictureData);
        hasDib = GetBuffer(CF_DIB, dib);
    } catch (...) {
        Close();
        throw;
    }
    Close();
    if (!hasPicture && !hasDib) throw EInvalidGraphic("Unsupported clipboard format");
    try {
        ReadPicture(picture, bitmap, hasPicture, pictureData, hasDib, dib);
    } catch (const EReadError&) {
        // Picture data cut short or not a picture at all: the graphic error, as for a bad bitmap.
        throw EInvalidGraphic("The picture on the clipboard is not valid");
    }
}

void TClipboard::ReadPicture(TPicture* picture, TBitmap* bitmap, bool hasPicture,
                             const std::string& pictureData, bool hasDib, const std::string& dib) {
    // Read into a fresh object first: bad data leaves the destination as it was.
    if (picture && hasPicture) {
        TPicture fresh;
        TMemoryStream ms(pictureData);
        fresh.ReadData(ms);
        picture->Assign(&fresh);
        return;
    }
    auto fromClipboard = std::make_unique<TBitmap>();
    if (hasDib) {
        TMemoryStream ms(BmpFileFromPackedDib(dib));
        fromClipboard->LoadFromStream(ms);
    } else {
        TPicture fresh;
        TMemoryStream ms(pictureData);
        fresh.ReadData(ms);
        fromClipboard->Assign(fresh.GetGraphic());
    }
    if (picture)
        picture->Assign(fromClipboard.get());
    else
        bitmap->Assign(fromClipboard.get());
}

TClipboard* Clipboard() {
    static auto* clipboard = new TClipboard; // used until the very end of the program
    return clipboard;
}

} // namespace qel
