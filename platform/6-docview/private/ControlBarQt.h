#pragma once
#ifndef CORVANE_PLATFORM_INTERNAL
#error \
    "This header touches Qt: only the platform's own targets (those that link corvane_platform_internal) may include it."
#endif
// Internal to the platform: the sides of the frame that a bar's CBRS_ALIGN_
// style bits name, for the bar when it is made and for the frame when it
// docks the bar.

#include "platform/1-core/Types.h"

#include <QToolBar>

// Every side in the style.
Qt::ToolBarAreas AfxBarSidesOfStyle(DWORD dwStyle);
// The one side a bar goes to: the first of top, bottom, left and right in the
// style; the top when it names none.
Qt::ToolBarArea AfxBarSideOfStyle(DWORD dwStyle);
