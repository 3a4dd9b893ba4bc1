#pragma once
// The controls harness clears the screen's focus events after each test, which would cut the
// program-wide screen event hub (and so the navigation notifier) off. Before any test runs the notifier
// subscribes and the hub's dispatchers are noted; a test that needs focus tracking puts them back.
#include <gtest/gtest.h>

#include "navigation/nav_notifier.h"
#include "platform/controls/forms.h"

namespace qel::test {

inline TNotifyEvent& ScreenHubControl() {
    static TNotifyEvent e;
    return e;
}
inline TNotifyEvent& ScreenHubForm() {
    static TNotifyEvent e;
    return e;
}

class TScreenHubEnvironment : public testing::Environment {
public:
    void SetUp() override {
        GetNavPanelNotifier();
        ScreenHubControl() = Screen->GetOnActiveControlChange();
        ScreenHubForm() = Screen->GetOnActiveFormChange();
    }
};
// One environment for the whole test program, however many files include this.
inline testing::Environment* const kScreenHubEnvironment =
    testing::AddGlobalTestEnvironment(new TScreenHubEnvironment);

// Puts the hub's dispatchers back on the screen.
inline void KeepScreenHubInstalled() {
    Screen->SetOnActiveControlChange(ScreenHubControl());
    Screen->SetOnActiveFormChange(ScreenHubForm());
}

} // namespace qel::test
