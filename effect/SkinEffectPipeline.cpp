#include "effect/SkinEffectPipeline.h"

#include "effect/SkinEffectRun.h"
#include "platform/1-core/ProcessorCount.h"

#include <algorithm>
#include <utility>

namespace {

// Below this many pixels per thread a thread costs more than it saves.
constexpr long long kMinPixelsPerThread = 1 << 16;
constexpr int kMinRowsPerThread = 8;
// More bands than threads keep the bands short that must wait for the last
// deviates.
constexpr int kBandsPerThread = 4;

}  // namespace

// No more threads than block rows: a band is at least one block row, and a
// thread beyond the bands would only hold working rows.
int ChooseSkinEffectThreadCount(const CSkinEffectRunSettings& settings, int width, int height, int blockRows)
{
    if (settings.m_nThreads > 0)
        return std::min(settings.m_nThreads, blockRows);
    const int hardware = ThreadBudget(settings.m_nMostThreads);
    const long long pixels = static_cast<long long>(width) * height;
    const long long bySize = std::max(1LL, pixels / kMinPixelsPerThread);
    const int byRows = std::max(1, height / kMinRowsPerThread);
    return static_cast<int>(std::min<long long>({hardware, bySize, byRows, blockRows}));
}

CSkinEffectPipeline::CSkinEffectPipeline(CSkinEffectBandWork& work, const CSkinEffectBandShape& shape, int threadCount,
                                         std::stop_token cancel)
    : m_work(work), m_shape(shape), m_nThreads(threadCount), m_cancel(std::move(cancel))
{
    const int blockRows = shape.nBlocksDown;
    const int bandCount = std::min(kBandsPerThread * threadCount, blockRows);
    m_laid.reset(new std::atomic<int>[bandCount]);
    for (int band = 0; band <= bandCount; ++band)
        m_bandStarts.push_back(static_cast<int>(static_cast<long long>(blockRows) * band / bandCount));
    // The k-th band in the order the bands are taken.
    auto inOrder = [&](int k) { return shape.bBottomFirst ? bandCount - 1 - k : k; };
    for (int band = 0; band < bandCount; ++band)
        m_laid[band].store(kPending);
    int nextShift = 0;
    for (int laid = 1; laid <= bandCount; ++laid) {
        m_tasks.push_back(Task{inOrder(laid - 1), false});
        while (nextShift < bandCount && IsLaidUnder(inOrder(nextShift), laid))
            m_tasks.push_back(Task{inOrder(nextShift++), true});
    }
}

CSkinEffectPipeline::~CSkinEffectPipeline() = default;

void CSkinEffectPipeline::StartWorkers()
{
    // Every task is taken by whichever worker asks first, so the workers
    // that do start share out the part of those that cannot.
    m_workers.Start(m_nThreads - 1, [this](std::stop_token, int worker) { Work(worker); });
}

void CSkinEffectPipeline::WorkAndJoin() { m_workers.WorkAndJoin(); }

void CSkinEffectPipeline::PublishPairs(std::size_t pairsDrawn)
{
    // The release pairs with the acquire in LayBand, so a thread that sees the count also sees the
    // deviates written before it.
    m_nPairsDrawn.store(pairsDrawn, std::memory_order_release);
    m_nPairsDrawn.notify_all();
}

void CSkinEffectPipeline::AbandonPairs()
{
    m_bStopped.store(true);
    PublishPairs(kPairsAbandoned);
}

bool CSkinEffectPipeline::IsCancelled()
{
    if (m_cancel.stop_requested())
        m_bStopped.store(true);
    return m_bStopped.load();
}

int CSkinEffectPipeline::FirstRow(int band) const { return kSkinEffectBlockSize * m_bandStarts[band]; }

int CSkinEffectPipeline::EndRow(int band) const
{
    // The last block row may be cut off: at height 10, four block rows would end at 12.
    return std::min(m_shape.nHeight, kSkinEffectBlockSize * m_bandStarts[band + 1]);
}

int CSkinEffectPipeline::BandOfBlockRow(int blockRow) const
{
    // With starts 0, 3, 5, block row 3 finds the 5 at index 2 and so lies in band 1.
    return static_cast<int>(std::upper_bound(m_bandStarts.begin(), m_bandStarts.end(), blockRow) -
                            m_bandStarts.begin()) -
           1;
}

// The bands whose blocks lie under the windows of a band's pixel rows.
int CSkinEffectPipeline::FirstBandUnder(int band) const
{
    return BandOfBlockRow(std::max(0, FirstRow(band) - m_shape.nRadius) / kSkinEffectBlockSize);
}

int CSkinEffectPipeline::LastBandUnder(int band) const
{
    return BandOfBlockRow(std::min(m_shape.nHeight - 1, EndRow(band) - 1 + m_shape.nRadius) / kSkinEffectBlockSize);
}

// True when the first bandsLaid bands in the order they are taken hold
// every block under the windows of this band's pixel rows.
bool CSkinEffectPipeline::IsLaidUnder(int band, int bandsLaid) const
{
    // Of 8 bands taken from the bottom, the first 3 laid are 5 to 7, so the topmost band needed
    // must be at least 5.
    if (m_shape.bBottomFirst)
        return FirstBandUnder(band) >= BandCount() - bandsLaid;
    return LastBandUnder(band) < bandsLaid;
}

// Takes tasks until none is left.
void CSkinEffectPipeline::Work(int nThread)
{
    for (std::size_t next = m_nNextTask.fetch_add(1); next < m_tasks.size(); next = m_nNextTask.fetch_add(1)) {
        const Task& task = m_tasks[next];
        if (task.bShift)
            ShiftBand(task.nBand, nThread);
        else
            LayBand(task.nBand);
    }
}

void CSkinEffectPipeline::LayBand(int band)
{
    const int endBlockRow = m_bandStarts[band + 1];
    // Pair k holds deviates 2k and 2k + 1: with 5 blocks across, end row 2 and first deviate 1,
    // the last is 10, which needs 6 pairs.
    const std::size_t lastDeviate =
        static_cast<std::size_t>(endBlockRow) * m_shape.nBlocksAcross - 1 + m_shape.nFirstDeviate;
    const std::size_t pairsNeeded = lastDeviate / 2 + 1;
    std::size_t drawn = m_nPairsDrawn.load(std::memory_order_acquire);
    for (; drawn < pairsNeeded; drawn = m_nPairsDrawn.load(std::memory_order_acquire))
        m_nPairsDrawn.wait(drawn, std::memory_order_acquire);
    const bool skip = drawn == kPairsAbandoned || IsCancelled();
    if (!skip)
        m_work.LayBlockRows(m_bandStarts[band], endBlockRow);
    // Skipped bands are marked too, or a ShiftBand waiting on one would never wake.
    m_laid[band].store(skip ? kSkipped : kLaid, std::memory_order_release);
    m_laid[band].notify_all();
}

void CSkinEffectPipeline::ShiftBand(int band, int nThread)
{
    bool skip = false;
    for (int other = FirstBandUnder(band); other <= LastBandUnder(band); ++other) {
        int state = m_laid[other].load(std::memory_order_acquire);
        for (; state == kPending; state = m_laid[other].load(std::memory_order_acquire))
            m_laid[other].wait(kPending, std::memory_order_acquire);
        skip = skip || state == kSkipped;
    }
    if (skip || IsCancelled())
        return;
    m_work.SmoothAndShiftRows(FirstRow(band), EndRow(band), nThread);
}
