#include "platform/1-core/TemporaryRegistry.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A slot holds a pointer to a name owned by its file, set only while the
// file exists.
constexpr int kTemporarySlots = 16;
std::atomic<const char*> g_apTemporaryNames[kTemporarySlots];
std::once_flag g_handlersInstalled;

void RemoveTemporariesAndEnd(int nSignal)
{
    const int savedErrno = errno;
    for (std::atomic<const char*>& slot : g_apTemporaryNames)
        if (const char* pszName = slot.load())
            ::unlink(pszName);
    // The signal's own action ends the process with the status a caller
    // expects; it is blocked while this handler runs, so raising it leaves it
    // pending until the mask lets it through.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(nSignal, &action, nullptr);
    ::raise(nSignal);
    sigset_t signal;
    sigemptyset(&signal);
    sigaddset(&signal, nSignal);
    ::pthread_sigmask(SIG_UNBLOCK, &signal, nullptr);
    errno = savedErrno;
}

// Only signals that would end the process anyway get the handler: one that
// the process ignores (nohup) or handles itself keeps its disposition.
void InstallHandlers()
{
    for (int nSignal : kTerminationSignals) {
        struct sigaction previous {};
        if (::sigaction(nSignal, nullptr, &previous) != 0)
            continue;
        if ((previous.sa_flags & SA_SIGINFO) || previous.sa_handler != SIG_DFL)
            continue;
        struct sigaction action {};
        action.sa_handler = RemoveTemporariesAndEnd;
        sigemptyset(&action.sa_mask);
        for (int nOther : kTerminationSignals)
            sigaddset(&action.sa_mask, nOther);
        action.sa_flags = SA_RESTART;
        ::sigaction(nSignal, &action, nullptr);
    }
}

}  // namespace

void RegisterTemporary(const char* pszName)
{
    std::call_once(g_handlersInstalled, InstallHandlers);
    for (std::atomic<const char*>& slot : g_apTemporaryNames) {
        const char* pszFree = nullptr;
        if (slot.compare_exchange_strong(pszFree, pszName))
            return;
    }
}

void UnregisterTemporary(const char* pszName)
{
    for (std::atomic<const char*>& slot : g_apTemporaryNames) {
        const char* pszExpected = pszName;
        if (slot.compare_exchange_strong(pszExpected, nullptr))
            return;
    }
}

CTerminationSignalsHeld::CTerminationSignalsHeld()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (int nSignal : kTerminationSignals)
        sigaddset(&signals, nSignal);
    ::pthread_sigmask(SIG_BLOCK, &signals, &m_previous);
}

CTerminationSignalsHeld::~CTerminationSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
