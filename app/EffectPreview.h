#pragma once
// The picture that Apply would make with the values in the Controls dialog,
// computed while the dialog is open on a copy of the image and drawn by the
// view in place of the image. The pass runs on a thread of its own and draws
// from a copy of the random state taken when the preview starts, so that
// neither the image, nor the random source, nor the dialog waits for it or is
// changed by it. Only the latest values count: a new request cancels the run
// under way, and a frame finished for older values is dropped.

#include "dib/Dib.h"
#include "effect/RandomSource.h"
#include "effect/SkinEffect.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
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

    // Asks for a frame with these parameters, replacing any earlier request
    // not yet served. Never waits for the pass.
    void Request(const CSkinEffectParameters& params);

    // Draws the last finished frame as CDib::Draw draws the image. False,
    // drawing nothing, when there is none: before the first frame, while the
    // next one is computed into the same buffer, and when the copy of the
    // image could not be had.
    bool DrawFrame(CDC* pDC, CPoint origin, CSize size);

    // True when no request waits and no pass runs: whatever frame is shown
    // stays until the next request.
    bool IsIdle() const;

    // For tests, set before the first Request: called on the preview's
    // thread whenever a pass has ended, before its frame is judged, so that a
    // request can land at that very moment.
    void SetPassEndedHook(std::function<void()> hook) { m_passEnded = std::move(hook); }

private:
    void Run();
    // The copy of the image into which the passes write; FALSE when there is
    // not enough memory for it.
    bool AllocateFrame();

    const CDib& m_image;
    const CRandomSourceState m_random;
    std::function<void()> m_onFrame;
    std::function<void()> m_passEnded;

    // The worker thread's copy of the image: its header block and one
    // image-sized block of bits, the only memory that the preview adds to
    // what a pass needs.
    CDib m_frame;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    CSkinEffectParameters m_pending;
    bool m_bPending = false;
    bool m_bRunning = false;
    bool m_bStopping = false;
    // The frame's bits hold a finished pass for the latest request.
    bool m_bFrameReady = false;
    std::atomic<bool> m_cancel{false};
    std::thread m_worker;
};
