// Movable global memory blocks, kept in a table of live handles so that stale handles are refused.
#include "platform/core/globalmem.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

namespace qel {

namespace {

// One live block: Locks counts GlobalLock calls not yet matched by GlobalUnlock, and GlobalReAlloc
// refuses the block while the count is above zero.
struct TBlock {
    std::unique_ptr<uint8_t[]> Data;
    size_t Size = 0;
    int Locks = 0;
};

struct TGlobalTable {
    std::mutex Lock;
    std::unordered_map<uintptr_t, TBlock> Blocks;
    // Handles are ids taken from Next, not addresses. Each GlobalAlloc advances Next by 16, so the
    // first two handles are 0x10000 and 0x10010, and a freed id is not reissued by later
    // allocations.
    uintptr_t Next = 0x10000;
};

TGlobalTable& Table() {
    static auto* t = new TGlobalTable; // outlives static destructors that may still free blocks
    return *t;
}

// Allocates with nothrow, so a failed allocation yields null, which GlobalAlloc and GlobalReAlloc
// turn into a null handle instead of an exception.
std::unique_ptr<uint8_t[]> NewBytes(size_t bytes, bool zero) {
    // Never a zero-length array: a 0-byte block still locks to a distinct pointer.
    std::unique_ptr<uint8_t[]> p(new (std::nothrow) uint8_t[bytes ? bytes : 1]);
    if (p && zero) std::memset(p.get(), 0, bytes ? bytes : 1);
    return p;
}

TBlock* Find(TGlobalTable& t, HGLOBAL mem) {
    auto it = t.Blocks.find(reinterpret_cast<uintptr_t>(mem));
    return it == t.Blocks.end() ? nullptr : &it->second;
}

} // namespace

HGLOBAL GlobalAlloc(unsigned flags, size_t bytes) {
    if (bytes > GlobalMaxBlock) return nullptr;
    auto data = NewBytes(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!data) return nullptr;
    TGlobalTable& t = Table();
    std::lock_guard g(t.Lock);
    uintptr_t id = t.Next;
    t.Next += 16;
    t.Blocks.emplace(id, TBlock{std::move(data), bytes, 0});
    return reinterpret_cast<HGLOBAL>(id);
}

void* GlobalLock(HGLOBAL mem) {
    TGlobalTable& t = Table();
    std::lock_guard g(t.Lock);
    TBlock* b = Find(t, mem);
    if (!b) return nullptr;
    ++b->Locks;
    return b->Data.get();
}

bool GlobalUnlock(HGLOBAL mem) {
    TGlobalTable& t = Table();
    std::lock_guard g(t.Lock);
    TBlock* b = Find(t, mem);
    if (!b || b->Locks == 0) return false;
    // An unlocked block answers false without the count going below zero. With two locks, the
    // first unlock answers true and the second false.
    return --b->Locks > 0;
}

size_t GlobalSize(HGLOBAL mem) {
    TGlobalTable& t = Table();
    std::lock_guard g(t.Lock);
    TBlock* b = Find(t, mem);
    return b ? b->Size : 0;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, size_t bytes, unsigned flags) {
    if (bytes > GlobalMaxBlock) return nullptr;
    TGlobalTable& t = Table();
    std::lock_guard g(t.Lock);
    TBlock* b = Find(t, mem);
    if (!b || b->Locks > 0) return nullptr;
    auto data = NewBytes(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!data) return nullptr;
    // Only the shorter of the two sizes is copied. Growing 4 bytes to 10 keeps the 4 bytes, and
    // the other 6 are zeroed only with GMEM_ZEROINIT; shrinking to 2 keeps the first 2.
    std::memcpy(data.get(), b->Data.get(), std::min(bytes, b->Size));
    b->Data = std::move(data);
    b->Size = bytes;
    return mem;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    TGlobalTable& t = Table();
    std::lock_guard g(t.Lock);
    // erase returns how many entries it removed, so 1 means freed (null) and 0 means the handle
    // was not live.
    return t.Blocks.erase(reinterpret_cast<uintptr_t>(mem)) ? nullptr : mem;
}

bool GlobalIsValid(HGLOBAL mem) {
    TGlobalTable& t = Table();
    std::lock_guard g(t.Lock);
    return Find(t, mem) != nullptr;
}

HGLOBAL GlobalAllocBytes(std::string_view bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!h) return nullptr;
    // The lock taken here is dropped right after, which leaves the new block at a lock count of
    // zero.
    if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

std::string GlobalBytes(HGLOBAL mem) {
    TGlobalTable& t = Table();
    std::lock_guard g(t.Lock);
    TBlock* b = Find(t, mem);
    if (!b) return {};
    return std::string(reinterpret_cast<const char*>(b->Data.get()), b->Size);
}

} // namespace qel
