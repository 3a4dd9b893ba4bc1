// The desktop's clipboard: formats of global memory blocks, the open/close protocol, registered
// format names, the viewer chain and listeners, and the hand-over of text to the desktop system's
// clipboard through the backend.
#include "platform/windows/clipboard.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/windows/backend.h"

namespace qel {

namespace {

struct TClipState {
    std::mutex Lock;
    bool Open = false;
    std::thread::id OpenThread;
    HWND OpenWindow = nullptr;
    HWND Owner = nullptr;
    std::vector<std::pair<UINT, HGLOBAL>> Formats; // in the order they were set
    bool Changed = false;                          // while open: tell viewers at close
    bool PushText = false;                         // while open: hand the text to the desktop at close
    DWORD Sequence = 0;
    HWND Viewer = nullptr;
    std::vector<HWND> Listeners;
    bool DesktopKnown = false;
    std::string DesktopText;        // the desktop clipboard's text as last seen or set
    std::vector<std::string> Names; // registered formats from CF_REGISTEREDFIRST
};

TClipState& State() {
    static auto* s = new TClipState; // lives to the end of the process: blocks may be freed late
    return *s;
}

bool OpenedHere(const TClipState& s) {
    return s.Open && s.OpenThread == std::this_thread::get_id();
}

HGLOBAL FindFormat(const TClipState& s, UINT format) {
    for (const auto& [f, h] : s.Formats)
        if (f == format) return h;
    return nullptr;
}

void FreeAll(TClipState& s) {
    for (auto& [f, h] : s.Formats) GlobalFree(h);
    s.Formats.clear();
}

// The text of a CF_TEXT block: up to its first zero byte.
std::string BlockText(HGLOBAL h) {
    std::string t = GlobalBytes(h);
    size_t z = t.find('\0');
    if (z != std::string::npos) t.resize(z);
    return t;
}

// Called with the clipboard open by this thread (lock held): when the desktop system's clipboard
// text changed since it was last seen, another program copied; its text replaces the content.
void TakeDesktopText(TClipState& s, const std::string& text) {
    if (s.DesktopKnown && text == s.DesktopText) return;
    s.DesktopKnown = true;
    s.DesktopText = text;
    FreeAll(s);
    s.Owner = nullptr;
    if (!text.empty()) {
        HGLOBAL h = GlobalAllocBytes(std::string_view(text.c_str(), text.size() + 1));
        if (h) s.Formats.emplace_back(CF_TEXT, h);
    }
    s.Changed = true;
}

bool ReadDesktopText(std::string& text) {
    TBackend* b = GetBackend();
    return b && b->GetClipboardText(text);
}

void Notify() {
    TClipState& s = State();
    HWND viewer;
    std::vector<HWND> listeners;
    {
        std::lock_guard g(s.Lock);
        if (s.Viewer && !IsWindow(s.Viewer)) s.Viewer = nullptr; // destroyed without leaving the chain
        viewer = s.Viewer;
        std::erase_if(s.Listeners, [](HWND h) { return !IsWindow(h); });
        listeners = s.Listeners;
    }
    if (viewer) SendMessage(viewer, WM_DRAWCLIPBOARD, 0, 0);
    for (HWND h : listeners) PostMessage(h, WM_CLIPBOARDUPDATE, 0, 0);
}

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto low = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return low(x) == low(y);
           });
}

} // namespace

bool OpenClipboard(HWND newOwner) {
    TClipState& s = State();
    std::string desktop;
    // Ask the desktop system before taking the lock: the backend answers from its own thread.
    bool haveDesktop = ReadDesktopText(desktop);
    std::lock_guard g(s.Lock);
    if (s.Open && s.OpenThread != std::this_thread::get_id()) return false;
    const bool first = !s.Open;
    if (first) {
        s.Open = true;
        s.OpenThread = std::this_thread::get_id();
        s.Changed = false;
        s.PushText = false;
    }
    s.OpenWindow = newOwner;
    if (haveDesktop && first) TakeDesktopText(s, desktop);
    return true;
}

bool CloseClipboard() {
    TClipState& s = State();
    bool changed, push;
    std::string text;
    {
        std::lock_guard g(s.Lock);
        if (!OpenedHere(s)) return false;
        s.Open = false;
        s.OpenThread = {};
        s.OpenWindow = nullptr;
        changed = s.Changed;
        push = s.PushText;
        if (changed) ++s.Sequence;
        if (push) {
            HGLOBAL h = FindFormat(s, CF_TEXT);
            text = h ? BlockText(h) : std::string();
            s.DesktopKnown = true;
            s.DesktopText = text;
        }
    }
    if (push) {
        // Without text (a picture, a private format) the desktop's clipboard is emptied, so that
        // other programs do not paste what was there before.
        if (TBackend* b = GetBackend()) b->SetClipboardText(text);
    }
    if (changed) Notify();
    return true;
}

bool EmptyClipboard() {
    TClipState& s = State();
    HWND previous;
    {
        std::lock_guard g(s.Lock);
        if (!OpenedHere(s)) return false;
        FreeAll(s);
        previous = s.Owner;
        s.Owner = s.OpenWindow;
        s.Changed = s.PushText = true;
    }
    if (previous && IsWindow(previous)) SendMessage(previous, WM_DESTROYCLIPBOARD, 0, 0);
    return true;
}

HGLOBAL SetClipboardData(UINT format, HGLOBAL data) {
    TClipState& s = State();
    std::lock_guard g(s.Lock);
    if (!OpenedHere(s) || format == 0 || !GlobalIsValid(data)) return nullptr;
    for (auto& [f, h] : s.Formats) {
        if (f != format) continue;
        if (h != data) GlobalFree(h);
        h = data;
        s.Changed = s.PushText = true;
        return data;
    }
    s.Formats.emplace_back(format, data);
    s.Changed = s.PushText = true;
    return data;
}

HGLOBAL GetClipboardData(UINT format) {
    TClipState& s = State();
    std::lock_guard g(s.Lock);
    if (!OpenedHere(s)) return nullptr;
    if (HGLOBAL h = FindFormat(s, format)) return h;
    if (format == CF_BITMAP) return FindFormat(s, CF_DIB);
    return nullptr;
}

bool IsClipboardFormatAvailable(UINT format) {
    TClipState& s = State();
    // Another program may have copied since the clipboard was last opened: look (and announce it)
    // unless the clipboard is in use.
    bool look;
    {
        std::lock_guard g(s.Lock);
        look = !s.Open;
    }
    if (look) {
        std::string desktop;
        if (ReadDesktopText(desktop)) {
            bool changed;
            {
                std::lock_guard g(s.Lock);
                if (s.Open) return FindFormat(s, format) || (format == CF_BITMAP && FindFormat(s, CF_DIB));
                TakeDesktopText(s, desktop);
                changed = s.Changed;
                s.Changed = false;
                if (changed) ++s.Sequence;
            }
            if (changed) Notify();
        }
    }
    std::lock_guard g(s.Lock);
    return FindFormat(s, format) || (format == CF_BITMAP && FindFormat(s, CF_DIB));
}

int CountClipboardFormats() {
    TClipState& s = State();
    std::lock_guard g(s.Lock);
    return static_cast<int>(s.Formats.size());
}

UINT EnumClipboardFormats(UINT format) {
    TClipState& s = State();
    std::lock_guard g(s.Lock);
    if (s.Formats.empty()) return 0;
    if (format == 0) return s.Formats.front().first;
    for (size_t i = 0; i + 1 < s.Formats.size(); ++i)
        if (s.Formats[i].first == format) return s.Formats[i + 1].first;
    return 0;
}

UINT RegisterClipboardFormat(std::string_view name) {
    if (name.empty()) return 0;
    TClipState& s = State();
    std::lock_guard g(s.Lock);
    for (size_t i = 0; i < s.Names.size(); ++i)
        if (SameNameIgnoringCase(s.Names[i], name)) return CF_REGISTEREDFIRST + static_cast<UINT>(i);
    if (s.Names.size() > 0xFFFF - CF_REGISTEREDFIRST) return 0;
    s.Names.emplace_back(name);
    return CF_REGISTEREDFIRST + static_cast<UINT>(s.Names.size() - 1);
}

std::string GetClipboardFormatName(UINT format) {
    TClipState& s = State();
    std::lock_guard g(s.Lock);
    if (format < CF_REGISTEREDFIRST || format - CF_REGISTEREDFIRST >= s.Names.size()) return {};
    return s.Names[format - CF_REGISTEREDFIRST];
}

HWND GetClipboardOwner() {
    TClipState& s = State();
    std::lock_guard g(s.Lock);
    if (s.Owner && !IsWindow(s.Owner)) s.Owner = nullptr;
    return s.Owner;
}

HWND GetOpenClipboardWindow() {
    TClipState& s = State();
    std::lock_guard g(s.Lock);
    return s.Open ? s.OpenWindow : nullptr;
}

DWORD GetClipboardSequenceNumber() {
    TClipState& s = State();
    std::lock_guard g(s.Lock);
    return s.Sequence;
}

HWND SetClipboardViewer(HWND newViewer) {
    TClipState& s = State();
    HWND previous;
    {
        std::lock_guard g(s.Lock);
        if (s.Viewer && !IsWindow(s.Viewer)) s.Viewer = nullptr;
        previous = s.Viewer;
        s.Viewer = newViewer;
    }
    if (newViewer) SendMessage(newViewer, WM_DRAWCLIPBOARD, 0, 0);
    return previous;
}

bool ChangeClipboardChain(HWND remove, HWND newNext) {
    TClipState& s = State();
    HWND first;
    {
        std::lock_guard g(s.Lock);
        first = s.Viewer;
        if (remove == first) s.Viewer = newNext;
    }
    if (first && IsWindow(first))
        SendMessage(first, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(remove),
                    reinterpret_cast<LPARAM>(newNext));
    return true;
}

HWND GetClipboardViewer() {
    TClipState& s = State();
    std::lock_guard g(s.Lock);
    return s.Viewer;
}

bool AddClipboardFormatListener(HWND hwnd) {
    if (!IsWindow(hwnd)) return false;
    TClipState& s = State();
    std::lock_guard g(s.Lock);
    if (std::find(s.Listeners.begin(), s.Listeners.end(), hwnd) == s.Listeners.end())
        s.Listeners.push_back(hwnd);
    return true;
}

bool RemoveClipboardFormatListener(HWND hwnd) {
    TClipState& s = State();
    std::lock_guard g(s.Lock);
    auto it = std::find(s.Listeners.begin(), s.Listeners.end(), hwnd);
    if (it == s.Listeners.end()) return false;
    s.Listeners.erase(it);
    return true;
}

void SyncDesktopClipboard() {
    // Opening takes in the desktop's text when it changed; closing announces it.
    if (OpenClipboard(nullptr)) CloseClipboard();
}

} // namespace qel
