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
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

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

    // Requests are numbered from 1 in the order they are made. The number of
    // the latest, and that of the request whose frame the last DrawFrame
    // drew (0 when it drew none): by them a timing program tells when the
    // frame of a value has reached the screen, and when a drawing showed the
    // image itself in its place.
    std::uint64_t LatestRequest() const;
    std::uint64_t LastDrawnRequest() const;

private:
    void Run();
    // The copy of the image into which the passes write; FALSE when there is
    // not enough memory for it.
    bool AllocateFrame();

    const CDib& m_image;
    const CRandomSourceState m_random;
    std::function<void()> m_onFrame;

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
    std::uint64_t m_nRequests = 0;
    // The request of the frame in the bits, and of the frame that DrawFrame
    // last drew.
    std::uint64_t m_nFrameRequest = 0;
    std::uint64_t m_nDrawnRequest = 0;
    std::atomic<bool> m_cancel{false};
    std::thread m_worker;
};
