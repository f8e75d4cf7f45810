#pragma once
// The application object: start-up, the message loop, the document
// templates, the per-user settings and the recent-file list. The program has
// exactly one, constructed before AfxWinMain runs.

#include "platform/3-window/CmdTarget.h"
#include "platform/6-docview/CommandLineInfo.h"
#include "platform/6-docview/RecentFileList.h"

#include <memory>
#include <vector>

class CDocTemplate;
class CDocument;
class CWinApp;
class CWnd;

CWinApp* AfxGetApp();

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // Without a name the application takes its name from AFX_IDS_APP_TITLE.
    explicit CWinApp(LPCTSTR lpszAppName = nullptr);
    ~CWinApp() override;
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual BOOL InitApplication();
    virtual BOOL InitInstance();
    // Runs the message loop until the main window closes.
    virtual int Run();
    // Tries once more to write the changes that the recent-file list could
    // not write before. Returns the exit code.
    virtual int ExitInstance();
    // Called by the message loop each time it is about to wait for events,
    // first with lCount 0, then with 1, 2, ... for as long as it returns TRUE
    // (TRUE asks for more idle time); the count starts again at the next
    // wait. The default updates the main frame's bars and returns FALSE.
    virtual BOOL OnIdle(LONG lCount);

    // The name in message-box captions and the settings' file name.
    LPCTSTR GetAppName() const;

    // The settings then live under key/application name (a QSettings
    // organisation and application: ~/.config/key/name.conf).
    void SetRegistryKey(LPCTSTR lpszRegistryKey);
    LPCTSTR GetRegistryKey() const { return m_strRegistryKey.c_str(); }
    LPCTSTR GetProfileName() const { return m_strProfileName.c_str(); }

    // Loads the recent-file list with room for nMaxMRU entries (at most 16).
    void LoadStdProfileSettings(UINT nMaxMRU = 4);
    virtual void AddToRecentFileList(LPCTSTR lpszPathName);
    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }

    // The application owns the template from here on.
    void AddDocTemplate(CDocTemplate* pTemplate);
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszFileName);
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL bEndSession);

    // Reads the arguments that AfxWinMain (or AfxSetCommandLine) recorded.
    void ParseCommandLine(CCommandLineInfo& rCmdInfo);
    // No argument: File New; a path: open it. FALSE when that failed or no
    // main window came of it.
    BOOL ProcessShellCommand(CCommandLineInfo& rCmdInfo);

    // What this platform needs of these is nothing, or little.
    BOOL Enable3dControls() { return TRUE; }

    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    void OnFileNew();
    // The framework's own open: its own file dialog, then the template.
    void OnFileOpen();
    // Closes the main window, which asks to save first.
    void OnAppExit();
    BOOL OnOpenRecentFile(UINT nID);
    void OnUpdateRecentFileMenu(CCmdUI* pCmdUI);

    CWnd* m_pMainWnd = nullptr;

protected:
    void OnFileMruFile(UINT nID);

private:
    void ResolveAppName() const;
    // Says once, in the status bar, that the recent-file list could not be
    // written, as soon as there is a status bar to say it in.
    void ReportUnwrittenRecentFiles();

    mutable CString m_strAppName;
    CString m_strRegistryKey;
    CString m_strProfileName;
    std::vector<std::unique_ptr<CDocTemplate>> m_templateList;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    bool m_bUnwrittenRecentFilesReported = false;

    DECLARE_MESSAGE_MAP()
};

// The entry point: makes the toolkit's application, then runs the one
// CWinApp's InitInstance, its message loop and its ExitInstance. The
// program's main registers its resources and calls this.
int AfxWinMain(int argc, char* argv[]);

// Ends the message loop of Run with nExitCode; nothing while no loop runs.
void AfxPostQuitMessage(int nExitCode);

// Control containers and OLE need no set-up on this platform; the clipboard
// works without it.
void AfxEnableControlContainer();
BOOL AfxOleInit();
