#include "platform/1-core/UsableProcessors.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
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

}  // namespace

int CountProcessorsInAffinity()
{
    const int inMask = static_cast<int>(ProcessorsInMask().size());
    if (inMask > 0)
        return inMask;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

std::vector<int> ProcessorsInAffinity() { return ProcessorsInMask(); }
