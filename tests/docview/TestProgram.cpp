/*
 * Message maps, file reading and writing, and start-up of a small document/view program that tests
 * observe through g_testLog. The same command ID appears in several maps, so the name a handler
 * logs shows which class got the command first. InitInstance hands the document, frame and view
 * classes to one template, which creates them through their runtime classes. The log works both
 * ways: tests set its switches beforehand and read its records afterwards.
 */
#include "TestProgram.h"

#include "tests/support/ProgramStart.h"

#include <cstring>

CTestLog g_testLog;

IMPLEMENT_DYNCREATE(CTestDoc, CDocument)
IMPLEMENT_DYNCREATE(CTestView, CView)
IMPLEMENT_DYNCREATE(CTestFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CTestDoc, CDocument)
    ON_COMMAND(ID_ROUTE_ALL, OnRouteAll)
    ON_COMMAND(ID_ROUTE_DOC, OnRouteDoc)
    ON_UPDATE_COMMAND_UI(ID_TEST_GATED, OnUpdateGated)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CTestView, CView)
    ON_COMMAND(ID_ROUTE_ALL, OnRouteAll)
    ON_COMMAND(ID_TEST_GATED, OnGated)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CTestFrame, CFrameWnd)
    ON_WM_CREATE()
    ON_COMMAND(ID_ROUTE_ALL, OnRouteAll)
    ON_COMMAND(ID_ROUTE_DOC, OnRouteDoc)
    ON_COMMAND(ID_ROUTE_FRAME, OnRouteFrame)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CTestApp, CWinApp)
    ON_COMMAND(ID_ROUTE_ALL, OnRouteAll)
    ON_COMMAND(ID_ROUTE_DOC, OnRouteDoc)
    ON_COMMAND(ID_ROUTE_FRAME, OnRouteFrame)
    ON_COMMAND(ID_ROUTE_APP, OnRouteApp)
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
    ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
END_MESSAGE_MAP()

void CTestDoc::Serialize(CArchive& ar)
{
    // Both directions go straight to the archive's file, so it holds the string's bare bytes with
    // no length in front.
    CFile* pFile = ar.GetFile();
    if (ar.IsStoring()) {
        try {
            pFile->Write(m_strContent.data(), static_cast<UINT>(m_strContent.size()));
        } catch (CFileException* e) {
            // Rethrowing passes the exception object on to the framework; the swallowing path ends
            // its life here and so has to delete it.
            if (!g_testLog.bSwallowWriteErrors)
                throw;
            AfxMessageBox("Write error", MB_OK);
            e->Delete();
        }
        return;
    }
    g_testLog.bReadUnderWaitCursor = AfxIsWaitCursorShown();
    m_strContent.Empty();
    char buffer[4096];
    // Read gives 0 at the end of the file; 10000 bytes can arrive as 4096, 4096 and 1808.
    for (UINT nRead; (nRead = pFile->Read(buffer, sizeof(buffer))) > 0;)
        m_strContent.append(buffer, nRead);
}

void CTestView::OnInitialUpdate()
{
    ++g_testLog.nInitialUpdates;
    CView::OnInitialUpdate();
}

void CTestView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    g_testLog.updateHints.push_back(lHint);
    CView::OnUpdate(pSender, lHint, pHint);
}

void CTestView::OnDraw(CDC*) { ++g_testLog.nDraws; }

BOOL CTestFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    if (g_testLog.bKeepTitle)
        cs.style &= ~static_cast<LONG>(FWS_ADDTOTITLE);
    return TRUE;
}

int CTestFrame::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    // The order fixes the pane indexes: 0 is the message pane, 1 CAP, 2 NUM, 3 SCRL.
    static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};
    if (CFrameWnd::OnCreate(lpCreateStruct) == -1)
        return -1;
    if (!m_toolBar.CreateEx(this, TBSTYLE_FLAT,
                            WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
                                CBRS_SIZE_DYNAMIC) ||
        !m_toolBar.LoadToolBar(IDR_TESTFRAME))
        return -1;
    if (!m_statusBar.Create(this) || !m_statusBar.SetIndicators(indicators, 4))
        return -1;
    m_toolBar.EnableDocking(CBRS_ALIGN_ANY);
    // Bar and frame must both allow docking before DockControlBar can place the bar.
    EnableDocking(CBRS_ALIGN_ANY);
    DockControlBar(&m_toolBar);
    return 0;
}

BOOL CTestApp::InitInstance()
{
    AfxEnableControlContainer();
    AfxOleInit();
    Enable3dControls();
    return StartSingleDocumentProgram(*this,
                                      new CSingleDocTemplate(IDR_TESTFRAME, RUNTIME_CLASS(CTestDoc),
                                                             RUNTIME_CLASS(CTestFrame), RUNTIME_CLASS(CTestView)));
}
