#pragma once
// One QApplication for the whole test process, made on first use, as the
// widgets under test need one. It is deleted when the tests end, before the
// process exits: Qt's own exit-time clean-up must not find it still alive.

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace dibtest {

inline std::unique_ptr<QApplication>& ApplicationSlot()
{
    static std::unique_ptr<QApplication> app;
    return app;
}

class CApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override { ApplicationSlot().reset(); }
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
