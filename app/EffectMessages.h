#pragma once
// What the window program's message box says when Apply's pass did not run;
// corvane-apply words the same results in its own voice (tools/FailureText).

#include "effect/SkinEffect.h"
#include "platform/1-core/Types.h"

LPCTSTR GetSkinEffectResultText(SkinEffectResult result);
