// How the preview behind the Controls dialog keeps up, in the real program:
// how long a change of a value takes to reach the screen, how many frames a
// held arrow key gives, how late the dialog answers each key while frames
// are computed, and how much memory the preview adds. The real application
// opens the picture given and runs its own message loop; once the view has
// shown the picture it runs Edit>Controls through the command route, as
// Ctrl+T does, and steps the smoothness with Up and Down in its edit, as
// the user does. It is not a test (ctest runs it once, tiny, through
// bench/preview_timing.sh, to see that it still runs).
//
//   corvane_preview_timing PICTURE.bmp [CHANGES [REPEAT_HZ]]
//
// A frame counts as painted when the view has drawn it: the view's drawn
// observer hears of every drawing, and the preview says which request's
// frame, if any, that drawing showed. A change's time runs from its key to
// the end of the first drawing of its own frame, never of an older one.
// A held key repeats at REPEAT_HZ (25 by default, the X server's default
// rate). Runs on whatever display Qt is given (QT_QPA_PLATFORM=offscreen
// needs none); bench/preview_timing.sh runs it on several sizes with every
// core and with one.

#include "app/CorvaneView.h"
#include "app/EffectPreview.h"
#include "bench/soak/DrivenApp.h"
#include "platform/1-core/ProcessorCount.h"
#include "platform/4-dialogs/Dialog.h"
#include "platform/6-docview/View.h"
#include "res/CorvaneResources.h"
#include "res/Resource.h"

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

// Nanoseconds on the steady clock since the program's start.
using Nanoseconds = std::int64_t;

Nanoseconds Since(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

double MillisecondsOf(Nanoseconds nanoseconds) { return static_cast<double>(nanoseconds) / 1e6; }

// One drawing of the view: when it ended, and the request whose frame it
// showed (0: the image itself).
struct CDrawing {
    Nanoseconds nEnd;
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

// Handles messages until the condition holds, looking every millisecond.
bool WaitUntil(const std::function<bool()>& condition, int nLimitMs = 120000)
{
    const Clock::time_point start = Clock::now();
    for (;;) {
        AfxPumpPendingMessages();
        if (condition())
            return true;
        if (Clock::now() - start > std::chrono::milliseconds(nLimitMs))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A key pressed and let go in the window, as the keyboard gives it.
void PressKey(CWnd& window, WORD vk)
{
    window.SendMessage(WM_KEYDOWN, vk);
    window.SendMessage(WM_KEYUP, vk);
}

struct CFigures {
    std::vector<double> changeToFrame;  // ms from a key to the end of the drawing of its frame
    std::vector<double> keyAnswer;      // ms from a repeat's due time to the end of its handling
    int heldKeys = 0;
    double heldSeconds = 0;
    int heldFrames = 0;        // drawings that showed a frame while the key was held
    int heldValues = 0;        // the different values among them
    int heldBare = 0;          // drawings that showed the image in the frame's place
    int periodsWithFrame = 0;  // repeat periods in which a frame was drawn
    double stoppedToFrame = -1;
    long rssBeforeKb = 0;
    long peakKb = 0;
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
    CMeasurement(Clock::time_point start, int nChanges, int nRepeatHz)
        : m_start(start), m_nChanges(nChanges), m_nRepeatHz(nRepeatHz)
    {
    }

    void SetView(CCorvaneView* pView) { m_pView = pView; }

    // Called by the view's drawn observer, right after each drawing.
    void NoteDrawing(CView& view)
    {
        if (!m_pView || &view != m_pView)
            return;
        const CEffectPreview* pPreview = m_pView->GetPreview();
        m_drawings.push_back({Since(m_start), pPreview ? pPreview->LastDrawnRequest() : 0});
    }

    // Runs inside the dialog's modal loop; true when it ran to its end.
    bool Run(CDialog& dialog, CFigures& figures)
    {
        if (!WaitUntil([&] { return CWnd::GetActiveWindow() == &dialog; }))
            return Failed("the Controls dialog did not become active");
        CEffectPreview* pPreview = m_pView ? m_pView->GetPreview() : nullptr;
        if (!pPreview)
            return Failed("the dialog runs without a preview (is CORVANE_PREVIEW=0 set?)");
        CWnd* pSmoothness = dialog.GetDlgItem(IDC_SMOOTHNESS);
        if (!pSmoothness)
            return Failed("the dialog has no smoothness edit");
        pSmoothness->SetFocus();
        if (!SetAndWait(*pSmoothness, pPreview))
            return Failed("no frame for the first value");

        // One change at a time: Up and Down in turn, each waited for.
        for (int i = 0; i < m_nChanges; ++i) {
            const std::size_t nDrawingsBefore = m_drawings.size();
            const std::uint64_t nBefore = pPreview->LatestRequest();
            const Nanoseconds start = Since(m_start);
            PressKey(*pSmoothness, i % 2 == 0 ? VK_UP : VK_DOWN);
            const std::uint64_t nRequest = pPreview->LatestRequest();
            if (nRequest == nBefore)
                return Failed("a key changed no value");
            if (!WaitForFrameOf(nRequest, nDrawingsBefore))
                return Failed("no frame after a change");
            figures.changeToFrame.push_back(MillisecondsOf(DrawingOf(nRequest, nDrawingsBefore)->nEnd - start));
        }

        // A held key: from 0 up to 9 and back down, one repeat per period,
        // each due at its time whether the ones before were handled or not.
        if (!SetAndWait(*pSmoothness, pPreview))
            return Failed("no frame before the held key");
        const Nanoseconds period = 1000000000LL / m_nRepeatHz;
        const int nRepeats = 18;
        const std::size_t nDrawingsBefore = m_drawings.size();
        const Nanoseconds start = Since(m_start);
        Nanoseconds lastKey = start;
        for (int k = 0; k < nRepeats; ++k) {
            const Nanoseconds due = start + k * period;
            WaitUntil([&] { return Since(m_start) >= due; });
            lastKey = Since(m_start);
            PressKey(*pSmoothness, k < nRepeats / 2 ? VK_UP : VK_DOWN);
            figures.keyAnswer.push_back(MillisecondsOf(Since(m_start) - due));
        }
        const std::uint64_t nLast = pPreview->LatestRequest();
        const Nanoseconds end = start + nRepeats * period;
        WaitUntil([&] { return Since(m_start) >= end; });
        std::set<std::uint64_t> values;
        std::vector<bool> periodHasFrame(static_cast<std::size_t>(nRepeats), false);
        for (std::size_t n = nDrawingsBefore; n < m_drawings.size() && m_drawings[n].nEnd <= end; ++n) {
            const CDrawing& drawing = m_drawings[n];
            if (drawing.nRequest == 0) {
                ++figures.heldBare;
                continue;
            }
            ++figures.heldFrames;
            values.insert(drawing.nRequest);
            const Nanoseconds k = (drawing.nEnd - start) / period;
            if (k >= 0 && k < nRepeats)
                periodHasFrame[static_cast<std::size_t>(k)] = true;
        }
        figures.heldKeys = nRepeats;
        figures.heldSeconds = static_cast<double>(end - start) / 1e9;
        figures.heldValues = static_cast<int>(values.size());
        figures.periodsWithFrame = static_cast<int>(std::count(periodHasFrame.begin(), periodHasFrame.end(), true));
        // The value the key stopped on must reach the screen too.
        if (!WaitForFrameOf(nLast, nDrawingsBefore))
            return Failed("no frame for the value the held key stopped on");
        figures.stoppedToFrame = MillisecondsOf(DrawingOf(nLast, nDrawingsBefore)->nEnd - lastKey);
        figures.peakKb = MemoryField("VmHWM:");
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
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
    bool SetAndWait(CWnd& smoothness, const CEffectPreview* pPreview)
    {
        const std::size_t nDrawingsBefore = m_drawings.size();
        const std::uint64_t nBefore = pPreview->LatestRequest();
        smoothness.SetWindowText("0");
        const std::uint64_t nRequest = pPreview->LatestRequest();
        return nRequest == nBefore || WaitForFrameOf(nRequest, nDrawingsBefore);
    }

    static bool Failed(const char* pszWhat)
    {
        std::fprintf(stderr, "corvane_preview_timing: %s\n", pszWhat);
        return false;
    }

    const Clock::time_point m_start;
    const int m_nChanges;
    const int m_nRepeatHz;
    CCorvaneView* m_pView = nullptr;
    std::vector<CDrawing> m_drawings;
};

class CPreviewTimingApp : public CDrivenApp {
public:
    CPreviewTimingApp(int nChanges, int nRepeatHz)
        : CDrivenApp("corvane_preview_timing"), m_nRepeatHz(nRepeatHz), m_measurement(Clock::now(), nChanges, nRepeatHz)
    {
    }

    BOOL InitInstance() override
    {
        // Installed after the entry point has put the real boxes in place.
        SetMessageBoxSink([this](const CMessageBoxRequest& request) { return AnswerUnexpectedMessage(request); });
        SetModalDialogObserver([this](CDialog& dialog) {
            m_bRan = m_measurement.Run(dialog, m_figures);
            // A measurement cut short leaves the dialog open; nothing else
            // would end it.
            dialog.EndDialog(IDCANCEL);
        });
        SetViewDrawnObserver([this](CView& view) {
            m_bDrawn = true;
            m_measurement.NoteDrawing(view);
        });
        return CCorvaneApp::InitInstance();
    }

private:
    void Step() override
    {
        // The dialog's own loop comes back here while the measurement has
        // not begun.
        if (m_bInControls)
            return;
        if (!Frame() || !Doc() || !Doc()->HoldsPixels()) {
            Fail("the picture did not open");
            return;
        }
        auto* pView = dynamic_cast<CCorvaneView*>(Frame()->GetActiveView());
        if (!pView) {
            Fail("the frame shows no picture view");
            return;
        }
        m_measurement.SetView(pView);
        // The window shows the picture before the user can reach the menu.
        if (!m_bDrawn)
            return;
        m_figures.rssBeforeKb = MemoryField("VmRSS:");
        m_bInControls = true;
        Frame()->RunCommandFromUI(ID_EDIT_CONTROLS);
        m_bInControls = false;
        Report(*pView);
        Finish();
    }

    void Report(CCorvaneView& view)
    {
        const CSize size = Doc()->m_pDib->GetSizeInPixels();
        const double imageMb = Doc()->m_pDib->m_dwImageBytes / 1048576.0;
        CRect client;
        view.GetClientRect(&client);
        std::printf("Preview on %ldx%ld (%.1f MB of bits), %d usable processors, view %dx%d, %s:\n",
                    static_cast<long>(size.cx), static_cast<long>(size.cy), imageMb, CountUsableProcessors(),
                    static_cast<int>(client.Width()), static_cast<int>(client.Height()),
                    AfxGetWindowSystemName().c_str());
        if (!m_bRan) {
            Fail("the measurement did not run to its end");
            return;
        }
        const CFigures& figures = m_figures;
        std::printf("  value change to painted frame: median %.1f ms, worst %.1f ms over %zu changes\n",
                    Percentile(figures.changeToFrame, 0.5), Percentile(figures.changeToFrame, 1.0),
                    figures.changeToFrame.size());
        std::printf("  held arrow key at %d Hz, %d repeats in %.2f s: %d painted frames of %d values, "
                    "a frame in %d of %d repeat periods, %d drawings of the bare picture\n",
                    m_nRepeatHz, figures.heldKeys, figures.heldSeconds, figures.heldFrames, figures.heldValues,
                    figures.periodsWithFrame, figures.heldKeys, figures.heldBare);
        std::printf("  the value the key stopped on painted %.1f ms after its key\n", figures.stoppedToFrame);
        std::printf("  dialog's answer to each repeat, from its due time: median %.1f ms, worst %.1f ms\n",
                    Percentile(figures.keyAnswer, 0.5), Percentile(figures.keyAnswer, 1.0));
        std::printf("  memory: %.1f MB resident before the dialog, peak %.1f MB, %.2f images beyond it\n",
                    figures.rssBeforeKb / 1024.0, figures.peakKb / 1024.0,
                    (figures.peakKb - figures.rssBeforeKb) / 1024.0 / imageMb);
        std::fflush(stdout);
    }

    const int m_nRepeatHz;
    CMeasurement m_measurement;
    CFigures m_figures;
    bool m_bDrawn = false;
    bool m_bInControls = false;
    bool m_bRan = false;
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
    CPreviewTimingApp app(nChanges, nRepeatHz);
    AfxSetResourceTable(GetCorvaneResources());
    std::string programName = "corvane";
    char* arguments[] = {programName.data(), argv[1], nullptr};
    const int nResult = AfxWinMain(2, arguments);
    return app.Failed() ? 1 : nResult;
}
