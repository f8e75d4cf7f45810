// The check before Qt starts: which window system Qt is pointed at, the one
// line where none can be reached, and the probe of a Wayland compositor's
// socket against what may lie at its path.

#include "platform/6-docview/DisplayCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

struct CChoiceCase {
    const char* pszName;
    CDisplayNames names;
    bool bX11Reachable;
    bool bWaylandReachable;
    bool bStart;
    const char* pszPlatform;  // what Qt is pointed at; empty: Qt chooses
    const char* pszLine;      // where the program does not start
    bool bX11Probed;
    bool bWaylandPlatform = true;  // Qt's Wayland plugin is installed
};

void PrintTo(const CChoiceCase& c, std::ostream* os) { *os << c.pszName; }

class ChooseDisplayTest : public ::testing::TestWithParam<CChoiceCase> {};

TEST_P(ChooseDisplayTest, PointsQtWhereItCanStartOrSaysWhyNot)
{
    const CChoiceCase& c = GetParam();
    bool bX11Probed = false;
    const CDisplayChoice choice =
        ChooseDisplay(c.names, {[&] {
                                    bX11Probed = true;
                                    return c.bX11Reachable;
                                },
                                [&] { return c.bWaylandReachable; }, [&] { return c.bWaylandPlatform; }});
    EXPECT_EQ(choice.bStart, c.bStart);
    EXPECT_EQ(choice.strPlatform, c.pszPlatform);
    EXPECT_EQ(bX11Probed, c.bX11Probed);
    if (!c.bStart) {
        EXPECT_EQ(DisplayFailureLine("Corvane", c.names, choice), c.pszLine);
    }
}

const CChoiceCase kChoiceCases[] = {
    // Nothing asked for: Qt chooses where both can be reached, and is
    // pointed at the one that can be where only one can.
    {"BothReachable", {"", ":0", "wayland-1"}, true, true, true, "", "", true},
    {"OnlyX", {"", ":0", "wayland-1"}, true, false, true, "xcb", "", true},
    {"OnlyXAndNoWaylandNamed", {"", ":0", ""}, true, false, true, "xcb", "", true},
    {"OnlyWayland", {"", ":0", "wayland-1"}, false, true, true, "wayland", "", true},
    {"WaylandWithoutDisplay", {"", "", "wayland-1"}, false, true, true, "wayland", "", false},
    {"DefaultWaylandSocket", {"", "", ""}, false, true, true, "wayland", "", false},
    {"Neither", {"", "", ""}, false, false, false, "", "Corvane: no display to open; DISPLAY is not set.\n", false},
    {"NeitherWithDisplay",
     {"", ":4093", ""},
     false,
     false,
     false,
     "",
     "Corvane: cannot open the display \":4093\".\n",
     true},
    {"NeitherWithWaylandDisplay",
     {"", "", "wayland-9"},
     false,
     false,
     false,
     "",
     "Corvane: cannot open the Wayland display \"wayland-9\"; DISPLAY is not set.\n",
     false},
    {"NeitherWithBoth",
     {"", ":4093", "wayland-9"},
     false,
     false,
     false,
     "",
     "Corvane: cannot open the display \":4093\" nor the Wayland display \"wayland-9\".\n",
     true},
    // Asked for: only that window system is tried, and Qt is left alone.
    {"XcbReachable", {"xcb", ":0", "wayland-1"}, true, false, true, "", "", true},
    {"XcbWithOptions", {"XCB:option", ":0", ""}, true, false, true, "", "", true},
    {"XcbUnreachable",
     {"xcb", ":4093", "wayland-1"},
     false,
     true,
     false,
     "",
     "Corvane: cannot open the display \":4093\".\n",
     true},
    {"XcbWithoutDisplay",
     {"xcb", "", "wayland-1"},
     false,
     true,
     false,
     "",
     "Corvane: no display to open; DISPLAY is not set.\n",
     true},
    {"WaylandReachable", {"wayland", ":0", "wayland-1"}, true, true, true, "", "", false},
    {"WaylandEglReachable", {"wayland-egl", "", ""}, false, true, true, "", "", false},
    {"WaylandUnreachable",
     {"wayland", ":0", "wayland-9"},
     true,
     false,
     false,
     "",
     "Corvane: cannot open the Wayland display \"wayland-9\".\n",
     false},
    {"WaylandDefaultUnreachable",
     {"wayland", "", ""},
     false,
     false,
     false,
     "",
     "Corvane: cannot open the Wayland display \"wayland-0\".\n",
     false},
    {"ListFallsBackToX", {"wayland;xcb", ":0", "wayland-9"}, true, false, true, "", "", true},
    {"ListOfNeither",
     {"wayland;xcb", ":4093", "wayland-9"},
     false,
     false,
     false,
     "",
     "Corvane: cannot open the display \":4093\" nor the Wayland display \"wayland-9\".\n",
     true},
    {"OtherPlatform", {"offscreen", "", ""}, false, false, true, "", "", false},
    {"OtherAfterUnreachable", {"xcb;offscreen", "", ""}, false, false, true, "", "", true},
    // A compositor without Qt's plugin to reach it is as good as none, but
    // the line names what is missing.
    {"BothButNoWaylandPlugin", {"", ":0", "wayland-1"}, true, true, true, "xcb", "", true, false},
    {"OnlyWaylandButNoPlugin",
     {"", "", "wayland-1"},
     false,
     true,
     false,
     "",
     "Corvane: the Wayland display \"wayland-1\" needs Qt's Wayland platform, which is not installed (Debian "
     "package qt6-wayland).\n",
     false,
     false},
    {"WaylandAskedButNoPlugin",
     {"wayland", ":0", "wayland-1"},
     true,
     true,
     false,
     "",
     "Corvane: the Wayland display \"wayland-1\" needs Qt's Wayland platform, which is not installed (Debian "
     "package qt6-wayland).\n",
     false,
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ChooseDisplayTest, ::testing::ValuesIn(kChoiceCases),
                         [](const auto& info) { return std::string(info.param.pszName); });

// A socket in the folder that listens until the object goes.
class CListeningSocket {
public:
    explicit CListeningSocket(const std::string& path, int nBacklog = 4)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            return;
        path.copy(address.sun_path, path.size());
        m_hSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(m_hSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_hSocket, nBacklog) != 0) {
            close(m_hSocket);
            m_hSocket = -1;
        }
    }
    ~CListeningSocket()
    {
        if (m_hSocket >= 0)
            close(m_hSocket);
    }
    CListeningSocket(const CListeningSocket&) = delete;
    CListeningSocket& operator=(const CListeningSocket&) = delete;

    bool IsListening() const { return m_hSocket >= 0; }

private:
    int m_hSocket = -1;
};

class WaylandProbeTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    std::string Dir() const { return m_dir.path().toStdString(); }

    QTemporaryDir m_dir;
};

TEST_F(WaylandProbeTest, FindsTheListeningCompositorByNameOrPath)
{
    CListeningSocket compositor(Dir() + "/wayland-1");
    ASSERT_TRUE(compositor.IsListening());
    CListeningSocket byDefault(Dir() + "/wayland-0");
    ASSERT_TRUE(byDefault.IsListening());
    EXPECT_TRUE(CanReachWayland(nullptr, "wayland-1", Dir().c_str()));
    EXPECT_TRUE(CanReachWayland(nullptr, nullptr, Dir().c_str()));
    EXPECT_TRUE(CanReachWayland(nullptr, "", Dir().c_str()));
    EXPECT_TRUE(CanReachWayland(nullptr, (Dir() + "/wayland-1").c_str(), nullptr));
    // A relative name means nothing without the runtime folder.
    EXPECT_FALSE(CanReachWayland(nullptr, "wayland-1", nullptr));
    EXPECT_FALSE(CanReachWayland(nullptr, "wayland-1", ""));
    EXPECT_FALSE(CanReachWayland(nullptr, "wayland-2", Dir().c_str()));
}

// A compositor that takes no more clients, its queue of waiting ones full,
// is there all the same, and the probe does not wait for it.
TEST_F(WaylandProbeTest, CompositorWithAFullQueueCountsWithoutBlocking)
{
    const std::string path = Dir() + "/wayland-1";
    CListeningSocket compositor(path, 0);
    ASSERT_TRUE(compositor.IsListening());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    std::vector<int> waiting;
    for (;;) {
        const int hClient = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        ASSERT_GE(hClient, 0);
        waiting.push_back(hClient);
        if (connect(hClient, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ASSERT_EQ(errno, EAGAIN);
            break;
        }
        ASSERT_LT(waiting.size(), 100u);
    }
    EXPECT_TRUE(CanReachWayland(nullptr, "wayland-1", Dir().c_str()));
    for (int hClient : waiting)
        close(hClient);
}

// Whatever lies at the path, the probe answers at once and says no: a
// socket nobody listens to any more, a FIFO that would block an open, a
// file, a folder, a link to nowhere.
TEST_F(WaylandProbeTest, RefusesWhatIsNoListeningSocketWithoutBlocking)
{
    {
        CListeningSocket gone(Dir() + "/stale");
    }
    ASSERT_TRUE(QFileInfo::exists(m_dir.filePath("stale")));
    ASSERT_EQ(mkfifo((Dir() + "/fifo").c_str(), 0600), 0);
    QFile file(m_dir.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder"));
    ASSERT_EQ(symlink((Dir() + "/nowhere").c_str(), (Dir() + "/link").c_str()), 0);
    for (const char* pszName : {"stale", "fifo", "file", "folder", "link", "missing"}) {
        SCOPED_TRACE(pszName);
        EXPECT_FALSE(CanReachWayland(nullptr, pszName, Dir().c_str()));
    }
}

// The path must fit a socket address with its terminating zero: 107 bytes
// do, 108 do not.
TEST_F(WaylandProbeTest, PathUpToTheSocketAddressSizeIsTried)
{
    const std::size_t longest = sizeof(sockaddr_un::sun_path) - 1;
    const std::string prefix = Dir() + "/";
    ASSERT_LT(prefix.size() + 1, longest);
    const std::string fits = prefix + std::string(longest - prefix.size(), 'w');
    ASSERT_EQ(fits.size(), longest);
    CListeningSocket compositor(fits);
    ASSERT_TRUE(compositor.IsListening());
    EXPECT_TRUE(CanReachWayland(nullptr, fits.c_str(), nullptr));
    EXPECT_TRUE(CanReachWayland(nullptr, fits.substr(prefix.size()).c_str(), Dir().c_str()));
    EXPECT_FALSE(CanReachWayland(nullptr, (fits + "w").c_str(), nullptr));
}

// An inherited socket is looked at, never taken: it stays open for Qt.
TEST_F(WaylandProbeTest, InheritedSocketCountsWhileItIsOpen)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    const std::string open = std::to_string(pair[0]);
    EXPECT_TRUE(CanReachWayland(open.c_str(), "wayland-none", Dir().c_str()));
    EXPECT_NE(fcntl(pair[0], F_GETFD), -1);
    close(pair[0]);
    close(pair[1]);
    for (const std::string& value :
         {open, std::string("-1"), std::string("3x"), std::string(""), std::string("99999999999999999999")}) {
        SCOPED_TRACE(value);
        EXPECT_FALSE(CanReachWayland(value.c_str(), nullptr, Dir().c_str()));
    }
}

// Qt's Wayland plugin is looked for where Qt loads platforms from; any of
// its variants will do.
TEST_F(WaylandProbeTest, WaylandPluginIsFoundWhereQtLooksForPlatforms)
{
    for (const char* pszFolder : {"direct", "extra/platforms", "qt/platforms", "empty/platforms"})
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(pszFolder));
    auto place = [&](const char* pszFile) {
        QFile file(m_dir.filePath(pszFile));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    };
    place("direct/libqwayland-egl.so");
    place("extra/platforms/libqwayland-generic.so");
    place("qt/platforms/libqwayland-generic.so");
    place("empty/platforms/libqxcb.so");
    place("empty/platforms/libqwayland-generic.so.debug");
    const std::string direct = Dir() + "/direct";
    const std::string extra = Dir() + "/extra";
    const std::string qt = Dir() + "/qt";
    const std::string empty = Dir() + "/empty";
    const std::string missing = Dir() + "/missing";
    EXPECT_TRUE(HasWaylandPlatform(direct.c_str(), nullptr, ""));
    EXPECT_TRUE(HasWaylandPlatform(nullptr, (empty + "::" + extra).c_str(), ""));
    EXPECT_TRUE(HasWaylandPlatform("", "", qt));
    EXPECT_TRUE(HasWaylandPlatform(missing.c_str(), missing.c_str(), qt));
    EXPECT_FALSE(HasWaylandPlatform(empty.c_str(), (empty + ":" + missing).c_str(), empty));
    EXPECT_FALSE(HasWaylandPlatform(nullptr, nullptr, ""));
    // The plugin folder itself, not its platforms folder, is where
    // QT_QPA_PLATFORM_PLUGIN_PATH points.
    EXPECT_FALSE(HasWaylandPlatform(extra.c_str(), nullptr, ""));
}

}  // namespace
