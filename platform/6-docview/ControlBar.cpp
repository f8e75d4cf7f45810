/*
 * Puts toolbars and status bars on a main window, each bar object paired with a Qt widget and
 * listed on its frame. CreateBar stores the bar style before it creates the window, because
 * CreateWidget reads that style to set up the widget. LoadToolBar and SetIndicators then fill the
 * bar and record its ids in display order, so an index means the same place in the id list and on
 * the screen. From then on OnUpdateCmdUI walks the elements and asks the target frame for the
 * state of each command.
 */
#include "platform/6-docview/ControlBar.h"

#include "platform/3-window/Resource.h"
#include "platform/3-window/private/ResourceQt.h"
#include "platform/3-window/private/WndQt.h"
#include "platform/6-docview/FrameWnd.h"
#include "platform/6-docview/private/CmdUIQt.h"
#include "platform/6-docview/private/ControlBarQt.h"

#include <QEvent>
#include <QImage>
#include <QMainWindow>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>

IMPLEMENT_DYNAMIC(CControlBar, CWnd)
IMPLEMENT_DYNAMIC(CToolBar, CControlBar)
IMPLEMENT_DYNAMIC(CStatusBar, CControlBar)

namespace {

// Without CBRS_TOOLTIPS a bar shows no tool tips.
class CNoToolTipFilter : public QObject {
public:
    using QObject::QObject;

protected:
    // True swallows the event before the watched widget sees it; other events pass on untouched.
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::ToolTip; }
};

// The status bar's widget keeps its panes in order, so that the idle update
// and the message pane reach a pane without searching the widget's children.
class CStatusBarWidget : public QStatusBar {
public:
    using QStatusBar::QStatusBar;

    // Runs parallel to CStatusBar::m_paneIDs: SetIndicators rebuilds both, and an index must mean
    // the same pane in each. The labels are children of this widget, so Qt deletes those still
    // present along with it.
    std::vector<QLabel*> m_panes;
};

// Null covers a bar without its widget as well as an index out of range, so callers need only one
// test.
QLabel* PaneLabel(const CWnd* pBar, int nIndex)
{
    // The widget class declares no Q_OBJECT, so qobject_cast is not available for it.
    auto* pWidget = dynamic_cast<CStatusBarWidget*>(AfxGetWidget(pBar));
    if (!pWidget || nIndex < 0 || nIndex >= static_cast<int>(pWidget->m_panes.size()))
        return nullptr;
    return pWidget->m_panes[static_cast<std::size_t>(nIndex)];
}

}  // namespace

// Tests each bit on its own, so top and left together give both areas, and a style without
// alignment bits gives the empty set.
Qt::ToolBarAreas AfxBarSidesOfStyle(DWORD dwStyle)
{
    Qt::ToolBarAreas areas;
    if (dwStyle & CBRS_ALIGN_TOP)
        areas |= Qt::TopToolBarArea;
    if (dwStyle & CBRS_ALIGN_BOTTOM)
        areas |= Qt::BottomToolBarArea;
    if (dwStyle & CBRS_ALIGN_LEFT)
        areas |= Qt::LeftToolBarArea;
    if (dwStyle & CBRS_ALIGN_RIGHT)
        areas |= Qt::RightToolBarArea;
    return areas;
}

// A bar starts on one side only, so the first match wins: a style with both top and left gives
// top, and so does one with no side.
Qt::ToolBarArea AfxBarSideOfStyle(DWORD dwStyle)
{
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

CControlBar::CControlBar() = default;

CControlBar::~CControlBar()
{
    // The frame lists plain pointers; a bar that stayed listed after its end would leave a
    // dangling one.
    if (m_pDockSite)
        std::erase(m_pDockSite->m_listControlBars, this);
}

// Stores the style and lists the bar first, then makes the window, and takes the bar off the list
// again if that fails.
bool CControlBar::CreateBar(CWnd* pParentWnd, LPCTSTR lpszClassName, DWORD dwStyle, DWORD dwBarStyle, UINT nID)
{
    // The parent's window must exist already, since the bar's widget is made inside it.
    if (!pParentWnd || !pParentWnd->GetSafeHwnd())
        return false;
    m_dwBarStyle = dwBarStyle;
    // A parent that is not a frame leaves this null: the bar can still be created, but it is on no
    // list and LoadToolBar refuses it.
    m_pDockSite = dynamic_cast<CFrameWnd*>(pParentWnd);
    // Creating the bar again on the same frame must not list it twice.
    if (m_pDockSite && std::find(m_pDockSite->m_listControlBars.begin(), m_pDockSite->m_listControlBars.end(), this) ==
                           m_pDockSite->m_listControlBars.end())
        m_pDockSite->m_listControlBars.push_back(this);
    RECT rect{0, 0, 0, 0};
    // Only these three bits get through; a CBRS_ bit let through here would be taken for the
    // window style with the same value.
    DWORD dwWindowStyle = (dwStyle & (WS_CHILD | WS_VISIBLE | WS_DISABLED)) | WS_CHILD;
    if (CWnd::Create(lpszClassName, nullptr, dwWindowStyle, rect, pParentWnd, nID))
        return true;
    if (m_pDockSite)
        std::erase(m_pDockSite->m_listControlBars, this);
    m_pDockSite = nullptr;
    return false;
}

// The bar object outlives its window; whoever owns the object ends its life.
void CControlBar::PostNcDestroy() {}

// Needs the bar's widget, so it is called after creation; before that it records the style and
// changes nothing else.
void CControlBar::EnableDocking(DWORD dwDockStyle)
{
    m_dwDockStyle = dwDockStyle & CBRS_ALIGN_ANY;
    auto* pToolBar = qobject_cast<QToolBar*>(AfxGetWidget(this));
    if (!pToolBar)
        return;
    DWORD dwFrameStyle = m_pDockSite ? m_pDockSite->m_dwDockStyle : 0;
    // A side counts only when bar and frame both allow it: a bar for any side on a frame that
    // allows top and bottom can dock at those two.
    DWORD dwAllowed = m_dwDockStyle & dwFrameStyle;
    // Whether the bar can be dragged at all depends on its own style, not on the frame's.
    bool bDockable = m_dwDockStyle != 0;
    pToolBar->setMovable(bDockable);
    pToolBar->setFloatable(bDockable);
    // Until the frame allows sides too, the bar keeps to the side it has.
    pToolBar->setAllowedAreas(dwAllowed ? AfxBarSidesOfStyle(dwAllowed)
                                        : AfxBarSidesOfStyle(m_dwBarStyle & CBRS_ALIGN_ANY));
}

BOOL CControlBar::IsVisible() const
{
    QWidget* pWidget = AfxGetWidget(this);
    // isHidden() reports the widget's own state, whereas isVisible() is also false while a parent
    // is not shown.
    return pWidget && !pWidget->isHidden();
}

BOOL CControlBar::IsFloating() const
{
    QWidget* pWidget = AfxGetWidget(this);
    // Qt turns a toolbar into a top-level window while it floats and back into a child when it
    // docks.
    return pWidget && pWidget->isWindow();
}

CToolBar::CToolBar() = default;

CToolBar::~CToolBar() = default;

BOOL CToolBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    return CreateEx(pParentWnd, TBSTYLE_FLAT, dwStyle, CRect(0, 0, 0, 0), nID);
}

BOOL CToolBar::CreateEx(CWnd* pParentWnd, DWORD dwCtrlStyle, DWORD dwStyle, CRect, UINT nID)
{
    m_dwCtrlStyle = dwCtrlStyle;
    // The mask keeps window style bits out of m_dwBarStyle. The whole dwStyle goes along as well,
    // since CreateBar takes the window bits from it.
    return CreateBar(pParentWnd, "ToolbarWindow32", dwStyle,
                     dwStyle & (CBRS_ALIGN_ANY | CBRS_BORDER_ANY | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_GRIPPER |
                                CBRS_SIZE_DYNAMIC | CBRS_SIZE_FIXED | CBRS_FLOAT_MULTI),
                     nID);
}

bool CToolBar::CreateWidget(CREATESTRUCT& cs)
{
    // Only a QMainWindow has toolbar areas, so any other parent makes the creation fail.
    auto* pMainWindow = qobject_cast<QMainWindow*>(AfxGetWidget(FromHandle(cs.hwndParent)));
    if (!pMainWindow)
        return false;
    auto* pToolBar = new QToolBar(pMainWindow);
    // Qt tells the toolbars of a main window apart by object name when it saves their layout, so
    // the name comes from the control id.
    pToolBar->setObjectName(QStringLiteral("toolbar%1").arg(static_cast<UINT>(m_nDlgCtrlID)));
    pToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The bar stays fixed until EnableDocking allows more.
    pToolBar->setMovable(false);
    pToolBar->setFloatable(false);
    // The filter is a child of the toolbar and is deleted with it.
    if (!(m_dwBarStyle & CBRS_TOOLTIPS))
        pToolBar->installEventFilter(new CNoToolTipFilter(pToolBar));
    CWndImpl::AttachWidget(this, pToolBar, true);
    pMainWindow->addToolBar(AfxBarSideOfStyle(m_dwBarStyle), pToolBar);
    // Without an explicit hide, Qt would show the toolbar together with its main window.
    if (!(cs.style & WS_VISIBLE))
        pToolBar->hide();
    return true;
}

// Everything that can fail is tested before the old buttons are cleared, so a call that returns
// FALSE leaves the bar as it was.
BOOL CToolBar::LoadToolBar(UINT nIDResource)
{
    auto* pToolBar = qobject_cast<QToolBar*>(AfxGetWidget(this));
    const CToolBarResource* pResource = AfxFindToolBar(nIDResource);
    // The frame is needed too, because the buttons' actions are created for it.
    if (!pToolBar || !pResource || !m_pDockSite)
        return FALSE;
    QImage bitmap = AfxLoadPicture(pResource->bitmap);
    if (bitmap.isNull())
        return FALSE;
    // The button face colour of the bitmap shows the bar through.
    bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
    // Light grey, the classic button face that toolbar bitmaps are drawn on.
    const QRgb face = qRgb(192, 192, 192);
    for (int y = 0; y < bitmap.height(); ++y) {
        auto* pRow = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) {
            // The comparison leaves out the alpha byte, so the grey matches whatever its opacity.
            // Zero is fully transparent.
            if ((pRow[x] & 0x00FFFFFF) == (face & 0x00FFFFFF))
                pRow[x] = 0;
        }
    }
    pToolBar->clear();
    m_buttonIDs.clear();
    const int nWidth = pResource->wWidth;
    const int nHeight = pResource->wHeight;
    pToolBar->setIconSize(QSize(nWidth, nHeight));
    // Counts pictures, not items, because separators have none in the bitmap. With 16-pixel images
    // and the items button, separator, button, the second button has index 2 in m_buttonIDs but
    // takes picture 1, at x = 16.
    int nImage = 0;
    for (UINT nID : pResource->items) {
        m_buttonIDs.push_back(nID);
        if (nID == ID_SEPARATOR) {
            pToolBar->addSeparator();
            continue;
        }
        CString full;
        CString tip;
        CString prompt;
        AfxLoadString(nID, full);
        // The string holds the prompt first and the tip after a newline: "Save the document\nSave"
        // gives the tip "Save".
        AfxExtractSubString(prompt, full, 0);
        AfxExtractSubString(tip, full, 1);
        // Qt falls back to an action's text when its tool tip is empty, so without CBRS_TOOLTIPS
        // the text is left empty too.
        QString text = (m_dwBarStyle & CBRS_TOOLTIPS) ? QString::fromUtf8(tip.c_str()) : QString();
        QAction* pAction = AfxCreateCommandAction(m_pDockSite, pToolBar, nID, text);
        pAction->setToolTip(text);
        // With CBRS_FLYBY the message pane shows the prompt while the pointer
        // rests on the button.
        pAction->setStatusTip((m_dwBarStyle & CBRS_FLYBY) ? QString::fromUtf8(prompt.c_str()) : QString());
        // A button beyond the end of the bitmap gets no icon but still works. A bitmap 48 wide
        // holds three 16-pixel pictures: number 2 ends at 48 and fits, number 3 would need 64.
        if ((nImage + 1) * nWidth <= bitmap.width())
            pAction->setIcon(QIcon(QPixmap::fromImage(bitmap.copy(nImage * nWidth, 0, nWidth, nHeight))));
        ++nImage;
        pToolBar->addAction(pAction);
    }
    return TRUE;
}

// An index out of range also gives ID_SEPARATOR, so compare with GetCount() where the difference
// matters.
UINT CToolBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_buttonIDs[static_cast<std::size_t>(nIndex)] : ID_SEPARATOR;
}

// Finds the first match, which for ID_SEPARATOR is the first separator.
int CToolBar::CommandToIndex(UINT nIDFind) const
{
    auto it = std::find(m_buttonIDs.begin(), m_buttonIDs.end(), nIDFind);
    return it == m_buttonIDs.end() ? -1 : static_cast<int>(it - m_buttonIDs.begin());
}

void CToolBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL bDisableIfNoHndler)
{
    QWidget* pToolBar = AfxGetWidget(this);
    if (!pToolBar)
        return;
    // This is a copy of the list, so a handler that adds an action does not upset the loop.
    const QList<QAction*> actions = pToolBar->actions();
    for (QAction* pAction : actions) {
        // Separators and actions that carry no command id have no state to ask for.
        if (pAction->isSeparator() || !AfxGetActionCommand(pAction))
            continue;
        CActionCmdUI state(pAction, nullptr);
        state.DoUpdate(pTarget, bDisableIfNoHndler);
    }
}

CStatusBar::CStatusBar() = default;

CStatusBar::~CStatusBar() = default;

BOOL CStatusBar::Create(CWnd* pParentWnd, DWORD dwStyle, UINT nID)
{
    return CreateBar(pParentWnd, "msctls_statusbar32", dwStyle, dwStyle & (CBRS_ALIGN_ANY | CBRS_BORDER_ANY), nID);
}

bool CStatusBar::CreateWidget(CREATESTRUCT& cs)
{
    auto* pMainWindow = qobject_cast<QMainWindow*>(AfxGetWidget(FromHandle(cs.hwndParent)));
    if (!pMainWindow)
        return false;
    auto* pStatusBar = new CStatusBarWidget(pMainWindow);
    pStatusBar->setObjectName(QStringLiteral("statusbar%1").arg(static_cast<UINT>(m_nDlgCtrlID)));
    CWndImpl::AttachWidget(this, pStatusBar, true);
    // A main window has one status bar and owns it; setting this one replaces any earlier one.
    pMainWindow->setStatusBar(pStatusBar);
    if (!(cs.style & WS_VISIBLE))
        pStatusBar->hide();
    return true;
}

// Bad arguments are refused before anything changes. A count of 0 is valid, even with a null
// array, and leaves the bar without panes.
BOOL CStatusBar::SetIndicators(const UINT* lpIDArray, int nIDCount)
{
    auto* pStatusBar = dynamic_cast<CStatusBarWidget*>(AfxGetWidget(this));
    if (!pStatusBar || (nIDCount > 0 && !lpIDArray) || nIDCount < 0)
        return FALSE;
    for (QLabel* pLabel : pStatusBar->m_panes) {
        // removeWidget only takes the label out of the layout, so it must be deleted separately.
        pStatusBar->removeWidget(pLabel);
        delete pLabel;
    }
    pStatusBar->m_panes.clear();
    // The ids are copied, so the caller's array need not live on.
    m_paneIDs.assign(lpIDArray, lpIDArray + nIDCount);
    for (int i = 0; i < nIDCount; ++i) {
        auto* pLabel = new QLabel(pStatusBar);
        pStatusBar->m_panes.push_back(pLabel);
        pLabel->setObjectName(QStringLiteral("pane%1").arg(i));
        UINT nID = m_paneIDs[static_cast<std::size_t>(i)];
        if (nID == ID_SEPARATOR) {
            CString idle;
            AfxLoadString(AFX_IDS_IDLEMESSAGE, idle);
            pLabel->setText(QString::fromUtf8(idle.c_str()));
            // The stretch factor of 1 gives the message pane the width that the indicators leave
            // over.
            pStatusBar->addWidget(pLabel, 1);
            continue;
        }
        // An indicator keeps the width of its text whether or not it shows it.
        CString text;
        AfxLoadString(nID, text);
        pLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        pLabel->setAlignment(Qt::AlignCenter);
        // Room for the text and a few pixels on each side of it inside the
        // sunken frame.
        pLabel->setMinimumWidth(pLabel->fontMetrics().horizontalAdvance(QString::fromUtf8(text.c_str())) + 12);
        // The label is still empty here, since the text only served to measure it: 30 pixels of
        // text reserve 42. OnUpdateCmdUI fills it in. Permanent widgets sit at the right and are
        // not covered by temporary messages.
        pStatusBar->addPermanentWidget(pLabel);
    }
    return TRUE;
}

UINT CStatusBar::GetItemID(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_paneIDs[static_cast<std::size_t>(nIndex)] : ID_SEPARATOR;
}

int CStatusBar::CommandToIndex(UINT nIDFind) const
{
    auto it = std::find(m_paneIDs.begin(), m_paneIDs.end(), nIDFind);
    return it == m_paneIDs.end() ? -1 : static_cast<int>(it - m_paneIDs.begin());
}

BOOL CStatusBar::SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL)
{
    QLabel* pLabel = PaneLabel(this, nIndex);
    if (!pLabel)
        return FALSE;
    // Null clears the pane.
    pLabel->setText(QString::fromUtf8(lpszNewText ? lpszNewText : ""));
    return TRUE;
}

CString CStatusBar::GetPaneText(int nIndex) const
{
    QLabel* pLabel = PaneLabel(this, nIndex);
    return pLabel ? CString(pLabel->text().toUtf8().toStdString()) : CString();
}

void CStatusBar::OnUpdateCmdUI(CFrameWnd* pTarget, BOOL)
{
    for (int i = 0; i < GetCount(); ++i) {
        UINT nID = m_paneIDs[static_cast<std::size_t>(i)];
        QLabel* pLabel = PaneLabel(this, i);
        // The message pane stands for no command, so its text is left alone.
        if (nID == ID_SEPARATOR || !pLabel)
            continue;
        CString text;
        AfxLoadString(nID, text);
        // The text is loaded afresh because the label may be blank at the moment and could not
        // supply it.
        CStatusPaneCmdUI state(pLabel, QString::fromUtf8(text.c_str()));
        state.m_nID = nID;
        state.m_nIndex = static_cast<UINT>(i);
        // A pane that nobody answers for keeps what it shows.
        state.DoUpdate(pTarget, FALSE);
    }
}
