#pragma once
// Internal to the platform layer: the window system that Qt is to use, tried
// before Qt starts. Qt aborts the process when its platform cannot connect;
// trying first turns a missing display into one plain line and a failing
// status instead.

#include "platform/1-core/Types.h"

#include <functional>
#include <string>

// What the environment and the command line name, before anything is tried.
struct CDisplayNames {
    // The platform asked for: Qt's -platform argument, else QT_QPA_PLATFORM;
    // empty where Qt is left to choose.
    std::string strPlatform;
    // DISPLAY and WAYLAND_DISPLAY; empty where not set.
    std::string strX11Display;
    std::string strWaylandDisplay;
};

struct CDisplayChoice {
    bool bStart = false;
    // The platform that Qt is pointed at; empty to leave Qt's own choice.
    std::string strPlatform;
    // The window systems that were wanted and could not be reached.
    bool bX11Failed = false;
    bool bWaylandFailed = false;
    // A compositor answered, but Qt has no platform plugin to talk to it.
    bool bWaylandPlatformMissing = false;
};

// Each probe runs only where its window system is wanted, so that Xlib is
// not called where X is not in use.
struct CDisplayProbes {
    std::function<bool()> canReachX11;
    std::function<bool()> canReachWayland;
    std::function<bool()> hasWaylandPlatform;
};

// Where nothing is asked for and only one of X and Wayland can be reached,
// Qt is pointed at that one; where both can, Qt chooses as it does for every
// program. An asked-for list of platforms passes when one of them can be
// reached or is neither X nor Wayland, which Qt alone can judge. A
// compositor counts only where Qt's Wayland plugin is installed: without it
// Qt would abort as it does where no display answers.
CDisplayChoice ChooseDisplay(const CDisplayNames& names, const CDisplayProbes& probes);

// The one line that tells why the program does not start, with its newline.
std::string DisplayFailureLine(LPCTSTR lpszAppName, const CDisplayNames& names, const CDisplayChoice& choice);

// TRUE when a compositor listens where a Wayland client connects: the
// inherited socket that WAYLAND_SOCKET names, else WAYLAND_DISPLAY (by
// default "wayland-0"), a path of its own when absolute, otherwise a name in
// XDG_RUNTIME_DIR. Null arguments stand for unset variables.
bool CanReachWayland(const char* pszWaylandSocket, const char* pszWaylandDisplay, const char* pszRuntimeDir);

// TRUE when one of the folders that Qt loads platform plugins from holds
// its Wayland plugin: the folder that QT_QPA_PLATFORM_PLUGIN_PATH names, the
// platforms folder in each of QT_PLUGIN_PATH's, and in Qt's own plugin
// folder. Null arguments stand for unset variables.
bool HasWaylandPlatform(const char* pszPlatformPluginPath, const char* pszPluginPath, const std::string& qtPluginDir);

// The whole check, run before Qt starts: names from the command line and the
// environment, probes, and QT_QPA_PLATFORM set where Qt must be pointed.
// False after the line has gone to stderr.
bool AfxCheckDisplay(int argc, char* argv[], LPCTSTR lpszAppName);
