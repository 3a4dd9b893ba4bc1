#pragma once
// A sound list of the library that records the sounds it is asked to play instead of playing them.
#include <vector>

#include "resources/wave_sound.h"

namespace qel {

class TRecordingWaveList : public TqelCustomWaveList {
    QEL_CLASS(TRecordingWaveList, TqelCustomWaveList)
    using TqelCustomWaveList::TqelCustomWaveList;
    bool PlayIndex(int index) override {
        Played.push_back(index);
        return true;
    }
    std::vector<int> Played;
};

} // namespace qel
