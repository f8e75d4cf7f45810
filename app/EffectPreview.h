#pragma once
// The picture that Apply would make with the values in the Controls dialog,
// as far as the window shows it: the view draws the picture at its own size
// from its top-left corner, so a frame is that corner alone, computed as the
// whole pass would leave it. The frames are made on a thread of their own,
// from draws of the random source made once from a copy of its state taken
// when the preview starts, so that neither the image, nor the random source,
// nor the dialog waits for them or is changed by them. A frame costs the
// visible part of the picture, whatever its size. Only the latest values
// count: a frame finished for older values is dropped, and the last one
// shown stays on the screen until the next is ready.

#include "dib/Dib.h"
#include "effect/RandomSource.h"
#include "effect/SkinEffect.h"
#include "effect/SkinEffectCorner.h"

#include "platform/1-core/TaskRunner.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <utility>

class CDC;

class CEffectPreview {
public:
    // The image must stay as it is while the preview lives. onFrame is
    // called on the preview's thread whenever a new frame can be drawn; it
    // must only arrange for a repaint.
    CEffectPreview(const CDib& image, const CRandomSourceState& random, std::function<void()> onFrame);
    ~CEffectPreview();
    CEffectPreview(const CEffectPreview&) = delete;
    CEffectPreview& operator=(const CEffectPreview&) = delete;

    // How much of the picture, from its top-left corner, the window shows;
    // the whole picture until it is first told. A larger part than the
    // shown frame covers asks for a frame of it at the latest values at
    // once. The first call also draws the random deviates of that part
    // ahead of the first frame.
    void SetVisibleSize(CSize size);

    // Asks for a frame with these parameters, replacing any earlier request
    // not yet served. Never waits for the pass.
    void Request(const CSkinEffectParameters& params);

    // Draws the last finished frame over the part of the picture it covers,
    // as CDib::Draw draws the image there. False, drawing nothing, when there
    // is none: before the first frame, and when its memory could not be had.
    bool DrawFrame(CDC* pDC, CPoint origin);

    // True when the last finished frame covers this much of the picture
    // from its top-left corner, so that it alone fills the visible part.
    bool FrameCovers(CSize size) const;

    // True when no request waits and no frame is being made: whatever frame
    // is shown stays until the next request.
    bool IsIdle() const;

    // Requests are numbered from 1 in the order they are made. The number of
    // the latest, and that of the request whose frame the last DrawFrame
    // drew (0 when it drew none): by them a timing program tells when the
    // frame of a value has reached the screen, and when a drawing showed the
    // image itself in its place.
    std::uint64_t LatestRequest() const;
    std::uint64_t LastDrawnRequest() const;

    // For tests, set before the first Request: called on the preview's
    // thread whenever a frame has been made, before it is judged, so that a
    // request can land at that very moment.
    void SetPassEndedHook(std::function<void()> hook) { m_passEnded = std::move(hook); }

private:
    void Run(std::stop_token stop);
    // Starts the thread that makes the frames; false when none can be had,
    // and then there is no preview.
    bool StartWorker();
    // The part of the picture the next frame covers.
    CSize CornerSize() const;
    // Makes the back frame a picture of this size; false without memory.
    bool SizeBackFrame(CSize size);

    const CDib& m_image;
    std::function<void()> m_onFrame;
    std::function<void()> m_passEnded;

    // The random draws of every frame, made as a run from the state taken
    // when the preview started would make them; only the worker uses them.
    CSkinEffectCornerDraws m_draws;

    // The frame being made, and the one on the screen; the worker makes
    // the one and then trades them, under the lock.
    CDib m_frames[2];
    int m_nShown = 0;
    CDib& BackFrame() { return m_frames[1 - m_nShown]; }
    const CDib& ShownFrame() const { return m_frames[m_nShown]; }

    mutable std::mutex m_mutex;
    // Also woken by the worker's stop.
    std::condition_variable_any m_wake;
    CSkinEffectParameters m_pending;
    bool m_bPending = false;
    bool m_bHasRequest = false;
    bool m_bDrawAhead = false;
    bool m_bVisibleKnown = false;
    bool m_bRunning = false;
    bool m_bWorkerFailed = false;
    CSize m_visible;
    // The shown frame holds a finished corner, for the latest request or,
    // while the next is made, the one before.
    bool m_bFrameReady = false;
    std::uint64_t m_nRequests = 0;
    // The request of the shown frame, and of the frame that DrawFrame last
    // drew.
    std::uint64_t m_nFrameRequest = 0;
    std::uint64_t m_nDrawnRequest = 0;
    CBackgroundTask m_worker;
};
