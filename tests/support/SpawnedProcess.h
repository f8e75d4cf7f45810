#pragma once
// A child process started without a shell, with its stdin and stdout on
// pipes to the test, for tests that must act while the child runs (send it a
// signal, feed it input). Every wait has a generous deadline that only ends a
// hung child; a child still running when its object goes is killed.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

class CSpawnedProcess {
public:
    CSpawnedProcess() = default;
    CSpawnedProcess(const CSpawnedProcess&) = delete;
    CSpawnedProcess& operator=(const CSpawnedProcess&) = delete;
    ~CSpawnedProcess()
    {
        CloseStdin();
        if (m_hStdout >= 0)
            ::close(m_hStdout);
        if (m_nPid > 0) {
            ::kill(m_nPid, SIGKILL);
            ::waitpid(m_nPid, nullptr, 0);
        }
    }

    // The child's stderr stays the test's, so that its complaints show in
    // the log. The termination signals start at their default action, even
    // where the test runs with them ignored (a background job).
    bool Start(const std::vector<std::string>& arguments)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(fromChild, O_CLOEXEC) != 0) {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int nSignal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXFSZ})
            sigaddset(&defaults, nSignal);
        sigset_t noneBlocked;
        sigemptyset(&noneBlocked);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setsigmask(&attributes, &noneBlocked);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int result = ::posix_spawn(&m_nPid, argv[0], &actions, &attributes, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        m_hStdin = toChild[1];
        m_hStdout = fromChild[0];
        if (result != 0)
            m_nPid = -1;
        return result == 0;
    }

    pid_t Pid() const { return m_nPid; }

    // TRUE once the child has ended; it stays to be waited for.
    bool HasEnded() const
    {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(m_nPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == m_nPid;
    }

    bool WriteStdin(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t put = ::write(m_hStdin, bytes.data() + done, bytes.size() - done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return false;
            done += static_cast<std::size_t>(put);
        }
        return true;
    }

    void CloseStdin()
    {
        if (m_hStdin >= 0)
            ::close(m_hStdin);
        m_hStdin = -1;
    }

    // Reads stdout until the text holds the marker or the child closes it.
    std::string ReadUntil(const std::string& marker)
    {
        std::string text;
        char buffer[65536];
        while (text.find(marker) == std::string::npos || marker.empty()) {
            pollfd ready{m_hStdout, POLLIN, 0};
            if (::poll(&ready, 1, kDeadlineMs) <= 0)
                break;
            const ssize_t got = ::read(m_hStdout, buffer, sizeof(buffer));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text;
    }

    // Everything the child writes to stdout until it closes it.
    std::string ReadAll() { return ReadUntil(""); }

    // The raw wait status; -1 when the child had to be killed at the deadline.
    int Wait()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDeadlineMs);
        int status = 0;
        while (::waitpid(m_nPid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the child did not end";
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        m_nPid = -1;
        return status;
    }

private:
    static constexpr int kDeadlineMs = 60000;

    pid_t m_nPid = -1;
    int m_hStdin = -1;
    int m_hStdout = -1;
};
