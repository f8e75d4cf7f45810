#pragma once
// Child processes for tests that need a real X server and real clipboard
// clients. Every wait has a deadline, and a child still running when its
// object goes is ended, so that no failing check leaves a process behind.

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace dibtest {

using Clock = std::chrono::steady_clock;

// The full path of a program on PATH, empty when there is none.
inline std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t colon = dirs.find(':', start);
        if (colon == std::string::npos)
            colon = dirs.size();
        const std::string candidate = dirs.substr(start, colon - start) + "/" + name;
        if (colon > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = colon + 1;
    }
    return {};
}

class CChildProcess {
public:
    struct Options {
        std::map<std::string, std::string> environment;  // set on top of ours
        bool bPipeStdin = false;
        bool bPipeStdout = false;
        int nPassFd = -1;  // a descriptor the child keeps open under its own number
    };

    CChildProcess() = default;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    ~CChildProcess() { Stop(); }

    bool Start(const std::vector<std::string>& argv, const Options& options)
    {
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        if ((options.bPipeStdin && pipe2(in, O_CLOEXEC) != 0) || (options.bPipeStdout && pipe2(out, O_CLOEXEC) != 0))
            return false;

        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const std::string key = text.substr(0, text.find('='));
            if (!options.environment.count(key))
                environment.push_back(text);
        }
        for (const auto& [key, value] : options.environment)
            environment.push_back(key + "=" + value);
        std::vector<char*> args, envp;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        for (const std::string& entry : environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);

        m_pid = fork();
        if (m_pid == 0) {
            const int devNull = open("/dev/null", O_RDWR);
            dup2(options.bPipeStdin ? in[0] : devNull, STDIN_FILENO);
            dup2(options.bPipeStdout ? out[1] : devNull, STDOUT_FILENO);
            if (options.nPassFd >= 0)
                fcntl(options.nPassFd, F_SETFD, 0);
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
        if (options.bPipeStdin) {
            close(in[0]);
            m_stdin = in[1];
        }
        if (options.bPipeStdout) {
            close(out[1]);
            m_stdout = out[0];
        }
        return m_pid > 0;
    }

    // Reads from the child's stdout until the text ends with the marker, the
    // pipe closes or the deadline passes.
    std::string ReadUntil(const std::string& marker, std::chrono::milliseconds timeout)
    {
        return ReadFd(m_stdout, marker, timeout);
    }

    static std::string ReadFd(int fd, const std::string& marker, std::chrono::milliseconds timeout)
    {
        std::string text;
        const auto deadline = Clock::now() + timeout;
        while (fd >= 0 && (marker.empty() || text.find(marker) == std::string::npos)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            pollfd entry{fd, POLLIN, 0};
            if (poll(&entry, 1, static_cast<int>(left)) <= 0)
                break;
            char buffer[65536];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

    void CloseStdin()
    {
        if (m_stdin >= 0)
            close(m_stdin);
        m_stdin = -1;
    }

    // The exit status, or nothing when the child is still running at the
    // deadline.
    std::optional<int> Wait(std::chrono::milliseconds timeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (m_pid > 0) {
            int status = 0;
            const pid_t done = waitpid(m_pid, &status, WNOHANG);
            if (done == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (done < 0 || Clock::now() >= deadline)
                break;
            usleep(10000);
        }
        return std::nullopt;
    }

    void Stop()
    {
        CloseStdin();
        if (m_stdout >= 0)
            close(m_stdout);
        m_stdout = -1;
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGTERM);
        if (!Wait(std::chrono::seconds(3))) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
};

// Runs a program to its end and returns what it wrote, or nothing when it
// failed or overran the deadline.
inline std::optional<std::string> RunForOutput(const std::vector<std::string>& argv,
                                               const CChildProcess::Options& options,
                                               std::chrono::milliseconds timeout)
{
    CChildProcess child;
    CChildProcess::Options withPipe = options;
    withPipe.bPipeStdout = true;
    if (!child.Start(argv, withPipe))
        return std::nullopt;
    std::string output = child.ReadUntil({}, timeout);
    const std::optional<int> status = child.Wait(std::chrono::seconds(2));
    if (!status || *status != 0)
        return std::nullopt;
    return output;
}

}  // namespace dibtest
