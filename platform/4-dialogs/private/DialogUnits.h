#pragma once
#ifndef CORVANE_PLATFORM_INTERNAL
#error "This header touches Qt: only the platform's own targets (those that link corvane_platform_internal) may include it."
#endif
// Internal to the platform layer: the font of a dialog and the dialog units
// measured in it. A horizontal unit is a quarter of the font's average
// character width, a vertical unit an eighth of its height.

#include "platform/3-window/Resource.h"

#include <QFont>

// The desktop's sans-serif font at the template's point size (8 when the
// template names none). The templates' "MS Sans Serif" is not on Linux.
QFont AfxDialogFont(const CDialogTemplate* pTemplate);

// The average character width (cx) and the height (cy) of a font, in pixels.
CSize AfxDialogBaseUnits(const QFont& font);

// A rectangle in dialog units converted to pixels for the given base units.
CRect AfxMapDialogUnits(const RECT& rect, CSize baseUnits);
