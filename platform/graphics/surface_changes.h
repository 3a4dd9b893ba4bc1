#pragma once
// Counting the drawing done into one shared surface (the framebuffer of the desktop), so that a
// backend presents only when something changed. Every drawing operation that holds the surface's lock
// (TSurfaceLock over the counted lock) adds one when it ends, while it still holds the lock; code that
// writes the surface's rows directly under the lock calls NoteSurfaceChange. Operations that only read
// the surface count too, which errs on the side of presenting.
#include <cstdint>
#include <mutex>

namespace qel {

// Counts the operations on surfaces whose lock is `lock` (nullptr: counts nothing).
void CountSurfaceChanges(std::recursive_mutex* lock);
uint64_t SurfaceChangeCount();
void NoteSurfaceChange();

} // namespace qel
