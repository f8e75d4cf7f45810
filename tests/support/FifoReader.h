#pragma once
// Reads a named pipe on a thread of its own until its writer closes it. The
// pipe is opened without blocking, so that the reader is there before any
// writer opens it (a writer that finds no reader would fail or wait); the
// thread then waits in poll for the data and for the writer's close, a
// minute at most.

#include <cstddef>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>

class CFifoReader {
public:
    // Handle() is negative when the pipe could not be opened, and then no
    // thread runs.
    explicit CFifoReader(const std::string& path) : m_hPipe(::open(path.c_str(), O_RDONLY | O_NONBLOCK))
    {
        if (m_hPipe >= 0)
            m_thread = std::thread([this] { ReadToHangUp(); });
    }
    ~CFifoReader() { Finish(); }
    CFifoReader(const CFifoReader&) = delete;
    CFifoReader& operator=(const CFifoReader&) = delete;

    int Handle() const { return m_hPipe; }

    // Waits for the writer's close; what came through the pipe.
    const std::string& Finish()
    {
        if (m_thread.joinable())
            m_thread.join();
        if (m_hPipe >= 0) {
            ::close(m_hPipe);
            m_hPipe = -1;
        }
        return m_strReceived;
    }

private:
    void ReadToHangUp()
    {
        char buffer[4096];
        for (;;) {
            pollfd ready{m_hPipe, POLLIN, 0};
            if (::poll(&ready, 1, 60000) <= 0)
                break;
            const ssize_t got = ::read(m_hPipe, buffer, sizeof(buffer));
            if (got > 0)
                m_strReceived.append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 && (ready.revents & POLLHUP))
                break;
        }
    }

    int m_hPipe;
    std::string m_strReceived;
    std::thread m_thread;
};
