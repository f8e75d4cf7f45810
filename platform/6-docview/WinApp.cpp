/*
 * Keeps the one application object behind AfxGetApp, runs Qt's event loop for it and turns file
 * commands into calls on the document templates. The constructor registers the object in g_pApp;
 * Run enters the loop and ends through ExitInstance, which writes the recent-file list. A path
 * from the file dialog, the command line or a recent entry goes to OpenDocumentFile, which hands
 * it to the first template in m_templateList. The list owns its templates, and its order therefore
 * decides which one serves.
 */
#include "platform/6-docview/WinApp.h"

#include "platform/1-core/MessageBox.h"
#include "platform/3-window/Resource.h"
#include "platform/3-window/private/WndQt.h"
#include "platform/4-dialogs/FileDialog.h"
#include "platform/6-docview/DocTemplate.h"
#include "platform/6-docview/FrameWnd.h"
#include "platform/6-docview/private/CmdUIQt.h"
#include "platform/6-docview/private/ProfileSettingsQt.h"

#include <QApplication>
#include <QSettings>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
    ON_COMMAND(ID_APP_EXIT, OnAppExit)
    ON_COMMAND_RANGE(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, OnFileMruFile)
    ON_UPDATE_COMMAND_UI(ID_FILE_MRU_FILE1, OnUpdateRecentFileMenu)
END_MESSAGE_MAP()

namespace {

CWinApp* g_pApp = nullptr;
// True while Run is inside QApplication::exec, so that AfxPostQuitMessage can tell whether there
// is a loop to end.
bool g_bLoopRunning = false;

// Keeps the placeholder's own text on the first recent-file item, whose visible text the first
// entry overwrites.
constexpr const char* kPlaceholderProperty = "corvaneRecentPlaceholder";
// ID_FILE_MRU_FILE1 to ID_FILE_MRU_FILE16: the command ids stop there.
constexpr UINT kMaxRecentFiles = 16;

QString ToQString(LPCTSTR lpsz) { return QString::fromUtf8(lpsz ? lpsz : ""); }

}  // namespace

std::unique_ptr<QSettings> AfxOpenProfileSettings(const CWinApp* pApp)
{
    QString key = ToQString(pApp->GetRegistryKey());
    QString name = ToQString(pApp->GetProfileName());
    // Before SetRegistryKey both strings are empty, and the application name then serves as
    // organisation and application alike: "Demo" gives Demo/Demo.
    if (name.isEmpty())
        name = ToQString(pApp->GetAppName());
    if (key.isEmpty())
        key = name;
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, key, name);
}

CWinApp* AfxGetApp() { return g_pApp; }

void AfxPostQuitMessage(int nExitCode)
{
    if (g_bLoopRunning && QCoreApplication::instance())
        QCoreApplication::exit(nExitCode);
}

void AfxEnableControlContainer() {}

BOOL AfxOleInit() { return TRUE; }

CWinApp::CWinApp(LPCTSTR lpszAppName)
{
    if (lpszAppName)
        m_strAppName = lpszAppName;
    g_pApp = this;
    // The address is handed over, not the window, so later changes of m_pMainWnd are seen; the
    // destructor has to withdraw it.
    AfxSetMainWndSource(&m_pMainWnd);
}

CWinApp::~CWinApp()
{
    // The templates go while g_pApp still names this object, so that code run by their destructors
    // can still reach it through AfxGetApp.
    m_templateList.clear();
    if (g_pApp == this) {
        g_pApp = nullptr;
        AfxSetMainWndSource(nullptr);
    }
}

// Fills the mutable name on first use, which lets the const getters call it; a name given to the
// constructor is kept.
void CWinApp::ResolveAppName() const
{
    if (m_strAppName.IsEmpty())
        AfxLoadString(AFX_IDS_APP_TITLE, m_strAppName);
}

LPCTSTR CWinApp::GetAppName() const
{
    ResolveAppName();
    return m_strAppName.c_str();
}

BOOL CWinApp::InitApplication()
{
    // AfxWinMain calls this before InitInstance, so message boxes shown during start-up already
    // carry the name.
    AfxSetAppName(GetAppName());
    return TRUE;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run()
{
    if (!m_pMainWnd)
        AfxPostQuitMessage(0);
    g_bLoopRunning = true;
    QApplication::exec();
    g_bLoopRunning = false;
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
    return 0;
}

BOOL CWinApp::OnIdle(LONG)
{
    if (auto* pFrame = dynamic_cast<CFrameWnd*>(m_pMainWnd))
        pFrame->OnIdleUpdateCmdUI();
    ReportUnwrittenRecentFiles();
    return FALSE;
}

void CWinApp::ReportUnwrittenRecentFiles()
{
    // The flag is set after the text has been shown, so a call that finds no status bar leaves the
    // report for a later one.
    if (m_bUnwrittenRecentFilesReported || !m_pRecentFileList || !m_pRecentFileList->HasUnwrittenChanges())
        return;
    // Said once the frame has its status bar, which may be after start-up
    // has opened the file of the command line.
    auto* pFrame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
    if (!pFrame || !pFrame->GetControlBar(AFX_IDW_STATUS_BAR))
        return;
    const CString text = "Cannot save the recent-file list in \"" + m_pRecentFileList->GetSettingsFileName() +
                         "\"; it is kept until " + GetAppName() + " closes.";
    pFrame->SetMessageText(text);
    m_bUnwrittenRecentFilesReported = true;
}

void CWinApp::SetRegistryKey(LPCTSTR lpszRegistryKey)
{
    m_strRegistryKey = lpszRegistryKey ? lpszRegistryKey : "";
    m_strProfileName = GetAppName();
}

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU)
{
    // A request for 20 entries gives 16. A request for 0 leaves no list at all, which the other
    // methods take as "no recent files".
    UINT nSize = std::min(nMaxMRU, kMaxRecentFiles);
    m_pRecentFileList.reset();
    if (nSize == 0)
        return;
    m_pRecentFileList = std::make_unique<CRecentFileList>(0, "Recent File List", "File%1", static_cast<int>(nSize));
    m_pRecentFileList->ReadList();
}

void CWinApp::AddToRecentFileList(LPCTSTR lpszPathName)
{
    if (m_pRecentFileList) {
        m_pRecentFileList->Add(lpszPathName);
        ReportUnwrittenRecentFiles();
    }
}

void CWinApp::AddDocTemplate(CDocTemplate* pTemplate)
{
    // A template added twice would have two owners and be deleted twice, so a pointer already in
    // the list is ignored, as is null.
    const auto owned = [pTemplate](const std::unique_ptr<CDocTemplate>& pOwned) { return pOwned.get() == pTemplate; };
    if (pTemplate && std::none_of(m_templateList.begin(), m_templateList.end(), owned))
        m_templateList.emplace_back(pTemplate);
}

CDocument* CWinApp::OpenDocumentFile(LPCTSTR lpszFileName)
{
    if (m_templateList.empty())
        return nullptr;
    return m_templateList.front()->OpenDocumentFile(lpszFileName);
}

BOOL CWinApp::SaveAllModified()
{
    for (const std::unique_ptr<CDocTemplate>& pTemplate : m_templateList) {
        // The first refusal ends the round: later templates are not asked, while earlier ones may
        // already have saved.
        if (!pTemplate->SaveAllModified())
            return FALSE;
    }
    return TRUE;
}

void CWinApp::CloseAllDocuments(BOOL bEndSession)
{
    for (const std::unique_ptr<CDocTemplate>& pTemplate : m_templateList)
        pTemplate->CloseAllDocuments(bEndSession);
}

BOOL CWinApp::ProcessShellCommand(CCommandLineInfo& rCmdInfo)
{
    BOOL bResult = TRUE;
    switch (rCmdInfo.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        // The command route comes first, so that a derived application's own File New handler
        // wins; this class has no map entry for it and falls back to OnFileNew. Neither reports a
        // result, hence the test for a main window.
        if (!OnCmdMsg(ID_FILE_NEW, CN_COMMAND, nullptr, nullptr))
            OnFileNew();
        if (!m_pMainWnd)
            bResult = FALSE;
        break;
    case CCommandLineInfo::FileOpen:
        if (!OpenDocumentFile(rCmdInfo.m_strFileName))
            bResult = FALSE;
        break;
    default:
        break;
    }
    return bResult;
}

BOOL CWinApp::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    return CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CWinApp::OnFileNew()
{
    // A null path asks the template for a new document.
    if (!m_templateList.empty())
        m_templateList.front()->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    CString filter;
    CString ext;
    if (!m_templateList.empty()) {
        CString name;
        m_templateList.front()->GetDocString(name, CDocTemplate::filterName);
        m_templateList.front()->GetDocString(ext, CDocTemplate::filterExt);
        // The extension has to bring its dot: "Text Files" and ".txt" give "Text Files|*.txt|All
        // Files (*.*)|*||". If either part is missing, the last entry stands alone.
        if (!name.IsEmpty() && !ext.IsEmpty())
            filter = name + "|*" + ext + "|";
    }
    filter += "All Files (*.*)|*||";
    CFileDialog dialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, filter, m_pMainWnd);
    if (dialog.DoModal() != IDOK)
        return;
    OpenDocumentFile(dialog.GetPathName());
}

void CWinApp::OnAppExit()
{
    if (m_pMainWnd)
        m_pMainWnd->SendMessage(WM_CLOSE);
}

BOOL CWinApp::OnOpenRecentFile(UINT nID)
{
    if (!m_pRecentFileList)
        return FALSE;
    // The third id, ID_FILE_MRU_FILE1 + 2, gives index 2. An id below the first wraps around in
    // unsigned arithmetic and comes out negative after the cast.
    int nIndex = static_cast<int>(nID - ID_FILE_MRU_FILE1);
    if (nIndex < 0 || nIndex >= m_pRecentFileList->GetCount())
        return FALSE;
    // A copy, because opening a document may change the list before the path is done with.
    CString path = (*m_pRecentFileList)[nIndex];
    if (!OpenDocumentFile(path)) {
        // A file that is gone leaves the list; one whose save prompt was
        // cancelled stays.
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::path(path.c_str()), error)) {
            m_pRecentFileList->Remove(nIndex);
            ReportUnwrittenRecentFiles();
        }
        return FALSE;
    }
    return TRUE;
}

void CWinApp::OnFileMruFile(UINT nID) { OnOpenRecentFile(nID); }

void CWinApp::OnUpdateRecentFileMenu(CCmdUI* pCmdUI)
{
    int nCount = m_pRecentFileList ? m_pRecentFileList->GetCount() : 0;
    auto* pMenuUI = dynamic_cast<CActionCmdUI*>(pCmdUI);
    // A toolbar button has no menu, and RunCommandFromUI passes a plain CCmdUI; both need just the
    // enabled state, not a rebuilt menu.
    if (!pMenuUI || !pMenuUI->m_pMenu) {
        pCmdUI->Enable(nCount > 0);
        return;
    }
    // The list takes the place of the placeholder item: the first entry
    // reuses it, the others follow it; an empty list shows the placeholder,
    // grayed.
    QMenu* pMenu = pMenuUI->m_pMenu;
    QAction* pFirst = pMenuUI->m_pAction;
    // Saved once: on later openings the item's text may already be a file name.
    if (!pFirst->property(kPlaceholderProperty).isValid())
        pFirst->setProperty(kPlaceholderProperty, pFirst->text());
    const QList<QAction*> actions = pMenu->actions();
    // Drops the entries of the previous opening. The first item stays, since it marks where the
    // list belongs in the menu.
    for (QAction* pAction : actions) {
        UINT nID = AfxGetActionCommand(pAction);
        if (pAction != pFirst && nID > ID_FILE_MRU_FILE1 && nID <= ID_FILE_MRU_FILE16) {
            pMenu->removeAction(pAction);
            delete pAction;
        }
    }
    if (nCount == 0) {
        pFirst->setText(pFirst->property(kPlaceholderProperty).toString());
        pCmdUI->Enable(FALSE);
        return;
    }
    pFirst->setText(ToQString(m_pRecentFileList->GetMenuText(0)));
    pCmdUI->Enable(TRUE);
    auto* pFrame = dynamic_cast<CFrameWnd*>(CWndImpl::FromWidgetOrAncestor(pMenu));
    if (!pFrame)
        pFrame = dynamic_cast<CFrameWnd*>(m_pMainWnd);
    if (!pFrame)
        return;
    // Looked up after the removal, which shifts positions. Inserting each entry before the same
    // item keeps them in order; when nothing follows the first item, pBefore is null and
    // insertAction appends.
    int nFirst = static_cast<int>(pMenu->actions().indexOf(pFirst));
    QAction* pBefore = pMenu->actions().value(nFirst + 1, nullptr);
    for (int i = 1; i < nCount; ++i) {
        QAction* pEntry = AfxCreateCommandAction(pFrame, pMenu, ID_FILE_MRU_FILE1 + static_cast<UINT>(i),
                                                 ToQString(m_pRecentFileList->GetMenuText(i)));
        pMenu->insertAction(pBefore, pEntry);
    }
}
