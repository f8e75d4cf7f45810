// How the preview behind the Controls dialog keeps up, in the real program:
// how long a change of a value takes to show in the view, how many frames a
// held arrow key gives, how late the dialog answers each key while frames
// are computed, and how much memory the preview adds. It starts the
// application on the picture given, opens Controls with Ctrl+T and steps the
// smoothness with Up and Down in its edit, as the user does.
//
//   corvane_preview_timing PICTURE.bmp [CHANGES] [REPEAT_HZ]
//
// A held key repeats at REPEAT_HZ (25 by default, the X server's default
// rate). Runs on whatever platform Qt is given (offscreen, or xcb in a
// display); bench/preview_timing.sh runs it on a 6000 x 4000 picture with
// every core and with one.

#include "app/ControlsDialog.h"
#include "app/CorvaneApp.h"
#include "app/CorvaneView.h"
#include "app/EffectPreview.h"
#include "app/MainFrm.h"
#include "doc/CorvaneDoc.h"
#include "res/CorvaneResources.h"
#include "res/Resource.h"

#include "platform/3-window/private/WndQt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPaintEvent>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Notes the end of every paint of the widget.
class CPaintLog : public QObject {
public:
    CPaintLog(QWidget* pWidget, const QElapsedTimer& timer) : m_timer(timer) { pWidget->installEventFilter(this); }

    int Count() const { return static_cast<int>(m_ends.size()); }
    qint64 EndOf(int nPaint) const { return m_ends[static_cast<std::size_t>(nPaint)]; }

    bool eventFilter(QObject*, QEvent* pEvent) override
    {
        // The paint runs after this filter; its end is taken in a zero timer.
        if (pEvent->type() == QEvent::Paint)
            QTimer::singleShot(0, [this] { m_ends.push_back(m_timer.nsecsElapsed()); });
        return false;
    }

private:
    const QElapsedTimer& m_timer;
    std::vector<qint64> m_ends;
};

long MemoryField(const char* pszField)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(pszField, 0) == 0)
            return std::atol(line.c_str() + std::string(pszField).size());
    }
    return -1;
}

double Milliseconds(qint64 nanoseconds) { return nanoseconds / 1e6; }

// Handles events until the condition holds, looking every millisecond: the
// test library's own wait looks every ten, which would blur the figures.
bool WaitUntil(const std::function<bool()>& condition, int nLimitMs = 60000)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QCoreApplication::processEvents();
        if (condition())
            return true;
        if (waited.elapsed() > nLimitMs)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct CFigures {
    std::vector<double> changeToFrame;  // ms from a key to the end of the paint of its frame
    std::vector<double> keyAnswer;      // ms from a repeat's due time to the end of its handling
    int nHeldKeys = 0;
    int nHeldFrames = 0;
    double dHeldSeconds = 0;
    long nRssBeforeKb = 0;
    long nPeakKb = 0;
};

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5)];
}

void MeasureInDialog(CCorvaneView* pView, CPaintLog& paints, const QElapsedTimer& timer, int nChanges, int nRepeatHz,
                     CFigures& figures)
{
    QWidget* pDialogWidget = nullptr;
    if (!WaitUntil([&] { return (pDialogWidget = QApplication::activeModalWidget()) != nullptr; }))
        return;
    pDialogWidget->activateWindow();
    if (!WaitUntil([&] { return QApplication::activeWindow() == pDialogWidget; }))
        return;
    auto* pDialog = dynamic_cast<CDialog*>(AfxWndFromWidget(pDialogWidget));
    auto* pSmoothness = qobject_cast<QLineEdit*>(AfxGetWidget(pDialog->GetDlgItem(IDC_SMOOTHNESS)));
    pSmoothness->setFocus();
    auto waitForFrame = [&](int nPaintsBefore) {
        return WaitUntil(
            [&] { return pView->GetPreview() && pView->GetPreview()->IsIdle() && paints.Count() > nPaintsBefore; });
    };

    // One change at a time: Up and Down in turn, each waited for.
    for (int i = 0; i < nChanges; ++i) {
        const int nBefore = paints.Count();
        const qint64 start = timer.nsecsElapsed();
        QTest::keyClick(pSmoothness, i % 2 == 0 ? Qt::Key_Up : Qt::Key_Down);
        if (!waitForFrame(nBefore)) {
            std::fprintf(stderr, "no frame after change %d\n", i + 1);
            return;
        }
        figures.changeToFrame.push_back(Milliseconds(paints.EndOf(nBefore) - start));
    }

    // A held key: from 0 up to 9 and back down, one repeat per period, each
    // due at its time whether the ones before were handled or not.
    pSmoothness->setText("0");
    if (!waitForFrame(paints.Count()))
        return;
    const qint64 period = 1000000000LL / nRepeatHz;
    const int nRepeats = 18;
    const int nBefore = paints.Count();
    const qint64 start = timer.nsecsElapsed();
    for (int k = 0; k < nRepeats; ++k) {
        const qint64 due = start + k * period;
        WaitUntil([&] { return timer.nsecsElapsed() >= due; });
        QTest::keyClick(pSmoothness, k < nRepeats / 2 ? Qt::Key_Up : Qt::Key_Down);
        figures.keyAnswer.push_back(Milliseconds(timer.nsecsElapsed() - due));
    }
    const qint64 end = start + nRepeats * period;
    WaitUntil([&] { return timer.nsecsElapsed() >= end; });
    int nFrames = 0;
    for (int n = nBefore; n < paints.Count(); ++n)
        nFrames += paints.EndOf(n) <= end ? 1 : 0;
    figures.nHeldKeys = nRepeats;
    figures.nHeldFrames = nFrames;
    figures.dHeldSeconds = (end - start) / 1e9;
    WaitUntil([&] { return pView->GetPreview()->IsIdle(); });
    figures.nPeakKb = MemoryField("VmHWM:");
    pDialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvane_preview_timing PICTURE.bmp [CHANGES] [REPEAT_HZ]\n");
        return 2;
    }
    const int nChanges = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const int nRepeatHz = argc > 3 ? std::max(1, std::atoi(argv[3])) : 25;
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
    auto* pDoc = dynamic_cast<CCorvaneDoc*>(pFrame->GetActiveDocument());
    QWidget* pViewWidget = AfxGetWidget(pView);
    QCoreApplication::processEvents();

    QElapsedTimer timer;
    timer.start();
    CPaintLog paints(pViewWidget, timer);
    CFigures figures;
    figures.nRssBeforeKb = MemoryField("VmRSS:");
    QTimer::singleShot(0, [&] { MeasureInDialog(pView, paints, timer, nChanges, nRepeatHz, figures); });
    QTest::keyClick(pViewWidget, Qt::Key_T, Qt::ControlModifier);

    const CSize size = pDoc->m_pDib->GetSizeInPixels();
    const double imageMb = pDoc->m_pDib->m_dwImageBytes / 1048576.0;
    std::printf("Preview on %s (%ldx%ld, %.1f MB of bits), %u hardware threads, view %dx%d:\n", argv[1],
                static_cast<long>(size.cx), static_cast<long>(size.cy), imageMb, std::thread::hardware_concurrency(),
                pViewWidget->width(), pViewWidget->height());
    if (figures.changeToFrame.empty() || figures.keyAnswer.empty()) {
        std::fprintf(stderr, "the measurement did not run to its end\n");
        return 1;
    }
    std::printf("  value change to frame on screen: median %.1f ms, worst %.1f ms over %zu changes\n",
                Percentile(figures.changeToFrame, 0.5), Percentile(figures.changeToFrame, 1.0),
                figures.changeToFrame.size());
    std::printf("  held arrow key at %d Hz: %d frames in %.2f s for %d repeats = %.1f frames per second\n", nRepeatHz,
                figures.nHeldFrames, figures.dHeldSeconds, figures.nHeldKeys,
                figures.nHeldFrames / figures.dHeldSeconds);
    std::printf("  dialog's answer to each repeat, from its due time: median %.1f ms, worst %.1f ms\n",
                Percentile(figures.keyAnswer, 0.5), Percentile(figures.keyAnswer, 1.0));
    std::printf("  memory: %.1f MB resident before the dialog, peak %.1f MB, %.2f images beyond it\n",
                figures.nRssBeforeKb / 1024.0, figures.nPeakKb / 1024.0,
                (figures.nPeakKb - figures.nRssBeforeKb) / 1024.0 / imageMb);
    std::fflush(stdout);

    pDoc->SetModifiedFlag(FALSE);
    app.m_pMainWnd->DestroyWindow();
    QCoreApplication::processEvents();
    app.ExitInstance();
    return 0;
}
