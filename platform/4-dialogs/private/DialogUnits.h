#pragma once
#ifndef CORVANE_PLATFORM_INTERNAL
#error \
    "This header touches Qt: only the platform's own targets (those that link corvane_platform_internal) may include it."
#endif
// Internal to the platform layer: the font of a dialog and the dialog units
// measured in it. A horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height.

#include "platform/3-window/Resource.h"

#include <QFont>

// The font a template names at its point size (8 when it names none).
// "MS Sans Serif", which Linux does not have, becomes a font with the
// metrics of Arial where one is installed, as that is the nearest to the
// font the templates were laid out in; otherwise, and for any other name,
// the desktop's sans-serif font.
QFont AfxDialogFont(const CDialogTemplate* pTemplate);

// What dialog units are measured in: the width of the 52 letters A-Z and
// a-z together, whose 52nd part is the average character width, and the
// font's height, in pixels.
struct CDialogBaseUnits {
    LONG lettersWidth;
    LONG height;
};
CDialogBaseUnits AfxDialogBaseUnits(const QFont& font);

// A rectangle in dialog units converted to pixels for the given base units.
CRect AfxMapDialogUnits(const RECT& rect, const CDialogBaseUnits& baseUnits);
