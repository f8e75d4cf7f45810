/*
 * A worker thread fills a workspace that this object keeps owning. Take, Drop and the destructor
 * therefore join it before the workspace is moved out or freed. Take lets the work finish, while
 * Drop first raises m_bStop to cut it short.
 */
#include "app/ApplyPreparation.h"

#include "effect/SkinEffectWorkspace.h"
#include "platform/1-core/PageWarmUp.h"

#include <new>
#include <system_error>

namespace {

void Prepare(CSkinEffectWorkspace& workspace, int width, int height, const CRandomSourceState& state,
             const std::atomic<bool>& stop)
{
    // The noise field is only written by the pass: its pages are brought in
    // without a byte written. The pairs are drawn into theirs.
    if (void* pField = ReserveSkinEffectNoiseField(workspace, width, height))
        BringInPages(pField, workspace.noiseField.Capacity(), &stop);
    DrawSkinEffectDeviatesAhead(workspace, width, height, state, &stop);
}

}  // namespace

CApplyPreparation::CApplyPreparation() = default;

CApplyPreparation::~CApplyPreparation() { Drop(); }

void CApplyPreparation::Start(int width, int height, const CRandomSourceState& state)
{
    Drop();
    const std::uint64_t nBytes = SkinEffectWorkspaceBytes(width, height);
    if (nBytes == 0 || !IsWorthBringingIn(nBytes, AvailableMemoryBytes()))
        return;
    m_pWorkspace.reset(new (std::nothrow) CSkinEffectWorkspace);
    if (!m_pWorkspace)
        return;
    // Drop has just left the flag raised, and the new worker would take that as its own order to
    // stop. No worker runs here, so the reset races with nothing.
    m_bStop = false;
    try {
        m_thread = std::thread([pWorkspace = m_pWorkspace.get(), width, height, state, this] {
            Prepare(*pWorkspace, width, height, state, m_bStop);
        });
    } catch (const std::system_error&) {
        // No thread came up, so the unfilled workspace goes and IsStarted stays false.
        m_pWorkspace.reset();
    }
}

std::unique_ptr<CSkinEffectWorkspace> CApplyPreparation::Take()
{
    Join();
    return std::move(m_pWorkspace);
}

void CApplyPreparation::Drop()
{
    m_bStop = true;
    Join();
    m_pWorkspace.reset();
}

void CApplyPreparation::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}
