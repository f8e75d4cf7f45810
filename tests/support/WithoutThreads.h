#pragma once
// Runs a check in a child process that the system gives no thread: one that
// may have no more processes than it is (RLIMIT_NPROC). The limit binds only
// a user without the right to exceed it, so root first becomes nobody. This
// is the system's own refusal, which reaches every copy of the code, a
// shared library's too.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <system_error>
#include <thread>

enum class WithoutThreads {
    Passed,
    Failed,
    // The system started a thread all the same: the check could not run.
    NotRefused,
    // The child ended by a signal or an exit of its own.
    Crashed,
};

inline WithoutThreads RunWithoutThreads(const std::function<bool()>& check)
{
    const pid_t child = fork();
    if (child < 0)
        return WithoutThreads::Crashed;
    if (child == 0) {
        // _exit throughout: the leak checker's own thread could not start
        // either.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        const rlimit none = {1, 1};
        if (setrlimit(RLIMIT_NPROC, &none) != 0)
            _exit(2);
        try {
            std::thread([] {}).join();
            _exit(2);
        } catch (const std::system_error&) {
        }
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return WithoutThreads::Crashed;
    switch (WEXITSTATUS(status)) {
    case 0:
        return WithoutThreads::Passed;
    case 1:
        return WithoutThreads::Failed;
    case 2:
        return WithoutThreads::NotRefused;
    default:
        return WithoutThreads::Crashed;
    }
}
