/*
 * Start-up registers the document template, then lets the command line decide the first document.
 * The main window is shown only once that has succeeded. Menu commands arrive later through the
 * message map.
 */
#include "app/CorvaneApp.h"

#include "app/AboutDialog.h"
#include "app/CorvaneView.h"
#include "app/MainFrm.h"
#include "doc/CorvaneDoc.h"
#include "platform/6-docview/DocTemplate.h"
#include "platform/6-docview/FrameWnd.h"
#include "res/Resource.h"

BEGIN_MESSAGE_MAP(CCorvaneApp, CWinApp)
    ON_COMMAND(ID_APP_ABOUT, OnAppAbout)
    ON_COMMAND(ID_FILE_NEW, CWinApp::OnFileNew)
    ON_COMMAND(ID_FILE_OPEN, CWinApp::OnFileOpen)
END_MESSAGE_MAP()

CCorvaneApp::CCorvaneApp() = default;

BOOL CCorvaneApp::InitInstance()
{
    AfxEnableControlContainer();
    // Only the clipboard copy needs OLE; start-up goes on without it.
    AfxOleInit();
    Enable3dControls();
    SetRegistryKey("Corvane");
    // Reads up to 4 recent files from the settings, so SetRegistryKey comes first.
    LoadStdProfileSettings(4);
    AddDocTemplate(new CSingleDocTemplate(IDR_MAINFRAME, RUNTIME_CLASS(CCorvaneDoc), RUNTIME_CLASS(CMainFrame),
                                          RUNTIME_CLASS(CCorvaneView)));
    CCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo);
    // The first document is made through the template, which must be registered by now.
    if (!ProcessShellCommand(cmdInfo))
        return FALSE;
    m_pMainWnd->ShowWindow(SW_SHOW);
    m_pMainWnd->UpdateWindow();
    return TRUE;
}

void CCorvaneApp::OnAppAbout()
{
    CAboutDialog aboutDlg;
    aboutDlg.DoModal();
}
