/*
 * Runs the start-up calls in order and returns FALSE when the shell command fails, before the main
 * window is touched.
 */
#include "ProgramStart.h"

BOOL StartSingleDocumentProgram(CWinApp& app, CDocTemplate* pTemplate)
{
    app.SetRegistryKey("Corvane");
    app.LoadStdProfileSettings(4);
    app.AddDocTemplate(pTemplate);
    CCommandLineInfo cmdInfo;
    app.ParseCommandLine(cmdInfo);
    if (!app.ProcessShellCommand(cmdInfo))
        return FALSE;
    app.m_pMainWnd->ShowWindow(SW_SHOW);
    app.m_pMainWnd->UpdateWindow();
    return TRUE;
}
