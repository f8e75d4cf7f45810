#include "app/EffectPreview.h"

#include "app/EffectThreads.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

// The preview gives way to the interface: its thread, and the pass's
// workers, which it starts and which take its priority, run below the
// interface thread, so that on a single core the dialog still answers every
// key at once and the frames take what is left.
void LowerThisThreadsPriority()
{
    constexpr int kPreviewNiceness = 10;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kPreviewNiceness);
}

}  // namespace

CEffectPreview::CEffectPreview(const CDib& image, const CRandomSourceState& random, std::function<void()> onFrame)
    : m_image(image), m_random(random), m_onFrame(std::move(onFrame))
{
}

CEffectPreview::~CEffectPreview()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
        m_cancel.store(true);
    }
    m_wake.notify_one();
    if (m_worker.joinable())
        m_worker.join();
}

void CEffectPreview::Request(const CSkinEffectParameters& params)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending = params;
    m_bPending = true;
    m_cancel.store(true);
    if (!m_worker.joinable()) {
        // Without a thread there is no preview; the dialog and Apply work
        // as they do without one.
        try {
            m_worker = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            m_bPending = false;
            return;
        }
    }
    m_wake.notify_one();
}

bool CEffectPreview::DrawFrame(CDC* pDC, CPoint origin, CSize size)
{
    // The pass waits for the end of the drawing before it writes the bits
    // again; the drawing converts only the part that is painted.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bFrameReady)
        return false;
    return m_frame.Draw(pDC, origin, size) != FALSE;
}

bool CEffectPreview::IsIdle() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_bPending && !m_bRunning;
}

bool CEffectPreview::AllocateFrame()
{
    if (!m_image.m_pInfoHeader || !m_image.m_pBits || m_image.m_dwHeaderBytes < sizeof(BITMAPINFOHEADER))
        return false;
    auto* pHeader = static_cast<BITMAPINFOHEADER*>(std::malloc(m_image.m_dwHeaderBytes));
    auto* pBits = static_cast<BYTE*>(std::malloc(m_image.m_dwImageBytes == 0 ? 1 : m_image.m_dwImageBytes));
    if (!pHeader || !pBits) {
        std::free(pHeader);
        std::free(pBits);
        return false;
    }
    std::memcpy(pHeader, m_image.m_pInfoHeader, m_image.m_dwHeaderBytes);
    m_frame.m_pInfoHeader = pHeader;
    m_frame.m_pColorTable = reinterpret_cast<RGBQUAD*>(pHeader + 1);
    m_frame.m_nColorEntries = m_image.m_nColorEntries;
    m_frame.m_dwHeaderBytes = m_image.m_dwHeaderBytes;
    m_frame.m_pBits = pBits;
    m_frame.m_dwImageBytes = m_image.m_dwImageBytes;
    return true;
}

void CEffectPreview::Run()
{
    LowerThisThreadsPriority();
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_bStopping || m_bPending; });
        if (m_bStopping)
            return;
        const CSkinEffectParameters params = m_pending;
        m_bPending = false;
        m_bRunning = true;
        // The bits are about to be overwritten; until the pass is done the
        // view shows the image itself.
        m_bFrameReady = false;
        m_cancel.store(false);
        lock.unlock();

        bool bFinished = false;
        if (m_frame.m_pBits || AllocateFrame()) {
            std::memcpy(m_frame.m_pBits, m_image.m_pBits, m_image.m_dwImageBytes);
            // Every frame starts from the state that Apply will find, so that
            // it shows what Apply gives.
            CRandomSourceState random = m_random;
            CSkinEffectOptions options;
            options.m_pRandomState = &random;
            options.m_pCancel = &m_cancel;
            options.m_nMostThreads = EffectThreadLimit();
            bFinished = ApplySkinEffectToDib(m_frame, params, options) == SkinEffectResult::Applied;
        }
        if (m_passEnded)
            m_passEnded();

        lock.lock();
        m_bRunning = false;
        // A request that came during the pass makes the frame stale.
        m_bFrameReady = bFinished && !m_bPending && !m_bStopping;
        if (m_bFrameReady) {
            lock.unlock();
            m_onFrame();
            lock.lock();
        }
    }
}
