#pragma once
#ifndef CORVANE_PLATFORM_INTERNAL
#error \
    "This header touches Qt: only the platform's own targets (those that link corvane_platform_internal) may include it."
#endif
// Internal to the platform layer: the frame's main window and its menu bar.

#include "platform/3-window/Resource.h"

class CFrameWnd;
class QMainWindow;

// The window of a frame. It turns Qt's events into the frame's messages: the
// close box into WM_CLOSE, status tips into the message pane, key presses
// into accelerator commands, key releases and activation into a fresh look
// at the lock keys, and the idle moment into bar updates.
QMainWindow* AfxCreateFrameWidget(CFrameWnd* pFrame);

// Fills the window's menu bar from a menu resource. Each pop-up asks the
// frame's route about its items when it opens and shows the prompt of the
// highlighted item.
void AfxBuildFrameMenu(CFrameWnd* pFrame, QMainWindow* pWidget, const CMenuResource& menu);
