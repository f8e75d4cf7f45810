/*
 * Routes command ids to handlers by walking a chain of static message maps from the most derived
 * class to the root, and keeps the shared wait-cursor count. OnCmdMsg searches with
 * FindMessageEntry and either runs the entry it finds or just reports that it exists.
 * CCmdUI::DoUpdate goes through the same OnCmdMsg, first for an update handler and then, if
 * needed, to test for a command handler.
 */
#include "platform/3-window/CmdTarget.h"

#include <QCursor>
#include <QGuiApplication>

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

namespace {

// Nested BeginWaitCursor calls share one override cursor, so that the cursor
// only returns when the outermost caller is done.
int g_nWaitCursorCount = 0;

const AFX_MSGMAP_ENTRY kCmdTargetEntries[] = {{0, 0, 0, 0, nullptr}};
// The root map is written by hand because END_MESSAGE_MAP needs a base class to chain to; the null
// base pointer here ends the walk.
const AFX_MSGMAP kCmdTargetMap = {nullptr, &kCmdTargetEntries[0]};

void ShowWaitCursor()
{
    if (g_nWaitCursorCount++ == 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
}

void HideWaitCursor()
{
    // An End without a Begin is ignored; a negative count would keep the next Begin from showing
    // the cursor.
    if (g_nWaitCursorCount <= 0)
        return;
    if (--g_nWaitCursorCount == 0 && qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

const AFX_MSGMAP* BaseMapOf(const AFX_MSGMAP* pMap) { return pMap->pfnGetBaseMap ? pMap->pfnGetBaseMap() : nullptr; }

}  // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() { return &kCmdTargetMap; }

const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT nMessage, UINT nCode, UINT nID) const
{
    for (const AFX_MSGMAP* pMap = GetMessageMap(); pMap; pMap = BaseMapOf(pMap)) {
        for (const AFX_MSGMAP_ENTRY* pEntry = pMap->lpEntries; pEntry->pfn; ++pEntry) {
            // The id range includes both ends, and the first match wins, so a derived class's
            // entry hides its base's.
            if (pEntry->nMessage == nMessage && pEntry->nCode == nCode && nID >= pEntry->nID && nID <= pEntry->nLastID)
                return pEntry;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // Id 0 is the separator and never a command.
    if (nID == 0)
        return FALSE;
    const AFX_MSGMAP_ENTRY* pEntry = FindMessageEntry(WM_COMMAND, static_cast<UINT>(nCode), nID);
    if (!pEntry)
        return FALSE;
    if (pHandlerInfo) {
        pHandlerInfo->pTarget = this;
        return TRUE;
    }
    pEntry->pfn(this, nID, MAKEWPARAM(static_cast<WORD>(nID), static_cast<WORD>(nCode)),
                reinterpret_cast<LPARAM>(pExtra));
    return TRUE;
}

void CCmdTarget::BeginWaitCursor() { ShowWaitCursor(); }

void CCmdTarget::EndWaitCursor() { HideWaitCursor(); }

CWaitCursor::CWaitCursor() { ShowWaitCursor(); }

CWaitCursor::~CWaitCursor() { HideWaitCursor(); }

bool AfxIsWaitCursorShown() { return g_nWaitCursorCount > 0; }

void CCmdUI::Enable(BOOL bOn)
{
    m_bEnabled = bOn != FALSE;
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck)
{
    m_nCheck = nCheck;
    m_bCheckChanged = TRUE;
}

void CCmdUI::SetText(LPCTSTR) {}

BOOL CCmdUI::DoUpdate(CCmdTarget* pTarget, BOOL bDisableIfNoHndler)
{
    if (!pTarget)
        return FALSE;
    m_bEnableChanged = FALSE;
    m_bCheckChanged = FALSE;
    BOOL bResult = pTarget->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    // This tests whether a handler called Enable, not whether one ran: a handler that just sets
    // the check mark still leaves enabling to the search for a command handler.
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        AFX_CMDHANDLERINFO info{nullptr};
        BOOL bHandler = pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
        Enable(bHandler);
    }
    return bResult;
}
