#pragma once
// The pictures of the navigation buttons: bitmap resources named "DBN_" + the operation ("DBN_FIRST",
// "DBN_NEXT", "DBN_POST", ...), each two 16 x 16 images side by side, the normal and the disabled look,
// on the clFuchsia key colour. They are drawn here from small character maps at first use.
//
//   QelRegisterNavGlyphs();
//   button->GetPicture()->GetBitmap()->LoadFromResourceName(nullptr, "DBN_NEXT");
//   button->SetNumGlyphs(2);
#include <string>
#include <vector>

namespace qel {

// Registers every "DBN_" bitmap (once; later calls do nothing).
void QelRegisterNavGlyphs();
// The names of the registered glyphs, in the order of the buttons.
const std::vector<std::string>& NavGlyphNames();

} // namespace qel
