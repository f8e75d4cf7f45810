#pragma once
// How many processors this process may run on, how many of them are free
// for it, and so how many threads a piece of work takes: the one place that
// decides it, for every thread the program starts.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// The processors of the calling thread's affinity mask, which taskset and
// cpusets narrow, rather than every processor of the machine: threads beyond
// them only take turns. At least 1.
int CountUsableProcessors();

// The numbers of the processors in the affinity mask, in order; empty where
// the mask cannot be read.
std::vector<int> UsableProcessorNumbers();

// The most threads a piece of work may take, the caller's among them: the
// count asked for (--threads, a library caller's own) where it is above 0,
// otherwise one per usable processor.
int ThreadBudget(int nAsked);

// What the idle count is judged from, a system's or a test's.
class CProcessorLoadSource {
public:
    virtual ~CProcessorLoadSource() = default;
    // The numbers of the processors this process may run on; empty where
    // they cannot be told.
    virtual std::vector<int> UsableProcessors() = 0;
    // The text of /proc/loadavg, empty where it cannot be read.
    virtual std::string LoadAverage() = 0;
    // The text of /proc/stat, empty where it cannot be read.
    virtual std::string ProcessorTimes() = 0;
    // Lets the time pass that the two samples of ProcessorTimes are taken
    // across.
    virtual void WaitBetweenSamples() = 0;
};

// The usable processors that no other task keeps busy as a file starts, at
// least 1; every usable processor where that cannot be told. Many copies of
// a program started at once (xargs -P) each take a share, instead of each
// starting a thread per processor.
//
// The kernel's count of running tasks (/proc/loadavg) is machine-wide: all
// usable where it shows no other, and where the process may run on every
// processor it is taken as it stands. Under a narrower mask (taskset) the
// others may all run outside it, so each usable processor is looked at
// itself, over a short while (/proc/stat): those idle for most of it count,
// and never fewer than the machine-wide count leaves.
int CountIdleProcessors(CProcessorLoadSource& source);
int CountIdleProcessors();

// The system's load, from /proc. The wait between samples lasts until 30 ms
// have passed since the last sample, however they were spent.
class CSystemProcessorLoad final : public CProcessorLoadSource {
public:
    std::vector<int> UsableProcessors() override;
    std::string LoadAverage() override;
    std::string ProcessorTimes() override;
    void WaitBetweenSamples() override;

private:
    std::chrono::steady_clock::time_point m_lastSample;
};

// CountIdleProcessors in two steps, so that the while between the samples
// can pass as the caller works (reads its picture): the first look on
// construction, the second in Count, which waits only for what is left.
class CIdleProcessorCount {
public:
    explicit CIdleProcessorCount(CProcessorLoadSource& source);
    // What Count can give: the least and the most.
    int Least() const { return m_nLeast; }
    int Most() const { return m_bSettled ? m_nLeast : m_nUsable; }
    // The count, with the second sample where the first look left it open.
    int Count();

private:
    CProcessorLoadSource& m_source;
    std::vector<int> m_usable;
    int m_nUsable = 1;
    int m_nLeast = 1;
    bool m_bSettled = true;
    std::string m_firstSample;
};

// From the text of /proc/loadavg ("0.52 0.58 0.59 3/467 12345": the fourth
// field counts the running tasks, this thread among them): the usable
// processors that the others leave whatever processors they hold, at least
// 1; all of them for a text that does not read as /proc/loadavg.
int IdleProcessorsOf(int usable, const char* pszLoadAverage);

// Of the processors numbered in usable, those idle for more than half of
// the time between two texts of /proc/stat (the "cpuN" lines: user, nice,
// system, idle, iowait, irq, softirq, steal, ... in clock ticks). A
// processor missing from either text, or whose time did not move, counts
// as idle: it cannot be shown to be busy.
int IdleProcessorsBetween(const std::vector<int>& usable, const std::string& statBefore, const std::string& statAfter);

// The most threads one file's work may take, the caller's among them: the
// count asked for where it is above 0; left to itself, the usable processors
// that are idle as the file starts (CIdleProcessorCount), so that many
// copies of the program started at once share them. In the same two steps.
class CFileThreadCount {
public:
    CFileThreadCount(int nAsked, CProcessorLoadSource& source);
    // What Count can give at most, known at once: whether a second thread
    // may be had.
    int Most() const { return m_idle ? m_idle->Most() : m_nAsked; }
    // The count, with the idle count's second sample where it takes one.
    int Count() { return m_idle ? m_idle->Count() : m_nAsked; }

private:
    int m_nAsked;
    std::optional<CIdleProcessorCount> m_idle;
};
