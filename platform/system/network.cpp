/*
 * Answers the platform's network-drive calls with fixed results: nothing can be connected and no
 * network can be enumerated.
 */
#include "platform/system/network.h"

#include "platform/controls/dialogs.h"
#include "platform/core/files.h"

namespace qel {

const char* const kNoNetworkDrivesText =
    "There are no network drives to connect on this system.\r\nNetwork shares appear as folders where the "
    "system mounts them.";

uint32_t WNetConnectionDialog(HWND, uint32_t) {
    MessageDlg(kNoNetworkDrivesText, mtInformation, {mbOK});
    return 0xFFFFFFFF;
}

uint32_t WNetOpenEnum(uint32_t, uint32_t, uint32_t, const void*, HANDLE_ENUM* handle) {
    // Cleared before failing, so the caller never keeps an uninitialised handle.
    if (handle) *handle = nullptr;
    SetLastError(ERROR_NO_NETWORK);
    return ERROR_NO_NETWORK;
}

uint32_t WNetCloseEnum(HANDLE_ENUM handle) {
    return handle ? static_cast<uint32_t>(NO_ERROR) : static_cast<uint32_t>(ERROR_INVALID_HANDLE);
}

} // namespace qel
