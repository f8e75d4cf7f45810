#pragma once
#ifndef CORVANE_PLATFORM_INTERNAL
#error \
    "This header touches Qt: only the platform's own targets (those that link corvane_platform_internal) may include it."
#endif
// Internal to the platform: the pictures of the resource table as Qt images.

#include "platform/3-window/Resource.h"

#include <QIcon>
#include <QImage>

// A picture held in the table or named by a file; null when it cannot be read.
QImage AfxLoadPicture(const CPictureResource& picture);
// The icon with the id; null when there is none or it cannot be read.
QIcon AfxLoadIcon(UINT nID);
