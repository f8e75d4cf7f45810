#pragma once
// The program's arguments: recorded once at start-up, then read by
// CWinApp::ParseCommandLine into a CCommandLineInfo.

#include "platform/1-core/Types.h"

class CCommandLineInfo {
public:
    enum { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing = -1 } m_nShellCommand;

    CCommandLineInfo();
    virtual ~CCommandLineInfo() = default;
    // Called for each argument. Flags begin with '-' and arrive without it;
    // none means anything to this platform.
    virtual void ParseParam(LPCTSTR pszParam, BOOL bFlag, BOOL bLast);

    CString m_strFileName;
};

// Records the program's arguments (argv[0] is the program itself).
void AfxSetCommandLine(int argc, char* argv[]);
