// The window program's own options, run as the real program with no display
// at all: what it answers must come before it looks for one.

#include "tests/support/Files.h"
#include "tests/support/ShellQuoted.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    std::string outHas;  // "" for an empty standard output
    std::string errHas;  // "" for an empty standard error
    std::string stdoutTo = "out.txt";
};

const std::string kVersionLine = "corvane " CORVANE_VERSION "\n";

// "-" alone is a file name, the bound of what counts as an option: the
// program goes on to look for a display and finds none.
const CommandLineCase kCases[] = {
    {"help", {"--help"}, 0, "Usage: corvane [FILE.bmp]\n", ""},
    {"version", {"--version"}, 0, kVersionLine, ""},
    {"version_after_a_file", {"portrait.bmp", "--version"}, 0, kVersionLine, ""},
    {"unknown_option", {"--bogus"}, 2, "", "corvane: unknown option '--bogus'\n"},
    {"unknown_short_option_before_help", {"-x", "--help"}, 2, "", "corvane: unknown option '-x'\n"},
    // After "--" every argument is a file, even one named like an option.
    {"double_dash_then_a_file", {"--", "portrait.bmp"}, 1, "", "no display to open"},
    {"double_dash_then_an_option_name", {"--", "--help"}, 1, "", "no display to open"},
    {"option_before_double_dash", {"--bogus", "--", "portrait.bmp"}, 2, "", "corvane: unknown option '--bogus'\n"},
    {"dash_is_a_file", {"-"}, 1, "", "no display to open"},
    {"qt_platform_and_its_value_pass", {"-platform", "offscreen", "--version"}, 0, kVersionLine, ""},
    {"qt_platform_without_its_value", {"-platform"}, 2, "", "corvane: option '-platform' needs a value\n"},
    {"help_to_a_full_disk", {"--help"}, 1, "", "corvane: cannot write to standard output\n", "/dev/full"},
    {"version_to_a_full_disk", {"--version"}, 1, "", "corvane: cannot write to standard output\n", "/dev/full"},
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.IsValid());
        m_dir = m_folder.Path();
    }

    dibtest::CTemporaryFolder m_folder{"corvane-command-line"};
    fs::path m_dir;
};

TEST_P(CommandLineTest, AnswersWithoutADisplay)
{
    const CommandLineCase& c = GetParam();
    // The settings go to the test's folder in case the program does start.
    std::string command = "cd " + ShellQuoted(m_dir) + " && exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM" +
                          " XDG_CONFIG_HOME=" + ShellQuoted(m_dir) + " HOME=" + ShellQuoted(m_dir) + " " +
                          ShellQuoted(CORVANE_PATH);
    for (const std::string& argument : c.arguments) {
        command += ' ';
        command += ShellQuoted(argument);
    }
    command += " >" + ShellQuoted(c.stdoutTo) + " 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    const std::string out = ReadFileText((m_dir / "out.txt").string());
    const std::string err = ReadFileText((m_dir / "err.txt").string());
    if (c.outHas.empty())
        EXPECT_EQ(out, "");
    else
        EXPECT_NE(out.find(c.outHas), std::string::npos) << out;
    if (c.errHas.empty())
        EXPECT_EQ(err, "");
    else
        EXPECT_NE(err.find(c.errHas), std::string::npos) << err;
}

INSTANTIATE_TEST_SUITE_P(Options, CommandLineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CommandLineCase>& info) { return info.param.name; });

}  // namespace
