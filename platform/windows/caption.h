#pragma once
// Caption bars drawn as the platform's own window frames draw them, for components that paint a frame
// of their own (floating tool windows).
#include "platform/windows/winuser.h"

namespace qel {

enum : UINT {
    DC_ACTIVE = 0x0001,
    DC_SMALLCAP = 0x0002,
    DC_ICON = 0x0004,
    DC_TEXT = 0x0008,
    DC_GRADIENT = 0x0020
};
// Draws a caption bar into `rect`: active or inactive colours, a gradient with DC_GRADIENT, and with
// DC_TEXT the window's text shortened with an ellipsis.
bool DrawCaption(HWND hwnd, HDC dc, const TRect* rect, UINT flags);

} // namespace qel
