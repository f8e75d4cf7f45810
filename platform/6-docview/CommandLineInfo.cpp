#include "platform/6-docview/CommandLineInfo.h"

#include "platform/6-docview/WinApp.h"

#include <vector>

namespace {

// The arguments after the program's name, as AfxWinMain (or a test) left
// them once the toolkit took its own options out.
std::vector<CString> g_arguments;

}  // namespace

void AfxSetCommandLine(int argc, char* argv[])
{
    g_arguments.clear();
    for (int i = 1; i < argc; ++i)
        g_arguments.emplace_back(argv[i] ? argv[i] : "");
}

CCommandLineInfo::CCommandLineInfo() : m_nShellCommand(FileNew) {}

void CCommandLineInfo::ParseParam(LPCTSTR pszParam, BOOL bFlag, BOOL)
{
    if (bFlag)
        return;
    if (m_strFileName.IsEmpty()) {
        m_strFileName = pszParam ? pszParam : "";
        m_nShellCommand = FileOpen;
    }
}

void CWinApp::ParseCommandLine(CCommandLineInfo& rCmdInfo)
{
    // After "--" every argument is a parameter, whatever it starts with, as
    // POSIX programs take it; "--" itself is neither.
    bool bOptionsEnded = false;
    for (std::size_t i = 0; i < g_arguments.size(); ++i) {
        const CString& argument = g_arguments[i];
        if (!bOptionsEnded && argument == "--") {
            bOptionsEnded = true;
            continue;
        }
        const bool bFlag = !bOptionsEnded && argument.size() > 1 && argument[0] == '-';
        const bool bLast = i + 1 == g_arguments.size();
        rCmdInfo.ParseParam(bFlag ? argument.c_str() + 1 : argument.c_str(), bFlag, bLast);
    }
}
