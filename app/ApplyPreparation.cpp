#include "app/ApplyPreparation.h"

#include "effect/SkinEffectRun.h"
#include "platform/1-core/PageWarmUp.h"

#include <new>
#include <system_error>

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
    m_bStop = false;
    try {
        m_thread = std::thread([pRun = m_pRun.get(), width, height, state, this] {
            pRun->ReserveAhead(width, height, &m_bStop);
            pRun->DrawAhead(width, height, state, &m_bStop);
        });
    } catch (const std::system_error&) {
        m_pRun.reset();
    }
}

std::unique_ptr<CSkinEffectRun> CApplyPreparation::Take()
{
    Join();
    return std::move(m_pRun);
}

void CApplyPreparation::Drop()
{
    m_bStop = true;
    Join();
    m_pRun.reset();
}

void CApplyPreparation::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}
