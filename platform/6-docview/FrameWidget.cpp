#include "platform/6-docview/private/FrameWidget.h"

#include "platform/3-window/Resource.h"
#include "platform/3-window/private/WndQt.h"
#include "platform/6-docview/FrameWnd.h"
#include "platform/6-docview/LockKeys.h"
#include "platform/6-docview/WinApp.h"
#include "platform/6-docview/private/CmdUIQt.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusTipEvent>

namespace {

constexpr const char* kCommandProperty = "corvaneCommand";

// The virtual key of a Qt key, 0 for keys that accelerators cannot name.
WORD VirtualKeyOf(int nKey)
{
    if ((nKey >= Qt::Key_A && nKey <= Qt::Key_Z) || (nKey >= Qt::Key_0 && nKey <= Qt::Key_9))
        return static_cast<WORD>(nKey);
    if (nKey >= Qt::Key_F1 && nKey <= Qt::Key_F24)
        return static_cast<WORD>(VK_F1 + (nKey - Qt::Key_F1));
    switch (nKey) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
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
        return 0;
    }
}

class CFrameWidget : public QMainWindow {
public:
    explicit CFrameWidget(CFrameWnd* pFrame) : m_pFrame(pFrame)
    {
        setContextMenuPolicy(Qt::NoContextMenu);
        qApp->installEventFilter(this);
        if (QAbstractEventDispatcher* pDispatcher = QAbstractEventDispatcher::instance())
            connect(pDispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { OnIdle(); });
    }
    ~CFrameWidget() override { qApp->removeEventFilter(this); }

    // The bars' own menu would show and hide them behind the route's back.
    QMenu* createPopupMenu() override { return nullptr; }

protected:
    bool event(QEvent* event) override
    {
        CFrameWnd* pFrame = Frame();
        if (pFrame && event->type() == QEvent::StatusTip) {
            QString tip = static_cast<QStatusTipEvent*>(event)->tip();
            if (tip.isEmpty())
                pFrame->SetMessageText(AFX_IDS_IDLEMESSAGE);
            else
                pFrame->SetMessageText(tip.toUtf8().constData());
            return true;
        }
        if (pFrame && event->type() == QEvent::WindowActivate) {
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
        if ((event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) || !pWatched->isWidgetType() ||
            static_cast<QWidget*>(pWatched)->window() != this)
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
    CFrameWnd* Frame() const
    {
        CWnd* pWnd = AfxWndFromWidget(this);
        return pWnd == m_pFrame ? m_pFrame : nullptr;
    }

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
        QString text = pKey->text();
        for (const ACCEL& accel : pTable->entries) {
            if (accel.fVirt & FVIRTKEY) {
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

    // The loop is about to wait for events. The application's main frame
    // hands the moment to CWinApp::OnIdle, which updates the bars and may ask
    // for more idle calls; any other frame updates its own bars.
    void OnIdle()
    {
        if (m_bInIdle)
            return;
        m_bInIdle = true;
        if (CFrameWnd* pFrame = Frame()) {
            CWinApp* pApp = AfxGetApp();
            if (pApp && pApp->m_pMainWnd == pFrame) {
                for (LONG lCount = 0; lCount < kMaxIdleCalls && pApp->OnIdle(lCount); ++lCount) {}
            } else {
                pFrame->OnIdleUpdateCmdUI();
            }
        }
        m_bInIdle = false;
    }

    // An OnIdle that always asks for more must not keep the loop from
    // waiting for ever.
    static constexpr LONG kMaxIdleCalls = 64;

    CFrameWnd* m_pFrame;
    bool m_bInIdle = false;
};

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
            BuildMenu(pFrame, pPopup, item.aPopup);
            continue;
        }
        QAction* pAction = AfxCreateCommandAction(pFrame, pMenu, item.nID, text);
        if (item.nFlags & (MF_GRAYED | MF_DISABLED))
            pAction->setEnabled(false);
        if (item.nFlags & MF_CHECKED) {
            pAction->setCheckable(true);
            pAction->setChecked(true);
        }
        pMenu->addAction(pAction);
    }
}

// Asks the route about each item of a menu that is about to open.
void UpdateMenu(CFrameWnd* pFrame, QMenu* pMenu)
{
    const QList<QAction*> actions = pMenu->actions();
    for (QAction* pAction : actions) {
        // The recent-file entries may have been rebuilt by an earlier item;
        // only actions still in the menu are looked at.
        if (!pMenu->actions().contains(pAction))
            continue;
        if (pAction->isSeparator() || pAction->menu() || !AfxGetActionCommand(pAction))
            continue;
        CActionCmdUI state(pAction, pMenu);
        state.DoUpdate(pFrame, pFrame->m_bAutoMenuEnable);
    }
}

void ConnectMenus(CFrameWnd* pFrame, QMenu* pMenu)
{
    QObject::connect(pMenu, &QMenu::aboutToShow, pMenu, [pFrame, pMenu] { UpdateMenu(pFrame, pMenu); });
    // The highlighted item's prompt goes straight to the message pane: a
    // menu is a window of its own, so its status tips do not always reach
    // the frame.
    QObject::connect(pMenu, &QMenu::hovered, pMenu, [pFrame](QAction* pAction) {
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

QMainWindow* AfxCreateFrameWidget(CFrameWnd* pFrame) { return new CFrameWidget(pFrame); }

void AfxBuildFrameMenu(CFrameWnd* pFrame, QMainWindow* pWidget, const CMenuResource& menu)
{
    QMenuBar* pMenuBar = pWidget->menuBar();
    for (const CMenuItemResource& item : menu.items) {
        QString text = QString::fromUtf8(item.lpszText ? item.lpszText : "");
        if (item.nFlags & MF_POPUP) {
            QMenu* pPopup = pMenuBar->addMenu(text);
            BuildMenu(pFrame, pPopup, item.aPopup);
            ConnectMenus(pFrame, pPopup);
        } else if (!(item.nFlags & MF_SEPARATOR)) {
            pMenuBar->addAction(AfxCreateCommandAction(pFrame, pMenuBar, item.nID, text));
        }
    }
}

UINT AfxGetActionCommand(const QAction* pAction) { return pAction ? pAction->property(kCommandProperty).toUInt() : 0; }

QAction* AfxCreateCommandAction(CFrameWnd* pFrame, QObject* pParent, UINT nID, const QString& text)
{
    auto* pAction = new QAction(text, pParent);
    pAction->setProperty(kCommandProperty, nID);
    CString prompt;
    pFrame->GetMessageString(nID, prompt);
    pAction->setStatusTip(QString::fromUtf8(prompt.c_str()));
    QWidget* pFrameWidget = AfxGetWidget(pFrame);
    QObject::connect(pAction, &QAction::triggered, pFrameWidget, [pFrameWidget, nID] {
        if (auto* pTarget = dynamic_cast<CFrameWnd*>(AfxWndFromWidget(pFrameWidget)))
            pTarget->RunCommandFromUI(nID);
    });
    return pAction;
}
