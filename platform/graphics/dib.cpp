/*
 * Pixel surfaces hold one byte per pixel for Mono1 and four otherwise, and address rows from FRow0
 * by a signed stride so that a bottom-up surface keeps row 0 at the end of its buffer.
 * TSurfaceLock takes the mutexes of one or two surfaces together, and on release it bumps a global
 * change counter if either is the lock registered through CountSurfaceChanges.
 */
#include "platform/graphics/dib.h"

#include <atomic>

#include "platform/core/exceptions.h"
#include "platform/graphics/surface_changes.h"
#include <algorithm>
#include <limits>

namespace qel {

TDib::TDib(int width, int height, TDibFormat format, bool bottomUp) : FFormat(format) {
    FWidth = std::max(0, width);
    FHeight = std::max(0, height);
    const size_t bpp = format == TDibFormat::Mono1 ? 1 : 4;
    const size_t rowBytes = static_cast<size_t>(FWidth) * bpp;
    constexpr size_t kLimit = size_t(1) << 31; // 2 GiB per surface
    // Checked by division so that rowBytes * height cannot overflow before the 2 GiB comparison.
    if (FHeight != 0 && rowBytes > kLimit / static_cast<size_t>(FHeight))
        throw EOutOfResources("Out of system resources");
    try {
        FMemory.assign(rowBytes * static_cast<size_t>(FHeight), 0);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources("Out of system resources");
    }
    if (bottomUp && FHeight > 0) {
        FStride = -static_cast<ptrdiff_t>(rowBytes);
        // FRow0 points at the last row in memory and the stride is negative, so row y lies y
        // strides before the end of the buffer.
        FRow0 = FMemory.data() + rowBytes * static_cast<size_t>(FHeight - 1);
    } else {
        FStride = static_cast<ptrdiff_t>(rowBytes);
        FRow0 = FMemory.data();
    }
}

uint32_t TDib::GetPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return 0;
    // Out-of-range reads return black; a non-zero mono byte reads as white, and colour reads drop
    // the top byte.
    if (IsMono()) return MonoRow(y)[x] ? 0xFFFFFFu : 0u;
    return Row(y)[x] & 0xFFFFFFu;
}

void TDib::SetPixel(int x, int y, uint32_t rgb) {
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
    if (IsMono())
        MonoRow(y)[x] = MonoBitOfPixel(rgb) ? 1 : 0;
    else
        Row(y)[x] = rgb & 0xFFFFFFu;
}

void TDib::Fill(uint32_t rgb) {
    if (IsMono()) {
        std::fill(FMemory.begin(), FMemory.end(), MonoBitOfPixel(rgb) ? 1 : 0);
        return;
    }
    for (int y = 0; y < FHeight; ++y) std::fill_n(Row(y), FWidth, rgb & 0xFFFFFFu);
}

namespace {
std::atomic<std::recursive_mutex*> GCountedLock{nullptr};
std::atomic<uint64_t> GChangeCount{0};
} // namespace

TSurfaceLock::TSurfaceLock(const TDib* a, const TDib* b) {
    std::recursive_mutex* la = a ? a->Lock() : nullptr;
    std::recursive_mutex* lb = b ? b->Lock() : nullptr;
    // The same surface passed twice is locked once; a lone lock is moved into la, and two distinct
    // locks go through std::lock, which avoids deadlock whatever order they were given in.
    if (la == lb) lb = nullptr;
    if (!la) std::swap(la, lb);
    if (la && lb) {
        std::lock(*la, *lb);
    } else if (la) {
        la->lock();
    }
    FA = la;
    FB = lb;
}

TSurfaceLock::~TSurfaceLock() {
    // Counted while the lock is still held, so that a presenter that reads the count under the lock
    // and copies the surface in the same hold never misses the pixels of a counted change.
    if (std::recursive_mutex* counted = GCountedLock.load(std::memory_order_acquire);
        counted && (FA == counted || FB == counted))
        GChangeCount.fetch_add(1, std::memory_order_relaxed);
    // Released in reverse order of assignment.
    if (FB) FB->unlock();
    if (FA) FA->unlock();
}

void CountSurfaceChanges(std::recursive_mutex* lock) {
    // Only one lock is counted at a time; passing null stops the counting done on release.
    GCountedLock.store(lock, std::memory_order_release);
}

uint64_t SurfaceChangeCount() {
    return GChangeCount.load(std::memory_order_relaxed);
}

// Counts a change made without a TSurfaceLock.
void NoteSurfaceChange() {
    GChangeCount.fetch_add(1, std::memory_order_relaxed);
}

} // namespace qel
