// The test program as a process of its own: the framework's entry point, its
// message loop and its end. With FRAMEWORK_TEST_EXIT set it chooses
// File>Exit as soon as the loop runs; with FRAMEWORK_TEST_REPORT_FRAME it
// first prints where its frame shows: "frame LEFT TOP RIGHT BOTTOM client
// WIDTH HEIGHT".

#include "TestProgram.h"

#include <cstdio>
#include <cstdlib>

namespace {

class CAutoExitApp : public CTestApp {
public:
    BOOL InitInstance() override
    {
        if (!CTestApp::InitInstance())
            return FALSE;
        if (std::getenv("FRAMEWORK_TEST_REPORT_FRAME")) {
            RECT frame{};
            RECT client{};
            m_pMainWnd->GetWindowRect(&frame);
            m_pMainWnd->GetClientRect(&client);
            std::printf("frame %ld %ld %ld %ld client %ld %ld\n", static_cast<long>(frame.left),
                        static_cast<long>(frame.top), static_cast<long>(frame.right), static_cast<long>(frame.bottom),
                        static_cast<long>(client.right - client.left), static_cast<long>(client.bottom - client.top));
            std::fflush(stdout);
        }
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
