// How the preview behind the Controls dialog keeps up, in the real program:
// how long a change of a value takes to reach the screen, how many frames a
// held arrow key gives, how late the dialog answers each key while frames
// are computed, and how much memory the preview adds. It starts the
// application on the picture given, opens Controls with Ctrl+T and steps the
// smoothness with Up and Down in its edit, as the user does.
//
//   corvane_preview_timing PICTURE.bmp [CHANGES [REPEAT_HZ]]
//
// A frame counts as painted when the view has drawn it: the view's drawn
// observer hears of every drawing, and the preview says which request's
// frame, if any, that drawing showed. A change's time runs from its key to
// the end of the first drawing of its own frame, never of an older one.
// A held key repeats at REPEAT_HZ (25 by default, the X server's default
// rate). Runs on whatever platform Qt is given (offscreen, or xcb in a
// display); bench/preview_timing.sh runs it on several sizes with every
// core and with one.

#include "app/ControlsDialog.h"
#include "app/CorvaneApp.h"
#include "app/CorvaneView.h"
#include "app/EffectPreview.h"
#include "app/MainFrm.h"
#include "doc/CorvaneDoc.h"
#include "platform/6-docview/View.h"
#include "res/CorvaneResources.h"
#include "res/Resource.h"

#include "platform/3-window/private/WndQt.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// One drawing of the view: when it ended, and the request whose frame it
// showed (0: the image itself).
struct CDrawing {
    qint64 nEnd;
    std::uint64_t nRequest;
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

int UsableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return static_cast<int>(std::thread::hardware_concurrency());
    return CPU_COUNT(&set);
}

double Milliseconds(qint64 nanoseconds) { return static_cast<double>(nanoseconds) / 1e6; }

// Handles events until the condition holds, looking every millisecond: the
// test library's own wait looks every ten, which would blur the figures.
bool WaitUntil(const std::function<bool()>& condition, int nLimitMs = 120000)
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
    std::vector<double> changeToFrame;  // ms from a key to the end of the drawing of its frame
    std::vector<double> keyAnswer;      // ms from a repeat's due time to the end of its handling
    int nHeldKeys = 0;
    double dHeldSeconds = 0;
    int nHeldFrames = 0;        // drawings that showed a frame while the key was held
    int nHeldValues = 0;        // the different values among them
    int nHeldBare = 0;          // drawings that showed the image in the frame's place
    int nPeriodsWithFrame = 0;  // repeat periods in which a frame was drawn
    double dStoppedToFrame = -1;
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

class CMeasurement {
public:
    CMeasurement(CCorvaneView* pView, const QElapsedTimer& timer, int nChanges, int nRepeatHz)
        : m_pView(pView), m_timer(timer), m_nChanges(nChanges), m_nRepeatHz(nRepeatHz)
    {
    }

    // Called by the view's drawn observer, right after each drawing.
    void NoteDrawing(CView& view)
    {
        if (&view != m_pView)
            return;
        const CEffectPreview* pPreview = m_pView->GetPreview();
        m_drawings.push_back({m_timer.nsecsElapsed(), pPreview ? pPreview->LastDrawnRequest() : 0});
    }

    // Runs inside the dialog's modal loop; true when it ran to its end.
    bool Run(CFigures& figures)
    {
        QWidget* pDialogWidget = nullptr;
        if (!WaitUntil([&] { return (pDialogWidget = QApplication::activeModalWidget()) != nullptr; }))
            return Failed("the Controls dialog did not open");
        pDialogWidget->activateWindow();
        if (!WaitUntil([&] { return QApplication::activeWindow() == pDialogWidget; }))
            return Failed("the Controls dialog did not become active");
        auto* pDialog = dynamic_cast<CDialog*>(AfxWndFromWidget(pDialogWidget));
        CEffectPreview* pPreview = m_pView->GetPreview();
        if (!pDialog || !pPreview)
            return Failed("the dialog runs without a preview (is CORVANE_PREVIEW=0 set?)");
        auto* pSmoothness = qobject_cast<QLineEdit*>(AfxGetWidget(pDialog->GetDlgItem(IDC_SMOOTHNESS)));
        pSmoothness->setFocus();
        if (!SetAndWait(pSmoothness, pPreview))
            return Failed("no frame for the first value");

        // One change at a time: Up and Down in turn, each waited for.
        for (int i = 0; i < m_nChanges; ++i) {
            const std::size_t nDrawingsBefore = m_drawings.size();
            const std::uint64_t nBefore = pPreview->LatestRequest();
            const qint64 start = m_timer.nsecsElapsed();
            QTest::keyClick(pSmoothness, i % 2 == 0 ? Qt::Key_Up : Qt::Key_Down);
            const std::uint64_t nRequest = pPreview->LatestRequest();
            if (nRequest == nBefore)
                return Failed("a key changed no value");
            if (!WaitForFrameOf(nRequest, nDrawingsBefore))
                return Failed("no frame after a change");
            figures.changeToFrame.push_back(Milliseconds(DrawingOf(nRequest, nDrawingsBefore)->nEnd - start));
        }

        // A held key: from 0 up to 9 and back down, one repeat per period,
        // each due at its time whether the ones before were handled or not.
        if (!SetAndWait(pSmoothness, pPreview))
            return Failed("no frame before the held key");
        const qint64 period = 1000000000LL / m_nRepeatHz;
        const int nRepeats = 18;
        const std::size_t nDrawingsBefore = m_drawings.size();
        const qint64 start = m_timer.nsecsElapsed();
        qint64 lastKey = start;
        for (int k = 0; k < nRepeats; ++k) {
            const qint64 due = start + k * period;
            WaitUntil([&] { return m_timer.nsecsElapsed() >= due; });
            lastKey = m_timer.nsecsElapsed();
            QTest::keyClick(pSmoothness, k < nRepeats / 2 ? Qt::Key_Up : Qt::Key_Down);
            figures.keyAnswer.push_back(Milliseconds(m_timer.nsecsElapsed() - due));
        }
        const std::uint64_t nLast = pPreview->LatestRequest();
        const qint64 end = start + nRepeats * period;
        WaitUntil([&] { return m_timer.nsecsElapsed() >= end; });
        std::set<std::uint64_t> values;
        std::vector<bool> periodHasFrame(static_cast<std::size_t>(nRepeats), false);
        for (std::size_t n = nDrawingsBefore; n < m_drawings.size() && m_drawings[n].nEnd <= end; ++n) {
            const CDrawing& drawing = m_drawings[n];
            if (drawing.nRequest == 0) {
                ++figures.nHeldBare;
                continue;
            }
            ++figures.nHeldFrames;
            values.insert(drawing.nRequest);
            const qint64 k = (drawing.nEnd - start) / period;
            if (k >= 0 && k < nRepeats)
                periodHasFrame[static_cast<std::size_t>(k)] = true;
        }
        figures.nHeldKeys = nRepeats;
        figures.dHeldSeconds = static_cast<double>(end - start) / 1e9;
        figures.nHeldValues = static_cast<int>(values.size());
        figures.nPeriodsWithFrame = static_cast<int>(std::count(periodHasFrame.begin(), periodHasFrame.end(), true));
        // The value the key stopped on must reach the screen too.
        if (!WaitForFrameOf(nLast, nDrawingsBefore))
            return Failed("no frame for the value the held key stopped on");
        figures.dStoppedToFrame = Milliseconds(DrawingOf(nLast, nDrawingsBefore)->nEnd - lastKey);
        figures.nPeakKb = MemoryField("VmHWM:");
        pDialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
    }

private:
    const CDrawing* DrawingOf(std::uint64_t nRequest, std::size_t nFrom) const
    {
        for (std::size_t n = nFrom; n < m_drawings.size(); ++n) {
            if (m_drawings[n].nRequest == nRequest)
                return &m_drawings[n];
        }
        return nullptr;
    }

    bool WaitForFrameOf(std::uint64_t nRequest, std::size_t nFrom)
    {
        return WaitUntil([&] { return DrawingOf(nRequest, nFrom) != nullptr; });
    }

    // Puts the smoothness at 0 and waits for its frame; a 0 already there
    // asks for none and leaves the screen as it is.
    bool SetAndWait(QLineEdit* pSmoothness, const CEffectPreview* pPreview)
    {
        const std::size_t nDrawingsBefore = m_drawings.size();
        const std::uint64_t nBefore = pPreview->LatestRequest();
        pSmoothness->setText("0");
        const std::uint64_t nRequest = pPreview->LatestRequest();
        return nRequest == nBefore || WaitForFrameOf(nRequest, nDrawingsBefore);
    }

    static bool Failed(const char* pszWhat)
    {
        std::fprintf(stderr, "corvane_preview_timing: %s\n", pszWhat);
        return false;
    }

    CCorvaneView* m_pView;
    const QElapsedTimer& m_timer;
    const int m_nChanges;
    const int m_nRepeatHz;
    std::vector<CDrawing> m_drawings;
};

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: corvane_preview_timing PICTURE.bmp [CHANGES [REPEAT_HZ]]\n");
        return 2;
    }
    const int nChanges = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 10000) : 10;
    const int nRepeatHz = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 1000) : 25;
    QApplication application(argc, argv);
    AfxSetResourceTable(GetCorvaneResources());
    char name[] = "corvane";
    char* arguments[] = {name, argv[1], nullptr};
    AfxSetCommandLine(2, arguments);
    CCorvaneApp app;
    app.InitApplication();
    if (!app.InitInstance()) {
        std::fprintf(stderr, "corvane_preview_timing: could not open %s\n", argv[1]);
        return 1;
    }
    auto* pFrame = dynamic_cast<CMainFrame*>(app.m_pMainWnd);
    auto* pView = dynamic_cast<CCorvaneView*>(pFrame->GetActiveView());
    auto* pDoc = dynamic_cast<CCorvaneDoc*>(pFrame->GetActiveDocument());
    QWidget* pViewWidget = AfxGetWidget(pView);
    if (!pDoc->HoldsPixels()) {
        std::fprintf(stderr, "corvane_preview_timing: %s holds no picture\n", argv[1]);
        return 1;
    }

    QElapsedTimer timer;
    timer.start();
    CMeasurement measurement(pView, timer, nChanges, nRepeatHz);
    const ViewDrawnObserver before = SetViewDrawnObserver([&](CView& view) { measurement.NoteDrawing(view); });
    // The window shows the picture before the user can reach the menu.
    WaitUntil([&] { return pViewWidget->isVisible(); });
    QCoreApplication::processEvents();

    CFigures figures;
    figures.nRssBeforeKb = MemoryField("VmRSS:");
    bool bRan = false;
    QTimer::singleShot(0, [&] {
        bRan = measurement.Run(figures);
        // A measurement cut short leaves the dialog open; nothing else would
        // end it.
        if (auto* pDialog = dynamic_cast<CDialog*>(AfxWndFromWidget(QApplication::activeModalWidget())))
            pDialog->EndDialog(IDCANCEL);
    });
    QTest::keyClick(pViewWidget, Qt::Key_T, Qt::ControlModifier);
    SetViewDrawnObserver(before);

    const CSize size = pDoc->m_pDib->GetSizeInPixels();
    const double imageMb = pDoc->m_pDib->m_dwImageBytes / 1048576.0;
    std::printf("Preview on %ldx%ld (%.1f MB of bits), %d usable processors, view %dx%d, %s:\n",
                static_cast<long>(size.cx), static_cast<long>(size.cy), imageMb, UsableProcessors(),
                pViewWidget->width(), pViewWidget->height(), qPrintable(QGuiApplication::platformName()));
    if (!bRan) {
        std::fprintf(stderr, "corvane_preview_timing: the measurement did not run to its end\n");
        return 1;
    }
    std::printf("  value change to painted frame: median %.1f ms, worst %.1f ms over %zu changes\n",
                Percentile(figures.changeToFrame, 0.5), Percentile(figures.changeToFrame, 1.0),
                figures.changeToFrame.size());
    std::printf("  held arrow key at %d Hz, %d repeats in %.2f s: %d painted frames of %d values, "
                "a frame in %d of %d repeat periods, %d drawings of the bare picture\n",
                nRepeatHz, figures.nHeldKeys, figures.dHeldSeconds, figures.nHeldFrames, figures.nHeldValues,
                figures.nPeriodsWithFrame, figures.nHeldKeys, figures.nHeldBare);
    std::printf("  the value the key stopped on painted %.1f ms after its key\n", figures.dStoppedToFrame);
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
