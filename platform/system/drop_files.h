#pragma once
// Files dropped on windows, with the platform's calls: a window registers with DragAcceptFiles; a drop
// posts WM_DROPFILES (wParam: the HDROP) to the window under the drop point or its nearest ancestor that
// accepts files; the receiver reads the names and the point and releases the drop with DragFinish.
// Files dropped on the SDL window arrive this way (at the pointer's position); tests drop files with
// DropFiles.
//
//   case WM_DROPFILES: {
//       auto drop = reinterpret_cast<qel::HDROP>(wParam);
//       for (UINT i = 0, n = qel::DragQueryFile(drop, 0xFFFFFFFF, nullptr, 0); i < n; ++i)
//           Open(qel::DragQueryFileName(drop, i));
//       qel::DragFinish(drop);
//   }
#include <string>
#include <vector>

#include "platform/windows/winuser.h"

namespace qel {

struct HDROP__ {};
using HDROP = HDROP__*;

// Sets or clears WS_EX_ACCEPTFILES.
void DragAcceptFiles(HWND hwnd, bool accept);
// With index 0xFFFFFFFF: the number of files. With a null buffer: the length of name `index` (without
// the NUL). Otherwise copies at most size - 1 characters and a NUL and returns the characters copied.
// 0 for an invalid drop or index.
UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size);
// Name `index`, "" for an invalid drop or index.
std::string DragQueryFileName(HDROP drop, UINT index);
// The drop point in the receiving window's client coordinates; true when it lies in the client area.
bool DragQueryPoint(HDROP drop, TPoint* point);
// Releases the drop; later queries of it answer 0. A second DragFinish does nothing.
void DragFinish(HDROP drop);
// Drops files at a screen point: posts WM_DROPFILES to the window under it that accepts files (or its
// nearest accepting ancestor). False, and nothing posted, when no window there accepts files.
bool DropFiles(const std::vector<std::string>& files, TPoint screen);
// Drops that were made and not finished yet (tests check receivers release them).
int PendingDropCount();

} // namespace qel
