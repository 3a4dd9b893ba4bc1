/*
 * Keeps a process-wide map of callbacks keyed by id, plus three window hooks that forward a few
 * kinds of message to every callback in it. Register installs the hooks when the map goes from
 * empty to one entry. Unregister removes them when the last entry goes, so hooks exist only while
 * someone listens. Each hook procedure filters its messages, calls Fire and then hands the call on
 * with CallNextHookEx. All state sits in one function-local static reached through State().
 */
#include "toolbars/window_hooks.h"

#include <exception>
#include <map>

#include "platform/controls/forms.h"

namespace qel {

namespace {

struct THookState {
    std::map<int, TqelHookCallback> Callbacks;
    // Ids start at 1 and only ever increase, so a stale id given to Unregister finds nothing
    // rather than someone else's entry.
    int NextId = 1;
    HHOOK CallWnd = nullptr, Cbt = nullptr, GetMsg = nullptr;
};

THookState& State() {
    static THookState state;
    return state;
}

void Fire(TqelHookEvent kind, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A copy: a callback may register or unregister users while the others run.
    auto callbacks = State().Callbacks;
    for (auto& [id, cb] : callbacks) {
        // A callback erased by an earlier one in this pass is skipped. One registered during the
        // pass is not in the copy, so it first runs on the next event.
        if (!State().Callbacks.count(id)) continue;
        try {
            cb(kind, wnd, msg, wParam, lParam);
        } catch (const std::exception& e) {
            // Never out through the window manager; the user still hears of it.
            if (Application) Application->HandleException(nullptr, e);
        } catch (...) {
            if (Application) Application->HandleException(nullptr);
        }
    }
}

void Install() {
    THookState& s = State();
    // The lambdas capture nothing, so they convert to plain hook procedures; that is why they
    // reach their own handle through State().
    s.CallWnd = SetWindowsHookEx(WH_CALLWNDPROC, [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (code == HC_ACTION && lParam) {
            const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
            if (cwp->message == WM_ACTIVATEAPP)
                Fire(qheActivateApp, cwp->hwnd, cwp->message, cwp->wParam, cwp->lParam);
            else if (cwp->message == WM_WINDOWPOSCHANGED)
                Fire(qhePosChanged, cwp->hwnd, cwp->message, cwp->wParam, cwp->lParam);
        }
        return CallNextHookEx(State().CallWnd, code, wParam, lParam);
    });
    s.Cbt = SetWindowsHookEx(WH_CBT, [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        // For HCBT_DESTROYWND the window handle arrives in wParam, and msg is 0 because no window
        // message is involved.
        if (code == HCBT_DESTROYWND) Fire(qheDestroy, reinterpret_cast<HWND>(wParam), 0, wParam, lParam);
        return CallNextHookEx(State().Cbt, code, wParam, lParam);
    });
    s.GetMsg = SetWindowsHookEx(WH_GETMESSAGE, [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (code == HC_ACTION && lParam) {
            const auto* m = reinterpret_cast<const MSG*>(lParam);
            if (m->message == WM_MOUSEMOVE || m->message == WM_NCMOUSEMOVE)
                Fire(qheMouseMove, m->hwnd, m->message, m->wParam, m->lParam);
        }
        return CallNextHookEx(State().GetMsg, code, wParam, lParam);
    });
}

void Uninstall() {
    THookState& s = State();
    // Each handle is reset to null so Installed reports false and a repeated Uninstall does
    // nothing.
    for (HHOOK* h : {&s.CallWnd, &s.Cbt, &s.GetMsg})
        if (*h) {
            UnhookWindowsHookEx(*h);
            *h = nullptr;
        }
}

} // namespace

int TqelWindowHooks::Register(TqelHookCallback callback) {
    THookState& s = State();
    if (s.Callbacks.empty()) Install();
    const int id = s.NextId++;
    s.Callbacks[id] = std::move(callback);
    return id;
}

void TqelWindowHooks::Unregister(int id) {
    THookState& s = State();
    // An unknown or already removed id returns here without touching the hooks.
    if (!s.Callbacks.erase(id)) return;
    if (s.Callbacks.empty()) Uninstall();
}

bool TqelWindowHooks::Installed() {
    // Only the call-window handle is read as the sign that the hooks are in place.
    return State().CallWnd != nullptr;
}

int TqelWindowHooks::UserCount() {
    return static_cast<int>(State().Callbacks.size());
}

} // namespace qel
