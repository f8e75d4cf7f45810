#include "platform/1-core/UsableProcessors.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace {

// Far beyond any machine; a mask that does not fit even this is not read.
constexpr int kLargestMaskProcessors = 1 << 16;

int CountProcessorsInMask()
{
    // A machine with more processors than a cpu_set_t holds refuses the
    // fixed-size set with EINVAL; a larger one is then tried.
    for (int processors = CPU_SETSIZE; processors <= kLargestMaskProcessors; processors *= 2) {
        cpu_set_t* pSet = CPU_ALLOC(processors);
        if (!pSet)
            return 0;
        const std::size_t size = CPU_ALLOC_SIZE(processors);
        CPU_ZERO_S(size, pSet);
        const int result = ::sched_getaffinity(0, size, pSet);
        const int count = result == 0 ? CPU_COUNT_S(size, pSet) : 0;
        const int error = errno;
        CPU_FREE(pSet);
        if (result == 0 || error != EINVAL)
            return count;
    }
    return 0;
}

}  // namespace

int CountProcessorsInAffinity()
{
    const int inMask = CountProcessorsInMask();
    if (inMask > 0)
        return inMask;
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}
