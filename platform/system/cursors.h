#pragma once
// Cursors loaded from cursor files (.cur): monochrome or colour images with their hot spots, taken from
// the program's resources (type "CURSOR") or from a file. The handle works wherever cursors do:
// Screen->SetCursors(crMyCursor, handle) then a control's SetCursor(crMyCursor), or SetCursor directly;
// the SDL backend shows it.
//
//   HCURSOR size = qel::LoadCursorFromResource("QELCRSIZE");      // null when missing or unreadable
//   if (size) qel::Screen->SetCursors(-23, size);
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windows/winuser.h"

namespace qel {

// The resource type of cursors.
inline constexpr const char* kCursorResourceType = "CURSOR";

// A cursor from the bytes of a .cur file: the image closest to 32 x 32 (preferring more colours) with
// its hot spot; raises EInvalidGraphic for anything unreadable. A monochrome cursor is black and white
// with its AND mask as transparency. `name` registers it for LoadCursor(nullptr, name) as well.
HCURSOR CreateCursorFromCurBytes(std::span<const uint8_t> bytes, std::string_view name = {});
// The cursor resource `name` (type "CURSOR"; "#12" for numbered ones), loaded once and kept: later
// calls answer the same handle. Null, with the last error set, when it is missing or unreadable.
HCURSOR LoadCursorFromResource(std::string_view name);
// A .cur file; null, with the last error set, when it is missing or unreadable.
HCURSOR LoadCursorFromFile(const std::string& fileName);
// The hot spots the directory of a .cur file gives its images; empty when it is not a cursor file.
std::vector<TPoint> CursorHotSpots(std::span<const uint8_t> bytes);

} // namespace qel
