// The real program in a virtual X display under a window manager, driven
// only by key presses from xdotool and read by outside programs: xclip for
// the clipboard, ImageMagick for the saved file and the screenshots; a
// 16-bit file is judged by our own readers, and by tiffinfo where it is. Every
// step waits on what it expects to see, under a time limit.

#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/MemoryByteSource.h"
#include "tests/support/PictureMetadata.h"
#include "tests/support/PrivateXServer.h"
#include "tests/support/ShellQuoted.h"
#include "tests/support/SpecialFiles.h"

#include "codecs/ExifOrientation.h"
#include "codecs/PictureFile.h"
#include "codecs/PngCodec.h"
#include "codecs/SixteenBitChange.h"
#include "dib/Dib.h"
#include "dib/PlainDib.h"
#include "platform/1-core/Bitmap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>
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

// TRUE when a PNG shows the 24-bit picture: same size, and each pixel the
// one its bottom-up blue, green, red row holds.
bool PngShows(const std::string& png, const CBmpContent& content)
{
    const QImage image = QImage::fromData(QByteArray::fromStdString(png), "PNG");
    if (content.bitCount != 24 || image.width() != content.width || image.height() != content.height)
        return false;
    const std::size_t rowBytes = (3 * std::size_t(content.width) + 3) / 4 * 4;
    if (content.bits.size() < rowBytes * std::size_t(content.height))
        return false;
    for (int y = 0; y < image.height(); ++y) {
        const char* pRow = content.bits.data() + rowBytes * std::size_t(content.height - 1 - y);
        for (int x = 0; x < image.width(); ++x) {
            const auto* pPixel = reinterpret_cast<const unsigned char*>(pRow + 3 * x);
            if ((image.pixel(x, y) & 0xFFFFFF) != qRgb(pPixel[2], pPixel[1], pPixel[0]) - 0xFF000000u)
                return false;
        }
    }
    return true;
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
                         {"XDG_CACHE_HOME", m_dir.filePath("cache").toStdString()},
                         {"HOME", m_dir.path().toStdString()}};
        // openbox names its check window on the root early in its start,
        // and only then reads its settings and theme, which can take long
        // on a loaded machine. A window asked to be mapped in between is
        // never managed: it stays unmapped and nothing becomes active. The
        // command openbox runs once it has started says that it now takes
        // windows.
        const QString started = m_dir.filePath("openbox-started");
        // Its focus decisions go to its log in the cache folder, which a
        // failing test keeps.
        ASSERT_TRUE(m_windowManager.Start({dibtest::FindProgram("openbox"), "--debug-focus", "--startup",
                                           "touch " + ShellQuoted(started.toStdString())},
                                          m_environment));
        ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(started); }, 60s)) << "openbox did not finish starting";
        // The first key that xdotool sends switches the server's keyboard to
        // its own device, which tells every client that the keyboard mapping
        // changed; openbox then takes back and makes again the key grabs of
        // its bindings, and a first key that is one of them (Alt+F4) can come
        // in between and go to the program instead. One harmless key now,
        // while no program runs, makes that switch.
        ASSERT_TRUE(Run({"xdotool", "key", "shift"}));
    }

    void TearDown() override
    {
        if (m_environment.empty())
            return;
        // The last state of the screen, for whoever looks into a failure,
        // under the test's name: tests run side by side.
        const QString prefix =
            m_artifacts + '/' + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Run({"import", "-window", "root", (prefix + "-screen.png").toStdString()});
        if (!HasFailure())
            return;
        // Which window had the keyboard, and which windows there were: a
        // key that went nowhere, or a window the window manager never took.
        // The window manager's frames and their parts have no names.
        std::string named;
        std::istringstream tree(Output({"xwininfo", "-root", "-tree"}));
        for (std::string line; std::getline(tree, line);) {
            if (line.find("\": (") != std::string::npos)
                named += line + '\n';
        }
        std::fprintf(stderr,
                     "At the end the active window was %s named \"%s\", the focus on %s; the named windows:\n%s",
                     FirstLine(Output({"xdotool", "getactivewindow"})).c_str(), ActiveWindowName().c_str(),
                     FirstLine(Output({"xdotool", "getwindowfocus", "-f"})).c_str(), named.c_str());
        // A program still running: where its threads are, which tells a
        // key that never came from a program that could not act on it.
        const std::string gdb = dibtest::FindProgram("gdb");
        if (const qint64 pid = m_program.RunningPid(); pid != 0 && !gdb.empty()) {
            std::fprintf(
                stderr, "The program's threads:\n%s",
                dibtest::RunForOutput({gdb, "-p", std::to_string(pid), "-batch", "-ex", "thread apply all bt"}, {}, 60s)
                    .value_or("(gdb did not attach)\n")
                    .c_str());
        }
        const QString log = prefix + "-openbox.log";
        QFile::remove(log);
        if (QFile::copy(m_dir.filePath("cache/openbox/openbox.log"), log))
            std::fprintf(stderr, "openbox's log: %s\n", log.toUtf8().constData());
    }

    static std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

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

    // The window manager calls a window active before the toolkit has taken
    // the keyboard focus for it; a key pressed in between goes nowhere.
    bool WaitForMainWindowFocus()
    {
        if (!WaitForActiveWindow(kMainTitle))
            return false;
        return WaitFor(
            [&] {
                const std::string focus = Output({"xdotool", "getwindowfocus"});
                return focus.substr(0, focus.find('\n')) == m_window;
            },
            30s);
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

    // Starts the program and brings its main window to the front; the
    // window's id, empty when it did not appear.
    std::string StartAndActivate(const std::vector<std::string>& arguments)
    {
        if (!StartProgram(arguments))
            return {};
        // The window has its name before it is mapped, and the window
        // manager ignores a request to activate a window it has not taken
        // yet; under the window manager a window is mapped once it is taken.
        std::string window;
        if (!WaitFor(
                [&] {
                    window = Output({"xdotool", "search", "--onlyvisible", "--name", kMainTitle});
                    return !window.empty();
                },
                60s))
            return {};
        m_window = window.substr(0, window.find('\n'));
        if (!Run({"xdotool", "windowactivate", "--sync", m_window}) || !WaitForMainWindowFocus())
            return {};
        return m_window;
    }

    // Ctrl+T, then Enter: Apply with the values the dialog shows.
    void Apply()
    {
        ASSERT_TRUE(WaitForMainWindowFocus());
        Key("ctrl+t");
        ASSERT_TRUE(WaitForActiveWindow(kControlsTitle));
        Key("Return");
        ASSERT_TRUE(WaitForMainWindowFocus());
    }

    // A file dialog opened by the keys, answered with the path typed.
    void AnswerFileDialog(const std::string& keys, const QString& path)
    {
        Key(keys);
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::string name = ActiveWindowName();
                return !name.empty() && name != kMainTitle;
            },
            30s))
            << "no file dialog after " << keys;
        // As for the main window, the window manager marks the dialog active
        // before it has the keyboard focus; keys typed before then are lost.
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::string focus = Output({"xdotool", "getwindowfocus"});
                const std::string active = Output({"xdotool", "getactivewindow"});
                return !active.empty() && focus == active;
            },
            30s))
            << "the file dialog did not take the keyboard focus";
        ASSERT_TRUE(Run({"xdotool", "type", "--delay", "10", path.toStdString()}));
        Key("Return");
        ASSERT_TRUE(WaitForMainWindowFocus());
    }

    // What corvane-apply makes of the file with the start values, applied
    // that many times.
    std::optional<CBmpContent> Reference(const QString& input, int nRuns)
    {
        const QString output = m_dir.filePath(QString("reference-%1.bmp").arg(nRuns));
        if (!dibtest::RunForOutput(
                {CORVANE_APPLY_PROGRAM, "--runs", std::to_string(nRuns), input.toStdString(), output.toStdString()}, {},
                60s))
            return std::nullopt;
        return ParseBmp(ReadFileText(output.toStdString()));
    }

    // The example portrait copied into the test's folder, since a save
    // may write it.
    QString CopyOfPortrait()
    {
        const QString portrait = QString::fromUtf8(CORVANE_SOURCE_DIR) + "/examples/astronaut.bmp";
        const QString copy = m_dir.filePath("original.bmp");
        return QFile::copy(portrait, copy) ? copy : QString();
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
    // The main window's id, as xdotool prints it.
    std::string m_window;
    dibtest::Environment m_environment;
};

TEST_F(EndToEndTest, ApplyCopyUndoSaveAsAndCloseWithoutAQuestion)
{
    const QString portrait = CopyOfPortrait();
    ASSERT_FALSE(portrait.isEmpty());
    const std::string portraitBytes = ReadFileText(portrait.toStdString());
    const std::optional<CBmpContent> original = ParseBmp(portraitBytes);
    ASSERT_TRUE(original);
    const std::optional<CBmpContent> applied = Reference(portrait, 1);
    ASSERT_TRUE(applied);
    ASSERT_NE(*applied, *original);

    const std::string window = StartAndActivate({portrait.toStdString()});
    ASSERT_FALSE(window.empty()) << "the main window did not appear";

    // Ctrl+T, then Enter: Apply with the start values.
    Key("ctrl+t");
    ASSERT_TRUE(WaitForActiveWindow(kControlsTitle));
    SaveWindowPicture(window, m_artifacts + "/corvane-controls.png");
    Key("Return");
    ASSERT_TRUE(WaitForMainWindowFocus());
    ASSERT_TRUE(CopyAndExpect(*applied)) << "the clipboard does not hold what corvane-apply writes";
    EXPECT_TRUE(PngShows(Output({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}), *applied))
        << "the clipboard's PNG is not the applied picture";
    SaveWindowPicture(window, m_artifacts + "/corvane-applied.png");

    // Undo gives the opened picture back, Undo again the applied one.
    Key("ctrl+z");
    ASSERT_TRUE(CopyAndExpect(*original)) << "Undo did not give the original pixels";
    Key("ctrl+z");
    ASSERT_TRUE(CopyAndExpect(*applied));

    // File>Save As through the real save dialog, the name typed.
    const QString saved = m_dir.filePath("saved.bmp");
    Key("alt+f");
    ASSERT_NO_FATAL_FAILURE(AnswerFileDialog("a", saved));
    ASSERT_TRUE(WaitFor([&] { return ParseBmp(ReadFileText(saved.toStdString())) == applied; }, 30s))
        << "the saved file does not read back to the applied picture";
    const std::string identified = Output({"identify", saved.toStdString()});
    EXPECT_NE(identified.find("BMP"), std::string::npos) << identified;
    EXPECT_NE(identified.find("512x512"), std::string::npos) << identified;

    // The picture now is the saved file: closing has nothing to ask.
    Key("alt+F4");
    EXPECT_EQ(m_program.Wait(30s), std::optional<int>(0)) << "closing asked after Save As";
    EXPECT_EQ(ParseBmp(ReadFileText(saved.toStdString())), applied);
    EXPECT_EQ(ReadFileText(portrait.toStdString()), portraitBytes);
}

// Opened with File>Open, applied, saved under a new name and applied again:
// Yes to the question before closing writes the copy, never the original.
TEST_F(EndToEndTest, SaveAsThenApplyAgainAndCloseSavesTheCopy)
{
    const QString portrait = CopyOfPortrait();
    ASSERT_FALSE(portrait.isEmpty());
    const std::string portraitBytes = ReadFileText(portrait.toStdString());
    const std::optional<CBmpContent> once = Reference(portrait, 1);
    const std::optional<CBmpContent> twice = Reference(portrait, 2);
    ASSERT_TRUE(once && twice);
    ASSERT_NE(*once, *twice);

    ASSERT_FALSE(StartAndActivate({}).empty()) << "the main window did not appear";
    ASSERT_NO_FATAL_FAILURE(AnswerFileDialog("ctrl+o", portrait));
    ASSERT_NO_FATAL_FAILURE(Apply());
    const QString copy = m_dir.filePath("copy.bmp");
    Key("alt+f");
    ASSERT_NO_FATAL_FAILURE(AnswerFileDialog("a", copy));
    ASSERT_TRUE(WaitFor([&] { return ParseBmp(ReadFileText(copy.toStdString())) == once; }, 30s));
    ASSERT_NO_FATAL_FAILURE(Apply());

    Key("alt+F4");
    ASSERT_TRUE(WaitForActiveWindow("Corvane")) << "closing did not ask whether to save";
    Key("alt+y");
    EXPECT_EQ(m_program.Wait(30s), std::optional<int>(0));
    EXPECT_EQ(ParseBmp(ReadFileText(copy.toStdString())), twice);
    EXPECT_EQ(ReadFileText(portrait.toStdString()), portraitBytes);
}

// Started with one file, File>Open of another, Apply: Yes to the question
// before closing writes the file opened last, never the one of the command
// line.
TEST_F(EndToEndTest, FileOpenAfterTheCommandLineFileThenApplyAndCloseSavesTheOpenedFile)
{
    const QString first = CopyOfPortrait();
    ASSERT_FALSE(first.isEmpty());
    const std::string firstBytes = ReadFileText(first.toStdString());
    // The second file is another picture: the portrait as corvane-apply
    // leaves it.
    const QString second = m_dir.filePath("second.bmp");
    ASSERT_TRUE(dibtest::RunForOutput({CORVANE_APPLY_PROGRAM, first.toStdString(), second.toStdString()}, {}, 60s));
    const std::optional<CBmpContent> secondApplied = Reference(second, 1);
    ASSERT_TRUE(secondApplied);
    ASSERT_NE(ParseBmp(ReadFileText(second.toStdString())), secondApplied);
    ASSERT_NE(ParseBmp(firstBytes), secondApplied);

    ASSERT_FALSE(StartAndActivate({first.toStdString()}).empty()) << "the main window did not appear";
    ASSERT_NO_FATAL_FAILURE(AnswerFileDialog("ctrl+o", second));
    ASSERT_NO_FATAL_FAILURE(Apply());
    ASSERT_TRUE(CopyAndExpect(*secondApplied)) << "Apply did not change the opened picture";

    Key("alt+F4");
    ASSERT_TRUE(WaitForActiveWindow("Corvane")) << "closing did not ask whether to save";
    Key("alt+y");
    EXPECT_EQ(m_program.Wait(30s), std::optional<int>(0));
    EXPECT_EQ(ParseBmp(ReadFileText(second.toStdString())), secondApplied);
    EXPECT_TRUE(ReadFileText(first.toStdString()) == firstBytes) << "the command line's file was written";
}

// A JPEG as a camera writes it: the picture stored turned a quarter to the
// left, with an EXIF block saying so (orientation 6: rotate clockwise to
// show) and an ICC profile, put in behind ImageMagick's JFIF marker.
std::string CameraJpeg(const std::string& jpeg)
{
    auto marker = [](unsigned char code, const std::string& payload) {
        const std::size_t length = payload.size() + 2;
        return std::string{'\xFF', static_cast<char>(code), static_cast<char>(length >> 8),
                           static_cast<char>(length & 0xFF)} +
               payload;
    };
    const Bytes exif = ExifWithOrientation(6);
    const Bytes icc = MinimalIccProfile();
    const std::string app1 = marker(0xE1, std::string("Exif\0\0", 6) + std::string(exif.begin(), exif.end()));
    const std::string app2 =
        marker(0xE2, std::string("ICC_PROFILE\0\x01\x01", 14) + std::string(icc.begin(), icc.end()));
    std::size_t at = 2;
    if (jpeg.size() > 6 && static_cast<unsigned char>(jpeg[3]) == 0xE0)
        at += 2 + (static_cast<unsigned char>(jpeg[4]) << 8 | static_cast<unsigned char>(jpeg[5]));
    return jpeg.substr(0, at) + app1 + app2 + jpeg.substr(at);
}

// File>Open of a camera's JPEG shows it upright; Apply treats the picture as
// it is seen, and Save writes a JPEG, upright, whose EXIF says so and which
// keeps the profile: byte for byte what corvane-apply writes of the same file
// at the quality the file's tables tell.
TEST_F(EndToEndTest, CameraJpegOpensUprightAndSaveWritesItBackAsJpegWithItsMetadata)
{
    if (dibtest::FindProgram("convert").empty())
        GTEST_SKIP() << "ImageMagick's convert is needed to make the camera's file";
    const QString portrait = CopyOfPortrait();
    ASSERT_FALSE(portrait.isEmpty());
    // Taller than wide as it is seen, wider than tall as it is stored.
    const QString seen = m_dir.filePath("seen.bmp");
    ASSERT_TRUE(dibtest::RunForOutput({dibtest::FindProgram("convert"), portrait.toStdString(), "-crop", "320x512+96+0",
                                       "+repage", "BMP3:" + seen.toStdString()},
                                      {}, 60s));
    const QString stored = m_dir.filePath("stored.jpg");
    ASSERT_TRUE(dibtest::RunForOutput(
        {dibtest::FindProgram("convert"), seen.toStdString(), "-rotate", "-90", "-quality", "92", stored.toStdString()},
        {}, 60s));
    const QString camera = m_dir.filePath("camera.jpg");
    ASSERT_TRUE(WriteFileText(camera.toStdString(), CameraJpeg(ReadFileText(stored.toStdString()))));
    const std::string cameraBytes = ReadFileText(camera.toStdString());

    const std::optional<CBmpContent> original = ParseBmp(ReadFileText(seen.toStdString()));
    ASSERT_TRUE(original);
    ASSERT_EQ(original->width, 320);
    ASSERT_EQ(original->height, 512);
    const std::optional<CBmpContent> upright = Reference(camera, 0);
    const std::optional<CBmpContent> applied = Reference(camera, 1);
    ASSERT_TRUE(upright && applied);
    ASSERT_EQ(upright->width, original->width);
    ASSERT_EQ(upright->height, original->height);
    // Turned the right way: only the JPEG's loss lies between the two.
    ASSERT_EQ(upright->bits.size(), original->bits.size());
    double difference = 0;
    for (std::size_t i = 0; i < original->bits.size(); ++i)
        difference += std::abs(int(static_cast<unsigned char>(upright->bits[i])) -
                               int(static_cast<unsigned char>(original->bits[i])));
    ASSERT_LT(difference / double(original->bits.size()), 6.0) << "corvane-apply does not read the file upright";
    const QString expectedJpeg = m_dir.filePath("expected.jpg");
    ASSERT_TRUE(dibtest::RunForOutput(
        {CORVANE_APPLY_PROGRAM, "--quality", "92", camera.toStdString(), expectedJpeg.toStdString()}, {}, 60s));
    const std::string expectedBytes = ReadFileText(expectedJpeg.toStdString());
    ASSERT_FALSE(expectedBytes.empty());

    ASSERT_FALSE(StartAndActivate({}).empty()) << "the main window did not appear";
    ASSERT_NO_FATAL_FAILURE(AnswerFileDialog("ctrl+o", camera));
    EXPECT_TRUE(WaitFor([&] { return ActiveWindowName() == kMainTitle; }, 30s));
    ASSERT_TRUE(CopyAndExpect(*upright)) << "the picture is not shown upright";
    ASSERT_NO_FATAL_FAILURE(Apply());
    ASSERT_TRUE(CopyAndExpect(*applied)) << "Apply did not treat the upright picture";

    Key("ctrl+s");
    ASSERT_TRUE(WaitFor([&] { return ReadFileText(camera.toStdString()) != cameraBytes; }, 30s))
        << "Save did not write the file";
    EXPECT_TRUE(WaitFor([&] { return ReadFileText(camera.toStdString()) == expectedBytes; }, 30s))
        << "the saved file is not the JPEG that corvane-apply writes";

    // As a peer reads it: a JPEG of the upright size, upright, with its
    // camera's make and its profile.
    const std::string verbose = Output({"identify", "-verbose", camera.toStdString()});
    EXPECT_NE(verbose.find("Format: JPEG"), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("Geometry: " + std::to_string(original->width) + "x" + std::to_string(original->height)),
              std::string::npos)
        << verbose;
    // ImageMagick names the EXIF orientation in words of its own, for
    // every version: 1 is "TopLeft", the 6 the camera wrote "RightTop".
    EXPECT_NE(verbose.find("Orientation: TopLeft"), std::string::npos) << verbose;
    EXPECT_EQ(verbose.find("RightTop"), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("exif:Make: Corvane"), std::string::npos) << verbose;
    EXPECT_NE(verbose.find("Profile-icc: " + std::to_string(MinimalIccProfile().size()) + " bytes"), std::string::npos)
        << verbose;

    Key("alt+F4");
    EXPECT_EQ(m_program.Wait(30s), std::optional<int>(0)) << "closing asked although the picture was saved";
}

// The 16-bit samples of a PNG or TIFF file as our own readers give them,
// rows from the top; nothing when the file cannot be read or has 8 bits.
std::optional<std::vector<std::uint16_t>> SixteenBitSamples(const std::string& bytes)
{
    const std::optional<PictureFormat> format =
        FormatOfContent(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (!format || !IsPictureFileFormat(*format))
        return std::nullopt;
    const Bytes held(bytes.begin(), bytes.end());
    CMemorySource source(held);
    CDibSkin dib;
    CPictureExtras extras;
    if (!DecodePictureFile(*format, source, CDecodeLimits(), dib, extras).Succeeded() || extras.samples16.empty())
        return std::nullopt;
    return extras.samples16;
}

struct SixteenBitCase {
    const char* name;
    PictureFormat format;
};

// Where the value of the orientation tag (274) of a little- or big-endian
// classic TIFF file's first directory lies; 0 where it has none.
std::size_t TiffOrientationAt(const std::vector<std::uint8_t>& file)
{
    if (file.size() < 8)
        return 0;
    const bool little = file[0] == 'I';
    const auto read = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint32_t{file[at + std::size_t(little ? i : bytes - 1 - i)]} << (8 * i);
        return value;
    };
    const std::size_t first = read(4, 4);
    if (first + 2 > file.size())
        return 0;
    const std::size_t count = read(first, 2);
    for (std::size_t i = 0; i < count && first + 2 + 12 * (i + 1) <= file.size(); ++i)
        if (read(first + 2 + 12 * i, 2) == 274)
            return first + 2 + 12 * i + 8;
    return 0;
}

// File>Open of a 16-bit PNG and a 16-bit TIFF made of the portrait, with
// values between the 8-bit steps, stored turned as a camera stores them
// (orientation 6, in the PNG's EXIF and the TIFF's own tag) with a camera's
// EXIF and an ICC profile; Apply, then Save: the file keeps its format and
// its 16 bits, as its own header says, its samples are those that
// corvane-apply writes of the same file with the same values, upright, and
// it keeps its EXIF, saying orientation 1, and its profile.
TEST_F(EndToEndTest, SixteenBitPngAndTiffStaySixteenBitThroughApplyAndSave)
{
    const QString portrait = CopyOfPortrait();
    ASSERT_FALSE(portrait.isEmpty());
    const std::optional<CBmpContent> original = ParseBmp(ReadFileText(portrait.toStdString()));
    ASSERT_TRUE(original);
    ASSERT_EQ(original->bitCount, 24);
    const auto width = static_cast<std::uint32_t>(original->width);
    const auto height = static_cast<std::uint32_t>(std::abs(original->height));
    const std::size_t rowBytes = (3 * std::size_t{width} + 3) / 4 * 4;
    ASSERT_GE(original->bits.size(), rowBytes * height);
    std::vector<std::uint16_t> upright;
    for (std::uint32_t y = 0; y < height; ++y) {
        const char* pRow = original->bits.data() + rowBytes * (original->height > 0 ? height - 1 - y : y);
        for (std::uint32_t i = 0; i < 3 * width; ++i) {
            const int v16 = 257 * static_cast<unsigned char>(pRow[i]) + int((i * 37 + y * 11) % 201) - 100;
            upright.push_back(static_cast<std::uint16_t>(std::clamp(v16, 0, 65535)));
        }
    }
    // Stored a quarter turn back: stored pixel (x, y) is upright pixel
    // (width - 1 - y, x).
    CDibSkin dib;
    ASSERT_TRUE(AllocatePlain24BitDib(dib, height, width));
    CPictureExtras extras;
    extras.exif = CameraExif(6);
    extras.icc = MinimalIccProfile();
    for (std::uint32_t y = 0; y < width; ++y)
        for (std::uint32_t x = 0; x < height; ++x)
            for (std::uint32_t c = 0; c < 3; ++c) {
                const std::uint16_t sample = upright[3 * (std::size_t{width} * x + (width - 1 - y)) + c];
                extras.samples16.push_back(sample);
                Plain24BitRowFromTop(dib, y)[3 * x + c] = EightBitOfSixteen(sample);
            }
    const SixteenBitCase cases[] = {{"deep.png", PictureFormat::Png}, {"deep.tif", PictureFormat::Tiff}};
    const bool bTiffInfo = !dibtest::FindProgram("tiffinfo").empty();
    for (const SixteenBitCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> encoded;
        ASSERT_TRUE(EncodePictureFile(c.format, dib, extras, 90, encoded).Succeeded());
        if (c.format == PictureFormat::Tiff) {
            const std::size_t orientation = TiffOrientationAt(encoded);
            ASSERT_NE(orientation, 0u);
            encoded[orientation + (encoded[0] == 'I' ? 0 : 1)] = 6;
        }
        const QString file = m_dir.filePath(c.name);
        const std::string fileBytes(encoded.begin(), encoded.end());
        ASSERT_TRUE(WriteFileText(file.toStdString(), fileBytes));
        ASSERT_EQ(SixteenBitSamples(fileBytes), upright);

        const std::optional<CBmpContent> shown = Reference(file, 0);
        const std::optional<CBmpContent> applied = Reference(file, 1);
        ASSERT_TRUE(shown && applied);
        ASSERT_EQ(shown->width, original->width) << "corvane-apply does not read the file upright";
        ASSERT_EQ(std::abs(shown->height), std::abs(original->height));
        const QString expectedFile = m_dir.filePath(QString("expected-") + c.name);
        ASSERT_TRUE(
            dibtest::RunForOutput({CORVANE_APPLY_PROGRAM, file.toStdString(), expectedFile.toStdString()}, {}, 60s));
        const std::optional<std::vector<std::uint16_t>> expected =
            SixteenBitSamples(ReadFileText(expectedFile.toStdString()));
        ASSERT_TRUE(expected) << "corvane-apply did not write 16 bits";
        ASSERT_NE(*expected, upright);

        ASSERT_FALSE(StartAndActivate({}).empty()) << "the main window did not appear";
        ASSERT_NO_FATAL_FAILURE(AnswerFileDialog("ctrl+o", file));
        ASSERT_TRUE(CopyAndExpect(*shown)) << "the picture is not shown";
        ASSERT_NO_FATAL_FAILURE(Apply());
        ASSERT_TRUE(CopyAndExpect(*applied)) << "Apply did not treat the picture";
        Key("ctrl+s");
        ASSERT_TRUE(WaitFor([&] { return ReadFileText(file.toStdString()) != fileBytes; }, 30s))
            << "Save did not write the file";
        // The file is replaced by a rename once it is complete.
        EXPECT_TRUE(WaitFor([&] { return SixteenBitSamples(ReadFileText(file.toStdString())) == expected; }, 30s))
            << "the saved file does not hold the 16-bit samples that corvane-apply writes";
        const std::string saved = ReadFileText(file.toStdString());
        EXPECT_EQ(FormatOfContent(reinterpret_cast<const unsigned char*>(saved.data()), saved.size()),
                  std::optional<PictureFormat>(c.format));
        if (c.format == PictureFormat::Png) {
            // The IHDR chunk's bit depth, behind the signature, the chunk's
            // length and type, the width and the height.
            ASSERT_GT(saved.size(), 24u);
            EXPECT_EQ(static_cast<unsigned char>(saved[24]), 16);
        } else if (bTiffInfo) {
            // tiffinfo names the tag so in every version.
            const std::string info = Output({"tiffinfo", file.toStdString()});
            EXPECT_NE(info.find("Bits/Sample: 16"), std::string::npos) << info;
        }
        // Upright in the file itself: its rows from the top left, and its
        // EXIF saying so too.
        const std::vector<std::uint8_t> savedBytes(saved.begin(), saved.end());
        CMemorySource source(savedBytes);
        CDibSkin savedDib;
        CPictureExtras kept;
        if (c.format == PictureFormat::Png) {
            ASSERT_TRUE(DecodePng(source, CDecodeLimits(), savedDib, kept).Succeeded());
        } else {
            const std::size_t orientation = TiffOrientationAt(savedBytes);
            ASSERT_NE(orientation, 0u);
            EXPECT_EQ(savedBytes[orientation] + savedBytes[orientation + 1], 1);
            ASSERT_TRUE(DecodePictureFile(c.format, source, CDecodeLimits(), savedDib, kept).Succeeded());
        }
        EXPECT_EQ(ExifOrientationOf(kept.exif), 1);
        const std::string exifText(kept.exif.begin(), kept.exif.end());
        EXPECT_NE(exifText.find("Corvane"), std::string::npos);
        EXPECT_NE(exifText.find("2026:12:31 23:59:58"), std::string::npos) << "the EXIF directory was lost";
        EXPECT_EQ(kept.icc, MinimalIccProfile());

        Key("alt+F4");
        EXPECT_EQ(m_program.Wait(30s), std::optional<int>(0)) << "closing asked although the picture was saved";
    }
}

// With the desktop at scale 2 the 1024 x 768 screen has room for 512 x 384
// of the toolkit's pixels: the first frame, with the window manager's title
// bar and borders, fits into it all the same.
TEST_F(EndToEndTest, FirstFrameFitsTheScreenAtScaleTwo)
{
    const std::string portrait = CopyOfPortrait().toStdString();
    ASSERT_FALSE(portrait.empty());
    // Of the programs started here only Corvane reads the scale.
    m_environment["QT_SCALE_FACTOR"] = "2";
    ASSERT_TRUE(StartProgram({portrait}));
    std::string window;
    ASSERT_TRUE(WaitFor(
        [&] {
            // Mapped, so that it is the window the window manager frames.
            window = Output({"xdotool", "search", "--onlyvisible", "--name", kMainTitle});
            return !window.empty();
        },
        60s));
    window = window.substr(0, window.find('\n'));
    m_window = window;
    // The window manager says how wide its frame is once it has put one
    // around the window.
    int left = 0, right = 0, top = 0, bottom = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string extents = Output({"xprop", "-id", window, "_NET_FRAME_EXTENTS"});
            const std::size_t at = extents.find('=');
            return at != std::string::npos &&
                   std::sscanf(extents.c_str() + at + 1, "%d, %d, %d, %d", &left, &right, &top, &bottom) == 4;
        },
        60s))
        << Output({"xprop", "-id", window});
    ASSERT_TRUE(WaitForMainWindowFocus());
    const std::string info = Output({"xwininfo", "-id", window});
    auto field = [&](const std::string& label) {
        const std::size_t at = info.find(label);
        return at == std::string::npos ? -1 : std::stoi(info.substr(at + label.size()));
    };
    const int x = field("Absolute upper-left X:") - left;
    const int y = field("Absolute upper-left Y:") - top;
    const int width = field("Width:") + left + right;
    const int height = field("Height:") + top + bottom;
    EXPECT_GE(x, 0) << info;
    EXPECT_GE(y, 0) << info;
    EXPECT_LE(x + width, 1024) << info;
    EXPECT_LE(y + height, 768) << info;
    SaveWindowPicture(window, m_artifacts + "/corvane-scale-2.png");
    Key("alt+F4");
    EXPECT_EQ(m_program.Wait(30s), std::optional<int>(0));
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

    const std::string window = StartAndActivate({portrait.toStdString()});
    ASSERT_FALSE(window.empty()) << "the main window did not appear";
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

// A name that does not exist, and a FIFO whose writer waits for a reader
// (which once held the window in open() with no way out), are each reported
// in a message box, and the program ends with a failure after OK.
TEST_F(EndToEndTest, FileThatCannotBeOpenedIsReportedAndEndsTheProgramWithAFailure)
{
    CWaitingFifoWriter writer(m_dir.filePath("fifo.bmp").toStdString(), "piped");
    ASSERT_TRUE(writer.IsValid());
    for (const char* pszName : {"missing.bmp", "fifo.bmp"}) {
        SCOPED_TRACE(pszName);
        ASSERT_TRUE(StartProgram({m_dir.filePath(pszName).toStdString()}));
        ASSERT_TRUE(WaitForActiveWindow("Corvane")) << "no message about the file";
        // A box that is active may not take keys yet on a loaded machine;
        // Return goes again until the program ends.
        std::optional<int> status;
        ASSERT_TRUE(WaitFor(
            [&] {
                Run({"xdotool", "key", "--clearmodifiers", "Return"});
                status = m_program.Wait(500ms);
                return status.has_value();
            },
            30s))
            << "the program did not end after OK";
        EXPECT_NE(*status, 0);
        EXPECT_TRUE(Output({"xdotool", "search", "--name", kMainTitle}).empty());
    }
    EXPECT_FALSE(writer.Finish());
}

// A message box and a dialog are dialogs to the window manager: of the
// dialog type, transient for the main window, and with no way to maximize
// them. openbox offers to minimize any dialog whatever its hints say; a
// minimized modal box would leave the program unreachable, so it comes back.
TEST_F(EndToEndTest, MessageBoxAndDialogAreTransientDialogsThatOnlyClose)
{
    const std::string window = StartAndActivate({});
    ASSERT_FALSE(window.empty()) << "the main window did not appear";
    const unsigned long mainId = std::stoul(window);

    // With no image, Ctrl+T shows a message box; Help>About shows a dialog;
    // Ctrl+O the file dialog, whatever its title. The file dialog can be
    // resized, and openbox lets any window that can be resized be maximized.
    const struct {
        const char* pszTitle;
        std::vector<std::string> keys;
        bool bResizable;
    } windows[] = {{"Error", {"ctrl+t"}, false}, {"About Corvane", {"alt+h", "a"}, false}, {nullptr, {"ctrl+o"}, true}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.pszTitle ? w.pszTitle : "file dialog");
        for (const std::string& key : w.keys)
            Key(key);
        std::string title;
        ASSERT_TRUE(WaitFor(
            [&] {
                title = ActiveWindowName();
                return w.pszTitle ? title == w.pszTitle : !title.empty() && title != kMainTitle;
            },
            30s));
        std::string id = Output({"xdotool", "getactivewindow"});
        id = id.substr(0, id.find('\n'));
        const std::string properties =
            Output({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE", "_NET_WM_ALLOWED_ACTIONS", "WM_TRANSIENT_FOR"});
        EXPECT_NE(properties.find("_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos)
            << properties;
        EXPECT_NE(properties.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << properties;
        for (const char* pszAction : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"}) {
            if (!w.bResizable) {
                EXPECT_EQ(properties.find(pszAction), std::string::npos) << pszAction << "\n" << properties;
            }
        }
        // WM_TRANSIENT_FOR(WINDOW): window id # 0x...
        unsigned long transientFor = 0;
        if (const std::size_t at = properties.find("WM_TRANSIENT_FOR(WINDOW): window id # "); at != std::string::npos)
            transientFor = std::stoul(properties.substr(at + 38), nullptr, 16);
        EXPECT_EQ(transientFor, mainId) << properties;

        ASSERT_TRUE(Run({"xdotool", "windowminimize", id}));
        EXPECT_TRUE(WaitFor(
            [&] {
                return Output({"xwininfo", "-id", id}).find("Map State: IsViewable") != std::string::npos;
            },
            30s))
            << "the minimized window did not come back";
        ASSERT_TRUE(Run({"xdotool", "windowactivate", "--sync", id}));
        ASSERT_TRUE(WaitForActiveWindow(title));
        Key("Escape");
        ASSERT_TRUE(WaitForActiveWindow(kMainTitle));
    }
    Key("alt+F4");
    EXPECT_EQ(m_program.Wait(30s), std::optional<int>(0));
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
