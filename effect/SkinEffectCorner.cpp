/*
 * Runs both passes for a picture's top-left corner in one call, on the calling thread. The draws
 * object holds a growing prefix of the random pairs, which later calls reuse, while the noise
 * blocks and working rows last for one call. Pass 1 lays blocks from the untouched image, as far
 * as the corner's smoothing windows reach; pass 2 then shifts a fresh copy of the pixels in the
 * corner.
 */
#include "effect/SkinEffectCorner.h"

#include "dib/Dib.h"
#include "effect/ColorShift.h"
#include "effect/SkinEffectPass.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kBlockSize = kSkinEffectBlockSize;

int BlocksOver(int pixels) { return SkinEffectBlocksOver(pixels); }

template <typename T>
std::unique_ptr<T[]> AllocateArray(std::size_t count)
{
    // A count of 0 still asks for one element, so null can only mean that memory ran out. The
    // elements are left uninitialised.
    return std::unique_ptr<T[]>(new (std::nothrow) T[count == 0 ? 1 : count]);
}

}  // namespace

// The block counts are computed from the clamped members, so this relies on width and height being
// declared before them.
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
    // Finds the last deviate needed and from it the pairs. A picture 10 pixels wide has 4 blocks
    // across, so 7 rows touch 3 block rows, or 12 blocks; with a first deviate of 1 the last is
    // 12, in pair 6, which makes 7 pairs.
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
    // Raised only after the draw, so a failed resize leaves the count matching the pairs already
    // held, and a later call can try again.
    m_nPairsDrawn = pairsNeeded;
    return true;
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

    int detailTable[kDetailTableSize];
    BuildDetailTable(params.m_nDetailVariation, detailTable);
    CSkinEffectPass pass;
    // Pass 1 only reads the picture; pass 2 shifts the corner's copy of it.
    pass.m_rows = SkinEffectRowsOf(image);
    pass.m_shifted = SkinEffectRowsOf(corner);
    pass.m_pDetailTable = detailTable;
    // Taken from the picture's size, not the corner's, because windows run past the corner into
    // the rest of the picture.
    pass.m_nRadius = SkinEffectRadiusOf(params.m_nSmoothness, w, h);
    pass.m_dCenterWeight = params.m_dCenterWeight;
    // Every pixel takes the scale of the picture's last block.
    const BYTE* pLast = pass.m_rows.Row((BlocksOver(h) - 1) * kBlockSize) +
                        3 * std::size_t{kBlockSize} * static_cast<std::size_t>(BlocksOver(w) - 1);
    pass.m_dBlockScale = detailTable[PixelLuminanceOfBytes(pLast[0], pLast[1], pLast[2])];
    pass.m_eKernel = ResolveSkinEffectKernel(SkinEffectKernel::Automatic);

    // The blocks under the corner's windows, which reach the radius beyond
    // it, and the deviates that they take.
    const int reachWidth = std::min(w, cw + pass.m_nRadius);
    const int reachHeight = std::min(h, ch + pass.m_nRadius);
    if (!draws.DrawRows(reachHeight))
        return SkinEffectResult::OutOfMemory;
    // Fetched only after DrawRows, whose resize may move the pairs.
    pass.m_pPairs = draws.Pairs();
    pass.m_nFirstDeviate = draws.FirstDeviate();
    // The field may be narrower than the picture. Pass 1 still numbers blocks by the picture's
    // full width, so each block keeps the deviate it has in a whole run.
    pass.m_field.m_nBlocksAcross = BlocksOver(reachWidth);
    pass.m_field.m_nBlocksDown = BlocksOver(reachHeight);
    const auto blocks = AllocateArray<std::int16_t>(pass.m_field.BlockCount());
    const CSkinEffectRowCounts counts = SkinEffectRowCountsOf(w, cw, pass.m_field.m_nBlocksAcross, pass.m_nRadius);
    const auto columnSums = AllocateArray<int>(counts.m_nColumnSums);
    const auto prefix = AllocateArray<std::uint32_t>(counts.m_nRowPrefix);
    const auto centre = AllocateArray<int>(counts.m_nCentre);
    const auto sum = AllocateArray<int>(counts.m_nSum);
    const auto count = AllocateArray<int>(counts.m_nCount);
    if (!blocks || !columnSums || !prefix || !centre || !sum || !count)
        return SkinEffectResult::OutOfMemory;
    pass.m_field.m_pBlocks = blocks.get();

    for (int y = 0; y < ch; ++y)
        std::memcpy(pass.m_shifted.Row(y), pass.m_rows.Row(y), 3 * static_cast<std::size_t>(cw));
    // All blocks must be laid before the first row is smoothed, since a window also takes in rows
    // below its pixel.
    LaySkinEffectBlockRows(pass, 0, pass.m_field.m_nBlocksDown);
    SmoothAndShiftSkinEffectRows(
        pass, 0, ch, CSkinEffectRowBuffers{columnSums.get(), prefix.get(), centre.get(), sum.get(), count.get()});
    return SkinEffectResult::Applied;
}
