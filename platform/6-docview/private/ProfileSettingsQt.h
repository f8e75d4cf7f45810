#pragma once
#ifndef CORVANE_PLATFORM_INTERNAL
#error \
    "This header touches Qt: only the platform's own targets (those that link corvane_platform_internal) may include it."
#endif
// Internal to the platform layer: the application's per-user settings.

#include <QSettings>

#include <memory>

class CWinApp;

// The settings of the application: organisation = registry key,
// application = profile name, as ~/.config/<key>/<name>.conf.
std::unique_ptr<QSettings> AfxOpenProfileSettings(const CWinApp* pApp);
