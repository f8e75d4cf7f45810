#pragma once
// Narrows the calling thread's affinity mask to its first few processors for
// a scope, as taskset does for a process, and puts the mask back at its end.

#include <sched.h>

class CAffinityScope {
public:
    // Keeps the first nProcessors of the mask; Narrowed() tells whether the
    // mask held that many.
    explicit CAffinityScope(int nProcessors)
    {
        CPU_ZERO(&m_old);
        if (sched_getaffinity(0, sizeof m_old, &m_old) != 0 || CPU_COUNT(&m_old) < nProcessors)
            return;
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < nProcessors; ++cpu) {
            if (CPU_ISSET(cpu, &m_old)) {
                CPU_SET(cpu, &narrow);
                ++kept;
            }
        }
        m_bNarrowed = sched_setaffinity(0, sizeof narrow, &narrow) == 0;
    }
    ~CAffinityScope()
    {
        if (m_bNarrowed)
            sched_setaffinity(0, sizeof m_old, &m_old);
    }
    CAffinityScope(const CAffinityScope&) = delete;
    CAffinityScope& operator=(const CAffinityScope&) = delete;

    bool Narrowed() const { return m_bNarrowed; }

private:
    cpu_set_t m_old;
    bool m_bNarrowed = false;
};
