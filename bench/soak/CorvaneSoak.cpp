// Long use of the window program. The real application runs its own message
// loop and is driven from its idle time through the command route, as its
// menus and keys drive it: N cycles of Edit>Controls answered with Apply,
// Edit>Undo and Edit>Copy on a 24-megapixel picture, the clipboard read back
// by another program (xclip) every P cycles and compared with the document's
// picture, then M File>Open of different files. It prints resident memory
// and times as it goes; it is not a test (ctest runs it once, tiny, through
// bench/soak/run-soak.sh, to see that it still runs).
//
//   corvane_soak [--cycles N] [--every K] [--peer-every P] [--opens M]
//                [--width W] [--height H]
//
// It needs an X display, since the clipboard is the X server's, and xclip;
// bench/soak/run-soak.sh starts Xvfb and openbox for it. The settings go to
// a folder of its own, which it removes at the end with its pictures.

#include "bench/soak/DrivenApp.h"
#include "platform/1-core/Bitmap.h"
#include "platform/4-dialogs/Dialog.h"
#include "platform/4-dialogs/FileDialog.h"
#include "res/CorvaneResources.h"
#include "res/Resource.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <getopt.h>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

struct CSoakOptions {
    int nCycles = 500;
    int nEvery = 25;
    int nPeerEvery = 50;
    int nOpens = 200;
    int nWidth = 6000;
    int nHeight = 4000;
};

// VmRSS and VmHWM of this process in kB, from /proc/self/status.
struct CMemory {
    long nResidentKb = -1;
    long nPeakKb = -1;
};

CMemory ReadMemory()
{
    CMemory memory;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            memory.nResidentKb = std::atol(line.c_str() + 6);
        else if (line.rfind("VmHWM:", 0) == 0)
            memory.nPeakKb = std::atol(line.c_str() + 6);
    }
    return memory;
}

// A 24-bit BMP of the size, its pixels a pattern that differs with the seed
// and spans the whole range of brightness, so that every row of the
// effect's detail table is used.
bool WritePicture(const std::string& path, int nWidth, int nHeight, unsigned nSeed)
{
    const std::uint64_t nStride = (static_cast<std::uint64_t>(nWidth) * 3 + 3) & ~std::uint64_t{3};
    const std::uint64_t nBits = nStride * static_cast<std::uint64_t>(nHeight);
    if (nBits > UINT32_MAX - 54)
        return false;
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = static_cast<DWORD>(file.bfOffBits + nBits);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(BITMAPINFOHEADER);
    info.biWidth = nWidth;
    info.biHeight = nHeight;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biSizeImage = static_cast<DWORD>(nBits);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&file), sizeof(file));
    out.write(reinterpret_cast<const char*>(&info), sizeof(info));
    std::vector<char> row(static_cast<std::size_t>(nStride), 0);
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            const unsigned v = static_cast<unsigned>(x * 7 + y * 13) ^ (static_cast<unsigned>(x * y) >> 6) ^ nSeed;
            row[static_cast<std::size_t>(x) * 3] = static_cast<char>(v);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<char>(v >> 3);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<char>(v >> 5);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    return static_cast<bool>(out);
}

// The clipboard's picture as another program reads it: xclip writes the
// image/bmp form into a file, while this program's loop goes on serving the
// selection.
class CClipboardPeer {
public:
    explicit CClipboardPeer(std::string outputPath) : m_strOutput(std::move(outputPath)) {}

    bool Start()
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_strOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        char program[] = "xclip";
        char selection[] = "-selection";
        char clipboard[] = "clipboard";
        char target[] = "-t";
        char type[] = "image/bmp";
        char output[] = "-o";
        char* argv[] = {program, selection, clipboard, target, type, output, nullptr};
        const int nResult = posix_spawnp(&m_nPid, "xclip", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        m_started = Clock::now();
        return nResult == 0;
    }

    // True once the peer has ended; bSucceeded says whether it exited with 0.
    bool Ended(bool& bSucceeded)
    {
        int status = 0;
        const pid_t done = ::waitpid(m_nPid, &status, WNOHANG);
        if (done == 0)
            return false;
        bSucceeded = done == m_nPid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return true;
    }

    Clock::duration Elapsed() const { return Clock::now() - m_started; }
    const std::string& OutputPath() const { return m_strOutput; }

private:
    std::string m_strOutput;
    pid_t m_nPid = -1;
    Clock::time_point m_started;
};

// What the clipboard offered equals the document's picture: the bits behind
// the file header's offset, byte for byte.
bool SameBits(const std::string& path, const CDib& dib)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < sizeof(BITMAPFILEHEADER) || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    BITMAPFILEHEADER file{};
    std::memcpy(&file, bytes.data(), sizeof(file));
    if (file.bfOffBits > bytes.size() || bytes.size() - file.bfOffBits != dib.m_dwImageBytes)
        return false;
    return std::memcmp(bytes.data() + file.bfOffBits, dib.m_pBits, dib.m_dwImageBytes) == 0;
}

class CSoakApp : public CDrivenApp {
public:
    CSoakApp(CSoakOptions options, std::string folder, std::vector<std::string> openFiles)
        : CDrivenApp("soak"), m_options(options), m_strFolder(std::move(folder)), m_openFiles(std::move(openFiles)),
          m_peer(m_strFolder + "/clipboard.bmp")
    {
    }

    BOOL InitInstance() override
    {
        // Installed after the entry point has put the real boxes in place.
        SetMessageBoxSink([this](const CMessageBoxRequest& request) {
            // The question before File>Open drops the changes; anything else
            // is a failure of the run.
            if ((request.type & MB_TYPEMASK) == MB_YESNOCANCEL)
                return IDNO;
            return AnswerUnexpectedMessage(request);
        });
        SetFileDialogSink([this](const CFileDialogRequest&) -> std::optional<CString> {
            if (m_nOpens < static_cast<int>(m_openFiles.size()))
                return CString(m_openFiles[static_cast<std::size_t>(m_nOpens)]);
            return std::nullopt;
        });
        SetModalDialogObserver([this](CDialog& dialog) {
            ++m_nDialogsAnswered;
            dialog.SendMessage(WM_COMMAND, IDOK);
        });
        return CCorvaneApp::InitInstance();
    }

private:
    void Step() override
    {
        if (!Frame() || !Doc()) {
            Fail("the program has no frame or document");
            return;
        }
        // A step ends at the next idle moment, after the repaints it caused;
        // the peer's read is timed on its own.
        const Clock::time_point now = Clock::now();
        if (m_nCycle > 0 && !m_bCycleTimed)
            EndCycle(now);
        if (m_bWaitingForPeer) {
            WaitForPeer();
            return;
        }
        if (m_nCycle < m_options.nCycles) {
            RunCycle(now);
            return;
        }
        if (m_nOpens > 0 && !m_bOpenTimed)
            EndOpen(now);
        if (m_nOpens < static_cast<int>(m_openFiles.size())) {
            RunOpen(now);
            return;
        }
        Finish();
    }

    void RunCycle(Clock::time_point now)
    {
        ++m_nCycle;
        m_cycleStart = now;
        m_bCycleTimed = false;
        const int nAnswered = m_nDialogsAnswered;
        CFrameWnd* pFrame = Frame();
        const CDib& dib = *Doc()->m_pDib;
        // The first cycle checks that Apply changed the picture and Undo
        // brought it back; later ones would only pay for the copies.
        std::vector<BYTE> before;
        if (m_nCycle == 1)
            before.assign(dib.m_pBits, dib.m_pBits + dib.m_dwImageBytes);
        if (!pFrame->RunCommandFromUI(ID_EDIT_CONTROLS) || m_nDialogsAnswered != nAnswered + 1 ||
            !Doc()->m_bUndoAvailable || !Doc()->IsModified() ||
            (m_nCycle == 1 && std::memcmp(before.data(), dib.m_pBits, before.size()) == 0)) {
            Fail("Edit>Controls did not apply the effect");
            return;
        }
        if (!pFrame->RunCommandFromUI(ID_EDIT_UNDO) ||
            (m_nCycle == 1 && std::memcmp(before.data(), dib.m_pBits, before.size()) != 0) ||
            !pFrame->RunCommandFromUI(ID_EDIT_COPY)) {
            Fail("Edit>Undo or Edit>Copy did not run as it should");
            return;
        }
        if (m_options.nPeerEvery > 0 && m_nCycle % m_options.nPeerEvery == 0) {
            if (!m_peer.Start()) {
                Fail("xclip could not be started");
                return;
            }
            m_bWaitingForPeer = true;
        }
    }

    void EndCycle(Clock::time_point now)
    {
        m_bCycleTimed = true;
        const double dMs = Milliseconds(now - m_cycleStart);
        if (m_nCycle == 1)
            m_dFirstCycleMs = dMs;
        m_dLastCycleMs = dMs;
        m_dIntervalMs += dMs;
        ++m_nIntervalCycles;
        if (m_nCycle == 1 || m_nCycle % m_options.nEvery == 0 || m_nCycle == m_options.nCycles) {
            const CMemory memory = ReadMemory();
            std::printf("cycle %5d  resident %8.1f MB  peak %8.1f MB  cycle %8.1f ms  mean of %3d %8.1f ms\n", m_nCycle,
                        memory.nResidentKb / 1024.0, memory.nPeakKb / 1024.0, dMs, m_nIntervalCycles,
                        m_dIntervalMs / m_nIntervalCycles);
            std::fflush(stdout);
            m_dIntervalMs = 0;
            m_nIntervalCycles = 0;
        }
        if (m_nCycle == m_options.nCycles)
            std::printf("cycles done: first %.1f ms, last %.1f ms\n", m_dFirstCycleMs, m_dLastCycleMs);
    }

    void WaitForPeer()
    {
        bool bSucceeded = false;
        if (!m_peer.Ended(bSucceeded)) {
            if (m_peer.Elapsed() > std::chrono::seconds(60)) {
                Fail("xclip did not end within a minute");
                return;
            }
            // The selection is served by the loop; this only keeps the idle
            // steps from spinning while xclip reads.
            ::usleep(1000);
            return;
        }
        m_bWaitingForPeer = false;
        const bool bSame = bSucceeded && SameBits(m_peer.OutputPath(), *Doc()->m_pDib);
        std::error_code error;
        const auto nBytes = std::filesystem::file_size(m_peer.OutputPath(), error);
        std::printf("cycle %5d  peer read %llu bytes in %.1f ms: %s\n", m_nCycle,
                    static_cast<unsigned long long>(error ? 0 : nBytes), Milliseconds(m_peer.Elapsed()),
                    bSame ? "the document's picture" : "NOT the document's picture");
        std::fflush(stdout);
        std::filesystem::remove(m_peer.OutputPath(), error);
        if (!bSame)
            Fail("the clipboard did not hold the picture");
    }

    void RunOpen(Clock::time_point now)
    {
        m_openStart = now;
        m_bOpenTimed = false;
        const std::string& path = m_openFiles[static_cast<std::size_t>(m_nOpens)];
        if (!Frame()->RunCommandFromUI(ID_FILE_OPEN)) {
            Fail("File>Open did not run");
            return;
        }
        ++m_nOpens;
        CCorvaneDoc* pDoc = Doc();
        if (pDoc->m_strPath != path || !pDoc->m_pDib || !pDoc->m_pDib->m_pBits)
            Fail("File>Open did not load the file");
    }

    void EndOpen(Clock::time_point now)
    {
        m_bOpenTimed = true;
        const double dMs = Milliseconds(now - m_openStart);
        m_dIntervalMs += dMs;
        ++m_nIntervalCycles;
        if (m_nOpens == 1 || m_nOpens % m_options.nEvery == 0 || m_nOpens == static_cast<int>(m_openFiles.size())) {
            const CMemory memory = ReadMemory();
            std::printf("open  %5d  resident %8.1f MB  peak %8.1f MB  open  %8.1f ms  mean of %3d %8.1f ms\n", m_nOpens,
                        memory.nResidentKb / 1024.0, memory.nPeakKb / 1024.0, dMs, m_nIntervalCycles,
                        m_dIntervalMs / m_nIntervalCycles);
            std::fflush(stdout);
            m_dIntervalMs = 0;
            m_nIntervalCycles = 0;
        }
    }

    CSoakOptions m_options;
    std::string m_strFolder;
    std::vector<std::string> m_openFiles;
    CClipboardPeer m_peer;
    int m_nCycle = 0;
    int m_nOpens = 0;
    int m_nDialogsAnswered = 0;
    bool m_bCycleTimed = true;
    bool m_bOpenTimed = true;
    bool m_bWaitingForPeer = false;
    Clock::time_point m_cycleStart;
    Clock::time_point m_openStart;
    double m_dFirstCycleMs = 0;
    double m_dLastCycleMs = 0;
    double m_dIntervalMs = 0;
    int m_nIntervalCycles = 0;
};

bool ParseCount(const char* pszText, int nMin, int nMax, int& nValue)
{
    char* pEnd = nullptr;
    const long n = std::strtol(pszText, &pEnd, 10);
    if (!pEnd || *pEnd != '\0' || pEnd == pszText || n < nMin || n > nMax)
        return false;
    nValue = static_cast<int>(n);
    return true;
}

bool ParseOptions(int argc, char* argv[], CSoakOptions& options)
{
    static const option kOptions[] = {
        {"cycles", required_argument, nullptr, 'c'},
        {"every", required_argument, nullptr, 'e'},
        {"peer-every", required_argument, nullptr, 'p'},
        {"opens", required_argument, nullptr, 'o'},
        {"width", required_argument, nullptr, 'w'},
        {"height", required_argument, nullptr, 'h'},
        {nullptr, 0, nullptr, 0},
    };
    for (int c; (c = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
        bool bOk = false;
        switch (c) {
        case 'c':
            bOk = ParseCount(optarg, 0, 1000000, options.nCycles);
            break;
        case 'e':
            bOk = ParseCount(optarg, 1, 1000000, options.nEvery);
            break;
        case 'p':
            bOk = ParseCount(optarg, 0, 1000000, options.nPeerEvery);
            break;
        case 'o':
            bOk = ParseCount(optarg, 0, 100000, options.nOpens);
            break;
        case 'w':
            bOk = ParseCount(optarg, 3, 30000, options.nWidth);
            break;
        case 'h':
            bOk = ParseCount(optarg, 3, 30000, options.nHeight);
            break;
        default:
            break;
        }
        if (!bOk)
            return false;
    }
    return optind == argc;
}

}  // namespace

int main(int argc, char* argv[])
{
    CSoakOptions options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: corvane_soak [--cycles N] [--every K] [--peer-every P] [--opens M] "
                             "[--width W] [--height H]\n");
        return 2;
    }
    char folderTemplate[] = "/tmp/corvane-soak-XXXXXX";
    if (!::mkdtemp(folderTemplate)) {
        std::perror("corvane_soak: mkdtemp");
        return 1;
    }
    const std::string folder = folderTemplate;
    // The run's recent-file list is its own, not the user's.
    ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);

    const std::string picture = folder + "/picture.bmp";
    std::vector<std::string> openFiles;
    bool bWritten = WritePicture(picture, options.nWidth, options.nHeight, 0);
    for (int i = 0; bWritten && i < options.nOpens; ++i) {
        openFiles.push_back(folder + "/open-" + std::to_string(i) + ".bmp");
        bWritten = WritePicture(openFiles.back(), 64 + i % 97, 48 + i % 31, static_cast<unsigned>(i) * 2654435761u);
    }
    if (!bWritten) {
        std::fprintf(stderr, "corvane_soak: cannot write the pictures in %s\n", folder.c_str());
        std::filesystem::remove_all(folder);
        return 1;
    }
    const CMemory before = ReadMemory();
    const std::string peer =
        options.nPeerEvery > 0 ? "every " + std::to_string(options.nPeerEvery) + " cycles" : "never";
    std::printf("soak: %d cycles of Apply, Undo and Copy on %dx%d (%.1f MP), the clipboard read back %s; "
                "%d File>Open of different files. Before start-up: resident %.1f MB\n",
                options.nCycles, options.nWidth, options.nHeight, options.nWidth * double(options.nHeight) / 1e6,
                peer.c_str(), options.nOpens, before.nResidentKb / 1024.0);
    std::fflush(stdout);

    int nResult = 1;
    {
        CSoakApp app(options, folder, openFiles);
        AfxSetResourceTable(GetCorvaneResources());
        std::string programName = "corvane";
        char* arguments[] = {programName.data(), const_cast<char*>(picture.c_str()), nullptr};
        nResult = AfxWinMain(2, arguments);
        if (app.Failed())
            nResult = 1;
    }
    std::filesystem::remove_all(folder);
    return nResult;
}
