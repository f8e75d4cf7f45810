#include "effect/SkinEffect.h"

#include "dib/Dib.h"
#include "effect/ColorShift.h"
#include "effect/RandomSource.h"
#include "effect/SkinEffectPipeline.h"
#include "effect/SkinEffectRows.h"
#include "effect/SkinEffectWorkspace.h"
#include "platform/1-core/GlobalMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

namespace {

constexpr int kBlockSize = kSkinEffectBlockSize;

template <typename T>
std::unique_ptr<T[]> AllocateArray(std::size_t count)
{
    return std::unique_ptr<T[]>(new (std::nothrow) T[count == 0 ? 1 : count]);
}

struct CFreeGlobalBlock {
    void operator()(std::int16_t* pBlock) const { GlobalFree(reinterpret_cast<HGLOBAL>(pBlock)); }
};

// The noise field holds one value per 3 x 3 block, since pass 1 writes the
// same value into every cell of a block: the cell of pixel (x, y) is block
// (x / 3, y / 3). A ninth of the cells also means a ninth of the memory. It
// is a fixed global block, the scratch memory of the pass.
struct CNoiseField {
    int nWidth = 0;
    int nHeight = 0;
    int nBlocksAcross = 0;
    int nBlocksDown = 0;
    std::int16_t* pBlocks = nullptr;

    std::size_t BlockCount() const { return static_cast<std::size_t>(nBlocksAcross) * nBlocksDown; }
    std::int16_t* BlockRow(int by) const { return pBlocks + static_cast<std::size_t>(by) * nBlocksAcross; }
    const std::int16_t* BlockRowOfPixelRow(int y) const { return BlockRow(y / kBlockSize); }
};

// Where the pass reads and writes the image: top-down row numbers over the
// bottom-up rows of the bits.
struct CPixelRows {
    BYTE* pBits;
    std::size_t nStride;
    int nHeight;

    BYTE* Row(int y) const { return pBits + static_cast<std::size_t>(nHeight - 1 - y) * nStride; }
    int Luminance(int x, int y) const
    {
        const BYTE* pPixel = Row(y) + 3 * static_cast<std::size_t>(x);
        return PixelLuminanceOfBytes(pPixel[0], pPixel[1], pPixel[2]);
    }
};

// The deviates of pass 1 in block order. The run's first NextGaussian call
// is discarded: it takes the deviate kept from the previous run if there is
// one, otherwise the first of the restarted generator's first pair. Deviate
// k of the restarted generator is the first (k even) or kept (k odd) deviate
// of pair k / 2, so block b receives deviate b + nFirstDeviate.
struct CBlockDeviates {
    const CPolarPair* pPairs;
    std::size_t nFirstDeviate;
};

// What pass 1 reads, and the field it writes.
struct CNoiseBlocks {
    const CPixelRows* pRows;
    const int* pDetailTable;
    CBlockDeviates deviates;
    CNoiseField* pField;
};

// Pass 1 for the block rows [firstBlockRow, endBlockRow): each block's
// deviate times the detail of its top-left pixel, truncated toward zero.
// Pass 1 must see every pixel as it was before the run. It reads only the
// top rows of its own blocks, and the pixel rows of a band of block rows are
// changed only by that band's pass 2, which comes after its pass 1; so the
// bands can be laid in any order and on any thread.
void LayNoiseBlockRows(const CNoiseBlocks& blocks, int firstBlockRow, int endBlockRow)
{
    CNoiseField& field = *blocks.pField;
    std::size_t lastPair = static_cast<std::size_t>(-1);
    double deviates[2] = {0.0, 0.0};
    for (int by = firstBlockRow; by < endBlockRow; ++by) {
        std::int16_t* pBlock = field.BlockRow(by);
        const std::size_t firstBlock = static_cast<std::size_t>(by) * field.nBlocksAcross;
        for (int bx = 0; bx < field.nBlocksAcross; ++bx) {
            const std::size_t deviate = firstBlock + bx + blocks.deviates.nFirstDeviate;
            const std::size_t pair = deviate / 2;
            if (pair != lastPair) {
                ComputePolarDeviates(blocks.deviates.pPairs[pair], &deviates[0], &deviates[1]);
                lastPair = pair;
            }
            const double blockScale = blocks.pDetailTable[blocks.pRows->Luminance(bx * kBlockSize, by * kBlockSize)];
            pBlock[bx] = static_cast<std::int16_t>(static_cast<int>(deviates[deviate % 2] * blockScale));
        }
    }
}

// Everything that the bands of pass 2 share; they only read it.
struct CSmoothing {
    const CNoiseField* pField;
    CPixelRows rows;
    int nRadius;  // 0 when the amounts are not smoothed
    double dCenterWeight;
    double dBlockScale;
    SkinEffectKernel kernel;
};

// Pass 2 takes each row in segments of this many pixels (a whole number of
// blocks), so that a thread's working rows do not grow with the width: a
// picture one row high and millions of pixels wide needs no more of them
// than a narrow one.
constexpr int kSegmentPixels = 3 * 1024;

// The working rows of pass 2, one set per thread: the column sums of a whole
// block row, and for one segment its centre values and prefix, which reach
// a window's radius (and the rest of a block) beyond it on either side, and
// its sums and counts.
struct CBandBuffers {
    std::unique_ptr<int[]> pColumnSums;           // per block column
    std::unique_ptr<std::uint32_t[]> pRowPrefix;  // per pixel of the reach, plus one
    std::unique_ptr<int[]> pCentre;               // per pixel of the reach
    std::unique_ptr<int[]> pSum;                  // per pixel of the segment
    std::unique_ptr<int[]> pCount;

    bool Allocate(int width, int blocksAcross, int radius)
    {
        const auto segment = static_cast<std::size_t>(std::min(width, kSegmentPixels));
        const std::size_t reach =
            std::min(static_cast<std::size_t>(width), segment + 2 * static_cast<std::size_t>(radius) + kBlockSize);
        pColumnSums = AllocateArray<int>(static_cast<std::size_t>(blocksAcross));
        pRowPrefix = AllocateArray<std::uint32_t>(reach + 1);
        pCentre = AllocateArray<int>(reach);
        pSum = AllocateArray<int>(segment);
        pCount = AllocateArray<int>(segment);
        return pColumnSums && pRowPrefix && pCentre && pSum && pCount;
    }
};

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
void SumNeighbours(const CSmoothing& smoothing, int rowsInWindow, const CSegment& segment, CBandBuffers& buffers)
{
    const int w = smoothing.pField->nWidth;
    const int r = smoothing.nRadius;
    const int base = segment.nReachFirst;
    const std::uint32_t* prefix = buffers.pRowPrefix.get() - base;
    const int* centre = buffers.pCentre.get() - base;
    int* sum = buffers.pSum.get() - segment.nFirst;
    int* count = buffers.pCount.get() - segment.nFirst;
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

// Pass 2 over the rows [firstRow, endRow): every pixel is read once, shifted
// by its amount and written back.
void SmoothAndShiftBand(const CSmoothing& smoothing, int firstRow, int endRow, CBandBuffers& buffers)
{
    const CNoiseField& field = *smoothing.pField;
    const int w = field.nWidth;
    const int h = field.nHeight;
    const int r = smoothing.nRadius;
    int* columnSums = buffers.pColumnSums.get();

    if (r > 0) {
        std::fill_n(columnSums, field.nBlocksAcross, 0);
        for (int yy = std::max(0, firstRow - r); yy <= std::min(h - 1, firstRow + r); ++yy)
            AddBlockRow(columnSums, field.BlockRowOfPixelRow(yy), field.nBlocksAcross);
    }

    CSkinEffectRow row{};
    row.pSum = buffers.pSum.get();
    row.pCount = buffers.pCount.get();
    row.dCenterWeight = smoothing.dCenterWeight;
    row.dNeighbourWeight = 1 - smoothing.dCenterWeight;
    row.dBlockScale = smoothing.dBlockScale;
    row.bSmoothed = r > 0;

    const bool avx2 = smoothing.kernel == SkinEffectKernel::Avx2;
    for (int y = firstRow; y < endRow; ++y) {
        // The window moves down a row: the row entering at the bottom is
        // added and the one leaving at the top taken away. Both belong to the
        // same block row most of the time, and then cancel out.
        if (r > 0 && y > firstRow) {
            const bool entering = y + r < h;
            const bool leaving = y - r - 1 >= 0;
            if (!(entering && leaving && (y + r) / kBlockSize == (y - r - 1) / kBlockSize)) {
                if (entering)
                    AddBlockRow(columnSums, field.BlockRowOfPixelRow(y + r), field.nBlocksAcross);
                if (leaving)
                    SubtractBlockRow(columnSums, field.BlockRowOfPixelRow(y - r - 1), field.nBlocksAcross);
            }
        }
        const int rowsInWindow = std::min(h - 1, y + r) - std::max(0, y - r) + 1;
        const std::int16_t* blockRow = field.BlockRowOfPixelRow(y);
        BYTE* pPixels = smoothing.rows.Row(y);
        for (int first = 0; first < w; first += kSegmentPixels) {
            const int end = std::min(w, first + kSegmentPixels);
            // The reach starts on a block's left edge, which the expansion
            // counts on.
            const int reachFirst = std::max(0, first - r) / kBlockSize * kBlockSize;
            const int reachEnd = std::min(w, end + r);
            const int firstBlock = reachFirst / kBlockSize;
            const int* sums = r > 0 ? columnSums + firstBlock : nullptr;
            if (avx2)
                ExpandBlockRowAvx2(blockRow + firstBlock, sums, reachEnd - reachFirst, buffers.pCentre.get(),
                                   buffers.pRowPrefix.get());
            else
                ExpandBlockRowScalar(blockRow + firstBlock, sums, reachEnd - reachFirst, buffers.pCentre.get(),
                                     buffers.pRowPrefix.get());
            const CSegment segment{first, end, reachFirst};
            if (r > 0)
                SumNeighbours(smoothing, rowsInWindow, segment, buffers);
            row.pPixels = pPixels + 3 * static_cast<std::size_t>(first);
            row.pCentre = buffers.pCentre.get() + (first - reachFirst);
            row.nWidth = end - first;
            switch (smoothing.kernel) {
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

// The two passes of one run, as the pipeline hands them out.
class CRunBands final : public CSkinEffectBandWork {
public:
    CRunBands(const CNoiseBlocks& blocks, const CSmoothing& smoothing, std::vector<CBandBuffers>& threadBuffers,
              const std::function<void(int, int)>& rowsFinal)
        : m_blocks(blocks), m_smoothing(smoothing), m_threadBuffers(threadBuffers), m_rowsFinal(rowsFinal)
    {
    }
    void LayBlockRows(int firstBlockRow, int endBlockRow) override
    {
        LayNoiseBlockRows(m_blocks, firstBlockRow, endBlockRow);
    }
    void SmoothAndShiftRows(int firstRow, int endRow, int nThread) override
    {
        SmoothAndShiftBand(m_smoothing, firstRow, endRow, m_threadBuffers[static_cast<std::size_t>(nThread)]);
        if (m_rowsFinal)
            m_rowsFinal(firstRow, endRow);
    }

private:
    const CNoiseBlocks& m_blocks;
    const CSmoothing& m_smoothing;
    std::vector<CBandBuffers>& m_threadBuffers;
    const std::function<void(int, int)>& m_rowsFinal;
};

// How many blocks a picture of these pixels has.
std::size_t BlockCountOf(int width, int height)
{
    const auto across = static_cast<std::size_t>((static_cast<std::int64_t>(width) + kBlockSize - 1) / kBlockSize);
    const auto down = static_cast<std::size_t>((static_cast<std::int64_t>(height) + kBlockSize - 1) / kBlockSize);
    return across * down;
}

// The noise field of blockCount blocks in the workspace; null where its
// bytes overflow or cannot be had. The run and the preparation ahead of it
// reserve it alike, so the run finds the block that was prepared.
std::int16_t* ReserveNoiseField(CSkinEffectWorkspace& workspace, std::size_t blockCount)
{
    // Counted by division: a block count whose bytes overflow is as
    // unobtainable as any block too large.
    if (blockCount > SIZE_MAX / sizeof(std::int16_t))
        return nullptr;
    return static_cast<std::int16_t*>(workspace.noiseField.Reserve(blockCount * sizeof(std::int16_t)));
}

// The deviates a run takes: the discarded first call takes a waiting
// deviate or the first of pair 1, then one per block.
struct CRunDraw {
    std::size_t nFirstDeviate;
    std::size_t nDeviatesUsed;
    std::size_t nPairCount;
};

CRunDraw RunDrawOf(std::size_t blockCount, const CRandomSourceState& random)
{
    const std::size_t firstDeviate = random.bGaussianCached ? 0 : 1;
    const std::size_t deviatesUsed = firstDeviate + blockCount;
    return CRunDraw{firstDeviate, deviatesUsed, (deviatesUsed + 1) / 2};
}

// The bytes of a run's pairs: one more than it draws, for the attempt that
// the polar method rejects behind the last accepted pair.
std::size_t PairBytesOf(const CRunDraw& draw) { return (draw.nPairCount + 1) * sizeof(CPolarPair); }

// The state as the run's last NextGaussian call leaves it: the cache holds
// the second deviate of the last pair where an odd number was used.
void FinishRunDraw(const CPolarPairSource& source, const CPolarPair* pairs, const CRunDraw& draw,
                   CRandomSourceState& random)
{
    source.Store(random, pairs[draw.nPairCount - 1], draw.nDeviatesUsed % 2 == 1);
}

// Draws the run's pairs a step at a time, about a millisecond each: before
// each step stopped() may end the drawing (false), and after it drawn(n)
// hears how many pairs are ready. The pairs are the same whatever the steps.
template <typename Stopped, typename Drawn>
bool DrawPairsInSteps(CPolarPairSource& source, CPolarPair* pairs, const CRunDraw& draw, const Stopped& stopped,
                      const Drawn& drawn)
{
    constexpr std::size_t kPairsPerStep = 1 << 14;
    for (std::size_t nDrawn = 0; nDrawn < draw.nPairCount;) {
        if (stopped())
            return false;
        const std::size_t step = std::min(kPairsPerStep, draw.nPairCount - nDrawn);
        source.Draw(pairs + nDrawn, step);
        nDrawn += step;
        drawn(nDrawn);
    }
    return true;
}

// The run's NextGaussian calls, made in bulk and handed to the pipeline as
// they come: the seed restarts, and the cache is left as the last call
// leaves it. A cancel stops the drawing between steps and leaves the state
// alone.
void DrawRunDeviates(CPolarPair* pairs, const CRunDraw& draw, CSkinEffectPipeline& pipeline, CRandomSourceState& random)
{
    CPolarPairSource source(random.nStart);
    if (!DrawPairsInSteps(
            source, pairs, draw, [&] { return pipeline.IsCancelled(); },
            [&](std::size_t nDrawn) { pipeline.PublishPairs(nDrawn); })) {
        pipeline.AbandonPairs();
        return;
    }
    FinishRunDraw(source, pairs, draw, random);
}

// The run's random state: the caller's, or a copy of the process-wide one
// that goes back only once the run is applied.
class CRunRandomState {
public:
    explicit CRunRandomState(CRandomSourceState* pOwn)
        : m_pOwn(pOwn), m_state(pOwn ? *pOwn : TakeRandomSourceSnapshot())
    {
    }
    CRandomSourceState& State() { return m_state; }
    void Keep() const
    {
        if (m_pOwn)
            *m_pOwn = m_state;
        else
            RestoreRandomSourceSnapshot(m_state);
    }

private:
    CRandomSourceState* m_pOwn;
    CRandomSourceState m_state;
};

SkinEffectKernel ChooseKernel(SkinEffectKernel requested)
{
    if (requested != SkinEffectKernel::Automatic && IsSkinEffectKernelAvailable(requested))
        return requested;
    if (HasAvx2())
        return SkinEffectKernel::Avx2;
    return HasSse2() ? SkinEffectKernel::Sse2 : SkinEffectKernel::Scalar;
}

// Applied where the run may go ahead on an image of this form and these
// parameters, otherwise why not.
SkinEffectResult CheckRun(DibPixelForm form, const CSkinEffectParameters& params)
{
    // Inside these bounds every amount stays within a few thousand, which
    // the vector rows count on, and every window sum inside 32 bits; the
    // dialog and corvane-apply never go beyond them.
    if (!IsWithinPassBounds(params))
        return SkinEffectResult::BadParameters;
    if (form != DibPixelForm::Empty && form != DibPixelForm::Plain24BitBottomUp)
        return SkinEffectRefusalOf(form);
    return SkinEffectResult::Applied;
}

// Everything a run over an image with pixels works in besides the image.
struct CRunMemory {
    CNoiseField field;
    // The window program's field is a fixed global block, as its other large
    // blocks are; corvane-apply keeps its field in a workspace between runs.
    std::unique_ptr<std::int16_t, CFreeGlobalBlock> globalField;
    CSkinEffectWorkspace ownWorkspace;
    CSkinEffectWorkspace* pWorkspace = nullptr;
    CRunDraw draw{};
    CPolarPair* pPairs = nullptr;
    bool bDrawnAhead = false;
    int nRadius = 0;
    int nThreads = 0;
    std::vector<CBandBuffers> threadBuffers;
};

std::int16_t* AllocateNoiseField(CRunMemory& memory, bool inWorkspace)
{
    const std::size_t blockCount = memory.field.BlockCount();
    if (inWorkspace)
        return ReserveNoiseField(*memory.pWorkspace, blockCount);
    if (blockCount > SIZE_MAX / sizeof(std::int16_t))
        return nullptr;
    memory.globalField.reset(reinterpret_cast<std::int16_t*>(
        GlobalAlloc(GMEM_FIXED, std::max<std::size_t>(1, blockCount) * sizeof(std::int16_t))));
    return memory.globalField.get();
}

// Takes everything the run needs before anything changes; false when some
// of it cannot be had.
bool AllocateRun(const CSize& size, const CSkinEffectParameters& params, const CSkinEffectOptions& options,
                 const CRandomSourceState& random, CRunMemory& memory)
{
    const int w = size.cx;
    const int h = size.cy;
    CNoiseField& field = memory.field;
    field.nWidth = w;
    field.nHeight = h;
    field.nBlocksAcross = static_cast<int>((static_cast<std::int64_t>(w) + kBlockSize - 1) / kBlockSize);
    field.nBlocksDown = static_cast<int>((static_cast<std::int64_t>(h) + kBlockSize - 1) / kBlockSize);
    memory.pWorkspace = options.m_pWorkspace ? options.m_pWorkspace : &memory.ownWorkspace;
    CSkinEffectWorkspace& workspace = *memory.pWorkspace;
    field.pBlocks = AllocateNoiseField(memory, options.m_pWorkspace != nullptr);

    memory.draw = RunDrawOf(field.BlockCount(), random);
    // Pairs drawn ahead count for this run only, and only where they are
    // the ones it would draw.
    memory.bDrawnAhead =
        workspace.bDrawnAhead && workspace.nBlocksAhead == field.BlockCount() && workspace.stateBefore == random;
    workspace.bDrawnAhead = false;
    memory.pPairs = static_cast<CPolarPair*>(workspace.pairs.Reserve(PairBytesOf(memory.draw)));

    // A window wider than the image covers all of it, so any larger radius
    // gives the same sums.
    memory.nRadius = std::min(params.m_nSmoothness, std::max(w, h));
    // A 1 x 1 image has no neighbour to average: its neighbours are taken to
    // be as noisy as its centre, which leaves the centre value alone.
    if (memory.nRadius < 0 || (w == 1 && h == 1))
        memory.nRadius = 0;

    memory.nThreads = ChooseSkinEffectThreadCount(options, w, h, field.nBlocksDown);
    bool allocated = field.pBlocks && memory.pPairs;
    try {
        memory.threadBuffers.resize(static_cast<std::size_t>(memory.nThreads));
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    for (CBandBuffers& buffers : memory.threadBuffers)
        allocated = allocated && buffers.Allocate(w, field.nBlocksAcross, memory.nRadius);
    return allocated;
}

// The two passes over the image in the memory taken for them. mayChange
// comes last before the first change, as for the image without pixels.
template <typename MayChange>
SkinEffectResult RunPasses(CDib& dib, const CSkinEffectParameters& params, const CSkinEffectOptions& options,
                           const MayChange& mayChange, CRunMemory& memory, CRunRandomState& random)
{
    int detailTable[kDetailTableSize];
    BuildDetailTable(params.m_nDetailVariation, detailTable);
    const CNoiseField& field = memory.field;
    const CPixelRows rows{dib.m_pBits, dib.GetRowStride(), field.nHeight};
    // The last block's scale is read before any pixel changes; it is the
    // scale of every pixel in pass 2.
    const double blockScale =
        detailTable[rows.Luminance((field.nBlocksAcross - 1) * kBlockSize, (field.nBlocksDown - 1) * kBlockSize)];
    const CNoiseBlocks blocks{&rows, detailTable, CBlockDeviates{memory.pPairs, memory.draw.nFirstDeviate},
                              &memory.field};
    const CSmoothing smoothing{
        &field, rows, memory.nRadius, params.m_dCenterWeight, blockScale, ChooseKernel(options.m_eKernel)};
    CRunBands bands(blocks, smoothing, memory.threadBuffers, options.m_rowsFinal);
    CSkinEffectBandShape shape{field.nHeight, field.nBlocksAcross, field.nBlocksDown, memory.draw.nFirstDeviate,
                               memory.nRadius};
    shape.bBottomFirst = options.m_bBottomRowsFirst;
    std::unique_ptr<CSkinEffectPipeline> pPipeline;
    try {
        pPipeline = std::make_unique<CSkinEffectPipeline>(bands, shape, memory.nThreads, options.m_pCancel);
    } catch (const std::bad_alloc&) {
        return SkinEffectResult::OutOfMemory;
    }
    if (!mayChange())
        return SkinEffectResult::OutOfMemory;
    CSkinEffectPipeline& pipeline = *pPipeline;
    pipeline.StartWorkers();
    if (memory.bDrawnAhead) {
        random.State() = memory.pWorkspace->stateAfter;
        pipeline.PublishPairs(memory.draw.nPairCount);
    } else {
        DrawRunDeviates(memory.pPairs, memory.draw, pipeline, random.State());
    }
    pipeline.WorkAndJoin();
    if (pipeline.Stopped())
        return SkinEffectResult::Cancelled;
    random.Keep();
    return SkinEffectResult::Applied;
}

}  // namespace

SkinEffectResult ApplySkinEffectToDib(CDib& dib, const CSkinEffectParameters& params, const CSkinEffectOptions& options,
                                      const std::function<bool()>& beforeFirstChange)
{
    // What the caller must have before the image changes (the snapshot of
    // Apply) comes after everything the pass needs; its failure is a lack of
    // memory like theirs.
    auto mayChange = [&] { return !beforeFirstChange || beforeFirstChange(); };
    const DibPixelForm form = dib.GetPixelForm();
    // A plain image whose width or height is 0 has no pixel to change, but
    // the run still restarts the seed and draws its discarded deviate.
    const bool empty = form == DibPixelForm::Empty;
    if (const SkinEffectResult refusal = CheckRun(form, params); refusal != SkinEffectResult::Applied)
        return refusal;

    if (options.m_pCancel && options.m_pCancel->load())
        return SkinEffectResult::Cancelled;

    CRunRandomState random(options.m_pRandomState);
    if (empty) {
        if (!mayChange())
            return SkinEffectResult::OutOfMemory;
        DrawDiscardedGaussian(random.State());
        random.Keep();
        return SkinEffectResult::Applied;
    }

    CRunMemory memory;
    if (!AllocateRun(dib.GetSizeInPixels(), params, options, random.State(), memory))
        return SkinEffectResult::OutOfMemory;
    return RunPasses(dib, params, options, mayChange, memory, random);
}

void* ReserveSkinEffectNoiseField(CSkinEffectWorkspace& workspace, int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    return ReserveNoiseField(workspace, BlockCountOf(width, height));
}

std::uint64_t SkinEffectWorkspaceBytes(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const std::size_t blockCount = BlockCountOf(width, height);
    // The most pairs a run can draw: from a state with no deviate waiting.
    return std::uint64_t{blockCount} * sizeof(std::int16_t) + PairBytesOf(RunDrawOf(blockCount, CRandomSourceState()));
}

bool DrawSkinEffectDeviatesAhead(CSkinEffectWorkspace& workspace, int width, int height,
                                 const CRandomSourceState& state, const std::atomic<bool>* pStop)
{
    workspace.bDrawnAhead = false;
    if (width <= 0 || height <= 0)
        return false;
    const std::size_t blockCount = BlockCountOf(width, height);
    const CRunDraw draw = RunDrawOf(blockCount, state);
    // The run reserves the same size, and so finds these pairs in place.
    auto* pairs = static_cast<CPolarPair*>(workspace.pairs.Reserve(PairBytesOf(draw)));
    if (!pairs)
        return false;
    CPolarPairSource source(state.nStart);
    if (!DrawPairsInSteps(
            source, pairs, draw, [pStop] { return pStop && pStop->load(); }, [](std::size_t) {}))
        return false;
    workspace.stateBefore = state;
    workspace.stateAfter = state;
    FinishRunDraw(source, pairs, draw, workspace.stateAfter);
    workspace.nBlocksAhead = blockCount;
    workspace.bDrawnAhead = true;
    return true;
}

SkinEffectResult SkinEffectRefusalOf(DibPixelForm form)
{
    switch (form) {
    case DibPixelForm::TopDown:
        return SkinEffectResult::TopDown;
    case DibPixelForm::BitsShorterThanRows:
        return SkinEffectResult::BitsShorterThanRows;
    default:
        return SkinEffectResult::NotPlain24Bit;
    }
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
    case SkinEffectResult::TopDown:
        return "The skin effect works on 24-bit images stored bottom-up only; this one is stored top-down.";
    case SkinEffectResult::BitsShorterThanRows:
        return "The skin effect cannot treat this 24-bit image: its bits end before its rows do.";
    case SkinEffectResult::BadParameters:
        static_assert(kPassDetailVariationRange.nLeast == 0 && kPassDetailVariationRange.nMost == 20 &&
                          kMostPassSmoothness == 1000 && kLeastCenterWeight == 0.0 && kMostCenterWeight == 1.0,
                      "the text names the pass's bounds");
        return "The detail variation must lie between 0 and 20, the smoothness at most 1000 and the centre weight "
               "between 0 and 1.";
    case SkinEffectResult::OutOfMemory:
        return "There is not enough memory for the skin effect. The image was not changed.";
    case SkinEffectResult::Cancelled:
        return "The skin effect was cancelled.";
    }
    return "The skin effect failed.";
}

bool IsSkinEffectKernelAvailable(SkinEffectKernel kernel)
{
    switch (kernel) {
    case SkinEffectKernel::Avx2:
        return HasAvx2();
    case SkinEffectKernel::Sse2:
        return HasSse2();
    default:
        return true;
    }
}
