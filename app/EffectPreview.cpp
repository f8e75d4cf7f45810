#include "app/EffectPreview.h"

#include "effect/SkinEffectParameters.h"
#include "platform/1-core/Verify.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// The preview gives way to the interface: its thread runs below the
// interface thread, so that on a single core the dialog still answers every
// key at once and the frames take what is left.
void LowerThisThreadsPriority()
{
    constexpr int kPreviewNiceness = 10;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kPreviewNiceness);
}

}  // namespace

CEffectPreview::CEffectPreview(const CDib& image, const CRandomSourceState& random, std::function<void()> onFrame)
    : m_image(image), m_onFrame(std::move(onFrame)),
      m_draws(image.GetSizeInPixels().cx, image.GetSizeInPixels().cy, random), m_visible(image.GetSizeInPixels())
{
}

CEffectPreview::~CEffectPreview() { m_worker.Stop(); }

bool CEffectPreview::StartWorker()
{
    if (m_worker.IsStarted())
        return true;
    if (m_bWorkerFailed)
        return false;
    // Without a thread there is no preview; the dialog and Apply work as
    // they do without one.
    if (!m_worker.Start([this](std::stop_token stop) { Run(stop); })) {
        m_bWorkerFailed = true;
        return false;
    }
    return true;
}

void CEffectPreview::SetVisibleSize(CSize size)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool bFirst = !m_bVisibleKnown;
    const bool bGrown = size.cx > m_visible.cx || size.cy > m_visible.cy;
    m_bVisibleKnown = true;
    m_visible = size;
    if (bFirst)
        m_bDrawAhead = true;
    else if (bGrown && m_bHasRequest && !m_bPending)
        m_bPending = true;
    if ((m_bDrawAhead || m_bPending) && StartWorker())
        m_wake.notify_one();
}

void CEffectPreview::Request(const CSkinEffectParameters& params)
{
    // The image has stayed as it was when the preview started: the draws
    // are for its size.
    CORVANE_VERIFY(m_image.GetSizeInPixels() == CSize(m_draws.Width(), m_draws.Height()));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending = params;
    m_bPending = true;
    m_bHasRequest = true;
    ++m_nRequests;
    if (StartWorker())
        m_wake.notify_one();
    else
        m_bPending = false;
}

bool CEffectPreview::DrawFrame(CDC* pDC, CPoint origin)
{
    // The worker trades the frames only under the lock, so the one drawn
    // stays whole while it is drawn; the drawing converts only the part that
    // is painted.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nDrawnRequest = 0;
    CDib& shown = m_frames[m_nShown];
    if (!m_bFrameReady || shown.Draw(pDC, origin, shown.GetSizeInPixels()) == FALSE)
        return false;
    m_nDrawnRequest = m_nFrameRequest;
    return true;
}

std::uint64_t CEffectPreview::LatestRequest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nRequests;
}

std::uint64_t CEffectPreview::LastDrawnRequest() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nDrawnRequest;
}

bool CEffectPreview::FrameCovers(CSize size) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bFrameReady)
        return false;
    const CSize covered = ShownFrame().GetSizeInPixels();
    return covered.cx >= size.cx && covered.cy >= size.cy;
}

bool CEffectPreview::IsIdle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_bPending && !m_bRunning;
}

CSize CEffectPreview::CornerSize() const
{
    const CSize picture = m_image.GetSizeInPixels();
    return CSize(std::clamp<LONG>(m_visible.cx, 1, picture.cx), std::clamp<LONG>(m_visible.cy, 1, picture.cy));
}

bool CEffectPreview::SizeBackFrame(CSize size)
{
    CDib& frame = BackFrame();
    if (frame.m_pInfoHeader && frame.GetSizeInPixels() == size)
        return true;
    frame.Clear();
    if (!m_image.m_pInfoHeader || m_image.m_dwHeaderBytes < sizeof(BITMAPINFOHEADER))
        return false;
    // The image's own header block, so that the frame draws as the image
    // does, for a corner of it.
    const std::uint64_t stride = (3 * static_cast<std::uint64_t>(size.cx) + 3) / 4 * 4;
    const std::uint64_t bitsBytes = stride * static_cast<std::uint64_t>(size.cy);
    auto* pHeader = static_cast<BITMAPINFOHEADER*>(std::malloc(m_image.m_dwHeaderBytes));
    auto* pBits = static_cast<BYTE*>(std::malloc(bitsBytes));
    if (!pHeader || !pBits) {
        std::free(pHeader);
        std::free(pBits);
        return false;
    }
    std::memcpy(pHeader, m_image.m_pInfoHeader, m_image.m_dwHeaderBytes);
    pHeader->biWidth = size.cx;
    pHeader->biHeight = size.cy;
    pHeader->biSizeImage = static_cast<DWORD>(bitsBytes);
    frame.m_pInfoHeader = pHeader;
    frame.m_pColorTable = reinterpret_cast<RGBQUAD*>(pHeader + 1);
    frame.m_nColorEntries = m_image.m_nColorEntries;
    frame.m_dwHeaderBytes = m_image.m_dwHeaderBytes;
    frame.m_pBits = pBits;
    frame.m_dwImageBytes = static_cast<DWORD>(bitsBytes);
    return true;
}

void CEffectPreview::Run(std::stop_token stop)
{
    LowerThisThreadsPriority();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, stop, [this] { return m_bPending || m_bDrawAhead; });
        if (stop.stop_requested())
            return;
        const CSize corner = CornerSize();
        if (!m_bPending) {
            // The dialog has just opened: the deviates of what the window
            // shows, whatever the smoothing, are drawn before the first value
            // changes.
            m_bDrawAhead = false;
            m_bRunning = true;
            lock.unlock();
            m_draws.DrawRows(corner.cy + kSmoothnessRange.nMost);
            lock.lock();
            m_bRunning = false;
            continue;
        }
        const CSkinEffectParameters params = m_pending;
        m_bPending = false;
        m_bDrawAhead = false;
        m_bRunning = true;
        lock.unlock();

        const bool bFinished =
            SizeBackFrame(corner) &&
            ApplySkinEffectToCorner(m_image, params, m_draws, BackFrame()) == SkinEffectResult::Applied;
        if (m_passEnded)
            m_passEnded();

        lock.lock();
        m_bRunning = false;
        // A request that came meanwhile makes the frame stale: the one on the
        // screen stays until the next is done.
        if (bFinished && !m_bPending && !stop.stop_requested()) {
            m_nShown = 1 - m_nShown;
            m_bFrameReady = true;
            // With none since, the frame was made for the latest request.
            m_nFrameRequest = m_nRequests;
            lock.unlock();
            m_onFrame();
            lock.lock();
        }
    }
}
