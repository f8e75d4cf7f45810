#include "platform/1-core/ProcessorCount.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace {

// Far beyond any machine; a mask that does not fit even this is not read.
constexpr int kLargestMaskProcessors = 1 << 16;

std::vector<int> ProcessorsInMask()
{
    // A machine with more processors than a cpu_set_t holds refuses the
    // fixed-size set with EINVAL; a larger one is then tried.
    for (int processors = CPU_SETSIZE; processors <= kLargestMaskProcessors; processors *= 2) {
        cpu_set_t* pSet = CPU_ALLOC(processors);
        if (!pSet)
            return {};
        const std::size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, pSet);
        const int result = ::sched_getaffinity(0, size, pSet);
        const int error = errno;
        std::vector<int> numbers;
        if (result == 0)
            for (int cpu = 0; cpu < processors; ++cpu)
                if (CPU_ISSET_S(cpu, size, pSet))
                    numbers.push_back(cpu);
        CPU_FREE(pSet);
        if (result == 0 || error != EINVAL)
            return numbers;
    }
    return {};
}

// Long enough for every processor's times to move by a few clock ticks
// (10 ms each), short beside a picture that is worth several threads. Only
// a run under a narrowed mask on a machine with other work takes two
// samples, and it waits for what its reading has not already spent.
constexpr auto kSampleWindow = std::chrono::milliseconds(30);

struct CProcessorTimes {
    std::uint64_t nIdle = 0;
    std::uint64_t nTotal = 0;
};

// The "cpuN" lines of /proc/stat by processor number.
std::map<int, CProcessorTimes> ParseProcessorTimes(const std::string& stat)
{
    std::map<int, CProcessorTimes> times;
    std::istringstream lines(stat);
    std::string line;
    while (std::getline(lines, line)) {
        int cpu = -1;
        unsigned long long fields[8] = {};
        int consumed = 0;
        if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9')
            continue;
        if (std::sscanf(line.c_str(), "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu%n", &cpu, &fields[0], &fields[1],
                        &fields[2], &fields[3], &fields[4], &fields[5], &fields[6], &fields[7], &consumed) < 5 ||
            cpu < 0)
            continue;
        // Idle and waiting for the disk both leave the processor free;
        // guest time is already counted in user time.
        CProcessorTimes entry;
        entry.nIdle = fields[3] + fields[4];
        for (const unsigned long long field : fields)
            entry.nTotal += field;
        times[cpu] = entry;
    }
    return times;
}

std::string ReadText(const char* pszPath)
{
    std::ifstream file(pszPath);
    std::ostringstream text;
    text << file.rdbuf();
    return file ? text.str() : std::string();
}

}  // namespace

int CountUsableProcessors()
{
    const int inMask = static_cast<int>(ProcessorsInMask().size());
    if (inMask > 0)
        return inMask;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<int> UsableProcessorNumbers() { return ProcessorsInMask(); }

int ThreadBudget(int nAsked) { return nAsked > 0 ? nAsked : CountUsableProcessors(); }

int IdleProcessorsOf(int usable, const char* pszLoadAverage)
{
    double averages[3] = {};
    long running = 0;
    long tasks = 0;
    if (std::sscanf(pszLoadAverage, "%lf %lf %lf %ld/%ld", &averages[0], &averages[1], &averages[2], &running,
                    &tasks) != 5 ||
        running < 1)
        return usable;
    // This thread is one of the running tasks; the others hold a processor
    // each.
    const long others = running - 1;
    return others >= usable ? 1 : usable - static_cast<int>(others);
}

int IdleProcessorsBetween(const std::vector<int>& usable, const std::string& statBefore, const std::string& statAfter)
{
    const std::map<int, CProcessorTimes> before = ParseProcessorTimes(statBefore);
    const std::map<int, CProcessorTimes> after = ParseProcessorTimes(statAfter);
    int idle = 0;
    for (const int cpu : usable) {
        const auto first = before.find(cpu);
        const auto second = after.find(cpu);
        if (first == before.end() || second == after.end() || second->second.nTotal <= first->second.nTotal ||
            second->second.nIdle < first->second.nIdle) {
            ++idle;
            continue;
        }
        const std::uint64_t total = second->second.nTotal - first->second.nTotal;
        const std::uint64_t idleTicks = second->second.nIdle - first->second.nIdle;
        if (idleTicks * 2 > total)
            ++idle;
    }
    return idle;
}

std::vector<int> CSystemProcessorLoad::UsableProcessors() { return UsableProcessorNumbers(); }

std::string CSystemProcessorLoad::LoadAverage() { return ReadText("/proc/loadavg"); }

std::string CSystemProcessorLoad::ProcessorTimes()
{
    m_lastSample = std::chrono::steady_clock::now();
    return ReadText("/proc/stat");
}

void CSystemProcessorLoad::WaitBetweenSamples() { std::this_thread::sleep_until(m_lastSample + kSampleWindow); }

CIdleProcessorCount::CIdleProcessorCount(CProcessorLoadSource& source) : m_source(source)
{
    m_usable = source.UsableProcessors();
    m_nUsable = m_usable.empty() ? CountUsableProcessors() : static_cast<int>(m_usable.size());
    const std::string load = source.LoadAverage();
    m_nLeast = IdleProcessorsOf(m_nUsable, load.c_str());
    if (m_nLeast == m_nUsable || m_usable.empty())
        return;
    m_firstSample = source.ProcessorTimes();
    const std::map<int, CProcessorTimes> processors = ParseProcessorTimes(m_firstSample);
    // A mask of every processor there is: the machine-wide count is theirs.
    const bool bWholeMachine = std::all_of(processors.begin(), processors.end(), [&](const auto& entry) {
        return std::find(m_usable.begin(), m_usable.end(), entry.first) != m_usable.end();
    });
    m_bSettled = processors.empty() || bWholeMachine;
}

int CIdleProcessorCount::Count()
{
    if (m_bSettled)
        return m_nLeast;
    m_source.WaitBetweenSamples();
    const std::string second = m_source.ProcessorTimes();
    m_nLeast = std::max({m_nLeast, IdleProcessorsBetween(m_usable, m_firstSample, second), 1});
    m_bSettled = true;
    return m_nLeast;
}

int CountIdleProcessors(CProcessorLoadSource& source)
{
    CIdleProcessorCount count(source);
    return count.Count();
}

int CountIdleProcessors()
{
    CSystemProcessorLoad system;
    return CountIdleProcessors(system);
}

CFileThreadCount::CFileThreadCount(int nAsked, CProcessorLoadSource& source) : m_nAsked(nAsked)
{
    if (nAsked <= 0)
        m_idle.emplace(source);
}
