#include "effect/SkinEffectRun.h"

#include "effect/ColorShift.h"
#include "effect/SkinEffectPipeline.h"
#include "effect/SkinEffectRows.h"
#include "platform/1-core/GlobalMemory.h"
#include "platform/1-core/PageWarmUp.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// One thread's working rows of pass 2.
struct CThreadRows {
    std::unique_ptr<int[]> m_pColumnSums;
    std::unique_ptr<std::uint32_t[]> m_pRowPrefix;
    std::unique_ptr<int[]> m_pCentre;
    std::unique_ptr<int[]> m_pSum;
    std::unique_ptr<int[]> m_pCount;
    CSkinEffectRowBuffers m_buffers;

    bool Allocate(const CSkinEffectRowCounts& counts)
    {
        m_pColumnSums = AllocateArray<int>(counts.m_nColumnSums);
        m_pRowPrefix = AllocateArray<std::uint32_t>(counts.m_nRowPrefix);
        m_pCentre = AllocateArray<int>(counts.m_nCentre);
        m_pSum = AllocateArray<int>(counts.m_nSum);
        m_pCount = AllocateArray<int>(counts.m_nCount);
        m_buffers = CSkinEffectRowBuffers{m_pColumnSums.get(), m_pRowPrefix.get(), m_pCentre.get(), m_pSum.get(),
                                          m_pCount.get()};
        return m_pColumnSums && m_pRowPrefix && m_pCentre && m_pSum && m_pCount;
    }
};

// The two passes of one run, as the pipeline hands them out.
class CRunBands final : public CSkinEffectBandWork {
public:
    CRunBands(const CSkinEffectPass& pass, const std::vector<CThreadRows>& threadRows,
              const std::function<void(int, int)>& rowsFinal)
        : m_pass(pass), m_threadRows(threadRows), m_rowsFinal(rowsFinal)
    {
    }
    void LayBlockRows(int firstBlockRow, int endBlockRow) override
    {
        LaySkinEffectBlockRows(m_pass, firstBlockRow, endBlockRow);
    }
    void SmoothAndShiftRows(int firstRow, int endRow, int nThread) override
    {
        SmoothAndShiftSkinEffectRows(m_pass, firstRow, endRow,
                                     m_threadRows[static_cast<std::size_t>(nThread)].m_buffers);
        if (m_rowsFinal)
            m_rowsFinal(firstRow, endRow);
    }

private:
    const CSkinEffectPass& m_pass;
    const std::vector<CThreadRows>& m_threadRows;
    const std::function<void(int, int)>& m_rowsFinal;
};

// How many blocks a picture of these pixels has.
std::size_t BlockCountOf(int width, int height)
{
    return static_cast<std::size_t>(SkinEffectBlocksOver(width)) *
           static_cast<std::size_t>(SkinEffectBlocksOver(height));
}

// The noise field of blockCount blocks in the run's block; null where its
// bytes overflow or cannot be had. The execution and the reservation ahead
// of it reserve it alike, so the execution finds the block that was
// reserved.
std::int16_t* ReserveNoiseField(CLargeBlock& block, std::size_t blockCount)
{
    // Counted by division: a block count whose bytes overflow is as
    // unobtainable as any block too large.
    if (blockCount > SIZE_MAX / sizeof(std::int16_t))
        return nullptr;
    return static_cast<std::int16_t*>(block.Reserve(blockCount * sizeof(std::int16_t)));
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

int LuminanceAt(const CSkinEffectRows& rows, int x, int y)
{
    const BYTE* pPixel = rows.Row(y) + 3 * static_cast<std::size_t>(x);
    return PixelLuminanceOfBytes(pPixel[0], pPixel[1], pPixel[2]);
}

// Whether rows of a caller's can hold their pixels.
bool RowsHoldPixels(const CSkinEffectRows& rows)
{
    if (rows.m_nWidth == 0 || rows.m_nHeight == 0)
        return rows.m_nWidth >= 0 && rows.m_nHeight >= 0;
    if (rows.m_nWidth < 0 || rows.m_nHeight < 0 || !rows.m_pTopRow)
        return false;
    const std::uint64_t rowBytes = std::uint64_t{3} * static_cast<std::uint64_t>(rows.m_nWidth);
    // Taken apart in unsigned arithmetic: the most negative step has no
    // positive counterpart.
    const auto signedStep = static_cast<std::int64_t>(rows.m_nRowStep);
    const std::uint64_t step = signedStep < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(signedStep)
                                              : static_cast<std::uint64_t>(signedStep);
    if (rows.m_nHeight == 1)
        return true;
    // Rows that reach beyond any address cannot be the caller's.
    const auto gaps = static_cast<std::uint64_t>(rows.m_nHeight) - 1;
    return step >= rowBytes && step <= (static_cast<std::uint64_t>(PTRDIFF_MAX) - rowBytes) / gaps;
}

// Everything an execution over a picture with pixels works in besides the
// picture and the run's blocks.
struct CExecutionMemory {
    CSkinEffectField m_field;
    // The window program's field is a fixed global block, as its other large
    // blocks are.
    std::unique_ptr<std::int16_t, CFreeGlobalBlock> m_globalField;
    CRunDraw m_draw{};
    CPolarPair* m_pPairs = nullptr;
    bool m_bDrawnAhead = false;
    int m_nRadius = 0;
    int m_nThreads = 0;
    std::vector<CThreadRows> m_threadRows;
};

}  // namespace

CSkinEffectRun::CSkinEffectRun(const CSkinEffectRunSettings& settings) : m_settings(settings) {}

bool CSkinEffectRun::DrawAhead(int width, int height, const CRandomSourceState& state, std::stop_token stop)
{
    m_bDrawnAhead = false;
    if (width <= 0 || height <= 0)
        return false;
    const std::size_t blockCount = BlockCountOf(width, height);
    const CRunDraw draw = RunDrawOf(blockCount, state);
    // The execution reserves the same size, and so finds these pairs in
    // place.
    auto* pairs = static_cast<CPolarPair*>(m_pairs.Reserve(PairBytesOf(draw)));
    if (!pairs)
        return false;
    CPolarPairSource source(state.nStart);
    if (!DrawPairsInSteps(
            source, pairs, draw, [&stop] { return stop.stop_requested(); }, [](std::size_t) {}))
        return false;
    m_stateBefore = state;
    m_stateAfter = state;
    FinishRunDraw(source, pairs, draw, m_stateAfter);
    m_nBlocksAhead = blockCount;
    m_bDrawnAhead = true;
    return true;
}

bool CSkinEffectRun::ReserveAhead(int width, int height, std::stop_token stop)
{
    m_bFieldReserved = false;
    if (width <= 0 || height <= 0)
        return false;
    void* pField = ReserveNoiseField(m_noiseField, BlockCountOf(width, height));
    if (!pField)
        return false;
    m_bFieldReserved = true;
    // The noise field is only written by the pass: its pages are brought in
    // without a byte written.
    BringInPages(pField, m_noiseField.Capacity(), stop);
    return true;
}

std::uint64_t CSkinEffectRun::BytesFor(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const std::size_t blockCount = BlockCountOf(width, height);
    // The most pairs a run can draw: from a state with no deviate waiting.
    return std::uint64_t{blockCount} * sizeof(std::int16_t) + PairBytesOf(RunDrawOf(blockCount, CRandomSourceState()));
}

std::uint64_t CSkinEffectRun::HeldBytes() const { return std::uint64_t{m_noiseField.Capacity()} + m_pairs.Capacity(); }

void CSkinEffectRun::Release()
{
    m_noiseField.Release();
    m_pairs.Release();
    m_bFieldReserved = false;
    m_bDrawnAhead = false;
}

SkinEffectResult CSkinEffectRun::Execute(CDib& dib, const CSkinEffectParameters& params, CRandomSourceState* pState,
                                         const CSkinEffectRunControl& control)
{
    // Inside these bounds every amount stays within a few thousand, which
    // the vector rows count on, and every window sum inside 32 bits; the
    // dialog and corvane-apply never go beyond them.
    if (!IsWithinPassBounds(params))
        return SkinEffectResult::BadParameters;
    const DibPixelForm form = dib.GetPixelForm();
    if (form != DibPixelForm::Empty && form != DibPixelForm::Plain24BitBottomUp)
        return SkinEffectRefusalOf(form);
    return Execute(SkinEffectRowsOf(dib), params, pState, control);
}

SkinEffectResult CSkinEffectRun::Execute(const CSkinEffectRows& rows, const CSkinEffectParameters& params,
                                         CRandomSourceState* pState, const CSkinEffectRunControl& control)
{
    if (!IsWithinPassBounds(params))
        return SkinEffectResult::BadParameters;
    if (!RowsHoldPixels(rows))
        return SkinEffectResult::NotPlain24Bit;
    if (control.m_cancel.stop_requested())
        return SkinEffectResult::Cancelled;
    // The caller's state, or a copy of the process-wide one that goes back
    // only once the run is applied.
    CRandomSourceState state = pState ? *pState : TakeRandomSourceSnapshot();
    const SkinEffectResult result = ExecuteOnRows(rows, params, state, control);
    // What was made ready ahead serves this execution at most.
    m_bDrawnAhead = false;
    m_bFieldReserved = false;
    if (result == SkinEffectResult::Applied) {
        if (pState)
            *pState = state;
        else
            RestoreRandomSourceSnapshot(state);
    }
    return result;
}

SkinEffectResult CSkinEffectRun::ExecuteOnRows(const CSkinEffectRows& rows, const CSkinEffectParameters& params,
                                               CRandomSourceState& state, const CSkinEffectRunControl& control)
{
    // What the caller must have before the picture changes (the snapshot of
    // Apply) comes after everything the pass needs; its failure is a lack of
    // memory like theirs.
    auto mayChange = [&] { return !control.m_beforeFirstChange || control.m_beforeFirstChange(); };
    const int w = rows.m_nWidth;
    const int h = rows.m_nHeight;
    // A picture whose width or height is 0 has no pixel to change, but the
    // run still restarts the seed and draws its discarded deviate.
    if (w == 0 || h == 0) {
        if (!mayChange())
            return SkinEffectResult::OutOfMemory;
        DrawDiscardedGaussian(state);
        return SkinEffectResult::Applied;
    }

    // Everything the execution needs, taken before anything changes.
    CExecutionMemory memory;
    CSkinEffectField& field = memory.m_field;
    field.m_nBlocksAcross = SkinEffectBlocksOver(w);
    field.m_nBlocksDown = SkinEffectBlocksOver(h);
    const std::size_t blockCount = field.BlockCount();
    if (!m_settings.m_bFieldInGlobalMemory || m_bFieldReserved) {
        field.m_pBlocks = ReserveNoiseField(m_noiseField, blockCount);
    } else if (blockCount <= SIZE_MAX / sizeof(std::int16_t)) {
        memory.m_globalField.reset(reinterpret_cast<std::int16_t*>(
            GlobalAlloc(GMEM_FIXED, std::max<std::size_t>(1, blockCount) * sizeof(std::int16_t))));
        field.m_pBlocks = memory.m_globalField.get();
    }
    memory.m_draw = RunDrawOf(blockCount, state);
    // Pairs drawn ahead count for this execution only, and only where they
    // are the ones it would draw.
    memory.m_bDrawnAhead = m_bDrawnAhead && m_nBlocksAhead == blockCount && m_stateBefore == state;
    m_bDrawnAhead = false;
    memory.m_pPairs = static_cast<CPolarPair*>(m_pairs.Reserve(PairBytesOf(memory.m_draw)));
    memory.m_nRadius = SkinEffectRadiusOf(params.m_nSmoothness, w, h);
    memory.m_nThreads = ChooseSkinEffectThreadCount(m_settings, w, h, field.m_nBlocksDown);
    bool allocated = field.m_pBlocks && memory.m_pPairs;
    try {
        memory.m_threadRows.resize(static_cast<std::size_t>(memory.m_nThreads));
    } catch (const std::bad_alloc&) {
        allocated = false;
    }
    const CSkinEffectRowCounts counts = SkinEffectRowCountsOf(w, w, field.m_nBlocksAcross, memory.m_nRadius);
    for (CThreadRows& threadRows : memory.m_threadRows)
        allocated = allocated && threadRows.Allocate(counts);
    if (!allocated)
        return SkinEffectResult::OutOfMemory;

    int detailTable[kDetailTableSize];
    BuildDetailTable(params.m_nDetailVariation, detailTable);
    CSkinEffectPass pass;
    pass.m_rows = rows;
    pass.m_shifted = rows;
    pass.m_field = field;
    pass.m_pPairs = memory.m_pPairs;
    pass.m_nFirstDeviate = memory.m_draw.nFirstDeviate;
    pass.m_pDetailTable = detailTable;
    pass.m_nRadius = memory.m_nRadius;
    pass.m_dCenterWeight = params.m_dCenterWeight;
    pass.m_eKernel = ResolveSkinEffectKernel(m_settings.m_eKernel);

    CRunBands bands(pass, memory.m_threadRows, control.m_rowsFinal);
    CSkinEffectBandShape shape{h, field.m_nBlocksAcross, field.m_nBlocksDown, memory.m_draw.nFirstDeviate,
                               memory.m_nRadius};
    shape.bBottomFirst = control.m_bBottomRowsFirst;
    std::unique_ptr<CSkinEffectPipeline> pPipeline;
    try {
        pPipeline = std::make_unique<CSkinEffectPipeline>(bands, shape, memory.m_nThreads, control.m_cancel);
    } catch (const std::bad_alloc&) {
        return SkinEffectResult::OutOfMemory;
    }
    if (!mayChange())
        return SkinEffectResult::OutOfMemory;
    // No pixel is read before the caller's last word (which may fill the
    // rows). The last block's scale is read before any pixel changes; it is
    // the scale of every pixel in pass 2.
    pass.m_dBlockScale = detailTable[LuminanceAt(rows, (field.m_nBlocksAcross - 1) * kBlockSize,
                                                 (field.m_nBlocksDown - 1) * kBlockSize)];
    CSkinEffectPipeline& pipeline = *pPipeline;
    pipeline.StartWorkers();
    if (memory.m_bDrawnAhead) {
        state = m_stateAfter;
        pipeline.PublishPairs(memory.m_draw.nPairCount);
    } else {
        DrawRunDeviates(memory.m_pPairs, memory.m_draw, pipeline, state);
    }
    pipeline.WorkAndJoin();
    if (pipeline.Stopped())
        return SkinEffectResult::Cancelled;
    return SkinEffectResult::Applied;
}

SkinEffectResult ApplySkinEffectToDib(CDib& dib, const CSkinEffectParameters& params)
{
    CSkinEffectRunSettings settings;
    settings.m_bFieldInGlobalMemory = true;
    CSkinEffectRun run(settings);
    return run.Execute(dib, params);
}
