/*
 * Supplies the resource tables and the few overrides that let the document tests run a whole
 * program. IDR_DOCTEST ties the menu, accelerators and template string to the document template
 * that InitInstance builds, so DocTestResources() has to be installed before start-up. File>New
 * and File>Open are mapped on the application, while the view and frame maps add nothing to their
 * base classes.
 */
#include "DocTestProgram.h"

#include "tests/support/ProgramStart.h"

IMPLEMENT_DYNCREATE(CDocTestView, CView)
IMPLEMENT_DYNCREATE(CDocTestFrame, CFrameWnd)

BEGIN_MESSAGE_MAP(CDocTestView, CView)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDocTestFrame, CFrameWnd)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDocTestApp, CWinApp)
    ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
END_MESSAGE_MAP()

namespace {

const CMenuItemResource kFileMenu[] = {
    {MF_STRING, ID_FILE_OPEN, "&Open...\tCtrl+O"},
    {MF_STRING, ID_FILE_SAVE, "&Save\tCtrl+S"},
    {MF_STRING, ID_FILE_SAVE_AS, "Save &As..."},
    {MF_SEPARATOR, 0},
    {MF_STRING | MF_GRAYED, ID_FILE_MRU_FILE1, "Recent File"},
    {MF_SEPARATOR, 0},
    {MF_STRING, ID_APP_EXIT, "E&xit"},
};
const CMenuItemResource kEditMenu[] = {
    {MF_STRING, ID_EDIT_UNDO, "&Undo\tCtrl+Z"},
    {MF_STRING, ID_EDIT_COPY, "&Copy\tCtrl+C"},
};
const CMenuItemResource kMainMenu[] = {
    {MF_POPUP, 0, "&File", kFileMenu},
    {MF_POPUP, 0, "&Edit", kEditMenu},
};
const CMenuResource kMenus[] = {{IDR_DOCTEST, kMainMenu}};

// With FVIRTKEY the letters are virtual-key codes, hence capitals. Ctrl+N has no menu item beside
// it.
const ACCEL kAccelerators[] = {
    {FVIRTKEY | FCONTROL | FNOINVERT, 'N', ID_FILE_NEW},  {FVIRTKEY | FCONTROL | FNOINVERT, 'O', ID_FILE_OPEN},
    {FVIRTKEY | FCONTROL | FNOINVERT, 'S', ID_FILE_SAVE}, {FVIRTKEY | FCONTROL | FNOINVERT, 'Z', ID_EDIT_UNDO},
    {FVIRTKEY | FCONTROL | FNOINVERT, 'C', ID_EDIT_COPY},
};
const CAcceleratorResource kAcceleratorTables[] = {{IDR_DOCTEST, kAccelerators}};

// Newlines split the template string into fields counted from 0: 0 is the window title, 2 is
// "Corvan", 5 and 6 are the registered type's id and name.
const CStringResource kStrings[] = {
    {IDR_DOCTEST, "Corvane\n\nCorvan\n\n\nCorvane.Document\nCorvan Document"},
    {AFX_IDS_APP_TITLE, "Corvane"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
};

}  // namespace

const CResourceTable* DocTestResources()
{
    // Static, so the returned pointer outlives the call.
    static const CResourceTable table{kMenus, kAcceleratorTables, kStrings, {}, {}, {}, nullptr, nullptr};
    return &table;
}

void CDocTestView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    m_updateHints.push_back(lHint);
    CView::OnUpdate(pSender, lHint, pHint);
}

void CDocTestView::OnDraw(CDC*) {}

BOOL CDocTestFrame::PreCreateWindow(CREATESTRUCT& cs)
{
    if (!CFrameWnd::PreCreateWindow(cs))
        return FALSE;
    // Cleared after the base class has set up the style, so the title stays "Corvane" whichever
    // document is open.
    cs.style &= ~static_cast<LONG>(FWS_ADDTOTITLE);
    return TRUE;
}

BOOL CDocTestApp::InitInstance()
{
    return StartSingleDocumentProgram(*this, new CSingleDocTemplate(IDR_DOCTEST, RUNTIME_CLASS(CCorvaneDoc),
                                                                    RUNTIME_CLASS(CDocTestFrame),
                                                                    RUNTIME_CLASS(CDocTestView)));
}
