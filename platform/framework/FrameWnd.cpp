/*
 * Builds a frame's Qt main window from resources, turns Qt events into framework messages and
 * routes commands through the active view, the frame and the application. LoadFrame starts it:
 * CreateWidget makes the CFrameWidget with its menus, then OnCreate makes the view. Menu items and
 * accelerators meet in RunCommandFromUI, which asks the route whether the command is enabled
 * before it sends WM_COMMAND. Destruction takes two steps: DestroyWindow hides the widget and sets
 * m_bDestroyPending, and the frame deletes itself in PostNcDestroy once Qt has deleted the widget.
 */
#include "platform/framework/FrameWnd.h"

#include "platform/framework/CmdUIQt.h"
#include "platform/framework/ControlBar.h"
#include "platform/framework/DocTemplate.h"
#include "platform/framework/LockKeys.h"
#include "platform/framework/Resource.h"
#include "platform/framework/View.h"
#include "platform/framework/WinApp.h"
#include "platform/framework/WndQt.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <QStatusTipEvent>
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

// The property that ties a QAction to its command id: AfxCreateCommandAction writes it and
// AfxGetActionCommand reads it.
constexpr const char* kCommandProperty = "corvaneCommand";

// The virtual key of a Qt key, 0 for keys that accelerators cannot name.
WORD VirtualKeyOf(int nKey)
{
    // Qt's codes for letters and digits are the ASCII capitals and digits, the same values as the
    // virtual keys, so a cast is enough.
    if ((nKey >= Qt::Key_A && nKey <= Qt::Key_Z) || (nKey >= Qt::Key_0 && nKey <= Qt::Key_9))
        return static_cast<WORD>(nKey);
    // Both sets number the function keys consecutively: F5 becomes VK_F1 + 4.
    if (nKey >= Qt::Key_F1 && nKey <= Qt::Key_F24)
        return static_cast<WORD>(VK_F1 + (nKey - Qt::Key_F1));
    switch (nKey) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as a key of its own; FindAccelerator puts the Shift back.
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Pause:
        return VK_PAUSE;
    default:
        // With 0, FindAccelerator passes over the virtual-key entries, but an entry for a typed
        // character can still match.
        return 0;
    }
}

QIcon LoadIconResource(UINT nID)
{
    const CIconResource* pIcon = AfxFindIcon(nID);
    if (!pIcon)
        return QIcon();
    QPixmap pixmap;
    // Embedded data takes precedence over a file. Data that does not decode gives an empty icon,
    // and the file is not tried.
    if (pIcon->picture.pData && pIcon->picture.cbData) {
        if (pixmap.loadFromData(pIcon->picture.pData, static_cast<uint>(pIcon->picture.cbData)))
            return QIcon(pixmap);
        return QIcon();
    }
    CString path = AfxResolvePicturePath(pIcon->picture);
    return path.IsEmpty() ? QIcon() : QIcon(QString::fromUtf8(path.c_str()));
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

// The side a bar asks for: the first of top, bottom, left, right in its
// style that the frame allows.
Qt::ToolBarArea AreaOfStyle(DWORD dwStyle)
{
    // The order of the tests settles a style with several sides: left and bottom together give
    // bottom. The caller has already masked out the sides that the frame does not allow.
    if (dwStyle & CBRS_ALIGN_TOP)
        return Qt::TopToolBarArea;
    if (dwStyle & CBRS_ALIGN_BOTTOM)
        return Qt::BottomToolBarArea;
    if (dwStyle & CBRS_ALIGN_LEFT)
        return Qt::LeftToolBarArea;
    if (dwStyle & CBRS_ALIGN_RIGHT)
        return Qt::RightToolBarArea;
    return Qt::TopToolBarArea;
}

// The frame's window. It turns Qt's events into the frame's messages: the
// close box into WM_CLOSE, status tips into the message pane, key presses
// into accelerator commands, and the idle moment into bar updates.
class CFrameWidget : public QMainWindow {
public:
    explicit CFrameWidget(CFrameWnd* pFrame) : m_pFrame(pFrame)
    {
        setContextMenuPolicy(Qt::NoContextMenu);
        // Installed on the application, so that accelerators are seen before the focused child
        // widget gets the key.
        qApp->installEventFilter(this);
        // The dispatcher signals this just before it waits for events, which serves as the idle
        // moment. With this widget as context, the connection ends when the widget goes.
        if (QAbstractEventDispatcher* pDispatcher = QAbstractEventDispatcher::instance())
            connect(pDispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { OnIdle(); });
    }
    // Taken off before the base class tears down the child widgets, so that no event comes to the
    // filter during that time.
    ~CFrameWidget() override { qApp->removeEventFilter(this); }

    // The bars' own menu would show and hide them behind the route's back.
    QMenu* createPopupMenu() override { return nullptr; }

protected:
    bool event(QEvent* event) override
    {
        CFrameWnd* pFrame = Frame();
        if (pFrame && event->type() == QEvent::StatusTip) {
            QString tip = static_cast<QStatusTipEvent*>(event)->tip();
            // Qt sends an empty tip when the pointer leaves an item. Returning true keeps
            // QMainWindow from also writing the tip into the status bar itself.
            if (tip.isEmpty())
                pFrame->SetMessageText(AFX_IDS_IDLEMESSAGE);
            else
                pFrame->SetMessageText(tip.toUtf8().constData());
            return true;
        }
        if (pFrame && event->type() == QEvent::WindowActivate) {
            // The lock keys may have changed while another window had the keyboard.
            AfxRefreshLockKeyState();
            pFrame->OnIdleUpdateCmdUI();
        }
        return QMainWindow::event(event);
    }

    void closeEvent(QCloseEvent* event) override
    {
        // The frame decides: it asks to save and destroys itself, or stays.
        event->ignore();
        if (CFrameWnd* pFrame = Frame())
            pFrame->SendMessage(WM_CLOSE);
    }

    bool eventFilter(QObject* pWatched, QEvent* event) override
    {
        // The filter sees the events of the whole application. The widget test has to come before
        // the cast, and it also drops the copy of a key event that Qt first sends to the native
        // QWindow. Dialogs are windows of their own and so are left alone.
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) ||
            !pWatched->isWidgetType() || static_cast<QWidget*>(pWatched)->window() != this)
            return false;
        CFrameWnd* pFrame = Frame();
        if (!pFrame)
            return false;
        auto* pKey = static_cast<QKeyEvent*>(event);
        if (event->type() == QEvent::KeyRelease) {
            // A lock key changes its state on the way down; read it once the
            // key is up again.
            AfxRefreshLockKeyState();
            pFrame->OnIdleUpdateCmdUI();
            return false;
        }
        // While a dialog or an open menu has the keyboard, keys belong to it and not to the
        // accelerators.
        if (QApplication::activeModalWidget() || QApplication::activePopupWidget())
            return false;
        UINT nCommand = 0;
        if (!FindAccelerator(pFrame, pKey, &nCommand))
            return false;
        // A disabled command or one that nobody handles does nothing, and the
        // key is used up all the same.
        pFrame->RunCommandFromUI(nCommand);
        return true;
    }

private:
    // Gives the frame just as long as the widget is attached to it. ~CFrameWnd detaches the widget
    // before deleting it, and events that arrive during the deletion must not be sent to a frame
    // that is going away. Callers therefore test for null.
    CFrameWnd* Frame() const
    {
        CWnd* pWnd = AfxWndFromWidget(this);
        return pWnd == m_pFrame ? m_pFrame : nullptr;
    }

    // Searches the frame's table in order; the first entry that matches wins.
    static bool FindAccelerator(CFrameWnd* pFrame, const QKeyEvent* pKey, UINT* pnCommand)
    {
        const CAcceleratorResource* pTable = AfxFindAccelerator(pFrame->m_nIDAccel);
        if (!pTable)
            return false;
        WORD vk = VirtualKeyOf(pKey->key());
        Qt::KeyboardModifiers modifiers = pKey->modifiers();
        if (pKey->key() == Qt::Key_Backtab)
            modifiers |= Qt::ShiftModifier;
        BYTE fModifiers = 0;
        if (modifiers & Qt::ShiftModifier)
            fModifiers |= FSHIFT;
        if (modifiers & Qt::ControlModifier)
            fModifiers |= FCONTROL;
        if (modifiers & Qt::AltModifier)
            fModifiers |= FALT;
        // Entries without FVIRTKEY are compared with the character typed, so "a" and "A" differ
        // and modifiers count just through the text they produce.
        QString text = pKey->text();
        for (const ACCEL& accel : pTable->entries) {
            if (accel.fVirt & FVIRTKEY) {
                // The modifiers must match exactly: an entry for Ctrl+S does not answer to
                // Ctrl+Shift+S. The test for 0 keeps an unmapped key from matching an entry whose
                // key is 0.
                if (vk != 0 && accel.key == vk && (accel.fVirt & (FSHIFT | FCONTROL | FALT)) == fModifiers) {
                    *pnCommand = accel.cmd;
                    return true;
                }
            } else if (text.size() == 1 && text.at(0).unicode() == accel.key) {
                *pnCommand = accel.cmd;
                return true;
            }
        }
        return false;
    }

    void OnIdle()
    {
        // An update handler that runs an event loop of its own would bring the idle signal back in
        // here, so a nested call returns at once.
        if (m_bInIdle)
            return;
        m_bInIdle = true;
        if (CFrameWnd* pFrame = Frame())
            pFrame->OnIdleUpdateCmdUI();
        m_bInIdle = false;
    }

    CFrameWnd* m_pFrame;
    bool m_bInIdle = false;
};

// Makes the items of one menu and calls itself for each pop-up. It connects no menu signals;
// ConnectMenus does that once the whole tree exists.
void BuildMenu(CFrameWnd* pFrame, QMenu* pMenu, std::span<const CMenuItemResource> items)
{
    for (const CMenuItemResource& item : items) {
        if (item.nFlags & MF_SEPARATOR) {
            pMenu->addSeparator();
            continue;
        }
        QString text = QString::fromUtf8(item.lpszText ? item.lpszText : "");
        if (item.nFlags & MF_POPUP) {
            QMenu* pPopup = pMenu->addMenu(text);
            BuildMenu(pFrame, pPopup, item.popup);
            continue;
        }
        QAction* pAction = AfxCreateCommandAction(pFrame, pMenu, item.nID, text);
        // The state from the resource is a starting value; UpdateMenu asks the route again when
        // the menu opens.
        if (item.nFlags & (MF_GRAYED | MF_DISABLED))
            pAction->setEnabled(false);
        if (item.nFlags & MF_CHECKED) {
            pAction->setCheckable(true);
            pAction->setChecked(true);
        }
        // Having the menu as parent settles who deletes the action; only this call makes it appear
        // there.
        pMenu->addAction(pAction);
    }
}

// Asks the route about each item of a menu that is about to open.
void UpdateMenu(CFrameWnd* pFrame, QMenu* pMenu)
{
    // A copy, because OnUpdateRecentFileMenu deletes and inserts actions during the loop. A
    // pointer in the copy may be stale, so its address is looked up in the menu before anything is
    // read through it.
    const QList<QAction*> actions = pMenu->actions();
    for (QAction* pAction : actions) {
        // The recent-file entries may have been rebuilt by an earlier item;
        // only actions still in the menu are looked at.
        if (!pMenu->actions().contains(pAction))
            continue;
        // A submenu's items are asked about when that submenu itself opens.
        if (pAction->isSeparator() || pAction->menu() || !AfxGetActionCommand(pAction))
            continue;
        // The menu goes along with the action, since the recent-file handler rebuilds its entries
        // in it.
        CActionCmdUI state(pAction, pMenu);
        state.DoUpdate(pFrame, pFrame->m_bAutoMenuEnable);
    }
}

// Connects a menu and, by recursion, the submenus it has at this moment, so BuildMenu must have
// finished first. The lambdas may hold pFrame because the menus belong to the frame's widget,
// which is deleted before the frame.
void ConnectMenus(CFrameWnd* pFrame, QMenu* pMenu)
{
    QObject::connect(pMenu, &QMenu::aboutToShow, pMenu, [pFrame, pMenu] { UpdateMenu(pFrame, pMenu); });
    // The highlighted item's prompt goes straight to the message pane: a
    // menu is a window of its own, so its status tips do not always reach
    // the frame.
    QObject::connect(pMenu, &QMenu::hovered, pMenu, [pFrame](QAction* pAction) {
        // The prompt stays empty for an item without a command, such as the title of a submenu,
        // and the idle text is shown instead.
        CString prompt;
        if (UINT nID = AfxGetActionCommand(pAction))
            pFrame->GetMessageString(nID, prompt);
        if (prompt.IsEmpty())
            pFrame->SetMessageText(AFX_IDS_IDLEMESSAGE);
        else
            pFrame->SetMessageText(prompt.c_str());
    });
    QObject::connect(pMenu, &QMenu::aboutToHide, pMenu, [pFrame, pMenu] {
        if (AfxWndFromWidget(pMenu->window()) != pFrame)
            pFrame->SetMessageText(AFX_IDS_IDLEMESSAGE);
    });
    for (QAction* pAction : pMenu->actions()) {
        if (QMenu* pSub = pAction->menu())
            ConnectMenus(pFrame, pSub);
    }
}

}  // namespace

UINT AfxGetActionCommand(const QAction* pAction)
{
    // An action without the property gives an invalid QVariant, which converts to 0.
    return pAction ? pAction->property(kCommandProperty).toUInt() : 0;
}

QAction* AfxCreateCommandAction(CFrameWnd* pFrame, QObject* pParent, UINT nID, const QString& text)
{
    auto* pAction = new QAction(text, pParent);
    pAction->setProperty(kCommandProperty, nID);
    CString prompt;
    pFrame->GetMessageString(nID, prompt);
    pAction->setStatusTip(QString::fromUtf8(prompt.c_str()));
    // The connection hangs on the widget, not on the frame, which is no QObject. The frame is
    // looked up when the action fires, so an action that outlasts the attachment does nothing. The
    // frame must already have its widget here.
    QWidget* pFrameWidget = AfxGetWidget(pFrame);
    QObject::connect(pAction, &QAction::triggered, pFrameWidget, [pFrameWidget, nID] {
        if (auto* pTarget = dynamic_cast<CFrameWnd*>(AfxWndFromWidget(pFrameWidget)))
            pTarget->RunCommandFromUI(nID);
    });
    return pAction;
}

CFrameWnd::CFrameWnd() = default;

CFrameWnd::~CFrameWnd()
{
    // The window goes while the frame is still whole, so that its views and
    // bars can still reach it as they are torn down.
    if (QWidget* pWidget = CWndImpl::DetachWidget(this))
        delete pWidget;
    // Bars and views still listed after the window has gone would otherwise keep a pointer to a
    // deleted frame.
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
    // Set before the window is made, because CreateWidget finds the menu and the icon by this id.
    m_nIDResource = nIDResource;
    CString strFullString;
    if (AfxLoadString(nIDResource, strFullString))
        AfxExtractSubString(m_strTitle, strFullString, 0);

    CREATESTRUCT cs{};
    // The context travels through the create structure to OnCreate, which passes it to
    // OnCreateClient.
    cs.lpCreateParams = pContext;
    cs.hwndParent = pParentWnd ? pParentWnd->GetSafeHwnd() : nullptr;
    cs.x = CW_USEDEFAULT;
    cs.y = CW_USEDEFAULT;
    cs.cx = CW_USEDEFAULT;
    cs.cy = CW_USEDEFAULT;
    cs.style = static_cast<LONG>(dwDefaultStyle);
    cs.lpszName = m_strTitle.c_str();
    cs.hMenu = nullptr;
    // After FALSE the frame is deleted or about to be, so the caller must not use it again; it
    // must have been made with new.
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

BOOL CFrameWnd::CreateWidget(CREATESTRUCT& cs)
{
    auto* pWidget = new CFrameWidget(this);
    // Attached before the menus are built, because AfxCreateCommandAction connects each action to
    // the frame's widget.
    CWndImpl::AttachWidget(this, pWidget, true);
    // LoadFrame fills in CW_USEDEFAULT, which leads to 800 by 600. The window is moved only when
    // both coordinates are given.
    if (cs.cx > 0 && cs.cy > 0 && cs.cx != CW_USEDEFAULT)
        pWidget->resize(cs.cx, cs.cy);
    else
        pWidget->resize(800, 600);
    if (cs.x != CW_USEDEFAULT && cs.y != CW_USEDEFAULT)
        pWidget->move(cs.x, cs.y);

    if (const CMenuResource* pMenu = AfxFindMenu(m_nIDResource)) {
        QMenuBar* pMenuBar = pWidget->menuBar();
        for (const CMenuItemResource& item : pMenu->items) {
            QString text = QString::fromUtf8(item.lpszText ? item.lpszText : "");
            if (item.nFlags & MF_POPUP) {
                QMenu* pPopup = pMenuBar->addMenu(text);
                BuildMenu(this, pPopup, item.popup);
                ConnectMenus(this, pPopup);
            } else if (!(item.nFlags & MF_SEPARATOR)) {
                // A command directly on the bar has no menu that opens, so its state is asked for
                // when it is chosen, in RunCommandFromUI.
                pMenuBar->addAction(AfxCreateCommandAction(this, pMenuBar, item.nID, text));
            }
        }
    }
    QIcon icon = LoadIconResource(m_nIDResource);
    if (!icon.isNull())
        pWidget->setWindowIcon(icon);
    return TRUE;
}

BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) { return CWnd::PreCreateWindow(cs); }

int CFrameWnd::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    auto* pContext = static_cast<CCreateContext*>(lpCreateStruct->lpCreateParams);
    // A result of -1 from WM_CREATE makes the creation fail, so a view that cannot be made takes
    // the frame with it.
    return OnCreateClient(lpCreateStruct, pContext) ? 0 : -1;
}

BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    // Without a view class in the context the frame is made empty, which counts as success.
    if (pContext && pContext->m_pNewViewClass)
        return CreateView(pContext, AFX_IDW_PANE_FIRST) ? TRUE : FALSE;
    return TRUE;
}

CWnd* CFrameWnd::CreateView(CCreateContext* pContext, UINT nID)
{
    CObject* pObject = pContext->m_pNewViewClass->CreateObject();
    auto* pView = dynamic_cast<CView*>(pObject);
    // Covers both a failed creation, where deleting null does nothing, and a class that is not a
    // view.
    if (!pView) {
        delete pObject;
        return nullptr;
    }
    // The view is linked to its frame and document before Create, so that its own creation
    // handlers can already use them.
    pView->m_pParentFrame = this;
    m_views.push_back(pView);
    if (pContext->m_pCurrentDoc)
        pContext->m_pCurrentDoc->AddView(pView);
    // A view that fails to be made deletes itself with its window; one that
    // never got a window is deleted here.
    if (!pView->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 0, 0), this, nID,
                       pContext)) {
        if (!pView->GetSafeHwnd())
            delete pView;
        return nullptr;
    }
    // The main window's layout sizes its central widget, which is why an empty rectangle was
    // enough above. InitialUpdateFrame later finds the view through this place.
    if (auto* pMainWindow = qobject_cast<QMainWindow*>(AfxGetWidget(this)))
        pMainWindow->setCentralWidget(AfxGetWidget(pView));
    return pView;
}

void CFrameWnd::SetActiveView(CView* pViewNew, BOOL bNotify)
{
    CView* pViewOld = m_pViewActive;
    if (pViewNew == pViewOld)
        return;
    // Changed before anyone is told, so that a handler asking for the active document gets the new
    // one. The old view hears of it first.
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
        // On the first call no view is active yet, so the one in the centre is taken. It is not
        // notified here, because its activation is announced below, after OnInitialUpdate.
        if (auto* pMainWindow = qobject_cast<QMainWindow*>(AfxGetWidget(this)))
            pView = dynamic_cast<CView*>(AfxWndFromWidget(pMainWindow->centralWidget()));
        if (pView)
            SetActiveView(pView, FALSE);
    }
    if (bMakeVisible) {
        // With a document, all its views are initialised; without one, just the active view. This
        // comes before ActivateFrame, so that the window is not shown with views that have not
        // been set up.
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
    // The value -1 leaves the choice to the frame: a minimised window is restored, any other is
    // shown.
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
    // A document "notes.txt" in a frame titled "Demo" gives "notes.txt - Demo". A frame without
    // FWS_ADDTOTITLE keeps its caption untouched.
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
        // Closing the documents may already have called DestroyWindow for this frame. The members
        // can still be read then, because that call defers the deletion. A frame that no document
        // took along is destroyed here.
        if (GetSafeHwnd() && !m_bDestroyPending)
            DestroyWindow();
        return;
    }
    // In a frame that is not the main window, a document with views is closed and the frame is
    // left to go with it.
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
    // A second call, or one without a window, changes nothing and returns FALSE.
    if (!pWidget || m_bDestroyPending)
        return FALSE;
    // Sent while the window still exists and before m_bDestroyPending is set, since from then on
    // commands and bar updates are refused.
    SendMessage(WM_DESTROY);
    m_bDestroyPending = TRUE;
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp->m_pMainWnd == this) {
        // Cleared at once, because the frame lives on until the deferred deletion and should no
        // longer be taken for the main window.
        pApp->m_pMainWnd = nullptr;
        AfxPostQuitMessage(0);
    }
    // The widget may be in the middle of delivering the event that led here
    // (a menu item, the close box), so it is deleted once that is over; the
    // frame then deletes itself in PostNcDestroy.
    pWidget->hide();
    // The loop may have ended before this deletion is due; AfxWinMain then delivers the
    // outstanding DeferredDelete events itself.
    pWidget->deleteLater();
    return TRUE;
}

// The frame owns itself, so it has to be made with new, and no pointer to it may be used after its
// widget has been deleted.
void CFrameWnd::PostNcDestroy() { delete this; }

void CFrameWnd::EnableDocking(DWORD dwDockStyle)
{
    // Keeps just the side bits, which DockControlBar uses as a mask. Each listed bar then applies
    // its own style again, so that bars set up earlier take in the new sides.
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
    // An explicit dock bar id wins over the styles. With 0, the bar goes to a side that both
    // allow: a bar for top and bottom in a frame for bottom alone goes to the bottom.
    Qt::ToolBarArea area = nDockBarID ? AreaOfDockBar(nDockBarID) : AreaOfStyle(pBar->m_dwDockStyle & m_dwDockStyle);
    // Adding a bar again moves it, and docks it if it floats.
    pMainWindow->addToolBar(area, pToolBar);
    // The bar's own style decides whether it shows, whatever adding it to the window did.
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
    // The prompt is the first part of the string: "Save the document\nSave" gives "Save the
    // document". An id without a string clears the result, so no earlier text is left in it.
    if (AfxLoadString(nID, full))
        AfxExtractSubString(rMessage, full, 0);
    else
        rMessage.Empty();
}

void CFrameWnd::SetMessageText(LPCTSTR lpszText)
{
    if (auto* pStatusBar = dynamic_cast<CStatusBar*>(GetControlBar(AFX_IDW_STATUS_BAR))) {
        // The message pane is the one whose id is ID_SEPARATOR. Without a status bar or such a
        // pane the text is dropped, which is why ReportUnwrittenRecentFiles looks for the bar
        // first.
        int nIndex = pStatusBar->CommandToIndex(ID_SEPARATOR);
        if (nIndex >= 0)
            pStatusBar->SetPaneText(nIndex, lpszText);
    }
}

void CFrameWnd::SetMessageText(UINT nID)
{
    CString text;
    // The idle text is used whole, while a command's string is cut down to its first part.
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
    // Update handlers may add or remove bars, which would upset a loop over the member itself.
    const std::vector<CControlBar*> bars = m_listControlBars;
    for (CControlBar* pBar : bars) {
        if (pBar->GetSafeHwnd())
            pBar->OnUpdateCmdUI(this, TRUE);
    }
}

BOOL CFrameWnd::RunCommandFromUI(UINT nID)
{
    if (nID == 0 || !GetSafeHwnd() || m_bDestroyPending)
        return FALSE;
    // The state is asked for afresh, because an accelerator can arrive long after the menu item
    // was last updated, or before its menu has ever opened.
    CCmdUI state;
    state.m_nID = nID;
    state.DoUpdate(this, TRUE);
    if (!state.m_bEnabled)
        return FALSE;
    // The id travels in the low 16 bits of wParam, so command ids must fit a WORD; the 0 above it
    // marks a menu command.
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(nID), 0), 0);
    return TRUE;
}

BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    // The route: the active view (and through it its document), the frame,
    // the application.
    if (CView* pView = m_pViewActive; pView && pView->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    // The first handler found ends the search, so a view or its document can take a command away
    // from the frame and the application.
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    CWinApp* pApp = AfxGetApp();
    return pApp ? pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo) : FALSE;
}

void CFrameWnd::OnBarCheck(UINT nID)
{
    // The command id doubles as the bar's control id, so a bar must have been created with that id
    // to be switched here.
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
    BOOL bKnown = FALSE;
    BOOL bOn = AfxIsLockKeyOn(pCmdUI->m_nID, &bKnown);
    // Being enabled is what makes an indicator pane show its text, so a lock key whose state is
    // unknown looks the same as one that is off.
    pCmdUI->Enable(bKnown && bOn);
}

// The pane commands stay grayed through OnUpdateNextPaneMenu, so RunCommandFromUI turns them away
// before they get here.
void CFrameWnd::OnNextPaneCmd(UINT) {}

void CFrameWnd::OnUpdateNextPaneMenu(CCmdUI* pCmdUI) { pCmdUI->Enable(FALSE); }
