#pragma once
// One run of the skin effect over a picture, and everything around the pass
// itself (effect/SkinEffectPass.h): the memory it works in, kept from one
// execution to the next; the random draws; the threads that share the
// bands; cancellation; and the observer told of rows whose bytes are final.
// A caller that knows the picture's size and random state before it has the
// pixels gets the run ready ahead, while the file is still being read; the
// execution then takes what was made ready where it is exactly what it would
// make, so that the bytes are the same either way.

#include "dib/Dib.h"
#include "effect/LargeBlock.h"
#include "effect/RandomSource.h"
#include "effect/SkinEffect.h"
#include "effect/SkinEffectParameters.h"
#include "effect/SkinEffectPass.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stop_token>

// How a run is carried out; the bytes are the same whatever these are.
struct CSkinEffectRunSettings {
    // The number of threads that share the pass. 0 means up to
    // m_nMostThreads, used only where the picture is large enough to gain
    // from them; any other count is used as given, up to one per row of
    // 3 x 3 blocks, and the rows are cut into four bands per thread, which is
    // how tests make sure that the bands join without a seam.
    int m_nThreads = 0;
    SkinEffectKernel m_eKernel = SkinEffectKernel::Automatic;
    // With m_nThreads 0, the most threads the run may take; 0 for one per
    // processor that the process may run on.
    int m_nMostThreads = 0;
    // The noise field in a fixed global block taken and freed by each
    // execution, as the window program takes its other large blocks, rather
    // than in the run's own block kept for the next execution. A field got
    // ready ahead (ReserveAhead) is taken from the run's block all the same.
    bool m_bFieldInGlobalMemory = false;
};

// What one execution is told and tells besides the picture.
struct CSkinEffectRunControl {
    // Checked between bands of rows: once a stop is requested the execution
    // stops as soon as it can. Without a stop source it always goes to its
    // end.
    std::stop_token m_cancel;
    // Where given, runs once everything the execution needs is allocated
    // and before anything changes (also for a picture without pixels); false
    // from it ends the execution as OutOfMemory, with the picture and the
    // random state as they were. Apply takes its undo snapshot there, so
    // that it is all or nothing. No pixel has been read before it, so it
    // may also fill the rows: a caller whose picture lies elsewhere copies
    // it into them there, once the execution cannot fail any more.
    std::function<bool()> m_beforeFirstChange = nullptr;
    // Where given, told of each band of rows [nFirstRow, nEndRow), numbered
    // from the top, once the execution has given it its final bytes; it then
    // leaves those rows alone. It is called on the thread that did the band,
    // never for rows of an execution that ends otherwise than Applied after
    // them.
    std::function<void(int nFirstRow, int nEndRow)> m_rowsFinal = nullptr;
    // The bands taken from the bottom of the picture up, the order of the
    // bits in a BMP file, so that a writer that follows m_rowsFinal writes
    // the file in order while later bands are computed. The bytes are the
    // same either way.
    bool m_bBottomRowsFirst = false;
};

class CSkinEffectRun {
public:
    explicit CSkinEffectRun(const CSkinEffectRunSettings& settings = CSkinEffectRunSettings());
    CSkinEffectRun(const CSkinEffectRun&) = delete;
    CSkinEffectRun& operator=(const CSkinEffectRun&) = delete;

    const CSkinEffectRunSettings& Settings() const { return m_settings; }
    void SetSettings(const CSkinEffectRunSettings& settings) { m_settings = settings; }

    // Draws, ahead of the next execution, the random pairs that it would
    // draw on a picture of width x height pixels from this random state, so
    // that the drawing can take place while the picture's pixels are still
    // being read. The execution takes them where its picture and state are
    // these, and otherwise draws afresh; either way the result is the same.
    // False, with nothing drawn, for a size without pixels, when the memory
    // cannot be had, or once a stop is requested: it is looked at between
    // pieces of a few milliseconds. May run on another thread than the one
    // that made the run, but never beside an execution.
    bool DrawAhead(int width, int height, const CRandomSourceState& state, std::stop_token stop = {});

    // True from a DrawAhead that drew until the next execution or Release.
    bool IsDrawnAhead() const { return m_bDrawnAhead; }

    // Reserves the noise field that the next execution on a picture of
    // width x height pixels works in, and brings its pages into memory
    // without writing a byte, a piece at a time until a stop is requested.
    // False, with nothing reserved, for a size without pixels or when the
    // memory cannot be had. Never beside an execution or DrawAhead.
    bool ReserveAhead(int width, int height, std::stop_token stop = {});

    // About how many bytes a run on a picture of width x height pixels keeps
    // besides the picture: the noise field and the pairs.
    static std::uint64_t BytesFor(int width, int height);
    // The bytes the run holds now between executions.
    std::uint64_t HeldBytes() const;
    // Gives the run's memory back, and forgets what was drawn ahead.
    void Release();

    // Lays the noise over the picture and shifts its pixels, drawing from
    // *pState, or from the process-wide random source where it is null (the
    // seed is restarted, the kept Gaussian deviate carries over from the
    // previous run). A run on a state of its own reads and writes no
    // process-wide variable of the random source, so it may run on any
    // thread beside the rest of the program. On any result but Applied the
    // state is exactly as it was, and so is the picture unless the run was
    // cancelled. The call is synchronous; worker threads, if any, have
    // finished when it returns. Besides the picture, it works in a noise
    // value per 3 x 3 block, two deviates' draws per pair of blocks, and per
    // thread one block row's column sums and a few rows of a fixed number of
    // pixels. What was drawn ahead serves this execution at most.
    SkinEffectResult Execute(CDib& dib, const CSkinEffectParameters& params, CRandomSourceState* pState = nullptr,
                             const CSkinEffectRunControl& control = CSkinEffectRunControl());
    // The same on rows of the caller's, which must hold 3 * width bytes
    // each and not overlap: a picture without rows (width or height 0)
    // draws only the run's discarded deviate, and rows that cannot hold
    // their pixels are NotPlain24Bit.
    SkinEffectResult Execute(const CSkinEffectRows& rows, const CSkinEffectParameters& params,
                             CRandomSourceState* pState = nullptr,
                             const CSkinEffectRunControl& control = CSkinEffectRunControl());

    // For tests: the block that holds the random draws, to see it reused
    // and to spoil what was drawn ahead.
    CLargeBlock& PairBlockForTesting() { return m_pairs; }

private:
    SkinEffectResult ExecuteOnRows(const CSkinEffectRows& rows, const CSkinEffectParameters& params,
                                   CRandomSourceState& state, const CSkinEffectRunControl& control);

    CSkinEffectRunSettings m_settings;
    // A noise value per 3 x 3 block.
    CLargeBlock m_noiseField;
    // The random source's draws, a pair of deviates per two blocks.
    CLargeBlock m_pairs;
    // The noise field was reserved ahead for the next execution.
    bool m_bFieldReserved = false;
    // The pairs drawn ahead: valid for the next execution only, and only
    // where its picture has this many blocks and its random state starts as
    // m_stateBefore.
    bool m_bDrawnAhead = false;
    std::size_t m_nBlocksAhead = 0;
    CRandomSourceState m_stateBefore;
    CRandomSourceState m_stateAfter;
};
