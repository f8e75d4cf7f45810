#pragma once
#ifndef CORVANE_PLATFORM_INTERNAL
#error \
    "This header touches Qt: only the platform's own targets (those that link corvane_platform_internal) may include it."
#endif
// Internal to the platform layer: the widget that a modal dialog, message box
// or file dialog is placed over.

class CWnd;
class QWidget;

// The given window's top-level widget; without one, the modal window that is
// open now (a message box raised by a dialog sits over that dialog), then the
// active window, then the main window. Null when there is none of these.
QWidget* DialogOwnerWidget(CWnd* pOwner);
