#pragma once
// The navigation notifier takes the screen's focus events over once per program, when it is first made.
// A program makes it at start; test programs make it before any test runs, so the controls harness
// (which puts the handlers found at the start of each test back at its end) keeps it installed.
#include <gtest/gtest.h>

#include "navigation/nav_notifier.h"

namespace qel::test {

class TScreenHubEnvironment : public testing::Environment {
public:
    void SetUp() override { GetNavPanelNotifier(); }
};
// One environment for the whole test program, however many files include this.
inline testing::Environment* const kScreenHubEnvironment =
    testing::AddGlobalTestEnvironment(new TScreenHubEnvironment);

} // namespace qel::test
