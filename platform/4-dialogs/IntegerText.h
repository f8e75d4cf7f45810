#pragma once
// Whole numbers read from the text of a control, for data exchange and for
// the up-down control's buddy.

#include "platform/1-core/Types.h"

// Reads the text the way a person writes a number: spaces and tabs around it
// are fine, a '+' or '-' may lead, and nothing else may stand beside the
// digits. With bThousands, commas among them are skipped, as an up-down
// control writes them into its buddy ("1,000"). False for anything else and
// for a number outside [nMin, nMax]; value is then unchanged.
bool AfxParseInteger(const CString& text, long long nMin, long long nMax, long long& value, bool bThousands = false);
