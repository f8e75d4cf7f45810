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

// The running tasks other than the caller each hold one of the usable
// processors; a text that does not read as /proc/loadavg leaves them all.
TEST(ProcessorCountTest, IdleProcessorsAreTheUsableOnesOthersDoNotRunOn)
{
    struct Case {
        int usable;
        const char* text;
        int idle;
    };
    const Case cases[] = {
        {15, "0.52 0.58 0.59 1/467 12345\n", 15},
        {15, "9.10 8.00 7.00 5/300 99\n", 11},
        {15, "15.0 15.0 15.0 15/300 99\n", 1},
        {15, "15.0 15.0 15.0 14/300 99\n", 2},
        {15, "30.0 30.0 30.0 40/300 99\n", 1},
        {1, "0.00 0.00 0.00 1/100 1\n", 1},
        {4, "0.00 0.00 0.00 0/100 1\n", 4},
        {4, "", 4},
        {4, "garbage", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IdleProcessorsOf(c.usable, c.text), c.idle) << c.usable << " usable, " << c.text;
    const int idle = CountIdleProcessors();
    EXPECT_GE(idle, 1);
    EXPECT_LE(idle, CountUsableProcessors());
}

}  // namespace
