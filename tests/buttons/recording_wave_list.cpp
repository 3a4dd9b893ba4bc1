/*
 * Test-only build unit for the recording sound list declared in its header.
 */
#include "tests/buttons/recording_wave_list.h"

namespace qel {

QEL_IMPLEMENT_CLASS(TRecordingWaveList)

} // namespace qel
