// The test program as a process of its own: the framework's entry point, its
// message loop and its end. With FRAMEWORK_TEST_EXIT set it chooses
// File>Exit as soon as the loop runs.

#include "TestProgram.h"

#include <cstdlib>

namespace {

class CAutoExitApp : public CTestApp {
public:
    BOOL InitInstance() override
    {
        if (!CTestApp::InitInstance())
            return FALSE;
        if (std::getenv("FRAMEWORK_TEST_EXIT"))
            m_pMainWnd->PostMessage(WM_COMMAND, ID_APP_EXIT);
        return TRUE;
    }
};

CAutoExitApp g_app;

}  // namespace

int main(int argc, char* argv[])
{
    const char* pszFolder = std::getenv("FRAMEWORK_TEST_PICTURES");
    AfxSetResourceTable(TestResources(pszFolder ? pszFolder : "."));
    return AfxWinMain(argc, argv);
}
