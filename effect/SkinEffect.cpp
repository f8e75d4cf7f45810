#include "effect/SkinEffect.h"

#include "dib/Dib.h"
#include "effect/ColorShift.h"
#include "effect/RandomSource.h"
#include "effect/SkinEffectRows.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_nEffectThreadCount{0};
std::atomic<bool> g_bEffectVectorised{true};

constexpr int kBlockSize = 3;
constexpr int kMaxDetailVariation = 20;
// Below this many pixels per band a thread costs more than it saves.
constexpr long long kMinPixelsPerBand = 1 << 16;

template <typename T>
std::unique_ptr<T[]> AllocateArray(std::size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count]);
}

// The noise field holds one value per 3 x 3 block, since pass 1 writes the
// same value into every cell of a block: the cell of pixel (x, y) is block
// (x / 3, y / 3). A ninth of the cells also means a ninth of the memory.
struct CNoiseField {
    int nWidth = 0;
    int nHeight = 0;
    int nBlocksAcross = 0;
    int nBlocksDown = 0;
    std::unique_ptr<std::int16_t[]> pBlocks;

    const std::int16_t* BlockRowOfPixelRow(int y) const
    {
        return pBlocks.get() + static_cast<std::size_t>(y / kBlockSize) * nBlocksAcross;
    }
};

// Where the pass reads and writes the image: top-down row numbers over the
// bottom-up rows of the bits.
struct CPixelRows {
    BYTE* pBits;
    std::size_t nStride;
    int nHeight;

    BYTE* Row(int y) const { return pBits + static_cast<std::size_t>(nHeight - 1 - y) * nStride; }
};

// Everything that the bands of pass 2 share; they only read it.
struct CSmoothing {
    const CNoiseField* pField;
    CPixelRows rows;
    int nRadius;  // 0 when the amounts are not smoothed
    const int* pColumnsInWindow;
    double dCenterWeight;
    double dBlockScale;
    bool bVectorised;
};

// The working rows of one band of pass 2.
struct CBandBuffers {
    std::unique_ptr<int[]> pColumnSums;            // per block column
    std::unique_ptr<std::uint32_t[]> pRowPrefix;  // per pixel, plus one
    std::unique_ptr<int[]> pCentre;
    std::unique_ptr<int[]> pSum;
    std::unique_ptr<int[]> pCount;

    bool Allocate(int width, int blocksAcross)
    {
        const auto w = static_cast<std::size_t>(width);
        pColumnSums = AllocateArray<int>(static_cast<std::size_t>(blocksAcross));
        pRowPrefix = AllocateArray<std::uint32_t>(w + 1);
        pCentre = AllocateArray<int>(w);
        pSum = AllocateArray<int>(w);
        pCount = AllocateArray<int>(w);
        return pColumnSums && pRowPrefix && pCentre && pSum && pCount;
    }
};

// Pass 1: one deviate per block, in block order, scaled by the detail of the
// block's top-left pixel. Returns the scale of the last block, which pass 2
// applies to every pixel.
double LayNoiseBlocks(const CPixelRows& rows, const int* detailTable, CNoiseField& field)
{
    double blockScale = 0.0;
    std::int16_t* pBlock = field.pBlocks.get();
    for (int top = 0; top < field.nHeight; top += kBlockSize) {
        const BYTE* pRow = rows.Row(top);
        for (int left = 0; left < field.nWidth; left += kBlockSize) {
            const BYTE* pPixel = pRow + 3 * static_cast<std::size_t>(left);
            const int luminance = PixelLuminance(RGBTRIPLE{pPixel[0], pPixel[1], pPixel[2]});
            blockScale = detailTable[luminance];
            const double deviate = NextGaussian(&g_nRandomSeed);
            *pBlock++ = static_cast<std::int16_t>(static_cast<int>(deviate * blockScale));
        }
    }
    return blockScale;
}

void AddBlockRow(int* columnSums, const std::int16_t* blockRow, int blocksAcross, int sign)
{
    for (int bx = 0; bx < blocksAcross; ++bx)
        columnSums[bx] += sign * blockRow[bx];
}

// Pass 2 over the rows [firstRow, endRow). The window sums are kept as exact
// integers: per block column, the sum over the window's rows, moved down one
// row at a time; along a row, a running prefix of those sums, whose
// differences give each window in constant time whatever the radius. The
// prefix wraps modulo 2^32, which leaves every difference exact because the
// window sums themselves are far inside 32 bits.
void SmoothAndShiftBand(const CSmoothing& smoothing, int firstRow, int endRow, CBandBuffers& buffers)
{
    const CNoiseField& field = *smoothing.pField;
    const int w = field.nWidth;
    const int h = field.nHeight;
    const int r = smoothing.nRadius;
    int* columnSums = buffers.pColumnSums.get();
    std::uint32_t* prefix = buffers.pRowPrefix.get();
    int* centre = buffers.pCentre.get();
    int* sum = buffers.pSum.get();
    int* count = buffers.pCount.get();

    if (r > 0) {
        std::fill_n(columnSums, field.nBlocksAcross, 0);
        for (int yy = std::max(0, firstRow - r); yy <= std::min(h - 1, firstRow + r); ++yy)
            AddBlockRow(columnSums, field.BlockRowOfPixelRow(yy), field.nBlocksAcross, 1);
    }

    CSkinEffectRow row{};
    row.pCentre = centre;
    row.pSum = sum;
    row.pCount = count;
    row.nWidth = w;
    row.dCenterWeight = smoothing.dCenterWeight;
    row.dNeighbourWeight = 1 - smoothing.dCenterWeight;
    row.dBlockScale = smoothing.dBlockScale;
    row.bSmoothed = r > 0;

    for (int y = firstRow; y < endRow; ++y) {
        const std::int16_t* blockRow = field.BlockRowOfPixelRow(y);
        for (int x = 0; x < w; ++x)
            centre[x] = blockRow[x / kBlockSize];

        if (r > 0) {
            if (y > firstRow) {
                if (y + r < h)
                    AddBlockRow(columnSums, field.BlockRowOfPixelRow(y + r), field.nBlocksAcross, 1);
                if (y - r - 1 >= 0)
                    AddBlockRow(columnSums, field.BlockRowOfPixelRow(y - r - 1), field.nBlocksAcross, -1);
            }
            prefix[0] = 0;
            for (int x = 0; x < w; ++x)
                prefix[x + 1] = prefix[x] + static_cast<std::uint32_t>(columnSums[x / kBlockSize]);
            const int rowsInWindow = std::min(h - 1, y + r) - std::max(0, y - r) + 1;
            for (int x = 0; x < w; ++x) {
                const int lo = std::max(0, x - r);
                const int hi = std::min(w - 1, x + r);
                const int window = static_cast<int>(prefix[hi + 1] - prefix[lo]);
                sum[x] = window - centre[x];
                count[x] = rowsInWindow * smoothing.pColumnsInWindow[x] - 1;
            }
        }

        row.pPixels = smoothing.rows.Row(y);
        if (smoothing.bVectorised)
            ShiftRowAvx2(row);
        else
            ShiftRowPortable(row);
    }
}

int ChooseBandCount(int width, int height)
{
    const int requested = g_nEffectThreadCount.load();
    if (requested > 0)
        return std::min(requested, height);
    const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const long long pixels = static_cast<long long>(width) * height;
    const long long bySize = std::max(1LL, pixels / kMinPixelsPerBand);
    return static_cast<int>(std::min<long long>({hardware, bySize, height}));
}

// A plain image whose width or height is 0 has no pixel to change, but the
// run still restarts the seed and draws its discarded deviate.
bool IsEmptyPlainImage(const CDib& dib)
{
    const BITMAPINFOHEADER* pHeader = dib.m_pInfoHeader;
    return pHeader && pHeader->biBitCount == 24 && pHeader->biCompression == BI_RGB &&
           (pHeader->biWidth == 0 || pHeader->biHeight == 0);
}

}  // namespace

SkinEffectResult ApplySkinEffectToDib(CDib& dib, const CSkinEffectParameters& params)
{
    if (params.m_nDetailVariation < 0 || params.m_nDetailVariation > kMaxDetailVariation)
        return SkinEffectResult::BadDetailVariation;
    const bool empty = IsEmptyPlainImage(dib);
    if (!empty && !dib.HasPlain24BitRows())
        return SkinEffectResult::NotPlain24Bit;

    int detailTable[kDetailTableSize];
    BuildDetailTable(params.m_nDetailVariation, detailTable);
    if (empty) {
        g_nRandomSeed = -1;
        NextGaussian(&g_nRandomSeed);
        return SkinEffectResult::Applied;
    }

    const CSize size = dib.GetSizeInPixels();
    const int w = size.cx;
    const int h = size.cy;
    CNoiseField field;
    field.nWidth = w;
    field.nHeight = h;
    field.nBlocksAcross = (w + kBlockSize - 1) / kBlockSize;
    field.nBlocksDown = (h + kBlockSize - 1) / kBlockSize;
    field.pBlocks = AllocateArray<std::int16_t>(static_cast<std::size_t>(field.nBlocksAcross) * field.nBlocksDown);

    // A window wider than the image covers all of it, so any larger radius
    // gives the same sums; bounding it keeps y + r inside int.
    int radius = std::min(params.m_nSmoothness, std::max(w, h));
    // A 1 x 1 image has no neighbour to average: its neighbours are taken to
    // be as noisy as its centre, which leaves the centre value alone.
    if (radius < 0 || (w == 1 && h == 1))
        radius = 0;

    std::unique_ptr<int[]> columnsInWindow = AllocateArray<int>(static_cast<std::size_t>(w));
    const int bandCount = ChooseBandCount(w, h);
    std::vector<CBandBuffers> bands;
    bool allocated = field.pBlocks && columnsInWindow;
    try {
        bands.resize(static_cast<std::size_t>(bandCount));
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    for (CBandBuffers& band : bands)
        allocated = allocated && band.Allocate(w, field.nBlocksAcross);
    if (!allocated)
        return SkinEffectResult::OutOfMemory;
    for (int x = 0; x < w; ++x)
        columnsInWindow[x] = std::min(w - 1, x + radius) - std::max(0, x - radius) + 1;

    const CPixelRows rows{dib.m_pBits, dib.GetRowStride(), h};
    g_nRandomSeed = -1;
    NextGaussian(&g_nRandomSeed);
    const double blockScale = LayNoiseBlocks(rows, detailTable, field);

    const CSmoothing smoothing{&field,
                               rows,
                               radius,
                               columnsInWindow.get(),
                               params.m_dCenterWeight,
                               blockScale,
                               g_bEffectVectorised.load() && HasAvx2()};
    std::vector<std::thread> workers;
    auto bandStart = [&](int band) { return static_cast<int>(static_cast<long long>(h) * band / bandCount); };
    for (int band = 1; band < bandCount; ++band) {
        try {
            workers.emplace_back(SmoothAndShiftBand, std::cref(smoothing), bandStart(band), bandStart(band + 1),
                                 std::ref(bands[static_cast<std::size_t>(band)]));
        } catch (const std::system_error&) {
            // No thread to be had: the band is worked here instead, with the
            // same result.
            SmoothAndShiftBand(smoothing, bandStart(band), bandStart(band + 1), bands[static_cast<std::size_t>(band)]);
        }
    }
    SmoothAndShiftBand(smoothing, 0, bandStart(1), bands[0]);
    for (std::thread& worker : workers)
        worker.join();
    return SkinEffectResult::Applied;
}

void BuildDetailTable(int nDetailVariation, int* pTable)
{
    const double dv = nDetailVariation;
    const double fallingPart = dv - dv * 0.1875;
    constexpr double kOneOver135 = 1.0 / 135;
    for (int k = 0; k <= 120; ++k)
        pTable[k] = nDetailVariation;
    for (int k = 121; k < kDetailTableSize; ++k)
        pTable[k] = static_cast<int>((120 - k) * fallingPart * kOneOver135 + dv + 0.5);
}

LPCTSTR GetSkinEffectResultText(SkinEffectResult result)
{
    switch (result) {
    case SkinEffectResult::Applied:
        return "The skin effect was applied.";
    case SkinEffectResult::NotPlain24Bit:
        return "The skin effect works on 24-bit images only.";
    case SkinEffectResult::BadDetailVariation:
        return "The detail variation must lie between 0 and 20.";
    case SkinEffectResult::OutOfMemory:
        return "There is not enough memory for the skin effect. The image was not changed.";
    }
    return "The skin effect failed.";
}

void SetSkinEffectThreadCount(int nThreads)
{
    g_nEffectThreadCount.store(std::max(0, nThreads));
}

int GetSkinEffectThreadCount()
{
    return g_nEffectThreadCount.load();
}

void SetSkinEffectVectorised(BOOL bVectorised)
{
    g_bEffectVectorised.store(bVectorised != FALSE);
}

BOOL IsSkinEffectVectorisedAvailable()
{
    return HasAvx2() ? TRUE : FALSE;
}
