#include "platform/6-docview/WinApp.h"

#include "platform/3-window/Wnd.h"
#include "platform/4-dialogs/QtMessageBox.h"
#include "platform/6-docview/DisplayCheck.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int AfxWinMain(int argc, char* argv[])
{
    // Past the file size limit a write then fails with EFBIG, which the save
    // reports and cleans up after, instead of the signal ending the program
    // with the document unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
    static int s_argc = 0;
    s_argc = argc;
    if (!AfxCheckDisplay(argc, argv, AfxGetApp() ? AfxGetApp()->GetAppName() : argv[0]))
        return 1;
    // Qt takes its own options (-platform NAME) out of argv and counts what is
    // left in s_argc; the framework reads only that.
    QApplication application(s_argc, argv);
    AfxSetCommandLine(s_argc, argv);
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return -1;
    InstallQtMessageBoxSink();
    QApplication::setQuitOnLastWindowClosed(false);
    int nReturnCode = -1;
    if (!pApp->InitApplication() || !pApp->InitInstance()) {
        // A main window may exist even when start-up failed half-way.
        if (pApp->m_pMainWnd)
            pApp->m_pMainWnd->DestroyWindow();
        // A start-up that failed ends the program with a failing status,
        // whatever ExitInstance says for a normal end.
        const int nExitCode = pApp->ExitInstance();
        nReturnCode = nExitCode != 0 ? nExitCode : 1;
    } else {
        nReturnCode = pApp->Run();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Qt's Wayland client can deadlock while it tears its display down: the
    // display waits for its event thread, which waits for a read that this
    // thread never makes, and the program would hang after its window has
    // gone. Everything of the program's own has ended by now (the settings
    // are written, the files closed), so a Wayland session leaves without
    // that teardown.
    if (QGuiApplication::platformName().startsWith("wayland")) {
        std::fflush(nullptr);
        std::_Exit(nReturnCode);
    }
    return nReturnCode;
}
