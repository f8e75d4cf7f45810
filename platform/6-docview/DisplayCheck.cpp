/*
 * Finds out before Qt starts whether a window system can be reached, by making a trial connection
 * and closing it at once. AfxCheckDisplay collects the names from the command line and the
 * environment and passes them to ChooseDisplay with the probes as callbacks. The resulting choice
 * either lets the program start, with QT_QPA_PLATFORM set where needed, or goes to
 * DisplayFailureLine for the message. ChooseDisplay itself touches neither the environment nor a
 * display, so it can be run with made-up names and probes.
 */
#include "platform/6-docview/DisplayCheck.h"

#include <QLibraryInfo>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

// The X11 headers define macros (None, Bool, Status) that clash with Qt's
// names, so they come after every Qt header.
#include <X11/Xlib.h>

namespace {

constexpr const char* kDefaultWaylandDisplay = "wayland-0";

// Other stands for platforms that need no probe here, such as "offscreen".
enum class WindowSystem { X11, Wayland, Other };

// Qt names a platform by its plugin's key, in any case, with options after
// a colon ("xcb:option"); a list tries each in turn.
std::vector<WindowSystem> RequestedSystems(const std::string& platforms)
{
    std::vector<WindowSystem> systems;
    std::size_t start = 0;
    // An empty string takes one pass, yields an empty key and adds nothing. The loop ends because
    // start moves past the size after the last entry.
    while (start <= platforms.size()) {
        std::size_t end = platforms.find(';', start);
        if (end == std::string::npos)
            end = platforms.size();
        // The colon found may belong to a later entry, so the nearer of the two positions counts.
        // In "wayland;xcb:option" the first entry ends at 7 and the colon is at 11, which gives
        // "wayland".
        std::string key = platforms.substr(start, std::min(platforms.find(':', start), end) - start);
        // tolower is undefined for negative values, hence the unsigned char.
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        // X11 needs the exact key, while Wayland matches by prefix so that "wayland-egl" counts
        // too. Empty entries are dropped.
        if (key == "xcb")
            systems.push_back(WindowSystem::X11);
        else if (key.rfind("wayland", 0) == 0)
            systems.push_back(WindowSystem::Wayland);
        else if (!key.empty())
            systems.push_back(WindowSystem::Other);
        start = end + 1;
    }
    return systems;
}

std::string WaylandName(const CDisplayNames& names)
{
    return names.strWaylandDisplay.empty() ? kDefaultWaylandDisplay : names.strWaylandDisplay;
}

std::string Environment(const char* pszName)
{
    const char* pszValue = std::getenv(pszName);
    return pszValue ? pszValue : "";
}

// Qt reads -platform (or --platform) with its value from anywhere on the
// command line, and it wins over QT_QPA_PLATFORM.
std::string RequestedPlatform(int argc, char* argv[])
{
    // A flag that is the last argument has no value and is passed over, which leaves the
    // environment to decide.
    for (int i = 1; i + 1 < argc; ++i) {
        if (argv[i] && (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0))
            return argv[i + 1] ? argv[i + 1] : "";
    }
    return Environment("QT_QPA_PLATFORM");
}

bool CanReachX11()
{
    // With null, Xlib takes the name from DISPLAY.
    Display* pDisplay = XOpenDisplay(nullptr);
    if (!pDisplay)
        return false;
    XCloseDisplay(pDisplay);
    return true;
}

}  // namespace

CDisplayChoice ChooseDisplay(const CDisplayNames& names, const CDisplayProbes& probes)
{
    CDisplayChoice choice;
    // Looks for the plugin only after a compositor has answered, so bWaylandPlatformMissing always
    // implies a reachable compositor.
    auto wayland = [&] {
        if (!probes.canReachWayland())
            return false;
        choice.bWaylandPlatformMissing = !probes.hasWaylandPlatform();
        return !choice.bWaylandPlatformMissing;
    };
    const std::vector<WindowSystem> requested = RequestedSystems(names.strPlatform);
    if (requested.empty()) {
        // Without DISPLAY, Xlib has nothing to try.
        const bool bX11 = !names.strX11Display.empty() && probes.canReachX11();
        // Wayland is tried even when X answered, because Qt is pointed at a platform only when
        // exactly one of them works.
        const bool bWayland = wayland();
        choice.bStart = bX11 || bWayland;
        // X alone gives "xcb" and Wayland alone "wayland"; with both, the name stays empty and Qt
        // chooses.
        if (bX11 != bWayland)
            choice.strPlatform = bX11 ? "xcb" : "wayland";
        choice.bX11Failed = choice.bWaylandFailed = !choice.bStart;
    } else {
        // Stops at the first entry that can be used. For "wayland;xcb" with only X running,
        // Wayland is marked as failed and X then allows the start; strPlatform stays empty, since
        // Qt goes through the list itself. The failed flags also keep a repeated entry from being
        // probed twice.
        for (WindowSystem system : requested) {
            if (system == WindowSystem::Other) {
                choice.bStart = true;
            } else if (system == WindowSystem::X11 && !choice.bX11Failed) {
                choice.bStart = probes.canReachX11();
                choice.bX11Failed = !choice.bStart;
            } else if (system == WindowSystem::Wayland && !choice.bWaylandFailed) {
                choice.bStart = wayland();
                choice.bWaylandFailed = !choice.bStart;
            }
            if (choice.bStart)
                break;
        }
    }
    // A start clears the failures met on the way, so the flags have meaning only when bStart is
    // false.
    if (choice.bStart)
        choice = CDisplayChoice{true, choice.strPlatform};
    return choice;
}

// Picks the wording from the failed flags and from what was named. With both failed and both
// named, the line reads: App: cannot open the display ":0" nor the Wayland display "wayland-1".
std::string DisplayFailureLine(LPCTSTR lpszAppName, const CDisplayNames& names, const CDisplayChoice& choice)
{
    std::string line = lpszAppName ? lpszAppName : "";
    auto quoted = [&line](const std::string& name) {
        line += '"';
        line += name;
        line += '"';
    };
    const bool bX11Named = !names.strX11Display.empty();
    // The Wayland display is only worth naming where the user named it or
    // asked for Wayland; the default name is not theirs.
    const bool bWaylandNamed = !names.strWaylandDisplay.empty() || !choice.bX11Failed;
    // Comes first because here the display did answer, and saying that it cannot be opened would
    // mislead.
    if (choice.bWaylandPlatformMissing) {
        line += ": the Wayland display ";
        quoted(WaylandName(names));
        line += " needs Qt's Wayland platform, which is not installed (Debian package qt6-wayland).\n";
    } else if (choice.bWaylandFailed && bWaylandNamed) {
        if (choice.bX11Failed && bX11Named) {
            line += ": cannot open the display ";
            quoted(names.strX11Display);
            line += " nor the Wayland display ";
        } else {
            line += ": cannot open the Wayland display ";
        }
        quoted(WaylandName(names));
        line += choice.bX11Failed && !bX11Named ? "; DISPLAY is not set.\n" : ".\n";
    } else if (bX11Named) {
        line += ": cannot open the display ";
        quoted(names.strX11Display);
        line += ".\n";
    } else {
        line += ": no display to open; DISPLAY is not set.\n";
    }
    return line;
}

bool CanReachWayland(const char* pszWaylandSocket, const char* pszWaylandDisplay, const char* pszRuntimeDir)
{
    // A set WAYLAND_SOCKET decides alone, with no fallback to the display name, and an empty one
    // fails.
    if (pszWaylandSocket) {
        // The client library takes over a descriptor that the parent left
        // open; it is only looked at here, so that Qt still finds it.
        char* pszEnd = nullptr;
        errno = 0;
        const long nDescriptor = std::strtol(pszWaylandSocket, &pszEnd, 10);
        // The whole string must be a number that fits an int: "7" passes, while "", "7x" and "-1"
        // do not.
        if (errno != 0 || pszEnd == pszWaylandSocket || *pszEnd != '\0' || nDescriptor < 0 || nDescriptor > INT_MAX)
            return false;
        // Reading the descriptor's flags fails only if it is not open, and changes nothing.
        return fcntl(static_cast<int>(nDescriptor), F_GETFD) != -1;
    }
    const std::string name = pszWaylandDisplay && *pszWaylandDisplay ? pszWaylandDisplay : kDefaultWaylandDisplay;
    std::string path;
    if (name.front() == '/') {
        path = name;
    } else {
        if (!pszRuntimeDir || !*pszRuntimeDir)
            return false;
        path = std::string(pszRuntimeDir) + "/" + name;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path and its closing null must fit the fixed array, so a path of exactly its size is
    // already too long.
    if (path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Without blocking, a compositor that has stopped with its queue of
    // waiting clients full still counts as there, instead of holding the
    // program here; a FIFO, a file or a folder at the path refuses at once.
    const int hSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (hSocket < 0)
        return false;
    // errno must be read before close, which may overwrite it.
    const bool bConnected = connect(hSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
                            errno == EAGAIN || errno == EINPROGRESS;
    close(hSocket);
    return bConnected;
}

bool HasWaylandPlatform(const char* pszPlatformPluginPath, const char* pszPluginPath, const std::string& qtPluginDir)
{
    std::vector<std::filesystem::path> folders;
    if (pszPlatformPluginPath && *pszPlatformPluginPath)
        folders.emplace_back(pszPlatformPluginPath);
    for (std::string_view rest = pszPluginPath ? pszPluginPath : ""; !rest.empty();) {
        const std::size_t colon = std::min(rest.find(':'), rest.size());
        // An empty part would turn into the relative folder "platforms", so it is skipped:
        // "/a::/b" gives /a/platforms and /b/platforms.
        if (colon > 0)
            folders.push_back(std::filesystem::path(rest.substr(0, colon)) / "platforms");
        // The last part has no colon after it, and removing more than is left would be undefined.
        rest.remove_prefix(std::min(colon + 1, rest.size()));
    }
    if (!qtPluginDir.empty())
        folders.push_back(std::filesystem::path(qtPluginDir) / "platforms");
    for (const std::filesystem::path& folder : folders) {
        // With an error code, a folder that is missing or unreadable is passed over instead of
        // throwing.
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            if (name.rfind("libqwayland", 0) == 0 && name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0)
                return true;
        }
    }
    return false;
}

bool AfxCheckDisplay(int argc, char* argv[], LPCTSTR lpszAppName)
{
    const CDisplayNames names{RequestedPlatform(argc, argv), Environment("DISPLAY"), Environment("WAYLAND_DISPLAY")};
    const CDisplayProbes probes{
        CanReachX11,
        [] {
            // Passes the raw pointers, because CanReachWayland treats an unset WAYLAND_SOCKET
            // differently from an empty one.
            return CanReachWayland(std::getenv("WAYLAND_SOCKET"), std::getenv("WAYLAND_DISPLAY"),
                                   std::getenv("XDG_RUNTIME_DIR"));
        },
        [] {
            return HasWaylandPlatform(std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH"), std::getenv("QT_PLUGIN_PATH"),
                                      QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString());
        }};
    const CDisplayChoice choice = ChooseDisplay(names, probes);
    if (!choice.bStart) {
        std::fputs(DisplayFailureLine(lpszAppName, names, choice).c_str(), stderr);
        return false;
    }
    // A name is present only where no platform was asked for, so overwriting does not override a
    // request.
    if (!choice.strPlatform.empty())
        setenv("QT_QPA_PLATFORM", choice.strPlatform.c_str(), 1);
    return true;
}
