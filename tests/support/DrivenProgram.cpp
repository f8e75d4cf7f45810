/*
 * Operates the framework's menus and tool buttons with simulated keys and clicks, and waits for
 * what follows. ChooseMenuItem relies on OpenMenu, which finds the pop-up through MenuOf and
 * FindAction. Clicks and choices end in Flush, so that queued work is handled before the test
 * looks at the outcome.
 */
#include "DrivenProgram.h"

#include "platform/6-docview/private/CmdUIQt.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <set>

void Flush()
{
    // Repeated because a deletion can post events and an event can schedule deletions. Deferred
    // deletions are sent explicitly, as processEvents does not handle them here.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

bool WaitInEventLoop(const std::function<bool()>& condition, int nLimitMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop, &condition] {
        if (condition())
            loop.quit();
    });
    poll.start(5);
    // The loop is the timer's context, so a limit still pending when the loop goes never fires.
    QTimer::singleShot(nLimitMs, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked once more, so the condition must bear repeated calls, and one that comes true right at
    // the limit still counts.
    return condition();
}

namespace {

// The windows whose update requests have not come yet.
class CUpdateRequestsAwaited : public QObject {
public:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::UpdateRequest)
            m_awaited.erase(pWatched);
        // Lets the event go on to the window, which still has to paint.
        return false;
    }

    std::set<QObject*> m_awaited;
};

}  // namespace

void AwaitShownFrames()
{
    if (!QGuiApplication::platformName().startsWith("wayland"))
        return;
    // An update request comes only once the frame before it has been called
    // back. The first may repaint what was still waiting to be painted, and
    // so start another frame: the second waits for that one.
    for (int nRound = 0; nRound < 2; ++nRound) {
        CUpdateRequestsAwaited requests;
        for (QWindow* pWindow : QGuiApplication::topLevelWindows()) {
            // Only a window with a platform handle is waited for; the others would use up the time
            // limit.
            if (pWindow->isVisible() && pWindow->handle()) {
                requests.m_awaited.insert(pWindow);
                pWindow->installEventFilter(&requests);
                pWindow->requestUpdate();
            }
        }
        // The result is ignored: after a second the round ends anyway. The filter goes with
        // requests at the end of each round.
        WaitInEventLoop([&requests] { return requests.m_awaited.empty(); }, 1000);
    }
}

QAction* FindAction(QMenu* pMenu, UINT nID)
{
    for (QAction* pAction : pMenu->actions()) {
        // An item with a submenu is searched but its own command is not compared. The first match,
        // depth first, wins.
        if (pAction->menu()) {
            if (QAction* pFound = FindAction(pAction->menu(), nID))
                return pFound;
        } else if (AfxGetActionCommand(pAction) == nID) {
            return pAction;
        }
    }
    return nullptr;
}

QMenu* MenuOf(QMainWindow* pFrame, UINT nID)
{
    const UINT nFind = nID > ID_FILE_MRU_FILE1 && nID <= ID_FILE_MRU_FILE16 ? ID_FILE_MRU_FILE1 : nID;
    for (QAction* pTop : pFrame->menuBar()->actions()) {
        if (pTop->menu() && FindAction(pTop->menu(), nFind))
            return pTop->menu();
    }
    return nullptr;
}

QMenu* OpenMenu(QMainWindow* pFrame, UINT nID)
{
    QMenu* pMenu = MenuOf(pFrame, nID);
    if (pMenu)
        pMenu->popup(pFrame->mapToGlobal(QPoint(10, 30)));
    return pMenu;
}

// A failed ASSERT leaves only this function, so the calling test runs on unless it checks for the
// failure.
void ChooseMenuItem(QMainWindow* pFrame, UINT nID)
{
    QMenu* pMenu = OpenMenu(pFrame, nID);
    ASSERT_NE(pMenu, nullptr);
    // Looked up by the exact command now that the menu has opened, since MenuOf may have found it
    // by another entry.
    QAction* pAction = FindAction(pMenu, nID);
    ASSERT_NE(pAction, nullptr);
    pMenu->setActiveAction(pAction);
    AwaitShownFrames();
    QTest::keyClick(pMenu, Qt::Key_Return);
    pMenu->hide();
    Flush();
}

QToolButton* ToolButton(CToolBar& toolBar, UINT nID)
{
    auto* pToolBar = qobject_cast<QToolBar*>(AfxGetWidget(&toolBar));
    for (QAction* pAction : pToolBar->actions()) {
        if (AfxGetActionCommand(pAction) == nID)
            return qobject_cast<QToolButton*>(pToolBar->widgetForAction(pAction));
    }
    return nullptr;
}

void ClickToolButton(CToolBar& toolBar, UINT nID)
{
    QToolButton* pButton = ToolButton(toolBar, nID);
    ASSERT_NE(pButton, nullptr);
    QTest::mouseClick(pButton, Qt::LeftButton);
    Flush();
}
