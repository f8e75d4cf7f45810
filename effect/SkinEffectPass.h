#pragma once
// The arithmetic of the skin effect, and nothing else: given the picture's
// rows, the random draws and working memory that the caller owns, it lays
// the noise blocks, sums the windows over them and shifts the colours. It
// allocates nothing, starts no thread and keeps no random state, so that the
// run (effect/SkinEffectRun.h) decides where the memory comes from and how
// the bands are spread over threads.

#include "effect/RandomSource.h"
#include "platform/1-core/Types.h"

#include <cstddef>
#include <cstdint>

// The instructions that shift the pixels. Automatic takes AVX2 where the
// processor has it, otherwise SSE2, which every x86-64 processor has,
// otherwise plain scalar code. Tests and the benchmark pick one to compare
// them; a kernel the processor lacks falls back to the automatic choice. All
// give the same bytes.
enum class SkinEffectKernel { Automatic, Scalar, Sse2, Avx2 };

// A noise block covers this many pixels across and down.
constexpr int kSkinEffectBlockSize = 3;

// The rows of a picture of 24-bit pixels (blue, green, red) as the pass
// reads and writes them: row y, counted from the top, starts at
// m_pTopRow + y * m_nRowStep. A bottom-up picture steps backwards.
struct CSkinEffectRows {
    BYTE* m_pTopRow = nullptr;
    std::ptrdiff_t m_nRowStep = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;

    BYTE* Row(int y) const { return m_pTopRow + static_cast<std::ptrdiff_t>(y) * m_nRowStep; }
};

// The noise field holds one value per 3 x 3 block, since the pass would
// write the same value into every cell of a block: the cell of pixel (x, y)
// is block (x / 3, y / 3). A ninth of the cells also means a ninth of the
// memory.
struct CSkinEffectField {
    int m_nBlocksAcross = 0;
    int m_nBlocksDown = 0;
    std::int16_t* m_pBlocks = nullptr;

    std::size_t BlockCount() const { return static_cast<std::size_t>(m_nBlocksAcross) * m_nBlocksDown; }
    std::int16_t* BlockRow(int by) const { return m_pBlocks + static_cast<std::size_t>(by) * m_nBlocksAcross; }
    const std::int16_t* BlockRowOfPixelRow(int y) const { return BlockRow(y / kSkinEffectBlockSize); }
};

// The blocks of a picture of these pixels, across and down.
int SkinEffectBlocksOver(int pixels);

// Everything one pass reads, and the field it writes. Block b of the
// picture, counted along its rows, receives deviate b + m_nFirstDeviate of
// the pairs, deviate k being the first (k even) or kept (k odd) deviate of
// pair k / 2.
struct CSkinEffectPass {
    // The picture: pass 1 reads its pixels as they were before the run, and
    // the windows end at its edges.
    CSkinEffectRows m_rows;
    // The rows that pass 2 shifts in place: the picture's own, or for a
    // corner of it alone a copy of that corner's pixels, which starts at the
    // picture's top-left pixel.
    CSkinEffectRows m_shifted;
    // The blocks from the picture's top-left one: all of them, or for a
    // corner those under its windows.
    CSkinEffectField m_field;
    const CPolarPair* m_pPairs = nullptr;
    std::size_t m_nFirstDeviate = 0;
    // The detail of each luminance, kDetailTableSize entries.
    const int* m_pDetailTable = nullptr;
    // The smoothing radius in pixels, 0 when the amounts are not smoothed.
    int m_nRadius = 0;
    double m_dCenterWeight = 0.0;
    // The scale of every pixel: the detail of the last block's top-left
    // pixel, read before any pixel changes.
    double m_dBlockScale = 0.0;
    // Automatic is not taken here: the run resolves it.
    SkinEffectKernel m_eKernel = SkinEffectKernel::Scalar;
};

// The working rows of one thread of pass 2: the column sums of a whole
// block row, and for one segment of a row its centre values and prefix,
// which reach a window's radius (and the rest of a block) beyond it on
// either side, and its sums and counts. The sizes are SkinEffectRowCounts's.
struct CSkinEffectRowBuffers {
    int* m_pColumnSums = nullptr;
    std::uint32_t* m_pRowPrefix = nullptr;
    int* m_pCentre = nullptr;
    int* m_pSum = nullptr;
    int* m_pCount = nullptr;
};

// How many entries each of a thread's working rows takes for shifted rows
// of this width in a picture of that width, with this smoothing radius.
struct CSkinEffectRowCounts {
    std::size_t m_nColumnSums = 0;
    std::size_t m_nRowPrefix = 0;
    std::size_t m_nCentre = 0;
    std::size_t m_nSum = 0;
    std::size_t m_nCount = 0;
};
CSkinEffectRowCounts SkinEffectRowCountsOf(int pictureWidth, int shiftedWidth, int blocksAcross, int radius);

// The radius that the pass takes for a smoothness over a picture: a window
// wider than the picture covers all of it, so any larger radius gives the
// same sums, and a single pixel has no neighbour to average (its neighbours
// are taken to be as noisy as its centre, which leaves it alone).
int SkinEffectRadiusOf(int smoothness, int width, int height);

// Pass 1 for the block rows [firstBlockRow, endBlockRow) of the field: each
// block's
// deviate times the detail of its top-left pixel, truncated toward zero.
// Pass 1 must see every pixel as it was before the run. It reads only the
// top rows of its own blocks, and the pixel rows of a band of block rows are
// changed only by that band's pass 2, which comes after its pass 1; so the
// bands can be laid in any order and on any thread.
void LaySkinEffectBlockRows(const CSkinEffectPass& pass, int firstBlockRow, int endBlockRow);

// Pass 2 over the shifted rows [firstRow, endRow), whose windows' blocks
// must all be laid: every pixel is read once, shifted by its amount and
// written back.
void SmoothAndShiftSkinEffectRows(const CSkinEffectPass& pass, int firstRow, int endRow,
                                  const CSkinEffectRowBuffers& buffers);
