#include "effect/SkinEffectCorner.h"

#include "dib/Dib.h"
#include "effect/ColorShift.h"
#include "effect/SkinEffectPipeline.h"
#include "effect/SkinEffectRows.h"
#include "platform/1-core/Verify.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kBlockSize = kSkinEffectBlockSize;

int BlocksOver(int pixels)
{
    return static_cast<int>((static_cast<std::int64_t>(pixels) + kBlockSize - 1) / kBlockSize);
}

template <typename T>
std::unique_ptr<T[]> AllocateArray(std::size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count == 0 ? 1 : count]);
}

// Top-down row numbers over the bottom-up rows of a plain 24-bit picture.
struct CRows {
    BYTE* pBits;
    std::size_t nStride;
    int nHeight;

    explicit CRows(const CDib& dib)
        : pBits(dib.m_pBits), nStride(static_cast<std::size_t>(dib.GetRowStride())), nHeight(dib.GetSizeInPixels().cy)
    {
    }
    BYTE* Row(int y) const { return pBits + static_cast<std::size_t>(nHeight - 1 - y) * nStride; }
    int Luminance(int x, int y) const
    {
        const BYTE* pPixel = Row(y) + 3 * static_cast<std::size_t>(x);
        return PixelLuminanceOfBytes(pPixel[0], pPixel[1], pPixel[2]);
    }
};

// The noise blocks under the corner and its smoothing margin: block rows
// and columns from 0, each block's deviate times the detail of its
// top-left pixel, truncated toward zero, as the whole pass lays them.
struct CCornerField {
    int nAcross = 0;
    int nDown = 0;
    std::unique_ptr<std::int16_t[]> pBlocks;

    const std::int16_t* BlockRowOfPixelRow(int y) const
    {
        return pBlocks.get() + static_cast<std::size_t>(y / kBlockSize) * nAcross;
    }
};

bool LayCornerField(const CRows& image, const int* detailTable, const CSkinEffectCornerDraws& draws, int across,
                    int down, CCornerField& field)
{
    field.nAcross = across;
    field.nDown = down;
    field.pBlocks = AllocateArray<std::int16_t>(static_cast<std::size_t>(across) * down);
    if (!field.pBlocks)
        return false;
    for (int by = 0; by < down; ++by) {
        std::int16_t* pRow = field.pBlocks.get() + static_cast<std::size_t>(by) * across;
        for (int bx = 0; bx < across; ++bx) {
            const double blockScale = detailTable[image.Luminance(bx * kBlockSize, by * kBlockSize)];
            pRow[bx] = static_cast<std::int16_t>(static_cast<int>(draws.Deviate(bx, by) * blockScale));
        }
    }
    return true;
}

}  // namespace

CSkinEffectCornerDraws::CSkinEffectCornerDraws(int width, int height, const CRandomSourceState& state)
    : m_nWidth(std::max(0, width)), m_nHeight(std::max(0, height)), m_nBlocksAcross(BlocksOver(m_nWidth)),
      m_nBlocksDown(BlocksOver(m_nHeight)), m_nFirstDeviate(state.bGaussianCached ? 0 : 1), m_source(state.nStart)
{
}

bool CSkinEffectCornerDraws::DrawRows(int nRows)
{
    const int blockRows = BlocksOver(std::clamp(nRows, 0, m_nHeight));
    if (blockRows == 0 || m_nBlocksAcross == 0)
        return true;
    const std::size_t lastDeviate =
        static_cast<std::size_t>(blockRows) * static_cast<std::size_t>(m_nBlocksAcross) - 1 + m_nFirstDeviate;
    const std::size_t pairsNeeded = lastDeviate / 2 + 1;
    if (pairsNeeded <= m_nPairsDrawn)
        return true;
    try {
        m_pairs.resize(pairsNeeded + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The source goes on from where the last draw left it, so the pairs are
    // those of one draw in one piece.
    m_source.Draw(m_pairs.data() + m_nPairsDrawn, pairsNeeded - m_nPairsDrawn);
    m_nPairsDrawn = pairsNeeded;
    return true;
}

double CSkinEffectCornerDraws::Deviate(int bx, int by) const
{
    CORVANE_VERIFY(bx >= 0 && bx < m_nBlocksAcross && by >= 0 && by < m_nBlocksDown);
    const std::size_t deviate = static_cast<std::size_t>(by) * static_cast<std::size_t>(m_nBlocksAcross) +
                                static_cast<std::size_t>(bx) + m_nFirstDeviate;
    // DrawRows has drawn the block's row.
    CORVANE_VERIFY(deviate / 2 < m_nPairsDrawn);
    double returned = 0.0;
    double kept = 0.0;
    ComputePolarDeviates(m_pairs[deviate / 2], &returned, &kept);
    return deviate % 2 == 0 ? returned : kept;
}

SkinEffectResult ApplySkinEffectToCorner(const CDib& image, const CSkinEffectParameters& params,
                                         CSkinEffectCornerDraws& draws, CDib& corner)
{
    if (!IsWithinPassBounds(params))
        return SkinEffectResult::BadParameters;
    const DibPixelForm form = image.GetPixelForm();
    if (form == DibPixelForm::Empty)
        return SkinEffectResult::Applied;
    if (form != DibPixelForm::Plain24BitBottomUp)
        return SkinEffectRefusalOf(form);
    const int w = image.GetSizeInPixels().cx;
    const int h = image.GetSizeInPixels().cy;
    const int cw = corner.GetSizeInPixels().cx;
    const int ch = corner.GetSizeInPixels().cy;
    if (corner.GetPixelForm() != DibPixelForm::Plain24BitBottomUp || cw > w || ch > h || draws.Width() != w ||
        draws.Height() != h)
        return SkinEffectResult::NotPlain24Bit;

    // The radius as the whole pass takes it: a window wider than the
    // picture covers all of it, and a single pixel has no neighbour.
    int r = std::min(params.m_nSmoothness, std::max(w, h));
    if (r < 0 || (w == 1 && h == 1))
        r = 0;

    int detailTable[kDetailTableSize];
    BuildDetailTable(params.m_nDetailVariation, detailTable);
    const CRows source(image);
    const CRows target(corner);
    // Every pixel takes the scale of the picture's last block.
    const double blockScale =
        detailTable[source.Luminance((BlocksOver(w) - 1) * kBlockSize, (BlocksOver(h) - 1) * kBlockSize)];

    // The pixels whose noise the corner's windows reach.
    const int reachWidth = std::min(w, cw + r);
    const int reachHeight = std::min(h, ch + r);
    CCornerField field;
    if (!draws.DrawRows(reachHeight) ||
        !LayCornerField(source, detailTable, draws, BlocksOver(reachWidth), BlocksOver(reachHeight), field))
        return SkinEffectResult::OutOfMemory;

    const auto reach = static_cast<std::size_t>(reachWidth);
    auto columnSums = AllocateArray<int>(static_cast<std::size_t>(field.nAcross) + 1);
    auto prefix = AllocateArray<std::uint32_t>(reach + 1);
    auto centre = AllocateArray<int>(reach + kBlockSize);
    auto sum = AllocateArray<int>(static_cast<std::size_t>(cw));
    auto count = AllocateArray<int>(static_cast<std::size_t>(cw));
    if (!columnSums || !prefix || !centre || !sum || !count)
        return SkinEffectResult::OutOfMemory;

    const bool avx2 = HasAvx2();
    CSkinEffectRow row{};
    row.pCentre = centre.get();
    row.pSum = sum.get();
    row.pCount = count.get();
    row.nWidth = cw;
    row.dCenterWeight = params.m_dCenterWeight;
    row.dNeighbourWeight = 1 - params.m_dCenterWeight;
    row.dBlockScale = blockScale;
    row.bSmoothed = r > 0;
    for (int y = 0; y < ch; ++y) {
        // The window's rows, summed per block column; the sums are exact
        // integers, so summing them afresh for each row gives what the
        // pass's running sums give.
        const int top = std::max(0, y - r);
        const int bottom = std::min(h - 1, y + r);
        if (r > 0) {
            std::fill_n(columnSums.get(), field.nAcross, 0);
            for (int yy = top; yy <= bottom; ++yy) {
                const std::int16_t* pBlocks = field.BlockRowOfPixelRow(yy);
                for (int bx = 0; bx < field.nAcross; ++bx)
                    columnSums[static_cast<std::size_t>(bx)] += pBlocks[bx];
            }
        }
        const int* sums = r > 0 ? columnSums.get() : nullptr;
        if (avx2)
            ExpandBlockRowAvx2(field.BlockRowOfPixelRow(y), sums, reachWidth, centre.get(), prefix.get());
        else
            ExpandBlockRowScalar(field.BlockRowOfPixelRow(y), sums, reachWidth, centre.get(), prefix.get());
        if (r > 0) {
            const int rowsInWindow = bottom - top + 1;
            for (int x = 0; x < cw; ++x) {
                const int lo = std::max(0, x - r);
                const int hi = std::min(w - 1, x + r);
                sum[static_cast<std::size_t>(x)] =
                    static_cast<int>(prefix[static_cast<std::size_t>(hi) + 1] - prefix[static_cast<std::size_t>(lo)]) -
                    centre[static_cast<std::size_t>(x)];
                count[static_cast<std::size_t>(x)] = rowsInWindow * (hi - lo + 1) - 1;
            }
        }
        BYTE* pPixels = target.Row(y);
        std::memcpy(pPixels, source.Row(y), 3 * static_cast<std::size_t>(cw));
        row.pPixels = pPixels;
        if (avx2)
            ShiftRowAvx2(row);
        else if (HasSse2())
            ShiftRowSse2(row);
        else
            ShiftRowScalar(row);
    }
    return SkinEffectResult::Applied;
}
