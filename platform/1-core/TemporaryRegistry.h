#pragma once
// The named temporary files that exist at this moment, removed by a handler
// of SIGTERM, SIGINT and SIGHUP before the process ends with the usual status
// of that signal. The handler is signal-safe: it only reads a fixed table of
// pointers and unlinks the names.
//
// A signal that the process ignores (nohup) or handles itself keeps its
// disposition; the handler is installed with the first registration.

#include <csignal>

// Adds a name, owned by the caller, that must stay valid until it is
// unregistered. More files at once than the table holds are still written,
// only without clean-up on a signal.
void RegisterTemporary(const char* pszName);
// Takes the name out again; the same pointer as registered.
void UnregisterTemporary(const char* pszName);

// Holds back the termination signals in this thread while a named file comes
// into being or goes away together with its registration, so that the
// handler never sees one without the other.
class CTerminationSignalsHeld {
public:
    CTerminationSignalsHeld();
    ~CTerminationSignalsHeld();
    CTerminationSignalsHeld(const CTerminationSignalsHeld&) = delete;
    CTerminationSignalsHeld& operator=(const CTerminationSignalsHeld&) = delete;

private:
    sigset_t m_previous;
};
