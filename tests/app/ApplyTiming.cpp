// How long Apply takes in the program, from the Enter that confirms the
// Controls dialog to the end of the view's repaint. It starts the real
// application on the picture given, opens Controls with Ctrl+T, presses
// Enter and waits for the paint, a few times over, and prints the figures.
//
//   corvane_apply_timing PICTURE.bmp [RUNS]
//
// Runs on whatever platform Qt is given (offscreen, or xcb in a display).

#include "app/CorvaneApp.h"
#include "app/CorvaneView.h"
#include "app/MainFrm.h"
#include "doc/CorvaneDoc.h"
#include "res/CorvaneResources.h"

#include "platform/3-window/private/WndQt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Notes the time of the first paint that starts after it is armed.
class CPaintClock : public QObject {
public:
    explicit CPaintClock(QWidget* pWidget) { pWidget->installEventFilter(this); }

    // A paint that started before is not counted, even where it ends after:
    // closing the dialog exposes the view before the pass has begun.
    void Arm(const QElapsedTimer* pTimer)
    {
        m_pTimer = pTimer;
        m_nPaintedAt = -1;
        ++m_nArmed;
    }
    qint64 PaintedAt() const { return m_nPaintedAt; }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && m_pTimer && m_nPaintedAt < 0) {
            // The paint itself runs after this filter; count it by asking
            // for the end of the event in a zero timer.
            QTimer::singleShot(0, [this, armed = m_nArmed] {
                if (m_nPaintedAt < 0 && armed == m_nArmed)
                    m_nPaintedAt = m_pTimer->nsecsElapsed();
            });
        }
        return false;
    }

private:
    const QElapsedTimer* m_pTimer = nullptr;
    qint64 m_nPaintedAt = -1;
    int m_nArmed = 0;
};

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvane_apply_timing PICTURE.bmp [RUNS]\n");
        return 2;
    }
    const int nRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    QApplication application(argc, argv);
    AfxSetResourceTable(GetCorvaneResources());
    char name[] = "corvane";
    char* arguments[] = {name, argv[1], nullptr};
    AfxSetCommandLine(2, arguments);
    CCorvaneApp app;
    app.InitApplication();
    if (!app.InitInstance()) {
        std::fprintf(stderr, "could not open %s\n", argv[1]);
        return 1;
    }
    auto* pFrame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    auto* pView = dynamic_cast<CCorvaneView*>(pFrame->GetActiveView());
    QWidget* pViewWidget = AfxGetWidget(pView);
    const QSize size = pViewWidget->size();
    QCoreApplication::processEvents();
    CPaintClock clock(pViewWidget);

    std::printf("Apply on %s, view %dx%d, press to repaint:\n", argv[1], size.width(), size.height());
    for (int run = 0; run < nRuns; ++run) {
        QElapsedTimer timer;
        qint64 nPassDone = 0;
        QTimer::singleShot(0, [&] {
            QWidget* pDialog = nullptr;
            if (!QTest::qWaitFor([&] { return (pDialog = QApplication::activeModalWidget()) != nullptr; }))
                return;
            pDialog->activateWindow();
            if (!QTest::qWaitFor([&] { return QApplication::activeWindow() == pDialog; }))
                return;
            clock.Arm(&timer);
            timer.start();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        });
        QTest::keyClick(pViewWidget, Qt::Key_T, Qt::ControlModifier);
        nPassDone = timer.nsecsElapsed();
        // The pass runs inside the key press, and the repaint it asks for
        // can only start once the press has returned.
        clock.Arm(&timer);
        if (!QTest::qWaitFor([&] { return clock.PaintedAt() >= 0; }, 60000)) {
            std::fprintf(stderr, "no repaint\n");
            return 1;
        }
        std::printf("  run %d: %.1f ms to the end of the pass, %.1f ms to the end of the repaint\n", run + 1,
                    nPassDone / 1e6, clock.PaintedAt() / 1e6);
        std::fflush(stdout);
    }
    pFrame->GetActiveDocument()->SetModifiedFlag(FALSE);
    app.m_pMainWnd->DestroyWindow();
    QCoreApplication::processEvents();
    app.ExitInstance();
    return 0;
}
