/*
 * Estimates the free processors by subtracting the other running tasks from the affinity count; an
 * unreadable load average leaves that count whole.
 */
#include "effect/ProcessorCount.h"

#include "platform/1-core/UsableProcessors.h"

#include <cstdio>

int CountUsableProcessors() { return CountProcessorsInAffinity(); }

int IdleProcessorsOf(int usable, const char* pszLoadAverage)
{
    double averages[3] = {};
    long running = 0;
    long tasks = 0;
    // A running count below 1 would make others negative and the result exceed usable.
    if (std::sscanf(pszLoadAverage, "%lf %lf %lf %ld/%ld", &averages[0], &averages[1], &averages[2], &running,
                    &tasks) != 5 ||
        running < 1)
        return usable;
    // This thread is one of the running tasks; the others hold a processor
    // each.
    const long others = running - 1;
    // With 8 usable and 3 running, 2 others leave 6. Comparing as long first keeps the cast within
    // int.
    return others >= usable ? 1 : usable - static_cast<int>(others);
}

int CountIdleProcessors()
{
    const int usable = CountUsableProcessors();
    std::FILE* pFile = std::fopen("/proc/loadavg", "re");
    if (!pFile)
        return usable;
    char text[128] = {};
    const bool bRead = std::fgets(text, sizeof text, pFile) != nullptr;
    std::fclose(pFile);
    return bRead ? IdleProcessorsOf(usable, text) : usable;
}
