/*
 * Carries dropped files from the source of the drop to the receiving window's message handler.
 * DropFiles finds the accepting window, stores the names and client point in a map under a fresh
 * id, and posts that id as the HDROP; the query functions look the id up, and DragFinish erases
 * it. The SDL handler installed at static initialisation routes drops on the program's window
 * through DropFiles at the pointer position.
 */
#include "platform/system/drop_files.h"

#include <map>
#include <mutex>

#include "platform/windows/backend.h"

namespace qel {

namespace {

struct TDrop {
    std::vector<std::string> Files;
    // Converted from the screen point in DropFiles.
    TPoint Point; // client coordinates of the receiver
    bool InClient = true;
};

std::mutex gLock;
std::map<uintptr_t, TDrop>& Drops() {
    // Never destroyed, so late lookups during shutdown still find a map.
    static auto* m = new std::map<uintptr_t, TDrop>;
    return *m;
}
// Ids start above this and step by 4, so the first drop is 0x5004; the HDROP is only a key and is
// never dereferenced.
uintptr_t gNext = 0x5000;

bool Lookup(HDROP drop, TDrop& out) {
    std::lock_guard g(gLock);
    auto it = Drops().find(reinterpret_cast<uintptr_t>(drop));
    if (it == Drops().end()) return false;
    // Copied out so callers read the drop after the lock is released.
    out = it->second;
    return true;
}

// Files dropped on the SDL window are delivered where the pointer is.
const bool kInstalled = [] {
    SetFilesDroppedHandler([](const std::vector<std::string>& files) {
        TPoint p;
        GetCursorPos(&p);
        DropFiles(files, p);
    });
    return true;
}();

} // namespace

void DragAcceptFiles(HWND hwnd, bool accept) {
    (void)kInstalled;
    if (!IsWindow(hwnd)) return;
    LONG_PTR ex = GetWindowLongPtr(hwnd, GWL_EXSTYLE);
    LONG_PTR want = accept ? (ex | WS_EX_ACCEPTFILES) : (ex & ~static_cast<LONG_PTR>(WS_EX_ACCEPTFILES));
    if (want != ex) SetWindowLongPtr(hwnd, GWL_EXSTYLE, want);
}

UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size) {
    TDrop d;
    if (!Lookup(drop, d)) return 0;
    if (index == 0xFFFFFFFF) return static_cast<UINT>(d.Files.size());
    if (index >= d.Files.size()) return 0;
    const std::string& name = d.Files[index];
    if (!buffer) return static_cast<UINT>(name.size());
    if (size == 0) return 0;
    // Leaves room for the NUL: "hello.txt" with size 5 copies "hell" and returns 4.
    size_t n = std::min<size_t>(name.size(), size - 1);
    name.copy(buffer, n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

std::string DragQueryFileName(HDROP drop, UINT index) {
    TDrop d;
    if (!Lookup(drop, d) || index >= d.Files.size()) return {};
    return d.Files[index];
}

bool DragQueryPoint(HDROP drop, TPoint* point) {
    TDrop d;
    if (!Lookup(drop, d)) return false;
    if (point) *point = d.Point;
    return d.InClient;
}

void DragFinish(HDROP drop) {
    std::lock_guard g(gLock);
    Drops().erase(reinterpret_cast<uintptr_t>(drop));
}

bool DropFiles(const std::vector<std::string>& files, TPoint screen) {
    if (files.empty()) return false;
    HWND target = WindowFromPoint(screen);
    while (target && !(GetWindowLongPtr(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES))
        target = (GetWindowLongPtr(target, GWL_STYLE) & WS_CHILD) ? GetParent(target) : nullptr;
    if (!target) return false;
    TDrop d;
    d.Files = files;
    d.Point = screen;
    ScreenToClient(target, &d.Point);
    TRect client;
    GetClientRect(target, &client);
    // False when the point lies on the target's frame or caption rather than its client area.
    d.InClient = d.Point.X >= client.Left && d.Point.X < client.Right && d.Point.Y >= client.Top &&
                 d.Point.Y < client.Bottom;
    uintptr_t id;
    {
        std::lock_guard g(gLock);
        id = (gNext += 4);
        // Stored before posting, so the receiver always finds the drop when the message arrives.
        Drops()[id] = std::move(d);
    }
    if (!PostMessage(target, WM_DROPFILES, static_cast<WPARAM>(id), 0)) {
        // Erased at once when posting fails, so the drop does not stay pending.
        DragFinish(reinterpret_cast<HDROP>(id));
        return false;
    }
    return true;
}

int PendingDropCount() {
    std::lock_guard g(gLock);
    return static_cast<int>(Drops().size());
}

} // namespace qel
