#pragma once
#ifndef CORVANE_PLATFORM_INTERNAL
#error \
    "This header touches Qt: only the platform's own targets (those that link corvane_platform_internal) may include it."
#endif
// The bridge from Qt's painting to the device context. Only the platform's
// own targets and their tests can include it.

#include "platform/2-gdi/Gdi.h"

#include <QRect>

#include <memory>

class QPainter;

// A device context that paints through a painter that is already active, as
// in a widget's paint event. The clip is the part being repainted, in the
// painter's coordinates; drawing converts only the pixels inside it. The
// painter must outlive the device context.
std::unique_ptr<CDC> CreatePainterDC(QPainter* painter, const QRect& clip);
