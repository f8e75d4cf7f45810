#include "platform/6-docview/FrameWnd.h"

#include "platform/3-window/Resource.h"
#include "platform/3-window/private/ResourceQt.h"
#include "platform/3-window/private/WndQt.h"
#include "platform/6-docview/ControlBar.h"
#include "platform/6-docview/DocTemplate.h"
#include "platform/6-docview/LockKeys.h"
#include "platform/6-docview/View.h"
#include "platform/6-docview/WinApp.h"
#include "platform/6-docview/private/ControlBarQt.h"
#include "platform/6-docview/private/FrameWidget.h"

#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QToolBar>

#include <algorithm>

IMPLEMENT_DYNCREATE(CFrameWnd, CWnd)

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
    ON_WM_CREATE()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_COMMAND_RANGE(ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, OnBarCheck)
    ON_UPDATE_COMMAND_UI_RANGE(ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, OnUpdateControlBarMenu)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_CAPS, OnUpdateKeyIndicator)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_NUM, OnUpdateKeyIndicator)
    ON_UPDATE_COMMAND_UI(ID_INDICATOR_SCRL, OnUpdateKeyIndicator)
    ON_COMMAND_RANGE(ID_NEXT_PANE, ID_PREV_PANE, OnNextPaneCmd)
    ON_UPDATE_COMMAND_UI_RANGE(ID_NEXT_PANE, ID_PREV_PANE, OnUpdateNextPaneMenu)
END_MESSAGE_MAP()

namespace {

// The size a frame of that client size gets when it first shows: never more
// than its screen's free area (without panels), less room for the title bar
// and borders that the window manager adds. Nobody knows those before the
// window is shown, so the style's own title bar and frame stand for them;
// with the desktop scaled up they are scaled with it and leave room to
// spare.
QSize SizeThatFitsTheScreen(QWidget* pWidget, QSize size)
{
    QScreen* pScreen = pWidget->screen();
    if (!pScreen)
        return size;
    const QStyle* pStyle = pWidget->style();
    const int nBorder = pStyle->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, pWidget);
    const int nTitle = pStyle->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, pWidget);
    const QSize room = pScreen->availableGeometry().size() - QSize(2 * nBorder, nTitle + 2 * nBorder);
    return size.boundedTo(room.expandedTo(QSize(1, 1)));
}

Qt::ToolBarArea AreaOfDockBar(UINT nDockBarID)
{
    switch (nDockBarID) {
    case AFX_IDW_DOCKBAR_LEFT:
        return Qt::LeftToolBarArea;
    case AFX_IDW_DOCKBAR_RIGHT:
        return Qt::RightToolBarArea;
    case AFX_IDW_DOCKBAR_BOTTOM:
        return Qt::BottomToolBarArea;
    default:
        return Qt::TopToolBarArea;
    }
}

}  // namespace

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    // The window goes while the frame is still whole, so that its views and
    // bars can still reach it as they are torn down.
    if (QWidget* pWidget = CWndImpl::DetachWidget(this))
        delete pWidget;
    for (CControlBar* pBar : m_listControlBars)
        pBar->m_pDockSite = nullptr;
    for (CView* pView : m_views)
        pView->m_pParentFrame = nullptr;
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp->m_pMainWnd == this)
        pApp->m_pMainWnd = nullptr;
}

BOOL CFrameWnd::LoadFrame(UINT nIDResource, DWORD dwDefaultStyle, CWnd* pParentWnd, CCreateContext* pContext)
{
    m_nIDResource = nIDResource;
    CString strFullString;
    if (AfxLoadString(nIDResource, strFullString))
        AfxExtractSubString(m_strTitle, strFullString, 0);

    CREATESTRUCT cs{};
    cs.lpCreateParams = pContext;
    cs.hwndParent = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    cs.x = CW_USEDEFAULT;
    cs.y = CW_USEDEFAULT;
    cs.cx = CW_USEDEFAULT;
    cs.cy = CW_USEDEFAULT;
    cs.style = static_cast<LONG>(dwDefaultStyle);
    cs.lpszName = m_strTitle.c_str();
    cs.hMenu = nullptr;
    if (!CreateFromStruct(cs)) {
        // A frame whose window was made and destroyed again deletes itself
        // when the toolkit is done with it; one that never had a window goes
        // now.
        if (!m_bDestroyPending)
            delete this;
        return FALSE;
    }
    if (AfxFindAccelerator(nIDResource))
        m_nIDAccel = nIDResource;
    return TRUE;
}

bool CFrameWnd::CreateWidget(CREATESTRUCT& cs)
{
    QMainWindow* pWidget = AfxCreateFrameWidget(this);
    CWndImpl::AttachWidget(this, pWidget, true);
    // 800 x 600 fits every screen in use at scale 1, but at scale 2 a full
    // HD screen has room for 960 x 540 only.
    const bool bSizeGiven = cs.cx > 0 && cs.cy > 0 && cs.cx != CW_USEDEFAULT;
    pWidget->resize(SizeThatFitsTheScreen(pWidget, bSizeGiven ? QSize(cs.cx, cs.cy) : QSize(800, 600)));
    if (cs.x != CW_USEDEFAULT && cs.y != CW_USEDEFAULT)
        pWidget->move(cs.x, cs.y);
    if (const CMenuResource* pMenu = AfxFindMenu(m_nIDResource))
        AfxBuildFrameMenu(this, pWidget, *pMenu);
    QIcon icon = AfxLoadIcon(m_nIDResource);
    if (!icon.isNull())
        pWidget->setWindowIcon(icon);
    return true;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) { return CWnd::PreCreateWindow(cs); }

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    auto* pContext = static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams);
    return OnCreateClient(lpCreateStruct, pContext) ? 0 : -1;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    if (pContext && pContext->m_pNewViewClass)
        return CreateView(pContext, AFX_IDW_PANE_FIRST) != nullptr;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    CObject* pObject = pContext->m_pNewViewClass->CreateObject();
    auto* pView = dynamic_cast<CView*>(pObject);
    if (!pView) {
        delete pObject;
        return nullptr;
    }
    pView->m_pParentFrame = this;
    m_views.push_back(pView);
    if (pContext->m_pCurrentDoc)
        pContext->m_pCurrentDoc->AddView(pView);
    // A view that fails to be made deletes itself with its window; one that
    // never got a window is deleted here.
    if (!pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), this, nID, pContext)) {
        if (!pView->GetSafeHwnd())
            delete pView;
        return nullptr;
    }
    if (auto* pMainWindow = qobject_cast<QMainWindow*>(AfxGetWidget(this)))
        pMainWindow->setCentralWidget(AfxGetWidget(pView));
    return pView;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* pViewOld = m_pViewActive;
    if (pViewNew == pViewOld)
        return;
    m_pViewActive = pViewNew;
    if (bNotify) {
        if (pViewOld)
            pViewOld->OnActivateView(FALSE, pViewNew, pViewOld);
        if (pViewNew)
            pViewNew->OnActivateView(TRUE, pViewNew, pViewOld);
    }
}

CDocument* CFrameWnd::GetActiveDocument() { return m_pViewActive ? m_pViewActive->GetDocument() : nullptr; }

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, BOOL bMakeVisible)
{
    CView* pView = m_pViewActive;
    if (!pView) {
        if (auto* pMainWindow = qobject_cast<QMainWindow*>(AfxGetWidget(this)))
            pView = dynamic_cast<CView*>(AfxWndFromWidget(pMainWindow->centralWidget()));
        if (pView)
            SetActiveView(pView, FALSE);
    }
    if (bMakeVisible) {
        if (pDoc) {
            POSITION pos = pDoc->GetFirstViewPosition();
            while (pos) {
                if (CView* pEach = pDoc->GetNextView(pos))
                    pEach->OnInitialUpdate();
            }
        } else if (pView) {
            pView->OnInitialUpdate();
        }
        ActivateFrame();
        if (pView)
            pView->OnActivateView(TRUE, pView, pView);
    }
    OnUpdateFrameTitle(TRUE);
}

void CFrameWnd::ActivateFrame(int nCmdShow)
{
    QWidget* pWidget = AfxGetWidget(this);
    if (!pWidget)
        return;
    if (nCmdShow == -1)
        nCmdShow = pWidget->isMinimized() ? SW_RESTORE : SW_SHOW;
    ShowWindow(nCmdShow);
    pWidget->raise();
    pWidget->activateWindow();
}

void CFrameWnd::OnUpdateFrameTitle(BOOL bAddToTitle)
{
    if (!(GetStyle() & FWS_ADDTOTITLE) || !bAddToTitle)
        return;
    CDocument* pDoc = GetActiveDocument();
    if (pDoc && !pDoc->GetTitle().IsEmpty())
        SetWindowText(CString(pDoc->GetTitle() + " - " + m_strTitle));
    else
        SetWindowText(m_strTitle);
}

void CFrameWnd::OnClose()
{
    // The document decides whether the frame may close: it asks to save.
    CDocument* pDoc = GetActiveDocument();
    if (pDoc && !pDoc->CanCloseFrame(this))
        return;
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp->m_pMainWnd == this) {
        // Closing the main window ends the program: every document goes
        // and with them this frame. The active document has been asked
        // already; without one, all are asked.
        if (!pDoc && !pApp->SaveAllModified())
            return;
        pApp->CloseAllDocuments(FALSE);
        if (GetSafeHwnd() && !m_bDestroyPending)
            DestroyWindow();
        return;
    }
    if (pDoc && pDoc->GetFirstViewPosition()) {
        pDoc->OnCloseDocument();
        return;
    }
    DestroyWindow();
}

void CFrameWnd::OnDestroy() {}

BOOL CFrameWnd::DestroyWindow()
{
    QWidget* pWidget = AfxGetWidget(this);
    if (!pWidget || m_bDestroyPending)
        return FALSE;
    SendMessage(WM_DESTROY);
    m_bDestroyPending = true;
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp->m_pMainWnd == this) {
        pApp->m_pMainWnd = nullptr;
        AfxPostQuitMessage(0);
    }
    // The widget may be in the middle of delivering the event that led here
    // (a menu item, the close box), so it is deleted once that is over; the
    // frame then deletes itself in PostNcDestroy.
    pWidget->hide();
    pWidget->deleteLater();
    return TRUE;
}

void CFrameWnd::PostNcDestroy() { delete this; }

void CFrameWnd::EnableDocking(DWORD dwDockStyle)
{
    m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
    for (CControlBar* pBar : m_listControlBars)
        pBar->EnableDocking(pBar->m_dwDockStyle);
}

void CFrameWnd::DockControlBar(CControlBar* pBar, UINT nDockBarID, const RECT*)
{
    auto* pMainWindow = qobject_cast<QMainWindow*>(AfxGetWidget(this));
    auto* pToolBar = qobject_cast<QToolBar*>(AfxGetWidget(pBar));
    if (!pMainWindow || !pToolBar)
        return;
    Qt::ToolBarArea area =
        nDockBarID ? AreaOfDockBar(nDockBarID) : AfxBarSideOfStyle(pBar->m_dwDockStyle & m_dwDockStyle);
    // Adding a bar again moves it, and docks it if it floats.
    pMainWindow->addToolBar(area, pToolBar);
    pToolBar->setVisible((pBar->GetStyle() & WS_VISIBLE) != 0);
}

void CFrameWnd::ShowControlBar(CControlBar* pBar, BOOL bShow, BOOL)
{
    if (!pBar || !pBar->GetSafeHwnd())
        return;
    pBar->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
}

CControlBar* CFrameWnd::GetControlBar(UINT nID) const
{
    for (CControlBar* pBar : m_listControlBars) {
        if (static_cast<UINT>(pBar->GetDlgCtrlID()) == nID)
            return pBar;
    }
    return nullptr;
}

void CFrameWnd::GetMessageString(UINT nID, CString& rMessage) const
{
    CString full;
    if (AfxLoadString(nID, full))
        AfxExtractSubString(rMessage, full, 0);
    else
        rMessage.Empty();
}

void CFrameWnd::SetMessageText(LPCTSTR lpszText)
{
    if (auto* pStatusBar = dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR))) {
        int nIndex = pStatusBar->CommandToIndex(ID_SEPARATOR);
        if (nIndex >= 0)
            pStatusBar->SetPaneText(nIndex, lpszText);
    }
}

void CFrameWnd::SetMessageText(UINT nID)
{
    CString text;
    if (nID == 0 || nID == AFX_IDS_IDLEMESSAGE)
        AfxLoadString(AFX_IDS_IDLEMESSAGE, text);
    else
        GetMessageString(nID, text);
    SetMessageText(text.c_str());
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    if (!GetSafeHwnd() || m_bDestroyPending)
        return;
    const std::vector<CControlBar*> bars = m_listControlBars;
    for (CControlBar* pBar : bars) {
        if (pBar->GetSafeHwnd())
            pBar->OnUpdateCmdUI(this, TRUE);
    }
}

bool CFrameWnd::RunCommandFromUI(UINT nID)
{
    if (nID == 0 || !GetSafeHwnd() || m_bDestroyPending)
        return false;
    CCmdUI state;
    state.m_nID = nID;
    state.DoUpdate(this, TRUE);
    if (!state.m_bEnabled)
        return false;
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), 0), 0);
    return true;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The route: the active view (and through it its document), the frame,
    // the application.
    if (CView* pView = m_pViewActive; pView && pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* pApp = AfxGetApp();
    return pApp ? pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}

void CFrameWnd::OnBarCheck(UINT nID)
{
    if (CControlBar* pBar = GetControlBar(nID))
        ShowControlBar(pBar, !pBar->IsVisible());
}

void CFrameWnd::OnUpdateControlBarMenu(CCmdUI* pCmdUI)
{
    CControlBar* pBar = GetControlBar(pCmdUI->m_nID);
    if (!pBar) {
        pCmdUI->Enable(FALSE);
        return;
    }
    pCmdUI->Enable(TRUE);
    pCmdUI->SetCheck(pBar->IsVisible() ? 1 : 0);
}

void CFrameWnd::OnUpdateKeyIndicator(CCmdUI* pCmdUI)
{
    bool bKnown = false;
    const bool bOn = AfxIsLockKeyOn(pCmdUI->m_nID, &bKnown);
    pCmdUI->Enable(bKnown && bOn);
}

void CFrameWnd::OnNextPaneCmd(UINT) {}

void CFrameWnd::OnUpdateNextPaneMenu(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
