#pragma once
// How one run of the skin effect is spread over threads: the bands of rows,
// the order in which the threads take them, and how many threads there are.
// The arithmetic of the two passes stays with the pass; this only schedules.

#include "effect/SkinEffectPass.h"

#include "platform/1-core/TaskRunner.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <stop_token>
#include <vector>

struct CSkinEffectRunSettings;

// The work of one run, in the pieces that the pipeline hands out.
class CSkinEffectBandWork {
public:
    // Pass 1 on the block rows [firstBlockRow, endBlockRow).
    virtual void LayBlockRows(int firstBlockRow, int endBlockRow) = 0;
    // Pass 2 on the pixel rows [firstRow, endRow), in the working rows of
    // thread nThread (0 for the calling one).
    virtual void SmoothAndShiftRows(int firstRow, int endRow, int nThread) = 0;

protected:
    ~CSkinEffectBandWork() = default;
};

// What the schedule needs to know of the picture and the pass.
struct CSkinEffectBandShape {
    int nHeight = 0;
    int nBlocksAcross = 0;
    int nBlocksDown = 0;
    // The deviate that block 0 receives; block b receives b + this.
    std::size_t nFirstDeviate = 0;
    // The smoothing radius in pixels, 0 when the amounts are not smoothed.
    int nRadius = 0;
    // The bands taken from the bottom of the picture up, the order of the
    // rows in a BMP file, rather than from the top down, the order of the
    // deviates: a writer of the file then finds its next rows done first.
    bool bBottomFirst = false;
};

// The threads that share a run: as the settings ask, or, left to the pass,
// as many as the picture gains from, never more than its block rows.
int ChooseSkinEffectThreadCount(const CSkinEffectRunSettings& settings, int width, int height, int blockRows);

// The run spread over threads. The calling thread draws the deviates, which
// must come one after another, while the workers take tasks in a fixed
// order: laying the noise blocks of a band of block rows as soon as their
// deviates are drawn, and smoothing and shifting a band's pixel rows as soon
// as every block row under its windows is laid. Each smoothing task comes
// after the laying tasks it waits for, and a laying task waits only for the
// drawing thread, so the tasks never wait in a circle. Bands follow block
// rows, so that the pixels each band's pass 1 reads are its own and no other
// band writes them; with several bands per thread the last ones, which wait
// for the last deviates, are short.
//
// A cancelled run still takes every task, so that nothing waits for a task
// that never comes, but does no work in the ones that are left: a band whose
// blocks were not laid is marked skipped, and a band of pixels over a
// skipped one is left alone.
class CSkinEffectPipeline {
public:
    // Throws std::bad_alloc, before any thread is started.
    CSkinEffectPipeline(CSkinEffectBandWork& work, const CSkinEffectBandShape& shape, int threadCount,
                        std::stop_token cancel);
    ~CSkinEffectPipeline();
    CSkinEffectPipeline(const CSkinEffectPipeline&) = delete;
    CSkinEffectPipeline& operator=(const CSkinEffectPipeline&) = delete;

    // Starts the threads beyond the calling one. Threads that cannot be had
    // leave their part to the others and to the calling thread.
    void StartWorkers();
    // Works the tasks that are left on the calling thread, once it has drawn
    // every deviate, and waits for the workers.
    void WorkAndJoin();

    // The deviates' pairs [0, pairsDrawn) are there to be read.
    void PublishPairs(std::size_t pairsDrawn);
    // The drawing stopped for a cancel: every band still waiting for its
    // deviates goes on, and finds none.
    void AbandonPairs();
    // Once any thread has seen the cancel, every later task sees the run as
    // stopped.
    bool IsCancelled();
    // True when some part of the run was left out.
    bool Stopped() const { return m_bStopped.load(); }

private:
    struct Task {
        int nBand;
        bool bShift;
    };

    enum : int { kPending, kLaid, kSkipped };
    static constexpr std::size_t kPairsAbandoned = static_cast<std::size_t>(-1);

    int BandCount() const { return static_cast<int>(m_bandStarts.size()) - 1; }
    int FirstRow(int band) const;
    int EndRow(int band) const;
    int BandOfBlockRow(int blockRow) const;
    int FirstBandUnder(int band) const;
    int LastBandUnder(int band) const;
    bool IsLaidUnder(int band, int bandsLaid) const;
    void Work(int nThread);
    void LayBand(int band);
    void ShiftBand(int band, int nThread);

    CSkinEffectBandWork& m_work;
    CSkinEffectBandShape m_shape;
    int m_nThreads;
    std::unique_ptr<std::atomic<int>[]> m_laid;
    std::vector<int> m_bandStarts;
    std::vector<Task> m_tasks;
    CWorkerGroup m_workers;
    std::atomic<std::size_t> m_nPairsDrawn{0};
    std::atomic<std::size_t> m_nNextTask{0};
    std::stop_token m_cancel;
    std::atomic<bool> m_bStopped{false};
};
