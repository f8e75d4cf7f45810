#pragma once
// Internal to the platform layer: the state of the Caps, Num and Scroll Lock
// keys, read from the X server's keyboard extension.

#include "platform/1-core/Types.h"

// Reads the three states again; until then the last ones are kept.
void AfxRefreshLockKeyState();
// True when the indicator's lock key (ID_INDICATOR_CAPS, _NUM, _SCRL) is
// on. False also where the state cannot be read, with *pbKnown false.
bool AfxIsLockKeyOn(UINT nIndicatorID, bool* pbKnown = nullptr);
