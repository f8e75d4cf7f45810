// How long Apply takes in the window program, from the confirmation of the
// Controls dialog to the end of the view's repaint. The real application
// opens the picture given and runs its own message loop. Once the view has
// shown the picture, as it has before a user can reach the menu, it runs
// Edit>Controls through the command route from its idle time, as Ctrl+T
// does, and the dialog is confirmed as Enter confirms it. The pass has ended
// when the command returns; the repaint, when the view has next drawn
// itself. It prints both times for each run; it is not a test (ctest runs
// it once, tiny, through bench/first_apply.sh, to see that it still runs).
//
//   corvane_apply_timing PICTURE.bmp [RUNS [PAUSE_MS]]
//
// PAUSE_MS (default 0) is the user's pace: the time from the picture on
// screen to the key, before every run alike, in which the program idles as
// it does while a user looks at the picture.
//
// It runs on whatever display Qt is given: QT_QPA_PLATFORM=offscreen needs
// none. The settings go to a folder of its own, which it removes at the end.

#include "bench/soak/DrivenApp.h"
#include "platform/4-dialogs/Dialog.h"
#include "platform/6-docview/View.h"
#include "res/CorvaneResources.h"
#include "res/Resource.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

class CTimingApp : public CDrivenApp {
public:
    CTimingApp(int nRuns, int nPauseMs)
        : CDrivenApp("corvane_apply_timing"), m_nRuns(nRuns), m_pause(std::chrono::milliseconds(nPauseMs))
    {
    }

    BOOL InitInstance() override
    {
        // Installed after the entry point has put the real boxes in place.
        SetMessageBoxSink([this](const CMessageBoxRequest& request) { return AnswerUnexpectedMessage(request); });
        SetModalDialogObserver([this](CDialog& dialog) {
            m_confirmed = Clock::now();
            dialog.SendMessage(WM_COMMAND, IDOK);
        });
        SetViewDrawnObserver([this](CView&) {
            m_drawn = Clock::now();
            m_bDrawn = true;
        });
        return CCorvaneApp::InitInstance();
    }

private:
    void Step() override
    {
        if (!Frame() || !Doc() || !Doc()->HoldsPixels()) {
            Fail("the picture did not open");
            return;
        }
        // Until the window has shown the picture, after start-up and after
        // each pass, the loop comes back here at its next idle moment.
        if (!m_bDrawn)
            return;
        if (m_nRun > 0) {
            std::printf("  run %d: %.1f ms to the end of the pass, %.1f ms to the end of the repaint\n", m_nRun,
                        Milliseconds(m_passDone - m_confirmed), Milliseconds(m_drawn - m_confirmed));
            std::fflush(stdout);
        }
        if (m_nRun == m_nRuns) {
            Finish();
            return;
        }
        ++m_nRun;
        // Nothing waits to be painted: the loop would only sleep meanwhile.
        std::this_thread::sleep_for(m_pause);
        if (!Frame()->RunCommandFromUI(ID_EDIT_CONTROLS) || !Doc()->m_bUndoAvailable) {
            Fail("Edit>Controls did not apply the effect");
            return;
        }
        m_passDone = Clock::now();
        // What the view drew while the dialog was open shows no result.
        m_bDrawn = false;
    }

    const int m_nRuns;
    const Clock::duration m_pause;
    int m_nRun = 0;
    Clock::time_point m_confirmed;
    Clock::time_point m_passDone;
    // The view's last drawing, and whether it came after the last pass.
    Clock::time_point m_drawn;
    bool m_bDrawn = false;
};

}  // namespace

int main(int argc, char* argv[])
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: corvane_apply_timing PICTURE.bmp [RUNS [PAUSE_MS]]\n");
        return 2;
    }
    const int nRuns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const int nPauseMs = argc > 3 ? std::clamp(std::atoi(argv[3]), 0, 60000) : 0;
    char folderTemplate[] = "/tmp/corvane-apply-timing-XXXXXX";
    if (!::mkdtemp(folderTemplate)) {
        std::perror("corvane_apply_timing: mkdtemp");
        return 1;
    }
    const std::string folder = folderTemplate;
    // The run's recent-file list is its own, not the user's.
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);

    std::printf("Apply on %s, from the confirmed dialog:\n", argv[1]);
    std::fflush(stdout);
    int nResult = 1;
    {
        CTimingApp app(nRuns, nPauseMs);
        AfxSetResourceTable(GetCorvaneResources());
        std::string programName = "corvane";
        char* arguments[] = {programName.data(), argv[1], nullptr};
        nResult = AfxWinMain(2, arguments);
        if (app.Failed())
            nResult = 1;
    }
    std::filesystem::remove_all(folder);
    return nResult;
}
