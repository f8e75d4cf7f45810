#include "effect/ProcessorCount.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <string>
#include <vector>

namespace {

// The count follows this thread's affinity mask as taskset would narrow it,
// down to a single processor, and comes back with the whole mask.
TEST(ProcessorCountTest, FollowsTheAffinityMask)
{
    cpu_set_t whole;
    CPU_ZERO(&whole);
    ASSERT_EQ(::sched_getaffinity(0, sizeof whole, &whole), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &whole))
            allowed.push_back(cpu);
    ASSERT_FALSE(allowed.empty());
    EXPECT_EQ(CountUsableProcessors(), static_cast<int>(allowed.size()));

    for (const std::size_t count : {std::size_t{1}, std::size_t{2}}) {
        if (count > allowed.size())
            continue;
        SCOPED_TRACE(std::to_string(count) + " processors");
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        for (std::size_t i = 0; i < count; ++i)
            CPU_SET(allowed[i], &narrowed);
        ASSERT_EQ(::sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
        EXPECT_EQ(CountUsableProcessors(), static_cast<int>(count));
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof whole, &whole), 0);
    EXPECT_EQ(CountUsableProcessors(), static_cast<int>(allowed.size()));
}

}  // namespace
