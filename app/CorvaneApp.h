#pragma once
// The application: start-up in InitInstance, and Help>About. File New and
// the framework's File Open are the framework's own handlers.

#include "platform/6-docview/WinApp.h"

class CCorvaneApp : public CWinApp {
public:
    // The application's name comes from the string AFX_IDS_APP_TITLE.
    CCorvaneApp();

    // OLE, the settings key, the recent-file list, the document template
    // and the command line; FALSE ends the program.
    BOOL InitInstance() override;

    void OnAppAbout();

protected:
    DECLARE_MESSAGE_MAP()
};

// The one application object of the program.
extern CCorvaneApp g_app;
