// The whole program's File>Save over the file it opened puts the new data on
// the disk before the saved file takes the old one's name (FileStepsProgram
// takes the file through Open, Apply, Undo and Save, with the sync watch of
// SyncOrderPreload.cpp loaded into it).

#include "tests/support/BmpBuilder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/SyncWatch.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

TEST(SaveSync, SavedFileIsOnTheDiskBeforeItReplacesTheOpenedOne)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string dir = folder.path().toStdString();
    const std::string path = dir + "/portrait.bmp";
    ASSERT_TRUE(WriteFileBytes(path, BuildBmp(Picture24(24, 18))));

    const CSyncWatch watch(CORVANE_SYNC_ORDER_PRELOAD, dir + "/sync.log");
    dibtest::Environment environment = {{"QT_QPA_PLATFORM", "offscreen"}, {"XDG_CONFIG_HOME", dir}, {"HOME", dir}};
    for (const auto& [name, value] : watch.Environment())
        environment[name] = value;
    dibtest::CChildProcess child;
    ASSERT_TRUE(child.Start({CORVANE_FILE_STEPS_PROGRAM, path}, environment));
    child.CloseStdin();
    std::string output;
    std::optional<int> status;
    const auto deadline = dibtest::Clock::now() + 300s;
    while (!(status = child.Wait(100ms)) && dibtest::Clock::now() < deadline)
        output += child.Output();
    output += child.Output();
    ASSERT_EQ(status, std::optional<int>(0)) << output;
    ASSERT_NE(output.find("steps: " + path), std::string::npos) << output;
    EXPECT_EQ(watch.ReplacementsOf(path), std::vector<bool>{true});
}

}  // namespace
