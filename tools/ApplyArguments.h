#pragma once
// corvane-apply's command line read without acting on it: the entry point
// that the program's main uses, and the argument fuzz target too.

#include "effect/SkinEffect.h"
#include "platform/1-core/Types.h"

#include <optional>

struct CApplyOptions {
    CSkinEffectParameters effect;
    int nRuns = 1;
    bool bAcceptShortInput = false;
    CString strInput;
    CString strOutput;
};

// Nothing when the command line is complete and valid, with options filled
// in; otherwise the code to exit with: 0 after the usage was printed, 2
// after a complaint on stderr (1 when the usage could not be written).
std::optional<int> ParseApplyArguments(int argc, char** argv, CApplyOptions& options);
