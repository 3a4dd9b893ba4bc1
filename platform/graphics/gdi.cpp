/*
 * Implements a handle-based drawing object layer: a global table maps integer handles to shared
 * objects (pens, brushes, bitmaps, fonts, regions, palettes, device contexts), and each thread
 * keeps a small look-up cache in front of it. Stock objects are registered lazily on first use and
 * marked so deletion ignores them. A device context holds its selections, colours, modes, origins
 * and clip in its state `S`, which SaveDC and RestoreDC stack. The effective clip is computed on
 * demand from the surface bounds, a system clip and the selected clip, and cached until
 * invalidated. Clip and origin changes from other threads are queued under PendingLock and applied
 * by ApplyPending. Each region object guards its region with its own lock.
 */
#include "platform/core/exceptions.h"
#include "platform/graphics/gdi_private.h"
#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace qel {
namespace gdi {

// ---- handle table -----------------------------------------------------------------------------------

namespace {

struct TTable {
    std::mutex Lock;
    std::unordered_map<uintptr_t, std::shared_ptr<TObj>> Objects;
    // Next only grows, by 16 per Register, so no handle value is ever issued twice.
    uintptr_t Next = 0x10000;
};

TTable& Table() {
    static TTable* table = new TTable; // never destroyed: handles may be released during static teardown
    return *table;
}

// Handles are never reused, so a handle found once names the same object until it is unregistered. Each
// thread keeps the few objects it looked up last (drawing calls ask for the same device contexts over and
// over) and goes to the locked table only for other handles, or after some handle was unregistered (any
// thread's Unregister moves the generation on). Hot paths take plain pointers to the kept objects, so a
// call pays neither the table lock nor reference counting.
//
// What a thread kept is never let go in the middle of its look-ups, as a caller may still use an object it
// got a moment before: when the generation moves on, the kept objects are set aside and let go at the next
// move (an object deleted by another thread while this one draws with it lives until then). Deleting an
// object releases what matters at once (a deleted DC lets go of its bitmap), and the deleting thread's own
// records go with the deletion.
std::atomic<uint64_t> gTableGeneration{1};

// A four-entry round-robin cache per thread. SetAside holds objects dropped at the last generation
// change until the next one.
struct TLookupCache {
    struct TEntry {
        uintptr_t Handle = 0;
        std::shared_ptr<TObj> Obj;
    };
    static constexpr size_t kSize = 4;
    std::array<TEntry, kSize> Entries;
    std::vector<std::shared_ptr<TObj>> SetAside;
    uint64_t Generation = 0; // the table generation the entries belong to
    size_t Next = 0;         // entry replaced next

    // Releases what was set aside one generation ago, then parks the current entries. Example: on
    // a move from generation 5 to 6, objects kept during 5 go to SetAside and are released on the
    // move to 7.
    void NewGeneration(uint64_t gen) {
        SetAside.clear();
        for (auto& e : Entries) {
            if (e.Obj) SetAside.push_back(std::move(e.Obj));
            e.Handle = 0;
        }
        Generation = gen;
    }
};
// The cache lives on the heap and goes when its thread ends; drawing that still happens after that (objects
// destroyed at the end of the process) looks handles up in the table.
// (The libraries are linked into programs, so the thread's variables are reached without a call.)
thread_local TLookupCache* tLookup __attribute__((tls_model("initial-exec"))) = nullptr;
// Once the thread's cache has been destroyed, this stops ThreadCache from allocating a new one
// that no destructor would free.
thread_local bool tLookupGone __attribute__((tls_model("initial-exec"))) = false;
// Exists only for its destructor. The thread-local is constructed, and its destructor registered,
// when ThreadCache first touches it.
struct TLookupCacheEnd {
    bool Armed = false;
    ~TLookupCacheEnd() {
        TLookupCache* c = tLookup;
        tLookup = nullptr; // objects that end with the cache look handles up in the table
        tLookupGone = true;
        delete c;
    }
};
thread_local TLookupCacheEnd tLookupEnd;

// Returns null after the thread's cache has ended; callers then fall back to the locked table.
TLookupCache* ThreadCache() {
    if (tLookup || tLookupGone) return tLookup;
    tLookupEnd.Armed = true; // its destructor runs at the end of the thread
    tLookup = new TLookupCache;
    return tLookup;
}

// Returns an owning copy taken under the table lock, or null for an unknown handle.
std::shared_ptr<TObj> TableFind(uintptr_t handle) {
    TTable& t = Table();
    std::lock_guard guard(t.Lock);
    auto it = t.Objects.find(handle);
    return it == t.Objects.end() ? nullptr : it->second;
}

// The calling thread's kept record of `handle`, looked up in the table when it has none.
const std::shared_ptr<TObj>* CachedEntry(TLookupCache& c, uintptr_t handle) {
    // Handle 0 is never looked up or cached.
    if (!handle) return nullptr;
    // The acquire load pairs with the generation increment in Unregister, so a removal made on
    // another thread is seen before any stale entry is trusted.
    const uint64_t gen = gTableGeneration.load(std::memory_order_acquire);
    if (c.Generation != gen) c.NewGeneration(gen);
    // The returned pointer addresses the entry itself. It stays valid until this thread's next
    // look-up replaces the entry or a generation change empties it.
    for (auto& e : c.Entries)
        if (e.Handle == handle) return &e.Obj;
    // The victim slot is chosen here, but Next only advances on a hit, so a look-up of an unknown
    // handle leaves the cache unchanged.
    TLookupCache::TEntry& e = c.Entries[c.Next];
    TTable& t = Table();
    std::lock_guard guard(t.Lock);
    auto it = t.Objects.find(handle);
    if (it == t.Objects.end()) return nullptr;
    c.Next = (c.Next + 1) % TLookupCache::kSize;
    // The record replaced may still be in use by the caller: it goes only while the table keeps it.
    if (e.Obj && !t.Objects.count(e.Handle)) c.SetAside.push_back(std::move(e.Obj));
    e.Handle = handle;
    e.Obj = it->second;
    return &e.Obj;
}

} // namespace

// Exposed so that mutable fields of table objects, such as a font's Data, can be guarded by the
// same lock.
std::mutex& TableLock() {
    return Table().Lock;
}

uintptr_t Register(std::shared_ptr<TObj> obj) {
    TTable& t = Table();
    std::lock_guard guard(t.Lock);
    const uintptr_t h = t.Next;
    t.Next += 16;
    // The object's own Handle is set before it becomes reachable through the table.
    obj->Handle = h;
    t.Objects.emplace(h, std::move(obj));
    return h;
}

// Returns a shared copy, so the caller keeps the object alive even if the handle is unregistered
// meanwhile.
std::shared_ptr<TObj> Lookup(uintptr_t handle) {
    if (TLookupCache* c = ThreadCache()) {
        const std::shared_ptr<TObj>* e = CachedEntry(*c, handle);
        return e ? *e : nullptr;
    }
    return handle ? TableFind(handle) : nullptr;
}

// Returns a raw pointer kept alive only by this thread's cache entry. It must not be used after
// this thread unregisters that handle or after later look-ups could have replaced the entry.
TObj* LookupKept(uintptr_t handle) {
    if (TLookupCache* c = ThreadCache()) {
        const std::shared_ptr<TObj>* e = CachedEntry(*c, handle);
        return e ? e->get() : nullptr;
    }
    // The thread is ending: the table keeps the object.
    return handle ? TableFind(handle).get() : nullptr;
}

void Unregister(uintptr_t handle) {
    // Releasing outside the lock lets a destructor that touches the table run without deadlocking
    // on its non-recursive mutex.
    std::shared_ptr<TObj> keep; // released outside the lock
    {
        TTable& t = Table();
        std::lock_guard guard(t.Lock);
        auto it = t.Objects.find(handle);
        if (it == t.Objects.end()) return;
        keep = std::move(it->second);
        t.Objects.erase(it);
        // Moving the generation on makes every other thread set aside its cached entries at its
        // next look-up.
        gTableGeneration.fetch_add(1, std::memory_order_acq_rel);
    }
    // This thread's own records go now, so the object ends with the caller's last reference as before.
    if (TLookupCache* c = tLookup) {
        for (auto& e : c->Entries)
            if (e.Handle == handle) {
                e.Handle = 0;
                e.Obj.reset();
            }
        // The entry is matched by object identity, because set-aside entries no longer carry their
        // handle.
        std::erase_if(c->SetAside, [&](const std::shared_ptr<TObj>& o) { return o.get() == keep.get(); });
    }
}

// ---- stock objects ----------------------------------------------------------------------------------

namespace {

// All handles start at zero until Stock() fills them.
struct TStock {
    std::array<uintptr_t, STOCK_LAST + 1> Handles{};
    uintptr_t DefaultBitmap = 0;
    std::array<uintptr_t, COLOR_MAX_INDEX + 1> SysBrushes{};
};

template <typename T>
uintptr_t AddStock(std::shared_ptr<T> o) {
    // Stock objects make DeleteObject report success without unregistering them.
    o->Stock = true;
    return Register(std::move(o));
}

std::shared_ptr<TBrushObj> MakeBrush(UINT style, COLORREF color) {
    auto b = std::make_shared<TBrushObj>();
    b->Style = style;
    // Colours drop their top byte and keep only the 24 RGB bits.
    b->Color = color & 0xFFFFFF;
    return b;
}

std::shared_ptr<TPenObj> MakePen(int style, int width, COLORREF color) {
    auto p = std::make_shared<TPenObj>();
    p->Style = style;
    // A negative width is stored as 0.
    p->Width = std::max(0, width);
    p->Color = color & 0xFFFFFF;
    return p;
}

TStock& Stock() {
    // Built once by thread-safe static initialisation and never freed. Each stock object is
    // registered in the table like any other, so its handle works with every call.
    static TStock* stock = [] {
        auto* s = new TStock;
        s->Handles[WHITE_BRUSH] = AddStock(MakeBrush(BS_SOLID, RGB(255, 255, 255)));
        s->Handles[LTGRAY_BRUSH] = AddStock(MakeBrush(BS_SOLID, RGB(192, 192, 192)));
        s->Handles[GRAY_BRUSH] = AddStock(MakeBrush(BS_SOLID, RGB(128, 128, 128)));
        s->Handles[DKGRAY_BRUSH] = AddStock(MakeBrush(BS_SOLID, RGB(64, 64, 64)));
        s->Handles[BLACK_BRUSH] = AddStock(MakeBrush(BS_SOLID, RGB(0, 0, 0)));
        s->Handles[NULL_BRUSH] = AddStock(MakeBrush(BS_NULL, 0));
        s->Handles[WHITE_PEN] = AddStock(MakePen(PS_SOLID, 1, RGB(255, 255, 255)));
        s->Handles[BLACK_PEN] = AddStock(MakePen(PS_SOLID, 1, RGB(0, 0, 0)));
        s->Handles[NULL_PEN] = AddStock(MakePen(PS_NULL, 1, 0));
        for (int i : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT,
                      SYSTEM_FIXED_FONT, DEFAULT_GUI_FONT}) {
            // Stock fonts start without Data; SetStockFontData attaches it later.
            auto f = std::make_shared<TFontObj>();
            f->StockIndex = i;
            s->Handles[i] = AddStock(f);
        }
        s->Handles[DEFAULT_PALETTE] = AddStock(std::make_shared<TPaletteObj>());
        auto dcb = MakeBrush(BS_SOLID, 0);
        // The colour of the DC brush and DC pen is taken from the DC's state when used (see
        // RealizeBrush and PenColor), not from the object.
        dcb->DCBrush = true;
        s->Handles[DC_BRUSH] = AddStock(dcb);
        auto dcp = MakePen(PS_SOLID, 1, 0);
        dcp->DCPen = true;
        s->Handles[DC_PEN] = AddStock(dcp);
        // A 1x1 monochrome bitmap that every new memory DC selects. It gets its own surface lock.
        auto bmp = std::make_shared<TBitmapObj>();
        bmp->Dib = std::make_shared<TDib>(1, 1, TDibFormat::Mono1);
        bmp->Dib->SetLock(std::make_shared<std::recursive_mutex>());
        s->DefaultBitmap = AddStock(bmp);
        for (int i = 0; i <= COLOR_MAX_INDEX; ++i) {
            auto b = MakeBrush(BS_SOLID, 0);
            // System-colour brushes store only the index, resolved through GetSysColor at
            // realisation time, so they follow colour changes.
            b->SysColor = i;
            s->SysBrushes[i] = AddStock(b);
        }
        return s;
    }();
    return *stock;
}

template <typename T>
std::shared_ptr<T> StockObj(int index, TKind kind) {
    return Get<T>(reinterpret_cast<void*>(Stock().Handles[index]), kind);
}

struct TScreenCaps {
    std::mutex Lock;
    // Defaults used until SetScreenDeviceCaps is called.
    int BitsPixel = 32, DpiX = 96, DpiY = 96, HorzRes = 1024, VertRes = 768;
};
TScreenCaps& ScreenCaps() {
    static TScreenCaps caps;
    return caps;
}

// Caps are copied into the DC when it is created, so a later SetScreenDeviceCaps does not change
// existing DCs.
void InitCaps(TDCObj& dc) {
    TScreenCaps& sc = ScreenCaps();
    std::lock_guard guard(sc.Lock);
    auto& c = dc.Caps;
    c[DRIVERVERSION] = 0x400;
    c[TECHNOLOGY] = DT_RASDISPLAY;
    c[HORZRES] = sc.HorzRes;
    c[VERTRES] = sc.VertRes;
    c[DESKTOPHORZRES] = sc.HorzRes;
    c[DESKTOPVERTRES] = sc.VertRes;
    c[LOGPIXELSX] = sc.DpiX;
    c[LOGPIXELSY] = sc.DpiY;
    // Millimetres computed in integers as pixels * 25.4 / dpi. Example: 1024 pixels at 96 dpi
    // gives 260096 / 960 = 270.
    c[HORZSIZE] = sc.DpiX > 0 ? sc.HorzRes * 254 / (sc.DpiX * 10) : 0;
    c[VERTSIZE] = sc.DpiY > 0 ? sc.VertRes * 254 / (sc.DpiY * 10) : 0;
    c[BITSPIXEL] = sc.BitsPixel;
    c[PLANES] = 1;
    c[NUMBRUSHES] = -1;
    c[NUMPENS] = -1;
    // Colour counts and palettes are reported only for 8 bits or fewer. Example: 8 bits gives 256.
    c[NUMCOLORS] = sc.BitsPixel <= 8 ? (1 << sc.BitsPixel) : -1;
    c[RASTERCAPS] = RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP | (sc.BitsPixel <= 8 ? RC_PALETTE : 0);
    c[SIZEPALETTE] = sc.BitsPixel <= 8 ? (1 << sc.BitsPixel) : 0;
    c[COLORRES] = sc.BitsPixel <= 8 ? 18 : 24;
    c[VREFRESH] = 60;
}

void InitState(TDCObj& dc) {
    // A new DC starts with these stock selections and no bitmap; memory DCs add the default bitmap
    // afterwards.
    dc.S.Pen = StockObj<TPenObj>(BLACK_PEN, TKind::Pen);
    dc.S.Brush = StockObj<TBrushObj>(WHITE_BRUSH, TKind::Brush);
    dc.S.Font = StockObj<TFontObj>(SYSTEM_FONT, TKind::Font);
}

} // namespace

TDCObj::~TDCObj() {
    // Drops this DC's selection count so the bitmap can be deleted once no DC holds it.
    if (S.Bitmap) S.Bitmap->Selected.fetch_sub(1);
}

void TDCObj::SelectBitmap(std::shared_ptr<TBitmapObj> bmp) {
    // Reselecting the same bitmap must not touch the count. Otherwise the new bitmap is counted
    // before the old one is released, which keeps the count right when both are the same object
    // under different pointers.
    if (bmp == S.Bitmap) return;
    if (bmp) bmp->Selected.fetch_add(1);
    if (S.Bitmap) S.Bitmap->Selected.fetch_sub(1);
    S.Bitmap = std::move(bmp);
    // The surface bounds are part of the effective clip, so a new bitmap invalidates it.
    InvalidateClip();
}

// Applies the system clip and origin queued by SetDCSystemClip and SetDCDeviceOrigin from other
// threads, then clears the queue.
void TDCObj::ApplyPending() {
    std::lock_guard guard(PendingLock);
    if (PendingClipSet) {
        HasSysClip = PendingHasSysClip;
        SysClip = std::move(PendingSysClip);
        // The pending region is reset explicitly after being moved from, so it is left empty.
        PendingSysClip = TRegion();
    }
    if (PendingOriginSet) DeviceOrigin = PendingOrigin;
    PendingClipSet = PendingOriginSet = false;
    HasPending.store(false, std::memory_order_release);
    InvalidateClip();
}

// Builds the effective clip in surface coordinates and keeps it until InvalidateClip: the surface
// bounds, intersected with the system clip and the selected clip, each shifted by DeviceOrigin.
// Example: a 100x100 surface, origin (10,20) and a clip of (0,0,50,50) give (10,20,60,70). Without
// a surface the clip is empty.
const TRegion& TDCObj::Clip() {
    if (ClipValid) return EffClip;
    const TDib* surf = Surface();
    EffClip.SetEmpty();
    if (surf) {
        EffClip.SetRect(surf->BoundsRect());
        if (HasSysClip) {
            TRegion s = SysClip;
            s.Offset(DeviceOrigin.X, DeviceOrigin.Y);
            EffClip &= s;
        }
        if (S.HasClip) {
            TRegion c = S.Clip;
            c.Offset(DeviceOrigin.X, DeviceOrigin.Y);
            EffClip &= c;
        }
    }
    ClipValid = true;
    return EffClip;
}

COLORREF PenColor(const TDCObj& dc) {
    // Without a selected pen the colour is 0; a DC pen uses the DC's pen colour.
    if (!dc.S.Pen) return 0;
    return dc.S.Pen->DCPen ? dc.S.DCPenColor : dc.S.Pen->Color;
}

int Rop2ToRop3(int rop2) {
    // Codes outside R2_BLACK..R2_WHITE are treated as R2_COPYPEN.
    if (rop2 < R2_BLACK || rop2 > R2_WHITE) rop2 = R2_COPYPEN;
    // rop2 - 1 is a four-bit truth table indexed by (pen << 1) | dest. The loop spreads it over
    // the eight-bit table in which bit 2 of the index is the pattern and bit 0 the destination.
    // Example: R2_COPYPEN gives t = 12, so every index with bit 2 set is on: 0xF0.
    const unsigned t = static_cast<unsigned>(rop2 - 1);
    int r = 0;
    for (int i = 0; i < 8; ++i) {
        const int p = (i >> 2) & 1, d = i & 1;
        if (t & (1u << ((p << 1) | d))) r |= 1 << i;
    }
    return r;
}

namespace {

// Hatch tiles: 1 where the hatch line is.
bool HatchBit(int hatch, int x, int y) {
    // Tiles are 8x8, with lines on the last row or column or on the diagonals.
    switch (hatch) {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x == 7 - y;
    case HS_CROSS: return x == 7 || y == 7;
    case HS_DIAGCROSS: return x == y || x == 7 - y;
    default: return false;
    }
}

uint32_t ToDestWord(bool mono, uint32_t pixel) {
    // On a mono surface, MonoBitOfPixel decides whether the pixel becomes all ones or all zeros;
    // colour surfaces take the pixel unchanged.
    return mono ? (MonoBitOfPixel(pixel) ? 0xFFFFFFFFu : 0u) : pixel;
}

} // namespace

TPattern SolidPattern(TDCObj& dc, COLORREF color) {
    TPattern p;
    const TDib* surf = dc.Surface();
    const bool mono = surf && surf->IsMono();
    p.Null = false;
    p.Solid = true;
    p.Color = ToDestWord(mono, ColorRefToPixel(color & 0xFFFFFF));
    return p;
}

TPattern RealizeBrush(TDCObj& dc, const TBrushObj* b) {
    // A null brush means the brush selected in the DC. A BS_NULL or absent brush yields a
    // default-constructed pattern.
    if (!b) b = dc.S.Brush.get();
    TPattern p;
    if (!b || b->Style == BS_NULL) return p;
    const TDib* surf = dc.Surface();
    const bool mono = surf && surf->IsMono();
    COLORREF color = b->Color;
    if (b->SysColor >= 0) color = GetSysColor(b->SysColor);
    // Colour precedence: the DC brush colour overrides a system colour, which overrides the
    // brush's own colour.
    if (b->DCBrush) color = dc.S.DCBrushColor;
    if (b->Style == BS_SOLID) return SolidPattern(dc, color);
    p.Null = false;
    // Pattern tiles are anchored in device coordinates: the device origin plus the DC's brush
    // origin.
    p.OrgX = dc.DeviceOrigin.X + dc.S.BrushOrg.X;
    p.OrgY = dc.DeviceOrigin.Y + dc.S.BrushOrg.Y;
    const uint32_t textPx = ColorRefToPixel(dc.S.TextColor), bkPx = ColorRefToPixel(dc.S.BkColor);
    if (b->Style == BS_HATCHED) {
        p.W = p.H = 8;
        p.Tile.resize(64);
        // In transparent mode the mask marks only line pixels, so the background shows through the
        // gaps.
        const bool transparent = dc.S.BkMode == TRANSPARENT;
        if (transparent) p.Mask.resize(64);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool line = HatchBit(b->Hatch, x, y);
                p.Tile[y * 8 + x] = ToDestWord(mono, line ? ColorRefToPixel(color) : bkPx);
                if (transparent) p.Mask[y * 8 + x] = line ? 1 : 0;
            }
        return p;
    }
    if (b->Style == BS_PATTERN && b->Pattern && b->Pattern->Width() > 0 && b->Pattern->Height() > 0) {
        const TDib& t = *b->Pattern;
        p.W = t.Width();
        p.H = t.Height();
        p.Tile.resize(size_t(p.W) * p.H);
        for (int y = 0; y < p.H; ++y)
            for (int x = 0; x < p.W; ++x) {
                uint32_t w;
                if (t.IsMono()) {
                    const bool bit = t.MonoRow(y)[x] != 0;
                    // A monochrome pattern bit set to 1 takes the background colour and 0 the text
                    // colour on colour surfaces. On mono surfaces the bit is copied as is.
                    w = mono ? (bit ? 0xFFFFFFFFu : 0u) : (bit ? bkPx : textPx);
                } else {
                    w = ToDestWord(mono, t.Row(y)[x] & 0xFFFFFF);
                }
                p.Tile[size_t(y) * p.W + x] = w;
            }
        return p;
    }
    // Hatched or pattern brushes that cannot be built fall back to a solid fill of the brush
    // colour.
    return SolidPattern(dc, color);
}

TPattern RealizeBrushHandle(TDCObj& dc, HBRUSH brush) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(brush);
    // Small handle values are system colour indices plus one. Example: a brush value of 6 fills
    // with GetSysColor(5).
    if (v >= 1 && v <= COLOR_MAX_INDEX + 1) return SolidPattern(dc, GetSysColor(static_cast<int>(v - 1)));
    auto b = Get<TBrushObj>(brush, TKind::Brush);
    if (!b) return TPattern{};
    return RealizeBrush(dc, b.get());
}

} // namespace gdi

using namespace gdi;

// ---- objects -------------------------------------------------------------------------------------------

HGDIOBJ GetStockObject(int index) {
    // Out-of-range indices yield null.
    if (index < 0 || index > STOCK_LAST) return nullptr;
    return ToHandle<HGDIOBJ>(Stock().Handles[index]);
}

bool DeleteObject(HGDIOBJ obj) {
    auto o = Lookup(reinterpret_cast<uintptr_t>(obj));
    // DCs are refused here; they go through DeleteDC.
    if (!o || o->Kind == TKind::DC) return false;
    if (o->Stock) return true;
    // A bitmap selected into any DC cannot be deleted.
    if (o->Kind == TKind::Bitmap && static_cast<TBitmapObj&>(*o).Selected.load() > 0) return false;
    // Selected pens, brushes and fonts stay alive in their DCs through shared ownership.
    Unregister(o->Handle);
    return true;
}

int GetObjectType(HGDIOBJ obj) {
    auto o = Lookup(reinterpret_cast<uintptr_t>(obj));
    if (!o) return 0;
    switch (o->Kind) {
    case TKind::Pen: return OBJ_PEN;
    case TKind::Brush: return OBJ_BRUSH;
    case TKind::Bitmap: return OBJ_BITMAP;
    case TKind::Font: return OBJ_FONT;
    case TKind::Region: return OBJ_REGION;
    case TKind::Palette: return OBJ_PAL;
    // DC handles report 0 here; the HDC overload distinguishes memory DCs.
    case TKind::DC: return 0;
    }
    return 0;
}

int GetObjectType(HDC dc) {
    auto d = GetDC(dc);
    if (!d) return 0;
    return d->Memory ? OBJ_MEMDC : OBJ_DC;
}

int GetObject(HGDIOBJ obj, int size, void* out) {
    auto o = Lookup(reinterpret_cast<uintptr_t>(obj));
    if (!o || size < 0) return 0;
    // A null `out` returns the size needed; a buffer smaller than that returns 0 and copies
    // nothing.
    auto copy = [&](const auto& value) -> int {
        const int n = static_cast<int>(sizeof(value));
        if (!out) return n;
        if (size < n) return 0;
        std::memcpy(out, &value, sizeof(value));
        return n;
    };
    switch (o->Kind) {
    case TKind::Bitmap: {
        const auto& b = static_cast<TBitmapObj&>(*o);
        BITMAP bm;
        bm.bmWidth = b.Dib->Width();
        bm.bmHeight = b.Dib->Height();
        bm.bmBitsPixel = static_cast<WORD>(b.Dib->BitsPerPixel());
        // Monochrome rows are padded to 2-byte units, while colour rows are always 4 bytes per
        // pixel. Example: width 20 gives (35 / 16) * 2 = 4 bytes.
        bm.bmWidthBytes = b.Dib->IsMono() ? ((bm.bmWidth + 15) / 16) * 2 : bm.bmWidth * 4;
        // Only DIB sections expose their pixel memory.
        bm.bmBits = b.Section ? b.Dib->Memory() : nullptr;
        return copy(bm);
    }
    case TKind::Pen: {
        const auto& p = static_cast<TPenObj&>(*o);
        LOGPEN lp;
        lp.lopnStyle = static_cast<UINT>(p.Style);
        lp.lopnWidth = {p.Width, 0};
        lp.lopnColor = p.Color;
        return copy(lp);
    }
    case TKind::Brush: {
        const auto& b = static_cast<TBrushObj&>(*o);
        LOGBRUSH lb;
        lb.lbStyle = b.Style;
        lb.lbColor = b.SysColor >= 0 ? GetSysColor(b.SysColor) : b.Color;
        lb.lbHatch = static_cast<uintptr_t>(b.Hatch);
        return copy(lb);
    }
    // Fonts, regions, palettes and DCs report nothing.
    default: return 0;
    }
}

HPEN CreatePen(int style, int width, COLORREF color) {
    // Styles past PS_ALTERNATE become PS_SOLID, and any bits above PS_STYLE_MASK are dropped.
    if ((style & PS_STYLE_MASK) > PS_ALTERNATE) style = PS_SOLID;
    return ToHandle<HPEN>(Register(MakePen(style & PS_STYLE_MASK, width, color)));
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
    if (!lp) return nullptr;
    return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.X, lp->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    return ToHandle<HBRUSH>(Register(MakeBrush(BS_SOLID, color)));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    // Hatch styles outside HS_HORIZONTAL..HS_DIAGCROSS are refused.
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
    auto b = MakeBrush(BS_HATCHED, color);
    b->Hatch = hatch;
    return ToHandle<HBRUSH>(Register(b));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    auto bmp = Get<TBitmapObj>(bitmap, TKind::Bitmap);
    if (!bmp || bmp->Dib->Width() <= 0 || bmp->Dib->Height() <= 0) return nullptr;
    auto b = MakeBrush(BS_PATTERN, 0);
    const TDib& src = *bmp->Dib;
    // The brush gets its own copy of the pixels, taken under the source's surface lock. Later
    // drawing into the bitmap, or deleting it, leaves the brush unchanged.
    auto copy = std::make_shared<TDib>(src.Width(), src.Height(), src.Format());
    {
        TSurfaceLock lock(&src);
        for (int y = 0; y < src.Height(); ++y)
            std::memcpy(copy->MonoRow(y), src.MonoRow(y), size_t(src.Width()) * (src.IsMono() ? 1 : 4));
    }
    b->Pattern = std::move(copy);
    return ToHandle<HBRUSH>(Register(b));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
    if (!lb) return nullptr;
    switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_NULL: return ToHandle<HBRUSH>(Register(MakeBrush(BS_NULL, 0)));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    // For pattern brushes, lbHatch carries the bitmap handle.
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default: return nullptr;
    }
}

HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index > COLOR_MAX_INDEX) return nullptr;
    // These brushes are stock objects, so deleting them does nothing.
    return ToHandle<HBRUSH>(Stock().SysBrushes[index]);
}

// ---- bitmaps ------------------------------------------------------------------------------------------

namespace {

HBITMAP RegisterBitmap(TDibPtr dib, bool section = false) {
    auto b = std::make_shared<TBitmapObj>();
    b->Dib = std::move(dib);
    // Section marks bitmaps whose memory GetObject exposes.
    b->Section = section;
    return ToHandle<HBITMAP>(Register(b));
}

} // namespace

HBITMAP CreateBitmapFromDib(TDibPtr dib) {
    if (!dib) return nullptr;
    return RegisterBitmap(std::move(dib));
}

TDibPtr GetBitmapDib(HBITMAP bitmap) {
    auto b = Get<TBitmapObj>(bitmap, TKind::Bitmap);
    return b ? b->Dib : nullptr;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    // Empty requests still succeed, with a 1x1 monochrome bitmap.
    if (width <= 0 || height <= 0) return RegisterBitmap(std::make_shared<TDib>(1, 1, TDibFormat::Mono1));
    bool mono = false;
    if (dc) {
        auto d = GetDC(dc);
        if (!d) return nullptr;
        const TDib* s = d->Surface();
        // The bitmap is monochrome only when the given DC draws on a monochrome surface. With no
        // DC it is colour; with an unknown DC the call fails.
        mono = s && s->IsMono();
    }
    try {
        return RegisterBitmap(
            std::make_shared<TDib>(width, height, mono ? TDibFormat::Mono1 : TDibFormat::Color32));
    } catch (const EOutOfResources&) {
        return nullptr;
    }
}

// Takes monochrome rows padded to 2 bytes with the leftmost pixel in the top bit, and colour rows
// at 4 bytes per pixel. Only whole rows are copied, and the number of bytes consumed is returned.
// Example: width 10 and count 5 copy 2 rows and return 4.
long SetBitmapBits(HBITMAP bitmap, DWORD count, const void* bits) {
    auto b = Get<TBitmapObj>(bitmap, TKind::Bitmap);
    if (!b || !bits) return 0;
    TDib& d = *b->Dib;
    TSurfaceLock lock(&d);
    const auto* src = static_cast<const uint8_t*>(bits);
    long used = 0;
    if (d.IsMono()) {
        const int rowBytes = ((d.Width() + 15) / 16) * 2;
        for (int y = 0; y < d.Height() && used + rowBytes <= long(count); ++y, used += rowBytes)
            for (int x = 0; x < d.Width(); ++x) d.MonoRow(y)[x] = (src[used + x / 8] >> (7 - x % 8)) & 1;
    } else {
        const int rowBytes = d.Width() * 4;
        for (int y = 0; y < d.Height() && used + rowBytes <= long(count); ++y, used += rowBytes)
            std::memcpy(d.Row(y), src + used, size_t(rowBytes));
    }
    return used;
}

long GetBitmapBits(HBITMAP bitmap, long count, void* bits) {
    auto b = Get<TBitmapObj>(bitmap, TKind::Bitmap);
    if (!b || !bits || count < 0) return 0;
    TDib& d = *b->Dib;
    TSurfaceLock lock(&d);
    auto* dst = static_cast<uint8_t*>(bits);
    long used = 0;
    if (d.IsMono()) {
        const int rowBytes = ((d.Width() + 15) / 16) * 2;
        for (int y = 0; y < d.Height() && used + rowBytes <= count; ++y, used += rowBytes) {
            // Each row is zeroed first because pixels are OR-ed in bit by bit.
            std::memset(dst + used, 0, size_t(rowBytes));
            for (int x = 0; x < d.Width(); ++x)
                if (d.MonoRow(y)[x]) dst[used + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    } else {
        const int rowBytes = d.Width() * 4;
        for (int y = 0; y < d.Height() && used + rowBytes <= count; ++y, used += rowBytes)
            std::memcpy(dst + used, d.Row(y), size_t(rowBytes));
    }
    return used;
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
    if (width < 0 || height < 0) return nullptr;
    // Only 1, 24 and 32 bits in total are accepted; 24-bit data is stored in the 32-bit colour
    // format.
    const UINT bpp = planes * bitsPerPixel;
    if (bpp != 1 && bpp != 24 && bpp != 32) return nullptr;
    if (width == 0 || height == 0) return RegisterBitmap(std::make_shared<TDib>(1, 1, TDibFormat::Mono1));
    TDibPtr dib;
    try {
        dib = std::make_shared<TDib>(width, height, bpp == 1 ? TDibFormat::Mono1 : TDibFormat::Color32);
    } catch (const EOutOfResources&) {
        return nullptr;
    }
    HBITMAP h = RegisterBitmap(dib);
    if (bits && bpp == 24) {
        // Packed B, G, R triplets, rows padded to 2 bytes.
        const auto* src = static_cast<const uint8_t*>(bits);
        // Each 24-bit row is padded to an even byte count. Example: width 3 gives 9 bytes, padded
        // to 10.
        const size_t rowBytes = ((size_t(width) * 3 + 1) / 2) * 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint8_t* p = src + size_t(y) * rowBytes + size_t(x) * 3;
                dib->Row(y)[x] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            }
    } else if (bits) {
        // The byte count is exactly the full image, so SetBitmapBits copies every row.
        const long size = dib->IsMono() ? long(((width + 15) / 16) * 2) * height : long(width) * 4 * height;
        SetBitmapBits(h, static_cast<DWORD>(size), bits);
    }
    return h;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT, void** bits, void*, DWORD) {
    // The bits pointer is cleared first, so every failure leaves it null.
    if (bits) *bits = nullptr;
    if (!info) return nullptr;
    const auto& h = info->bmiHeader;
    // INT32_MIN is refused because std::abs of it overflows.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return nullptr;
    if (h.biBitCount != 1 && h.biBitCount != 32) return nullptr;
    if (h.biCompression != BI_RGB) return nullptr;
    TDibPtr dib;
    try {
        // The sign of the height is passed to TDib as its last argument; the pixel rows are sized
        // by its absolute value.
        dib = std::make_shared<TDib>(h.biWidth, std::abs(h.biHeight),
                                     h.biBitCount == 1 ? TDibFormat::Mono1 : TDibFormat::Color32,
                                     h.biHeight > 0);
    } catch (const EOutOfResources&) {
        return nullptr;
    }
    if (bits) *bits = dib->Memory();
    return RegisterBitmap(std::move(dib), true);
}

bool GetBitmapDimensionEx(HBITMAP bitmap, TSize* size) {
    auto b = Get<TBitmapObj>(bitmap, TKind::Bitmap);
    if (!b || !size) return false;
    *size = {b->Dib->Width(), b->Dib->Height()};
    return true;
}

// ---- palettes -------------------------------------------------------------------------------------------

HPALETTE SelectPalette(HDC dc, HPALETTE palette, bool) {
    // Only the default palette exists, so it is always returned as the previous one.
    if (!GetDC(dc) || GetObjectType(palette) != OBJ_PAL) return nullptr;
    return static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
}

UINT RealizePalette(HDC dc) {
    return GetDC(dc) ? 0 : GDI_ERROR;
}

// ---- fonts ----------------------------------------------------------------------------------------------

HFONT CreateFontFromData(std::shared_ptr<TGdiFontData> data) {
    auto f = std::make_shared<TFontObj>();
    f->Data = std::move(data);
    return ToHandle<HFONT>(Register(f));
}

std::shared_ptr<TGdiFontData> GetFontData(HFONT font) {
    auto f = Get<TFontObj>(font, TKind::Font);
    if (!f) return nullptr;
    // Read under the table lock because SetStockFontData may replace Data on stock fonts
    // concurrently. The shared copy keeps the data alive for the caller.
    std::lock_guard guard(TableLock());
    return f->Data;
}

void SetStockFontData(int stockIndex, std::shared_ptr<TGdiFontData> data) {
    if (stockIndex < 0 || stockIndex > STOCK_LAST) return;
    auto f = StockObj<TFontObj>(stockIndex, TKind::Font);
    if (!f) return;
    std::lock_guard guard(TableLock());
    f->Data = std::move(data);
}

// ---- device contexts -----------------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC dc) {
    auto d = std::make_shared<TDCObj>();
    if (dc) {
        auto src = GetDC(dc);
        if (!src) return nullptr;
        // A source DC passes on its caps, which may have been changed with SetDeviceCaps; without
        // one, screen caps are used.
        d->Caps = src->Caps;
    } else {
        InitCaps(*d);
    }
    d->Memory = true;
    InitState(*d);
    // Every memory DC starts on the shared 1x1 default bitmap, so it always has a surface.
    d->SelectBitmap(Get<TBitmapObj>(reinterpret_cast<void*>(Stock().DefaultBitmap), TKind::Bitmap));
    return ToHandle<HDC>(Register(d));
}

HDC CreateSurfaceDC(TDibPtr surface, TPoint deviceOrigin, const TRegion* systemClip) {
    if (!surface) return nullptr;
    auto d = std::make_shared<TDCObj>();
    InitCaps(*d);
    // A one-bit surface reports 1 bit per pixel; any other keeps the screen value.
    d->Caps[BITSPIXEL] = surface->BitsPerPixel() == 1 ? 1 : d->Caps[BITSPIXEL];
    // The surface is fixed and the DC is not a memory DC, so SelectObject refuses bitmaps for it.
    d->FixedSurface = std::move(surface);
    d->DeviceOrigin = deviceOrigin;
    if (systemClip) {
        d->HasSysClip = true;
        d->SysClip = *systemClip;
    }
    InitState(*d);
    return ToHandle<HDC>(Register(d));
}

bool SetDCSystemClip(HDC dc, const TRegion* systemClip) {
    auto d = Get<TDCObj>(dc, TKind::DC);
    if (!d) return false;
    // The change is only queued here; the DC picks it up in ApplyPending. A null clip queues the
    // removal of the system clip.
    std::lock_guard guard(d->PendingLock);
    d->PendingClipSet = true;
    d->PendingHasSysClip = systemClip != nullptr;
    d->PendingSysClip = systemClip ? *systemClip : TRegion();
    d->HasPending.store(true, std::memory_order_release);
    return true;
}

bool SetDCDeviceOrigin(HDC dc, TPoint deviceOrigin) {
    auto d = Get<TDCObj>(dc, TKind::DC);
    if (!d) return false;
    std::lock_guard guard(d->PendingLock);
    d->PendingOriginSet = true;
    d->PendingOrigin = deviceOrigin;
    d->HasPending.store(true, std::memory_order_release);
    return true;
}

TPoint GetDCDeviceOrigin(HDC dc) {
    auto d = GetDC(dc);
    return d ? d->DeviceOrigin : TPoint{};
}

TDibPtr GetDCSurface(HDC dc) {
    auto d = GetDC(dc);
    return d ? d->SurfacePtr() : nullptr;
}

bool DeleteDC(HDC dc) {
    auto d = GetDC(dc);
    if (!d) return false;
    // The bitmap is free for deletion at once, even while another thread still holds the DC's record.
    if (d->Memory) d->SelectBitmap(nullptr);
    Unregister(d->Handle);
    return true;
}

bool IsMemoryDC(HDC dc) {
    auto d = GetDC(dc);
    return d && d->Memory;
}

// Returns the previously selected handle, or null for an unknown DC or object, or for a kind that
// cannot be selected.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj) {
    auto d = GetDC(dc);
    auto o = Lookup(reinterpret_cast<uintptr_t>(obj));
    if (!d || !o) return nullptr;
    switch (o->Kind) {
    case TKind::Pen: {
        auto old = d->S.Pen;
        d->S.Pen = std::static_pointer_cast<TPenObj>(o);
        return ToHandle<HGDIOBJ>(old ? old->Handle : 0);
    }
    case TKind::Brush: {
        auto old = d->S.Brush;
        d->S.Brush = std::static_pointer_cast<TBrushObj>(o);
        return ToHandle<HGDIOBJ>(old ? old->Handle : 0);
    }
    case TKind::Font: {
        auto old = d->S.Font;
        d->S.Font = std::static_pointer_cast<TFontObj>(o);
        return ToHandle<HGDIOBJ>(old ? old->Handle : 0);
    }
    case TKind::Bitmap: {
        // Only memory DCs take bitmaps.
        if (!d->Memory) return nullptr;
        auto old = d->S.Bitmap;
        d->SelectBitmap(std::static_pointer_cast<TBitmapObj>(o));
        return ToHandle<HGDIOBJ>(old ? old->Handle : 0);
    }
    case TKind::Region: {
        const int r = SelectClipRgn(dc, reinterpret_cast<HRGN>(obj));
        // Regions are not kept: the clip complexity is returned in place of a previous handle.
        return ToHandle<HGDIOBJ>(static_cast<uintptr_t>(r));
    }
    default: return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC dc, int objectType) {
    auto d = GetDC(dc);
    if (!d) return nullptr;
    switch (objectType) {
    case OBJ_PEN: return ToHandle<HGDIOBJ>(d->S.Pen ? d->S.Pen->Handle : 0);
    case OBJ_BRUSH: return ToHandle<HGDIOBJ>(d->S.Brush ? d->S.Brush->Handle : 0);
    case OBJ_FONT: return ToHandle<HGDIOBJ>(d->S.Font ? d->S.Font->Handle : 0);
    case OBJ_BITMAP: return ToHandle<HGDIOBJ>(d->S.Bitmap ? d->S.Bitmap->Handle : 0);
    case OBJ_PAL: return GetStockObject(DEFAULT_PALETTE);
    default: return nullptr;
    }
}

int SaveDC(HDC dc) {
    auto d = GetDC(dc);
    if (!d) return 0;
    // The whole state, including selections, is copied; the returned level is the new stack depth,
    // starting at 1.
    d->Saved.push_back(d->S);
    return static_cast<int>(d->Saved.size());
}

bool RestoreDC(HDC dc, int savedLevel) {
    auto d = GetDC(dc);
    if (!d) return false;
    const int count = static_cast<int>(d->Saved.size());
    // Negative levels count back from the top. Example: with 3 saved states, -1 restores level 3
    // and -3 restores level 1; 0 is refused.
    const int level = savedLevel < 0 ? count + 1 + savedLevel : savedLevel;
    if (savedLevel == 0 || level < 1 || level > count) return false;
    TDCState s = std::move(d->Saved[static_cast<size_t>(level - 1)]);
    // The restored level and every level above it are discarded.
    d->Saved.resize(static_cast<size_t>(level - 1));
    auto bmp = s.Bitmap;
    // The restored state first takes the current bitmap, so that SelectBitmap sees the switch and
    // moves the selection counts. A non-memory DC keeps its current bitmap.
    s.Bitmap = d->S.Bitmap; // keep the selection count right while swapping
    d->S = std::move(s);
    if (d->Memory) d->SelectBitmap(bmp);
    d->InvalidateClip();
    return true;
}

void SetScreenDeviceCaps(int bitsPixel, int dpiX, int dpiY, int horzRes, int vertRes) {
    TScreenCaps& sc = ScreenCaps();
    std::lock_guard guard(sc.Lock);
    // Affects only DCs created afterwards and GetDeviceCaps on a null DC.
    sc.BitsPixel = bitsPixel;
    sc.DpiX = dpiX;
    sc.DpiY = dpiY;
    sc.HorzRes = horzRes;
    sc.VertRes = vertRes;
}

int GetDeviceCaps(HDC dc, int index) {
    if (index < 0 || index >= kCapsCount) return 0;
    // A null DC answers with the current screen caps; an unknown DC gives 0.
    if (!dc) {
        TDCObj tmp;
        InitCaps(tmp);
        return tmp.Caps[static_cast<size_t>(index)];
    }
    auto d = GetDC(dc);
    return d ? d->Caps[static_cast<size_t>(index)] : 0;
}

bool SetDeviceCaps(HDC dc, int index, int value) {
    auto d = GetDC(dc);
    if (!d || index < 0 || index >= kCapsCount) return false;
    d->Caps[static_cast<size_t>(index)] = value;
    return true;
}

// Generates a Set/Get pair for a state field. The setter returns the old value and the getter the
// current one; `Invalid` is returned for an unknown DC.
#define QEL_DC_SETTER(Type, Name, Field, Invalid)                                                            \
    Type Set##Name(HDC dc, Type v) {                                                                         \
        auto d = GetDC(dc);                                                                                  \
        if (!d) return Invalid;                                                                              \
        Type old = d->S.Field;                                                                               \
        d->S.Field = v;                                                                                      \
        return old;                                                                                          \
    }                                                                                                        \
    Type Get##Name(HDC dc) {                                                                                 \
        auto d = GetDC(dc);                                                                                  \
        return d ? d->S.Field : Invalid;                                                                     \
    }

QEL_DC_SETTER(UINT, TextAlign, TextAlign, GDI_ERROR)
QEL_DC_SETTER(int, TextCharacterExtra, CharExtra, 0x80000000)
#undef QEL_DC_SETTER

COLORREF SetBkColor(HDC dc, COLORREF color) {
    auto d = GetDC(dc);
    if (!d) return CLR_INVALID;
    COLORREF old = d->S.BkColor;
    // Stored colours keep only their 24 RGB bits.
    d->S.BkColor = color & 0xFFFFFF;
    return old;
}
COLORREF GetBkColor(HDC dc) {
    auto d = GetDC(dc);
    return d ? d->S.BkColor : CLR_INVALID;
}
COLORREF SetTextColor(HDC dc, COLORREF color) {
    auto d = GetDC(dc);
    if (!d) return CLR_INVALID;
    COLORREF old = d->S.TextColor;
    d->S.TextColor = color & 0xFFFFFF;
    return old;
}
COLORREF GetTextColor(HDC dc) {
    auto d = GetDC(dc);
    return d ? d->S.TextColor : CLR_INVALID;
}
COLORREF SetDCBrushColor(HDC dc, COLORREF color) {
    auto d = GetDC(dc);
    if (!d) return CLR_INVALID;
    COLORREF old = d->S.DCBrushColor;
    d->S.DCBrushColor = color & 0xFFFFFF;
    return old;
}
COLORREF SetDCPenColor(HDC dc, COLORREF color) {
    auto d = GetDC(dc);
    if (!d) return CLR_INVALID;
    COLORREF old = d->S.DCPenColor;
    d->S.DCPenColor = color & 0xFFFFFF;
    return old;
}

namespace {
// An unknown DC or a value outside [lo, hi] returns 0 and leaves the state unchanged; `field`
// yields a reference to the state member.
template <typename F>
int SetMode(HDC dc, int v, int lo, int hi, F field) {
    auto d = GetDC(dc);
    if (!d || v < lo || v > hi) return 0;
    int& f = field(d->S);
    const int old = f;
    f = v;
    return old;
}
template <typename F>
int GetMode(HDC dc, F field) {
    auto d = GetDC(dc);
    return d ? field(d->S) : 0;
}
} // namespace

int SetBkMode(HDC dc, int mode) {
    return SetMode(dc, mode, TRANSPARENT, OPAQUE, [](TDCState& s) -> int& { return s.BkMode; });
}
int GetBkMode(HDC dc) {
    return GetMode(dc, [](TDCState& s) { return s.BkMode; });
}
int SetROP2(HDC dc, int rop2) {
    return SetMode(dc, rop2, R2_BLACK, R2_WHITE, [](TDCState& s) -> int& { return s.Rop2; });
}
int GetROP2(HDC dc) {
    return GetMode(dc, [](TDCState& s) { return s.Rop2; });
}
int SetStretchBltMode(HDC dc, int mode) {
    return SetMode(dc, mode, BLACKONWHITE, HALFTONE, [](TDCState& s) -> int& { return s.StretchMode; });
}
int GetStretchBltMode(HDC dc) {
    return GetMode(dc, [](TDCState& s) { return s.StretchMode; });
}
int SetPolyFillMode(HDC dc, int mode) {
    return SetMode(dc, mode, ALTERNATE, WINDING, [](TDCState& s) -> int& { return s.PolyFillMode; });
}
int GetPolyFillMode(HDC dc) {
    return GetMode(dc, [](TDCState& s) { return s.PolyFillMode; });
}
int SetArcDirection(HDC dc, int direction) {
    return SetMode(dc, direction, AD_COUNTERCLOCKWISE, AD_CLOCKWISE,
                   [](TDCState& s) -> int& { return s.ArcDirection; });
}
int GetArcDirection(HDC dc) {
    return GetMode(dc, [](TDCState& s) { return s.ArcDirection; });
}
int SetMapMode(HDC dc, int mode) {
    auto d = GetDC(dc);
    // Only MM_TEXT is supported; any other mode fails with 0 and changes nothing.
    return d && mode == MM_TEXT ? MM_TEXT : 0;
}
int GetMapMode(HDC dc) {
    return GetDC(dc) ? MM_TEXT : 0;
}

namespace {
// The member pointer picks which point of the state is set. With `relative`, x and y are added to
// the current value.
bool SetPoint(HDC dc, TPoint TDCState::*field, int x, int y, TPoint* old, bool relative) {
    auto d = GetDC(dc);
    if (!d) return false;
    TPoint& p = d->S.*field;
    if (old) *old = p;
    p = relative ? TPoint{p.X + x, p.Y + y} : TPoint{x, y};
    return true;
}
bool GetPoint(HDC dc, TPoint TDCState::*field, TPoint* out) {
    auto d = GetDC(dc);
    if (!d || !out) return false;
    *out = d->S.*field;
    return true;
}
} // namespace

bool SetBrushOrgEx(HDC dc, int x, int y, TPoint* old) {
    return SetPoint(dc, &TDCState::BrushOrg, x, y, old, false);
}
bool GetBrushOrgEx(HDC dc, TPoint* org) {
    return GetPoint(dc, &TDCState::BrushOrg, org);
}
bool SetViewportOrgEx(HDC dc, int x, int y, TPoint* old) {
    return SetPoint(dc, &TDCState::ViewportOrg, x, y, old, false);
}
bool GetViewportOrgEx(HDC dc, TPoint* org) {
    return GetPoint(dc, &TDCState::ViewportOrg, org);
}
bool OffsetViewportOrgEx(HDC dc, int dx, int dy, TPoint* old) {
    return SetPoint(dc, &TDCState::ViewportOrg, dx, dy, old, true);
}
bool SetWindowOrgEx(HDC dc, int x, int y, TPoint* old) {
    return SetPoint(dc, &TDCState::WindowOrg, x, y, old, false);
}
bool GetWindowOrgEx(HDC dc, TPoint* org) {
    return GetPoint(dc, &TDCState::WindowOrg, org);
}
bool OffsetWindowOrgEx(HDC dc, int dx, int dy, TPoint* old) {
    return SetPoint(dc, &TDCState::WindowOrg, dx, dy, old, true);
}
bool MoveToEx(HDC dc, int x, int y, TPoint* old) {
    return SetPoint(dc, &TDCState::CurPos, x, y, old, false);
}
bool GetCurrentPositionEx(HDC dc, TPoint* pos) {
    return GetPoint(dc, &TDCState::CurPos, pos);
}

bool LPtoDP(HDC dc, TPoint* points, int count) {
    auto d = GetDC(dc);
    if (!d || (count > 0 && !points)) return false;
    // Mapping is a pure translation: device = logical + viewport origin - window origin. Example:
    // viewport (10,0), window (3,5) and point (0,0) give (7,-5).
    const int dx = d->S.ViewportOrg.X - d->S.WindowOrg.X, dy = d->S.ViewportOrg.Y - d->S.WindowOrg.Y;
    for (int i = 0; i < count; ++i) points[i] = {points[i].X + dx, points[i].Y + dy};
    return true;
}

bool DPtoLP(HDC dc, TPoint* points, int count) {
    auto d = GetDC(dc);
    if (!d || (count > 0 && !points)) return false;
    const int dx = d->S.ViewportOrg.X - d->S.WindowOrg.X, dy = d->S.ViewportOrg.Y - d->S.WindowOrg.Y;
    for (int i = 0; i < count; ++i) points[i] = {points[i].X - dx, points[i].Y - dy};
    return true;
}

// ---- regions ------------------------------------------------------------------------------------------

namespace {

std::shared_ptr<TRegionObj> GetRgn(HRGN rgn) {
    return Get<TRegionObj>(rgn, TKind::Region);
}

HRGN NewRgn(TRegion region) {
    auto r = std::make_shared<TRegionObj>();
    r->Rgn = std::move(region);
    return ToHandle<HRGN>(Register(r));
}

TFillMode FillModeOf(int mode) {
    return mode == WINDING ? TFillMode::Winding : TFillMode::Alternate;
}

// Orders swapped corners so every rectangle has non-negative extent.
TRect Normalised(int l, int t, int r, int b) {
    return {std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

} // namespace

TRegion GetRegion(HRGN rgn) {
    auto r = GetRgn(rgn);
    if (!r) return {};
    // Returns a copy taken under the region's lock, so callers never hold it while combining.
    std::lock_guard guard(r->Lock);
    return r->Rgn;
}

bool SetRegion(HRGN rgn, const TRegion& region) {
    auto r = GetRgn(rgn);
    if (!r) return false;
    std::lock_guard guard(r->Lock);
    r->Rgn = region;
    return true;
}

HRGN CreateRegionFromTRegion(const TRegion& region) {
    return NewRgn(region);
}
HRGN CreateRectRgn(int l, int t, int r, int b) {
    return NewRgn(TRegion(Normalised(l, t, r, b)));
}
HRGN CreateRectRgnIndirect(const TRect* rect) {
    return rect ? CreateRectRgn(rect->Left, rect->Top, rect->Right, rect->Bottom) : nullptr;
}
HRGN CreatePolygonRgn(const TPoint* points, int count, int fillMode) {
    // Fewer than two points give an empty region; a null pointer or negative count fails.
    if (!points || count < 2) return points && count >= 0 ? NewRgn({}) : nullptr;
    return NewRgn(TRegion::FromPolygon(points, count, FillModeOf(fillMode)));
}
HRGN CreatePolyPolygonRgn(const TPoint* points, const int* counts, int polygons, int fillMode) {
    if (!points || !counts || polygons <= 0) return nullptr;
    // A single negative count rejects the whole set.
    for (int i = 0; i < polygons; ++i)
        if (counts[i] < 0) return nullptr;
    return NewRgn(TRegion::FromPolyPolygon(points, counts, polygons, FillModeOf(fillMode)));
}
HRGN CreateEllipticRgn(int l, int t, int r, int b) {
    return NewRgn(TRegion::FromEllipse(Normalised(l, t, r, b)));
}
HRGN CreateEllipticRgnIndirect(const TRect* rect) {
    return rect ? CreateEllipticRgn(rect->Left, rect->Top, rect->Right, rect->Bottom) : nullptr;
}
HRGN CreateRoundRectRgn(int l, int t, int r, int b, int ellipseW, int ellipseH) {
    return NewRgn(TRegion::FromRoundRect(Normalised(l, t, r, b), ellipseW, ellipseH));
}

HRGN ExtCreateRegion(const void*, DWORD count, const RGNDATA* data) {
    if (!data || count < sizeof(RGNDATAHEADER)) return nullptr;
    const RGNDATAHEADER& h = data->rdh;
    if (h.iType != RDH_RECTANGLES || h.dwSize < sizeof(RGNDATAHEADER)) return nullptr;
    // Computed in 64 bits so a large nCount cannot wrap. The rectangles start dwSize bytes after
    // the header.
    const uint64_t need = uint64_t(h.dwSize) + uint64_t(h.nCount) * sizeof(TRect);
    if (need > count) return nullptr;
    const auto* rects = reinterpret_cast<const TRect*>(reinterpret_cast<const uint8_t*>(data) + h.dwSize);
    // The rectangles are copied into a vector so they are read from aligned storage.
    std::vector<TRect> list(h.nCount);
    if (h.nCount) std::memcpy(list.data(), rects, sizeof(TRect) * h.nCount);
    return NewRgn(TRegion::FromRects(list.data(), list.size()));
}

HRGN CreateRegionFromBitmap(HBITMAP bitmap, COLORREF key) {
    auto b = Get<TBitmapObj>(bitmap, TKind::Bitmap);
    if (!b) return nullptr;
    TSurfaceLock lock(b->Dib.get());
    // The region covers every pixel that does not equal the key colour.
    return NewRgn(TRegion::FromDibExcludingColor(*b->Dib, ColorRefToPixel(key & 0xFFFFFF)));
}

DWORD GetRegionData(HRGN rgn, DWORD count, RGNDATA* data) {
    auto r = GetRgn(rgn);
    if (!r) return 0;
    std::lock_guard guard(r->Lock);
    const auto& rects = r->Rgn.Rects();
    const DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(TRect));
    // A null buffer returns the size required; a buffer too small returns 0.
    if (!data) return need;
    if (count < need) return 0;
    RGNDATAHEADER h;
    h.nCount = static_cast<DWORD>(rects.size());
    h.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(TRect));
    h.rcBound = r->Rgn.Bounds();
    std::memcpy(static_cast<void*>(data), &h, sizeof(h));
    if (!rects.empty())
        std::memcpy(reinterpret_cast<uint8_t*>(data) + sizeof(h), rects.data(), rects.size() * sizeof(TRect));
    return need;
}

int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    auto rd = GetRgn(dst);
    // RGN_AND..RGN_COPY index the operation tables below as mode - 1; other modes fail.
    if (!rd || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    auto ra = GetRgn(a);
    if (!ra) return ERROR;
    if (dst == a && b != a && mode != RGN_COPY) {
        // Combining into the first operand: its region is taken over instead of copied, so a shape
        // gathered in batches of rows is copied once per batch at most.
        if (!GetRgn(b)) return ERROR;
        // b's region is copied under its own lock before dst's lock is taken, so two region locks
        // are never held at once.
        const TRegion B = GetRegion(b);
        static constexpr TRegionOp inPlaceOps[] = {TRegionOp::And, TRegionOp::Or, TRegionOp::Xor,
                                                   TRegionOp::Diff};
        std::lock_guard guard(rd->Lock);
        TRegion A = std::move(rd->Rgn);
        try {
            rd->Rgn = TRegion::Combine(A, B, inPlaceOps[mode - 1]);
        } catch (...) {
            rd->Rgn = std::move(A); // out of memory: the region stays as it was
            throw;
        }
        return rd->Rgn.Complexity();
    }
    // In the general path both operands are copied and combined unlocked, and only the store takes
    // dst's lock. For RGN_COPY, b is ignored and may be null.
    TRegion A = GetRegion(a), B;
    if (mode != RGN_COPY) {
        if (!GetRgn(b)) return ERROR;
        B = GetRegion(b);
    }
    static constexpr TRegionOp ops[] = {TRegionOp::And, TRegionOp::Or, TRegionOp::Xor, TRegionOp::Diff,
                                        TRegionOp::Copy};
    TRegion result = TRegion::Combine(A, B, ops[mode - 1]);
    const int type = result.Complexity();
    std::lock_guard guard(rd->Lock);
    rd->Rgn = std::move(result);
    return type;
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
    auto r = GetRgn(rgn);
    if (!r) return ERROR;
    std::lock_guard guard(r->Lock);
    r->Rgn.Offset(dx, dy);
    return r->Rgn.Complexity();
}

bool EqualRgn(HRGN a, HRGN b) {
    if (!GetRgn(a) || !GetRgn(b)) return false;
    return GetRegion(a) == GetRegion(b);
}

bool PtInRegion(HRGN rgn, int x, int y) {
    auto r = GetRgn(rgn);
    if (!r) return false;
    std::lock_guard guard(r->Lock);
    return r->Rgn.Contains(x, y);
}

bool RectInRegion(HRGN rgn, const TRect* rect) {
    auto r = GetRgn(rgn);
    if (!r || !rect) return false;
    std::lock_guard guard(r->Lock);
    // The rectangle is normalised, so swapped corners still test the same area.
    return r->Rgn.Intersects(Normalised(rect->Left, rect->Top, rect->Right, rect->Bottom));
}

int GetRgnBox(HRGN rgn, TRect* rect) {
    auto r = GetRgn(rgn);
    if (!r || !rect) return ERROR;
    std::lock_guard guard(r->Lock);
    *rect = r->Rgn.Bounds();
    return r->Rgn.Complexity();
}

bool SetRectRgn(HRGN rgn, int l, int t, int r, int b) {
    auto o = GetRgn(rgn);
    if (!o) return false;
    std::lock_guard guard(o->Lock);
    o->Rgn.SetRect(Normalised(l, t, r, b));
    return true;
}

// ---- clipping ---------------------------------------------------------------------------------------

namespace {

// The result of every clip call is the complexity of the effective clip, not of the selected one.
int ClipResult(TDCObj& d) {
    return d.Clip().Complexity();
}

} // namespace

int SelectClipRgn(HDC dc, HRGN rgn) {
    return ExtSelectClipRgn(dc, rgn, RGN_COPY);
}

int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode) {
    auto d = GetDC(dc);
    if (!d || mode < RGN_AND || mode > RGN_COPY) return ERROR;
    if (!rgn) {
        // A null region is accepted only with RGN_COPY, and then removes the clip.
        if (mode != RGN_COPY) return ERROR;
        d->S.HasClip = false;
        d->S.Clip.SetEmpty();
    } else {
        if (!GetRgn(rgn)) return ERROR;
        TRegion r = GetRegion(rgn);
        if (mode == RGN_COPY) {
            // Region clips are stored as given, in DC coordinates without the viewport
            // translation; only Clip() shifts them by DeviceOrigin.
            d->S.Clip = std::move(r);
        } else {
            // Without a clip the current clip is everything the DC can show.
            TRegion cur = d->S.HasClip ? d->S.Clip : TRegion(TRect{-(1 << 28), -(1 << 28), 1 << 28, 1 << 28});
            static constexpr TRegionOp ops[] = {TRegionOp::And, TRegionOp::Or, TRegionOp::Xor,
                                                TRegionOp::Diff};
            d->S.Clip = TRegion::Combine(cur, r, ops[mode - 1]);
        }
        d->S.HasClip = true;
    }
    d->InvalidateClip();
    return ClipResult(*d);
}

namespace {

int CombineClipRect(HDC dc, int l, int t, int r, int b, TRegionOp op) {
    auto d = GetDC(dc);
    if (!d) return ERROR;
    // Rectangles arrive in logical units and are moved into DC coordinates by the viewport and
    // window origins.
    const int dx = d->S.ViewportOrg.X - d->S.WindowOrg.X, dy = d->S.ViewportOrg.Y - d->S.WindowOrg.Y;
    TRegion rect(OffsetRect(Normalised(l, t, r, b), dx, dy));
    // The very large square stands for no clip at all, so exclusion works on an unclipped DC.
    TRegion cur = d->S.HasClip ? d->S.Clip : TRegion(TRect{-(1 << 28), -(1 << 28), 1 << 28, 1 << 28});
    d->S.Clip = TRegion::Combine(cur, rect, op);
    d->S.HasClip = true;
    d->InvalidateClip();
    return ClipResult(*d);
}

} // namespace

int IntersectClipRect(HDC dc, int l, int t, int r, int b) {
    return CombineClipRect(dc, l, t, r, b, TRegionOp::And);
}
int ExcludeClipRect(HDC dc, int l, int t, int r, int b) {
    return CombineClipRect(dc, l, t, r, b, TRegionOp::Diff);
}

int OffsetClipRgn(HDC dc, int dx, int dy) {
    auto d = GetDC(dc);
    if (!d) return ERROR;
    // Without a clip nothing moves, and the current result is still returned.
    if (d->S.HasClip) {
        d->S.Clip.Offset(dx, dy);
        d->InvalidateClip();
    }
    return ClipResult(*d);
}

int GetClipRgn(HDC dc, HRGN rgn) {
    auto d = GetDC(dc);
    // Returns -1 for a bad DC or region, 0 when no clip is selected, and 1 after copying the
    // selected clip in DC coordinates (without the system clip).
    if (!d || !GetRgn(rgn)) return -1;
    if (!d->S.HasClip) return 0;
    SetRegion(rgn, d->S.Clip);
    return 1;
}

int GetClipBox(HDC dc, TRect* rect) {
    auto d = GetDC(dc);
    if (!d || !rect) return ERROR;
    const TRegion& c = d->Clip();
    TRect b = c.Bounds();
    // The effective clip is in surface coordinates, so it is shifted back by OffX/OffY. An empty
    // clip keeps its bounds as they are.
    if (!c.IsEmpty()) b = OffsetRect(b, -d->OffX(), -d->OffY());
    *rect = b;
    return c.Complexity();
}

bool PtVisible(HDC dc, int x, int y) {
    auto d = GetDC(dc);
    if (!d) return false;
    // The point is moved into surface coordinates before testing.
    return d->Clip().Contains(x + d->OffX(), y + d->OffY());
}

bool RectVisible(HDC dc, const TRect* rect) {
    auto d = GetDC(dc);
    if (!d || !rect) return false;
    return d->Clip().Intersects(
        OffsetRect(Normalised(rect->Left, rect->Top, rect->Right, rect->Bottom), d->OffX(), d->OffY()));
}

TRegion GetDCEffectiveClip(HDC dc) {
    auto d = GetDC(dc);
    if (!d) return {};
    TRegion r = d->Clip();
    // Converts the surface-space clip back into DC coordinates by removing the device origin.
    r.Offset(-d->DeviceOrigin.X, -d->DeviceOrigin.Y);
    return r;
}

} // namespace qel
