#pragma once
// Network drives, as far as this platform has them: none to connect. Network shares are folders
// where the system mounts them (GetDriveType answers DRIVE_REMOTE for them), so the connection dialog
// lists no network drives and says so, and enumerating the network reports that there is none.
//
//   if (qel::WNetOpenEnum(qel::RESOURCE_GLOBALNET, qel::RESOURCETYPE_DISK, 0, nullptr, &e) == qel::NO_ERROR)
//   ...
#include <cstdint>

#include "platform/windows/winuser.h"

namespace qel {

enum : uint32_t { RESOURCETYPE_ANY = 0, RESOURCETYPE_DISK = 1, RESOURCETYPE_PRINT = 2 };
enum : uint32_t { RESOURCE_CONNECTED = 1, RESOURCE_GLOBALNET = 2, RESOURCE_REMEMBERED = 3 };
using HANDLE_ENUM = void*;

// The text the connection dialog shows.
extern const char* const kNoNetworkDrivesText;

// Shows the connection dialog (a message dialog with the text above and an OK button) and answers
// 0xFFFFFFFF: nothing was connected.
uint32_t WNetConnectionDialog(HWND owner, uint32_t type);
// ERROR_NO_NETWORK: there is no network to enumerate. `handle` becomes null.
uint32_t WNetOpenEnum(uint32_t scope, uint32_t type, uint32_t usage, const void* resource,
                      HANDLE_ENUM* handle);
uint32_t WNetCloseEnum(HANDLE_ENUM handle);

} // namespace qel
