#include "effect/SkinEffectPass.h"

#include "effect/ColorShift.h"
#include "effect/SkinEffectRows.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr int kBlockSize = kSkinEffectBlockSize;

// Pass 2 takes each row in segments of this many pixels (a whole number of
// blocks), so that a thread's working rows do not grow with the width: a
// picture one row high and millions of pixels wide needs no more of them
// than a narrow one.
constexpr int kSegmentPixels = 3 * 1024;

int LuminanceAt(const CSkinEffectRows& rows, int x, int y)
{
    const BYTE* pPixel = rows.Row(y) + 3 * static_cast<std::size_t>(x);
    return PixelLuminanceOfBytes(pPixel[0], pPixel[1], pPixel[2]);
}

void AddBlockRow(int* columnSums, const std::int16_t* blockRow, int blocksAcross)
{
    for (int bx = 0; bx < blocksAcross; ++bx)
        columnSums[bx] += blockRow[bx];
}

void SubtractBlockRow(int* columnSums, const std::int16_t* blockRow, int blocksAcross)
{
    for (int bx = 0; bx < blocksAcross; ++bx)
        columnSums[bx] -= blockRow[bx];
}

// The pixels [first, end) of a row whose centre values and prefix were
// expanded from pixel reachFirst on. The prefix starts at 0 there, which
// leaves every difference as it would be from the row's start.
struct CSegment {
    int nFirst;
    int nEnd;
    int nReachFirst;
};

// The neighbour sums and counts of one segment. The window sums are exact
// integers: per block column, the sum over the window's rows (kept by the
// caller); along the row, a prefix of those sums (made with the centre
// values), whose differences give each window in constant time whatever the
// radius. The prefix wraps modulo 2^32, which leaves every difference exact
// because the window sums themselves are far inside 32 bits.
void SumNeighbours(const CSkinEffectPass& pass, int rowsInWindow, const CSegment& segment,
                   const CSkinEffectRowBuffers& buffers)
{
    const int w = pass.m_rows.m_nWidth;
    const int r = pass.m_nRadius;
    const int base = segment.nReachFirst;
    const std::uint32_t* prefix = buffers.m_pRowPrefix - base;
    const int* centre = buffers.m_pCentre - base;
    int* sum = buffers.m_pSum - segment.nFirst;
    int* count = buffers.m_pCount - segment.nFirst;
    auto columnsInWindow = [&](int x) { return std::min(w - 1, x + r) - std::max(0, x - r) + 1; };

    // Away from the left and right edges every window is 2r + 1 wide, so
    // the loop needs neither clipping nor the column counts.
    const int interiorFirst = std::clamp(r, segment.nFirst, segment.nEnd);
    const int interiorEnd = std::clamp(w - r, interiorFirst, segment.nEnd);
    int x = segment.nFirst;
    for (; x < interiorFirst; ++x) {
        const int hi = std::min(w - 1, x + r);
        sum[x] = static_cast<int>(prefix[hi + 1] - prefix[0]) - centre[x];
        count[x] = rowsInWindow * columnsInWindow(x) - 1;
    }
    const int interiorCount = rowsInWindow * (2 * r + 1) - 1;
    for (x = interiorFirst; x < interiorEnd; ++x) {
        sum[x] = static_cast<int>(prefix[x + r + 1] - prefix[x - r]) - centre[x];
        count[x] = interiorCount;
    }
    for (x = interiorEnd; x < segment.nEnd; ++x) {
        const int lo = std::max(0, x - r);
        sum[x] = static_cast<int>(prefix[std::min(w - 1, x + r) + 1] - prefix[lo]) - centre[x];
        count[x] = rowsInWindow * columnsInWindow(x) - 1;
    }
}

}  // namespace

int SkinEffectBlocksOver(int pixels)
{
    return static_cast<int>((static_cast<std::int64_t>(pixels) + kBlockSize - 1) / kBlockSize);
}

CSkinEffectRowCounts SkinEffectRowCountsOf(int pictureWidth, int shiftedWidth, int blocksAcross, int radius)
{
    const auto segment = static_cast<std::size_t>(std::min(shiftedWidth, kSegmentPixels));
    const std::size_t reach =
        std::min(static_cast<std::size_t>(pictureWidth), segment + 2 * static_cast<std::size_t>(radius) + kBlockSize);
    CSkinEffectRowCounts counts;
    counts.m_nColumnSums = static_cast<std::size_t>(blocksAcross);
    counts.m_nRowPrefix = reach + 1;
    counts.m_nCentre = reach;
    counts.m_nSum = segment;
    counts.m_nCount = segment;
    return counts;
}

int SkinEffectRadiusOf(int smoothness, int width, int height)
{
    const int radius = std::min(smoothness, std::max(width, height));
    if (radius < 0 || (width == 1 && height == 1))
        return 0;
    return radius;
}

void LaySkinEffectBlockRows(const CSkinEffectPass& pass, int firstBlockRow, int endBlockRow)
{
    const CSkinEffectField& field = pass.m_field;
    const auto pictureBlocksAcross = static_cast<std::size_t>(SkinEffectBlocksOver(pass.m_rows.m_nWidth));
    std::size_t lastPair = static_cast<std::size_t>(-1);
    double deviates[2] = {0.0, 0.0};
    for (int by = firstBlockRow; by < endBlockRow; ++by) {
        std::int16_t* pBlock = field.BlockRow(by);
        const std::size_t firstBlock = static_cast<std::size_t>(by) * pictureBlocksAcross;
        for (int bx = 0; bx < field.m_nBlocksAcross; ++bx) {
            const std::size_t deviate = firstBlock + bx + pass.m_nFirstDeviate;
            const std::size_t pair = deviate / 2;
            if (pair != lastPair) {
                ComputePolarDeviates(pass.m_pPairs[pair], &deviates[0], &deviates[1]);
                lastPair = pair;
            }
            const double blockScale = pass.m_pDetailTable[LuminanceAt(pass.m_rows, bx * kBlockSize, by * kBlockSize)];
            pBlock[bx] = static_cast<std::int16_t>(static_cast<int>(deviates[deviate % 2] * blockScale));
        }
    }
}

void SmoothAndShiftSkinEffectRows(const CSkinEffectPass& pass, int firstRow, int endRow,
                                  const CSkinEffectRowBuffers& buffers)
{
    const CSkinEffectField& field = pass.m_field;
    const int w = pass.m_rows.m_nWidth;
    const int h = pass.m_rows.m_nHeight;
    const int shiftedWidth = pass.m_shifted.m_nWidth;
    const int r = pass.m_nRadius;
    int* columnSums = buffers.m_pColumnSums;

    if (r > 0) {
        std::fill_n(columnSums, field.m_nBlocksAcross, 0);
        for (int yy = std::max(0, firstRow - r); yy <= std::min(h - 1, firstRow + r); ++yy)
            AddBlockRow(columnSums, field.BlockRowOfPixelRow(yy), field.m_nBlocksAcross);
    }

    CSkinEffectRow row{};
    row.pSum = buffers.m_pSum;
    row.pCount = buffers.m_pCount;
    row.dCenterWeight = pass.m_dCenterWeight;
    row.dNeighbourWeight = 1 - pass.m_dCenterWeight;
    row.dBlockScale = pass.m_dBlockScale;
    row.bSmoothed = r > 0;

    const bool avx2 = pass.m_eKernel == SkinEffectKernel::Avx2;
    for (int y = firstRow; y < endRow; ++y) {
        // The window moves down a row: the row entering at the bottom is
        // added and the one leaving at the top taken away. Both belong to the
        // same block row most of the time, and then cancel out.
        if (r > 0 && y > firstRow) {
            const bool entering = y + r < h;
            const bool leaving = y - r - 1 >= 0;
            if (!(entering && leaving && (y + r) / kBlockSize == (y - r - 1) / kBlockSize)) {
                if (entering)
                    AddBlockRow(columnSums, field.BlockRowOfPixelRow(y + r), field.m_nBlocksAcross);
                if (leaving)
                    SubtractBlockRow(columnSums, field.BlockRowOfPixelRow(y - r - 1), field.m_nBlocksAcross);
            }
        }
        const int rowsInWindow = std::min(h - 1, y + r) - std::max(0, y - r) + 1;
        const std::int16_t* blockRow = field.BlockRowOfPixelRow(y);
        BYTE* pPixels = pass.m_shifted.Row(y);
        for (int first = 0; first < shiftedWidth; first += kSegmentPixels) {
            const int end = std::min(shiftedWidth, first + kSegmentPixels);
            // The reach starts on a block's left edge, which the expansion
            // counts on.
            const int reachFirst = std::max(0, first - r) / kBlockSize * kBlockSize;
            const int reachEnd = std::min(w, end + r);
            const int firstBlock = reachFirst / kBlockSize;
            const int* sums = r > 0 ? columnSums + firstBlock : nullptr;
            if (avx2)
                ExpandBlockRowAvx2(blockRow + firstBlock, sums, reachEnd - reachFirst, buffers.m_pCentre,
                                   buffers.m_pRowPrefix);
            else
                ExpandBlockRowScalar(blockRow + firstBlock, sums, reachEnd - reachFirst, buffers.m_pCentre,
                                     buffers.m_pRowPrefix);
            const CSegment segment{first, end, reachFirst};
            if (r > 0)
                SumNeighbours(pass, rowsInWindow, segment, buffers);
            row.pPixels = pPixels + 3 * static_cast<std::size_t>(first);
            row.pCentre = buffers.m_pCentre + (first - reachFirst);
            row.nWidth = end - first;
            switch (pass.m_eKernel) {
            case SkinEffectKernel::Avx2:
                ShiftRowAvx2(row);
                break;
            case SkinEffectKernel::Sse2:
                ShiftRowSse2(row);
                break;
            default:
                ShiftRowScalar(row);
                break;
            }
        }
    }
}
