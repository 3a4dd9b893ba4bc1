#pragma once
// The pictures the demonstration draws for itself: small icons for button lists and button bars, and
// glyphs for picture buttons. They are drawn in code on a clFuchsia key colour, so the program carries
// no picture files; each kind of picture has its own shape and colours so that items tell apart.
//
//   auto* icons = new TImageList(form);
//   FillDemoImageList(icons, 32, 6);        // six 32 x 32 icons, masked on clFuchsia
#include "platform/graphics/imagelist.h"

namespace qel {

// The number of different demonstration icons before the kinds repeat.
constexpr int kDemoIconKinds = 12;

// Draws icon `kind` (any integer; taken modulo kDemoIconKinds) into a square bitmap of `size` pixels on
// the clFuchsia key colour. With `lowColor` the icon uses only the 16 VGA colours.
void DrawDemoIcon(TBitmap& bitmap, int size, int kind, bool lowColor = false);
// Sets the list to `size` x `size` and adds `count` icons of kinds 0, 1, ... masked on clFuchsia.
void FillDemoImageList(TCustomImageList* list, int size, int count);
// The two images of a button bar's page buttons: 0 a closed folder, 1 an open one (16 x 16).
void FillPageImageList(TCustomImageList* list);
// The program's splash picture (400 x 240): a rounded card on black, so that a shaped splash window
// takes the card's outline. With `lowColor` it uses only the 16 VGA colours.
void DrawSplashPicture(TBitmap& bitmap, bool lowColor = false);

} // namespace qel
