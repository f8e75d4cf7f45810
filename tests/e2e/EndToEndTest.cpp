// The real program in a virtual X display under a window manager, driven
// only by key presses from xdotool and read by outside programs: xclip for
// the clipboard, ImageMagick for the saved file and the screenshots. Every
// step waits on what it expects to see, under a time limit.

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/PrivateXServer.h"

#include "platform/1-core/Bitmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using dibtest::CChildProcess;
using dibtest::Clock;

constexpr const char* kMainTitle = "Corvane -- Skin Effects";
constexpr const char* kControlsTitle = "Corvane Controls";

// Polls the condition every few milliseconds until it holds or the time is
// up.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// What a BMP file holds: its size and depth, and its bits as stored.
struct CBmpContent {
    LONG width = 0;
    LONG height = 0;
    WORD bitCount = 0;
    std::string bits;

    bool operator==(const CBmpContent&) const = default;
};

std::optional<CBmpContent> ParseBmp(const std::string& bytes)
{
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    if (bytes.size() < sizeof(file) + sizeof(info))
        return std::nullopt;
    std::memcpy(&file, bytes.data(), sizeof(file));
    std::memcpy(&info, bytes.data() + sizeof(file), sizeof(info));
    if (file.bfType != kBitmapSignature || file.bfOffBits > bytes.size())
        return std::nullopt;
    return CBmpContent{info.biWidth, info.biHeight, info.biBitCount, bytes.substr(file.bfOffBits)};
}

void PrintTo(const CBmpContent& content, std::ostream* os)
{
    *os << content.width << "x" << content.height << "x" << content.bitCount << ", " << content.bits.size()
        << " bytes of bits";
}

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* pszProgram :
             {"Xvfb", "openbox", "xdotool", "xclip", "xprop", "xwininfo", "import", "identify"}) {
            if (dibtest::FindProgram(pszProgram).empty())
                GTEST_SKIP() << pszProgram << " is needed for the end-to-end test";
        }
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(m_dir.filePath("runtime")));
        QFile::setPermissions(m_dir.filePath("runtime"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_artifacts = QString::fromUtf8(CORVANE_BINARY_DIR) + "/tests/e2e/artifacts";
        ASSERT_TRUE(QDir().mkpath(m_artifacts));

        // The server outlives the program's starts and ends, one after the
        // other, under the one window manager.
        ASSERT_TRUE(m_server.Start(dibtest::FindProgram("Xvfb"), "1024x768x24", true))
            << "Xvfb did not report a display";
        m_environment = {{"DISPLAY", m_server.Display()},
                         {"QT_QPA_PLATFORM", "xcb"},
                         {"XDG_CONFIG_HOME", m_dir.filePath("config").toStdString()},
                         {"XDG_RUNTIME_DIR", m_dir.filePath("runtime").toStdString()},
                         {"HOME", m_dir.path().toStdString()}};
        ASSERT_TRUE(m_windowManager.Start({dibtest::FindProgram("openbox")}, m_environment));
        ASSERT_TRUE(WaitFor(
            [this] {
                return Output({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos;
            },
            30s))
            << "openbox did not take over the display";
    }

    void TearDown() override
    {
        if (m_environment.empty())
            return;
        // The last state of the screen, for whoever looks into a failure.
        Run({"import", "-window", "root", (m_artifacts + "/screen.png").toStdString()});
    }

    // Runs a helper program to its end; its output, empty when it failed.
    std::string Output(const std::vector<std::string>& argv)
    {
        std::vector<std::string> full = argv;
        full[0] = dibtest::FindProgram(argv[0]);
        return dibtest::RunForOutput(full, m_environment, 20s).value_or(std::string());
    }

    bool Run(const std::vector<std::string>& argv)
    {
        std::vector<std::string> full = argv;
        full[0] = dibtest::FindProgram(argv[0]);
        return dibtest::RunForOutput(full, m_environment, 20s).has_value();
    }

    void Key(const std::string& keys) { ASSERT_TRUE(Run({"xdotool", "key", "--clearmodifiers", keys})) << keys; }

    std::string ActiveWindowName()
    {
        std::string name = Output({"xdotool", "getactivewindow", "getwindowname"});
        while (!name.empty() && name.back() == '\n')
            name.pop_back();
        return name;
    }

    bool WaitForActiveWindow(const std::string& name)
    {
        return WaitFor([&] { return ActiveWindowName() == name; }, 30s);
    }

    std::optional<CBmpContent> Clipboard()
    {
        return ParseBmp(Output({"xclip", "-selection", "clipboard", "-t", "image/bmp", "-o"}));
    }

    // Copies with Ctrl+C and waits until the clipboard holds the expected
    // picture.
    bool CopyAndExpect(const CBmpContent& expected)
    {
        Key("ctrl+c");
        return WaitFor([&] { return Clipboard() == expected; }, 30s);
    }

    bool StartProgram(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv = {CORVANE_PROGRAM};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return m_program.Start(argv, m_environment);
    }

    // A rectangle of the screen.
    struct CArea {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        // As ImageMagick's -crop takes it.
        std::string Geometry() const
        {
            return std::to_string(width) + "x" + std::to_string(height) + "+" + std::to_string(x) + "+" +
                   std::to_string(y);
        }
    };

    // The part of the screen that the window and the frame that the window
    // manager put around it cover.
    CArea WindowArea(const std::string& window)
    {
        const std::string info = Output({"xwininfo", "-id", window});
        auto field = [&](const std::string& label) {
            const std::size_t at = info.find(label);
            return at == std::string::npos ? 0 : std::stoi(info.substr(at + label.size()));
        };
        // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
        const std::string extents = Output({"xprop", "-id", window, "_NET_FRAME_EXTENTS"});
        int left = 0, right = 0, top = 0, bottom = 0;
        if (const std::size_t at = extents.find('='); at != std::string::npos)
            std::sscanf(extents.c_str() + at + 1, "%d, %d, %d, %d", &left, &right, &top, &bottom);
        return CArea{std::max(0, field("Absolute upper-left X:") - left),
                     std::max(0, field("Absolute upper-left Y:") - top), field("Width:") + left + right,
                     field("Height:") + top + bottom};
    }

    // Crops a screenshot of the whole screen to the window with its frame.
    void SaveWindowPicture(const std::string& window, const QString& path)
    {
        EXPECT_TRUE(
            Run({"import", "-window", "root", "-crop", WindowArea(window).Geometry(), "+repage", path.toStdString()}));
    }

    // What the screen shows in the area.
    std::optional<CBmpContent> Shot(const CArea& area)
    {
        return ParseBmp(
            Output({"import", "-window", "root", "-crop", area.Geometry(), "+repage", "-type", "TrueColor", "bmp3:-"}));
    }

    QTemporaryDir m_dir;
    QString m_artifacts;
    dibtest::CPrivateXServer m_server;
    CChildProcess m_windowManager;
    CChildProcess m_program;
    dibtest::Environment m_environment;
};

TEST_F(EndToEndTest, ApplyCopyUndoSaveAsAndCloseWithoutSaving)
{
    const QString portrait = QString::fromUtf8(CORVANE_SOURCE_DIR) + "/examples/astronaut.bmp";
    const std::string portraitBytes = ReadFileText(portrait.toStdString());
    ASSERT_FALSE(portraitBytes.empty());
    const std::optional<CBmpContent> original = ParseBmp(portraitBytes);
    ASSERT_TRUE(original);

    // What the command-line tool makes of the same file with the start values.
    const QString reference = m_dir.filePath("reference.bmp");
    ASSERT_TRUE(
        dibtest::RunForOutput({CORVANE_APPLY_PROGRAM, portrait.toStdString(), reference.toStdString()}, {}, 60s));
    const std::optional<CBmpContent> applied = ParseBmp(ReadFileText(reference.toStdString()));
    ASSERT_TRUE(applied);
    ASSERT_NE(*applied, *original);

    ASSERT_TRUE(StartProgram({portrait.toStdString()}));
    std::string window;
    ASSERT_TRUE(WaitFor(
        [&] {
            window = Output({"xdotool", "search", "--name", kMainTitle});
            return !window.empty();
        },
        60s))
        << "the main window did not appear";
    window = window.substr(0, window.find('\n'));
    ASSERT_TRUE(Run({"xdotool", "windowactivate", "--sync", window}));
    ASSERT_TRUE(WaitForActiveWindow(kMainTitle));

    // Ctrl+T, then Enter: Apply with the start values.
    Key("ctrl+t");
    ASSERT_TRUE(WaitForActiveWindow(kControlsTitle));
    SaveWindowPicture(window, m_artifacts + "/corvane-controls.png");
    Key("Return");
    ASSERT_TRUE(WaitForActiveWindow(kMainTitle));
    ASSERT_TRUE(CopyAndExpect(*applied)) << "the clipboard does not hold what corvane-apply writes";
    SaveWindowPicture(window, m_artifacts + "/corvane-applied.png");

    // Undo gives the opened picture back, Undo again the applied one.
    Key("ctrl+z");
    ASSERT_TRUE(CopyAndExpect(*original)) << "Undo did not give the original pixels";
    Key("ctrl+z");
    ASSERT_TRUE(CopyAndExpect(*applied));

    // File>Save As through the real save dialog, the name typed.
    const QString saved = m_dir.filePath("saved.bmp");
    Key("alt+f");
    Key("a");
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string name = ActiveWindowName();
            return !name.empty() && name != kMainTitle;
        },
        30s))
        << "no save dialog";
    ASSERT_TRUE(Run({"xdotool", "type", "--delay", "10", saved.toStdString()}));
    Key("Return");
    ASSERT_TRUE(WaitForActiveWindow(kMainTitle));
    ASSERT_TRUE(WaitFor([&] { return ParseBmp(ReadFileText(saved.toStdString())) == applied; }, 30s))
        << "the saved file does not read back to the applied picture";
    const std::string identified = Output({"identify", saved.toStdString()});
    EXPECT_NE(identified.find("BMP"), std::string::npos) << identified;
    EXPECT_NE(identified.find("512x512"), std::string::npos) << identified;

    // Save As leaves the image modified, so closing asks; No ends the program.
    Key("alt+F4");
    ASSERT_TRUE(WaitForActiveWindow("Corvane")) << "closing did not ask whether to save";
    Key("alt+n");
    EXPECT_EQ(m_program.Wait(30s), std::optional<int>(0));
    EXPECT_EQ(ParseBmp(ReadFileText(saved.toStdString())), applied);
}

// The Controls dialog's values are typed as a user types them; the screen
// shows the preview behind the dialog, then the picture as it was after Esc,
// and Apply still gives exactly what corvane-apply gives with those values.
TEST_F(EndToEndTest, PreviewFollowsTheTypedValuesAndApplyStillMatchesCorvaneApply)
{
    const QString portrait = QString::fromUtf8(CORVANE_SOURCE_DIR) + "/examples/astronaut.bmp";
    const QString reference = m_dir.filePath("reference.bmp");
    ASSERT_TRUE(dibtest::RunForOutput({CORVANE_APPLY_PROGRAM, "--detail", "12", "--smoothness", "4", "--center-weight",
                                       "70", portrait.toStdString(), reference.toStdString()},
                                      {}, 60s));
    const std::optional<CBmpContent> applied = ParseBmp(ReadFileText(reference.toStdString()));
    ASSERT_TRUE(applied);

    ASSERT_TRUE(StartProgram({portrait.toStdString()}));
    std::string window;
    ASSERT_TRUE(WaitFor(
        [&] {
            window = Output({"xdotool", "search", "--name", kMainTitle});
            return !window.empty();
        },
        60s))
        << "the main window did not appear";
    window = window.substr(0, window.find('\n'));
    ASSERT_TRUE(Run({"xdotool", "windowactivate", "--sync", window}));
    ASSERT_TRUE(WaitForActiveWindow(kMainTitle));
    const CArea mainArea = WindowArea(window);
    const std::optional<CBmpContent> before = Shot(mainArea);
    ASSERT_TRUE(before);

    // The dialog sits over the middle of the picture; the strip of the main
    // window left of it shows the view and nothing of the dialog.
    Key("ctrl+t");
    ASSERT_TRUE(WaitForActiveWindow(kControlsTitle));
    const std::string dialog = Output({"xdotool", "getactivewindow"});
    const CArea dialogArea = WindowArea(dialog.substr(0, dialog.find('\n')));
    ASSERT_GT(dialogArea.x, mainArea.x + 64) << "no part of the view lies beside the dialog";
    const CArea besideDialog{mainArea.x, mainArea.y, dialogArea.x - mainArea.x, mainArea.height};
    const std::optional<CBmpContent> unchanged = Shot(besideDialog);
    ASSERT_TRUE(unchanged);

    // Apply has the focus first; two Tabs reach the detail edit and select
    // its text, which the typed digits replace.
    Key("Tab");
    Key("Tab");
    ASSERT_TRUE(Run({"xdotool", "type", "--delay", "30", "12"}));
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::optional<CBmpContent> shot = Shot(besideDialog);
            return shot && *shot != *unchanged;
        },
        30s))
        << "the view beside the dialog did not change";
    SaveWindowPicture(window, m_artifacts + "/corvane-preview.png");

    Key("Escape");
    ASSERT_TRUE(WaitForActiveWindow(kMainTitle));
    EXPECT_TRUE(WaitFor([&] { return Shot(mainArea) == before; }, 30s))
        << "Esc did not bring back the picture as it was";

    // The same values again, through every field, and Apply.
    Key("ctrl+t");
    ASSERT_TRUE(WaitForActiveWindow(kControlsTitle));
    Key("Tab");
    Key("Tab");
    ASSERT_TRUE(Run({"xdotool", "type", "--delay", "30", "12"}));
    Key("Tab");
    Key("Tab");
    ASSERT_TRUE(Run({"xdotool", "type", "--delay", "30", "4"}));
    Key("Tab");
    ASSERT_TRUE(Run({"xdotool", "type", "--delay", "30", "70"}));
    Key("Return");
    ASSERT_TRUE(WaitForActiveWindow(kMainTitle));
    EXPECT_TRUE(CopyAndExpect(*applied)) << "the clipboard does not hold what corvane-apply writes";

    Key("alt+F4");
    ASSERT_TRUE(WaitForActiveWindow("Corvane")) << "closing did not ask whether to save";
    Key("alt+n");
    EXPECT_EQ(m_program.Wait(30s), std::optional<int>(0));
}

TEST_F(EndToEndTest, FileThatDoesNotExistIsReportedAndEndsTheProgramWithAFailure)
{
    ASSERT_TRUE(StartProgram({m_dir.filePath("missing.bmp").toStdString()}));
    ASSERT_TRUE(WaitForActiveWindow("Corvane")) << "no message about the missing file";
    Key("Return");
    const std::optional<int> status = m_program.Wait(30s);
    ASSERT_TRUE(status);
    EXPECT_NE(*status, 0);
    EXPECT_TRUE(Output({"xdotool", "search", "--name", kMainTitle}).empty());
}

// Without an X server or a Wayland compositor the program says so in one
// line and fails, instead of the toolkit's abort. The runtime folder is an
// empty one of the test's, so that no compositor of the machine's answers.
TEST(NoDisplayTest, SaysSoInOneLineAndFails)
{
    struct Case {
        const char* pszDisplay;  // null: not set
        const char* pszWaylandDisplay;
        const char* pszPlatform;
        const char* pszPlatformArgument;  // Qt's -platform, which wins over QT_QPA_PLATFORM
        const char* pszMessage;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, "Corvane: no display to open; DISPLAY is not set.\n"},
        {":4093", nullptr, nullptr, nullptr, "Corvane: cannot open the display \":4093\".\n"},
        {nullptr, "wayland-none", nullptr, nullptr,
         "Corvane: cannot open the Wayland display \"wayland-none\"; DISPLAY is not set.\n"},
        {":4093", "wayland-none", nullptr, nullptr,
         "Corvane: cannot open the display \":4093\" nor the Wayland display \"wayland-none\".\n"},
        {nullptr, nullptr, "wayland", nullptr, "Corvane: cannot open the Wayland display \"wayland-0\".\n"},
        {":4093", "wayland-none", "xcb", nullptr, "Corvane: cannot open the display \":4093\".\n"},
        {":4093", "wayland-none", "xcb", "wayland", "Corvane: cannot open the Wayland display \"wayland-none\".\n"},
    };
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszMessage);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* pszName : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "DISPLAY"})
            environment.remove(pszName);
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        if (c.pszDisplay)
            environment.insert("DISPLAY", c.pszDisplay);
        if (c.pszWaylandDisplay)
            environment.insert("WAYLAND_DISPLAY", c.pszWaylandDisplay);
        if (c.pszPlatform)
            environment.insert("QT_QPA_PLATFORM", c.pszPlatform);
        QProcess program;
        program.setProcessEnvironment(environment);
        QStringList arguments;
        if (c.pszPlatformArgument)
            arguments << "-platform" << c.pszPlatformArgument;
        program.start(CORVANE_PROGRAM, arguments << QString::fromUtf8(CORVANE_SOURCE_DIR) + "/examples/astronaut.bmp");
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_EQ(program.readAllStandardError().toStdString(), c.pszMessage);
    }
}

}  // namespace
