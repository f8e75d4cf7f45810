#pragma once
// The effect's large working memory, kept by a caller that runs it several
// times in a row, so that later runs reuse the pages of the first.

#include "effect/LargeBlock.h"

struct CSkinEffectWorkspace {
    // A noise value per 3 x 3 block.
    CLargeBlock noiseField;
    // The random source's draws, a pair of deviates per two blocks.
    CLargeBlock pairs;
};
