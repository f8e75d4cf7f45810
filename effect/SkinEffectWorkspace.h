#pragma once
// The effect's large working memory, kept by a caller that runs it several
// times in a row, so that later runs reuse the pages of the first.

#include "effect/LargeBlock.h"
#include "effect/RandomSource.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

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
// the same. False, with nothing drawn, for a size without pixels, when
// the memory cannot be had, or once pStop, where given, is set: it is looked
// at between pieces of a few milliseconds.
bool DrawSkinEffectDeviatesAhead(CSkinEffectWorkspace& workspace, int width, int height,
                                 const CRandomSourceState& state, const std::atomic<bool>* pStop = nullptr);

// Reserves in the workspace the noise field that the next run on a picture
// of width x height pixels works in, so that its pages can be brought in
// ahead of the run. Null, with nothing reserved, for a size without pixels
// or when the memory cannot be had; the block has workspace.noiseField's
// capacity.
void* ReserveSkinEffectNoiseField(CSkinEffectWorkspace& workspace, int width, int height);

// About how many bytes a run on a picture of width x height pixels keeps in
// its workspace besides the picture: the noise field and the pairs.
std::uint64_t SkinEffectWorkspaceBytes(int width, int height);
