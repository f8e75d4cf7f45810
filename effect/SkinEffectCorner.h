#pragma once
// The skin effect over the top-left corner of a picture alone: the corner's
// pixels come out exactly as the whole pass leaves them, bit for bit, at a
// cost that grows with the corner and not with the picture. The preview
// behind the Controls dialog shows only what fits in the window, which is
// such a corner, and draws its frames this way.

#include "effect/RandomSource.h"
#include "effect/SkinEffect.h"

#include <cstddef>
#include <vector>

class CDib;

// The random draws of the blocks along the top of a picture, made in the
// order a run on the whole picture makes them and kept for any number of
// corners from the same random state. A block's deviate does not depend on
// the effect's values, so the draws serve every frame of one dialog; they
// reach only as far down as the tallest corner asked for.
class CSkinEffectCornerDraws {
public:
    // The draws of a run on a picture of width x height pixels that starts
    // from this random state.
    CSkinEffectCornerDraws(int width, int height, const CRandomSourceState& state);

    // Makes sure the deviates of every block that touches the top nRows
    // pixel rows are drawn. False when the memory for them cannot be had.
    bool DrawRows(int nRows);

    // The pairs drawn so far, in the order a run on the whole picture draws
    // them, and the deviate that block 0 receives.
    const CPolarPair* Pairs() const { return m_pairs.data(); }
    std::size_t FirstDeviate() const { return m_nFirstDeviate; }

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }

private:
    int m_nWidth;
    int m_nHeight;
    int m_nBlocksAcross;
    int m_nBlocksDown;
    // Block b receives deviate b + m_nFirstDeviate of the restarted
    // generator: the run's first call is discarded.
    std::size_t m_nFirstDeviate;
    CPolarPairSource m_source;
    // The pairs drawn so far, in order; one more than accepted, for the
    // attempt that the polar method writes behind the last one.
    std::vector<CPolarPair> m_pairs;
    std::size_t m_nPairsDrawn = 0;
};

// Writes into corner the top-left corner's pixels as a run on the whole
// image (CSkinEffectRun::Execute) would leave them with these values,
// drawing from draws, which must be for image's size. The image is only
// read. corner must be a plain bottom-up 24-bit picture no wider and no
// taller than image; its own bits are overwritten. Applied, or why not: the
// reasons the run gives for the image and the values, and OutOfMemory when
// the draws or the working rows cannot be had.
SkinEffectResult ApplySkinEffectToCorner(const CDib& image, const CSkinEffectParameters& params,
                                         CSkinEffectCornerDraws& draws, CDib& corner);
