#pragma once
// One QApplication for the whole test process, made on first use, as the
// widgets under test need one. It is deleted when the tests end, before the
// process exits: Qt's own exit-time clean-up must not find it still alive.
// Under Wayland the process ends there instead (see TearDown).

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace dibtest {

inline std::unique_ptr<QApplication>& ApplicationSlot()
{
    static std::unique_ptr<QApplication> app;
    return app;
}

class CApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override
    {
        // Qt's Wayland client can deadlock while it tears its display down
        // (the program leaves without that teardown for the same reason), so
        // under Wayland the process ends here, with the tests' result and
        // the count that the launcher looks for.
        if (ApplicationSlot() && QGuiApplication::platformName().startsWith("wayland")) {
            const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
            std::printf("[  PASSED  ] %d tests.\n", unit.successful_test_count());
            std::fflush(nullptr);
            std::_Exit(unit.Passed() ? 0 : 1);
        }
        ApplicationSlot().reset();
    }
};

inline ::testing::Environment* const g_pApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new CApplicationEnvironment);

inline QApplication& TestApplication()
{
    static int argc = 1;
    static char name[] = "corvane-tests";
    static char* argv[] = {name, nullptr};
    if (!ApplicationSlot())
        ApplicationSlot() = std::make_unique<QApplication>(argc, argv);
    return *ApplicationSlot();
}

}  // namespace dibtest
