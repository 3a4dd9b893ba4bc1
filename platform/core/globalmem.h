#pragma once
// Movable global memory blocks: the platform's way to hand a block of bytes to someone else (the
// clipboard takes ownership of the blocks given to it). A handle stays valid until GlobalFree; stale
// or invented handles are refused (null, 0 or false), never dereferenced.
//
//   HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
//   std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
//   GlobalUnlock(h);
//   if (!SetClipboardData(CF_WAVE, h)) GlobalFree(h); // the hand-over failed: still ours
#include <cstddef>
#include <string>
#include <string_view>

namespace qel {

struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;

constexpr unsigned GMEM_FIXED = 0x0000;
constexpr unsigned GMEM_MOVEABLE = 0x0002;
constexpr unsigned GMEM_ZEROINIT = 0x0040;
constexpr unsigned GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr unsigned GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// The largest block GlobalAlloc hands out (1 GiB); larger requests fail with null.
constexpr size_t GlobalMaxBlock = size_t(1) << 30;

// A new block of `bytes` bytes (zeroed with GMEM_ZEROINIT); null when it cannot be had. A block of
// 0 bytes is valid.
HGLOBAL GlobalAlloc(unsigned flags, size_t bytes);
// The block's memory (the lock count goes up); null for an invalid handle. A 0-byte block locks
// to a non-null pointer that must not be read.
void* GlobalLock(HGLOBAL mem);
// Lowers the lock count; true while the block is still locked.
bool GlobalUnlock(HGLOBAL mem);
// Size in bytes; 0 for an invalid handle.
size_t GlobalSize(HGLOBAL mem);
// Resizes (keeping the common prefix; new bytes zeroed with GMEM_ZEROINIT). The handle stays the
// same; null on failure, when the block is unchanged. A locked block cannot move: refused.
HGLOBAL GlobalReAlloc(HGLOBAL mem, size_t bytes, unsigned flags);
// Frees the block: null on success, the handle itself when it was not a valid handle.
HGLOBAL GlobalFree(HGLOBAL mem);
// True for a live handle.
bool GlobalIsValid(HGLOBAL mem);

// Helpers: a block holding a copy of the bytes (null when it cannot be had), and a block's bytes.
HGLOBAL GlobalAllocBytes(std::string_view bytes);
std::string GlobalBytes(HGLOBAL mem);

} // namespace qel
