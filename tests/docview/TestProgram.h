#pragma once
// A small program of its own on the framework: a document that holds a
// string, a view that paints nothing but its background, a frame with a
// toolbar and a status bar, and an application that starts like the real
// one. Each command handler writes its name into a log, so that tests see
// which map ran a command.

#include "platform/6-docview/Framework.h"

#include <vector>

constexpr UINT IDR_TESTFRAME = 128;
constexpr UINT ID_ROUTE_ALL = 33001;    // in the view, document, frame and application maps
constexpr UINT ID_ROUTE_DOC = 33002;    // in the document, frame and application maps
constexpr UINT ID_ROUTE_FRAME = 33003;  // in the frame and application maps
constexpr UINT ID_ROUTE_APP = 33004;    // in the application map
constexpr UINT ID_ROUTE_NONE = 33005;   // in no map
constexpr UINT ID_TEST_GATED = 33010;   // the view runs it while the document enables it

// What the program did, for the tests to look at.
struct CTestLog {
    std::vector<CString> commands;
    int nInitialUpdates = 0;
    int nDraws = 0;
    // The hints of the view's OnUpdate calls.
    std::vector<LPARAM> updateHints;
    BOOL bGateOpen = FALSE;
    // The frame clears FWS_ADDTOTITLE, as the real main frame does.
    BOOL bKeepTitle = TRUE;
    // The document swallows write errors in Serialize, as an image's Write
    // does, instead of letting them reach the framework.
    BOOL bSwallowWriteErrors = FALSE;
    // Whether the wait cursor showed while Serialize read the file.
    bool bReadUnderWaitCursor = false;
    // The counts that the application's OnIdle was called with; it asks for
    // more idle time until it has been called nIdleRounds times in a row.
    std::vector<LONG> idleCounts;
    LONG nIdleRounds = 1;
};
extern CTestLog g_testLog;

// The program's resources, with the toolbar bitmap in the given folder.
const CResourceTable* TestResources(LPCTSTR lpszPictureFolder);
// A 24-bit BMP of nButtons 16 × 15 images side by side on the button face.
std::vector<BYTE> BuildToolbarBitmap(int nButtons);
// Writes the bitmap of the toolbar's four buttons as toolbar.bmp into the
// picture folder. False when it cannot.
bool WriteToolbarBitmap(LPCTSTR lpszPictureFolder);

class CTestDoc : public CDocument {
    DECLARE_DYNCREATE(CTestDoc)
public:
    void Serialize(CArchive& ar) override;
    void DeleteContents() override { m_strContent.Empty(); }

    CString m_strContent;

protected:
    void OnRouteAll() { g_testLog.commands.push_back("doc"); }
    void OnRouteDoc() { g_testLog.commands.push_back("doc"); }
    void OnUpdateGated(CCmdUI* pCmdUI) { pCmdUI->Enable(g_testLog.bGateOpen); }

    DECLARE_MESSAGE_MAP()
};

class CTestView : public CView {
    DECLARE_DYNCREATE(CTestView)
public:
    CTestDoc* GetDocument() const { return static_cast<CTestDoc*>(m_pDocument); }
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;
    void OnDraw(CDC* pDC) override;

protected:
    void OnRouteAll() { g_testLog.commands.push_back("view"); }
    void OnGated() { g_testLog.commands.push_back("gated"); }

    DECLARE_MESSAGE_MAP()
};

class CTestFrame : public CFrameWnd {
    DECLARE_DYNCREATE(CTestFrame)
public:
    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct);

    CStatusBar m_statusBar;
    CToolBar m_toolBar;

protected:
    void OnRouteAll() { g_testLog.commands.push_back("frame"); }
    void OnRouteDoc() { g_testLog.commands.push_back("frame"); }
    void OnRouteFrame() { g_testLog.commands.push_back("frame"); }

    DECLARE_MESSAGE_MAP()
};

class CTestApp : public CWinApp {
public:
    BOOL InitInstance() override;
    BOOL OnIdle(LONG lCount) override
    {
        g_testLog.idleCounts.push_back(lCount);
        CWinApp::OnIdle(lCount);
        return lCount + 1 < g_testLog.nIdleRounds;
    }

protected:
    void OnRouteAll() { g_testLog.commands.push_back("app"); }
    void OnRouteDoc() { g_testLog.commands.push_back("app"); }
    void OnRouteFrame() { g_testLog.commands.push_back("app"); }
    void OnRouteApp() { g_testLog.commands.push_back("app"); }
    void OnAppAbout() { g_testLog.commands.push_back("about"); }

    DECLARE_MESSAGE_MAP()
};
