#pragma once
#ifndef CORVANE_PLATFORM_INTERNAL
#error \
    "This header touches Qt: only the platform's own targets (those that link corvane_platform_internal) may include it."
#endif
// Internal to the platform layer: a modal window that the window manager
// minimizes anyway (some offer it for dialogs whatever the window asks for)
// would leave nothing on the screen that takes input, and the program out of
// reach. Such a window shows itself again at once.

class QWidget;

void KeepFromStayingMinimized(QWidget* pWindow);
