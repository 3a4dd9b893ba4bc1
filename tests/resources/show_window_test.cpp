/*
 * Checks that ShowWindowCommand gives each of the twelve TqelShowWindowStyle values its fixed
 * integer command. Two styles share the value 3. A failure prints the style's number, so a wrong
 * row names itself.
 */
#include <gtest/gtest.h>

#include "resources/show_window.h"

namespace qel {
namespace {

TEST(ShowWindowStyleTest, EveryStyleHasItsShowCommand) {
    struct Case {
        TqelShowWindowStyle Style;
        int Command;
    } cases[] = {{qswHide, 0},          {qswMaximize, 3},       {qswMinimize, 6},
                 {qswRestore, 9},       {qswShow, 5},           {qswShowDefault, 10},
                 {qswShowMaximized, 3}, {qswShowMinimized, 2},  {qswShowMinNoActivate, 7},
                 {qswShowNA, 8},        {qswShowNoActivate, 4}, {qswShowNormal, 1}};
    for (const Case& c : cases) EXPECT_EQ(ShowWindowCommand(c.Style), c.Command) << static_cast<int>(c.Style);
}

} // namespace
} // namespace qel
