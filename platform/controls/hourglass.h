#pragma once
// The hourglass cursor for the length of a scope: the cursor shown before comes back however the scope
// ends (an exception included).
//
//   {
//       qel::THourGlass wait;
//       PrintEverything();
//   }
#include "platform/controls/forms.h"

namespace qel {

class THourGlass {
public:
    THourGlass() : FSaved(Screen ? Screen->GetCursor() : crDefault) {
        if (Screen) Screen->SetCursor(crHourGlass);
    }
    ~THourGlass() {
        if (Screen) Screen->SetCursor(FSaved);
    }
    THourGlass(const THourGlass&) = delete;
    THourGlass& operator=(const THourGlass&) = delete;

private:
    TCursor FSaved;
};

} // namespace qel
