// The headless desktop set up for the demonstration program: the manual clock moved on while
// transition workers and the button bars' page animations wait for it, and the program's folder
// (where the local database and the tips are looked for) beside the demonstration database.
// Include after defining QEL_TEST_ANIMATION_PUMP.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "adapters/application_folder.h"
#include "buttons/button_bar.h"
#include "qel_demo_db_path.h"
#include "shell/main_form.h"
#include "tests/effects/transition/clock_driver.h"
#include "tests/foundation/desktop_fixture.h"

namespace qel::testing_support {

class ShellDesktopTest : public DesktopTest {
protected:
    void SetUp() override {
        DesktopTest::SetUp();
        Driver = std::make_unique<TClockDriver>(**FClock);
        SetProgramFolder(QEL_DEMO_DATA_DIR);
        SetBarStepWait([this](uint32_t deadline) {
            Application->ProcessMessages();
            const auto left = static_cast<int32_t>(deadline - GetTickCount());
            if (left > 0) (*FClock)->Advance(static_cast<uint64_t>(left));
        });
    }
    void TearDown() override {
        SetBarStepWait(nullptr);
        Driver.reset();
        DesktopTest::TearDown();
        qelApplicationFileNameHook = nullptr;
    }
    // The program file's folder, as the program sees it.
    static void SetProgramFolder(const std::string& folder) {
        qelApplicationFileNameHook = [folder] { return folder + "/qeldemo"; };
    }
    // The main window, created and shown as the program does.
    TfrmMain* CreateMain() {
        TfrmMain* form = nullptr;
        Application->CreateForm(form);
        form->Show();
        Settle();
        return form;
    }
    std::unique_ptr<TClockDriver> Driver;
};

} // namespace qel::testing_support
