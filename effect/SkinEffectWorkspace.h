#pragma once
// The effect's large working memory, kept by a caller that runs it several
// times in a row, so that later runs reuse the pages of the first.

#include "effect/LargeBlock.h"
#include "effect/RandomSource.h"

#include <cstddef>

struct CSkinEffectWorkspace {
    // A noise value per 3 x 3 block.
    CLargeBlock noiseField;
    // The random source's draws, a pair of deviates per two blocks.
    CLargeBlock pairs;
    // The bits of the picture itself, for a caller that has them read here
    // (corvane-apply lends this block to the BMP reader).
    CLargeBlock pictureBits;

    // The pairs drawn ahead of a run (DrawSkinEffectDeviatesAhead): valid
    // for the next run only, and only where its picture has this many blocks
    // and its random state starts as stateBefore.
    bool bDrawnAhead = false;
    std::size_t nBlocksAhead = 0;
    CRandomSourceState stateBefore;
    CRandomSourceState stateAfter;
};

// Draws into the workspace, ahead of the run, the random pairs that the next
// run on a picture of width x height pixels would draw from this random
// state, so that the drawing can take place while the picture's bits are
// still being read. The run on that workspace takes them where its picture
// and state are these, and otherwise draws afresh; either way the result is
// the same. False, with nothing drawn, for a size without pixels or when
// the memory cannot be had.
bool DrawSkinEffectDeviatesAhead(CSkinEffectWorkspace& workspace, int width, int height,
                                 const CRandomSourceState& state);
