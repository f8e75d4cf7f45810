/*
 * Fills a run object on a background thread through a bare pointer, so the thread must end before
 * the object is moved or freed.
 */
#include "app/ApplyPreparation.h"

#include "effect/SkinEffectRun.h"
#include "platform/1-core/PageWarmUp.h"

#include <new>

CApplyPreparation::CApplyPreparation() = default;

CApplyPreparation::~CApplyPreparation() { Drop(); }

void CApplyPreparation::Start(int width, int height, const CRandomSourceState& state)
{
    Drop();
    const std::uint64_t nBytes = CSkinEffectRun::BytesFor(width, height);
    if (nBytes == 0 || !IsWorthBringingIn(nBytes, AvailableMemoryBytes()))
        return;
    m_pRun.reset(new (std::nothrow) CSkinEffectRun);
    if (!m_pRun)
        return;
    const bool bStarted = m_task.Start([pRun = m_pRun.get(), width, height, state](std::stop_token stop) {
        pRun->ReserveAhead(width, height, stop);
        pRun->DrawAhead(width, height, state, stop);
    });
    // IsStarted and Take go by this pointer alone.
    if (!bStarted)
        m_pRun.reset();
}

std::unique_ptr<CSkinEffectRun> CApplyPreparation::Take()
{
    // Joined without a stop request, so the reserving and drawing run to their end.
    m_task.Join();
    return std::move(m_pRun);
}

void CApplyPreparation::Drop()
{
    m_task.Stop();
    m_pRun.reset();
}
