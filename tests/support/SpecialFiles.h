#pragma once
// Names that are not regular files, made in a test's folder: a FIFO whose
// writer waits on a thread of its own, and a bound local socket. Both go
// again with their objects.

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// The writer waits in open() until some reader opens the other end, then
// writes the text and closes, so that a reader that got there reads the
// text to its end. Finish lets a writer that nobody met through, with a
// reader of its own that reads nothing, so that no test waits for it.
class CWaitingFifoWriter {
public:
    CWaitingFifoWriter(std::string path, std::string text) : m_strPath(std::move(path)), m_strText(std::move(text))
    {
        if (::mkfifo(m_strPath.c_str(), 0600) != 0)
            return;
        m_bMade = true;
        m_thread = std::thread([this] {
            const int hPipe = ::open(m_strPath.c_str(), O_WRONLY | O_CLOEXEC);
            if (hPipe < 0)
                return;
            m_bMet.store(!m_bFinishing.load());
            // A reader that has gone makes the write fail with EPIPE instead
            // of ending the test with SIGPIPE, which this thread holds back.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            ::pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            (void)!::write(hPipe, m_strText.data(), m_strText.size());
            ::close(hPipe);
        });
    }
    ~CWaitingFifoWriter()
    {
        Finish();
        if (m_bMade)
            ::unlink(m_strPath.c_str());
    }
    CWaitingFifoWriter(const CWaitingFifoWriter&) = delete;
    CWaitingFifoWriter& operator=(const CWaitingFifoWriter&) = delete;

    bool IsValid() const { return m_bMade; }

    // Ends the writer. True when a reader other than Finish's met it.
    bool Finish()
    {
        if (!m_thread.joinable())
            return m_bMet.load();
        m_bFinishing.store(true);
        const int hReader = ::open(m_strPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread.join();
        if (hReader >= 0)
            ::close(hReader);
        return m_bMet.load();
    }

private:
    std::string m_strPath;
    std::string m_strText;
    bool m_bMade = false;
    std::atomic<bool> m_bFinishing{false};
    std::atomic<bool> m_bMet{false};
    std::thread m_thread;
};

// A local stream socket bound at the path: a name that open() refuses with
// ENXIO.
class CBoundSocket {
public:
    explicit CBoundSocket(std::string path) : m_strPath(std::move(path))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (m_strPath.size() >= sizeof(address.sun_path))
            return;
        std::memcpy(address.sun_path, m_strPath.c_str(), m_strPath.size() + 1);
        m_hSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_hSocket >= 0 && ::bind(m_hSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(m_hSocket);
            m_hSocket = -1;
        }
    }
    ~CBoundSocket()
    {
        if (m_hSocket >= 0) {
            ::close(m_hSocket);
            ::unlink(m_strPath.c_str());
        }
    }
    CBoundSocket(const CBoundSocket&) = delete;
    CBoundSocket& operator=(const CBoundSocket&) = delete;

    bool IsValid() const { return m_hSocket >= 0; }

private:
    std::string m_strPath;
    int m_hSocket = -1;
};

// The kind of file at the path, links not followed; 0 when there is none.
inline unsigned FileKind(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0u;
}
