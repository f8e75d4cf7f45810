// The processors that a thread may run on are those of its affinity mask,
// not every processor of the machine; those that other tasks leave idle;
// and the threads a piece of work takes from them.

#include "platform/1-core/ProcessorCount.h"

#include "tests/support/AffinityScope.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <string>
#include <utility>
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

TEST(UsableProcessors, AreThoseOfTheAffinityMask)
{
    for (int processors : {1, 2, 3}) {
        CAffinityScope scope(processors);
        if (!scope.Narrowed())
            GTEST_SKIP() << "this process may run on fewer than " << processors << " processors";
        EXPECT_EQ(CountUsableProcessors(), processors);
        EXPECT_EQ(UsableProcessorNumbers().size(), static_cast<std::size_t>(processors));
    }
}

// A count asked for stands, above the processors too (the user knows the
// machine); none asked for is one thread per usable processor.
TEST(UsableProcessors, ThreadBudgetIsTheCountAskedForOrOnePerProcessor)
{
    CAffinityScope scope(2);
    if (!scope.Narrowed())
        GTEST_SKIP() << "this process may run on fewer than 2 processors";
    const struct {
        int asked;
        int budget;
    } cases[] = {{0, 2}, {-3, 2}, {1, 1}, {2, 2}, {7, 7}};
    for (const auto& test : cases)
        EXPECT_EQ(ThreadBudget(test.asked), test.budget) << test.asked << " asked";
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

// /proc/stat with one "cpuN" line per processor, each holding the given
// idle and busy ticks, after its summary line.
std::string StatText(const std::vector<std::pair<unsigned, unsigned>>& idleAndBusy)
{
    std::string text = "cpu  1 2 3 4 5 6 7 8 0 0\n";
    for (std::size_t cpu = 0; cpu < idleAndBusy.size(); ++cpu) {
        const auto [idle, busy] = idleAndBusy[cpu];
        // user nice system idle iowait irq softirq steal guest guest_nice:
        // the busy time split over user and system, the idle time over
        // idle and iowait.
        text += "cpu" + std::to_string(cpu) + " " + std::to_string(busy - busy / 3) + " 0 " + std::to_string(busy / 3) +
                " " + std::to_string(idle - idle / 4) + " " + std::to_string(idle / 4) + " 0 0 0 0 0\n";
    }
    return text + "intr 12345 0 0\nctxt 999\nprocs_running 3\n";
}

// A machine of 16 processors whose load the test sets: the samples of
// /proc/stat it hands out in turn, and what it was asked.
class CFakeLoad final : public CProcessorLoadSource {
public:
    std::vector<int> usable;
    std::string loadAverage;
    std::vector<std::string> samples;
    int nSamplesTaken = 0;
    int nWaits = 0;

    std::vector<int> UsableProcessors() override { return usable; }
    std::string LoadAverage() override { return loadAverage; }
    std::string ProcessorTimes() override
    {
        const std::size_t at = static_cast<std::size_t>(nSamplesTaken++);
        return at < samples.size() ? samples[at] : std::string();
    }
    void WaitBetweenSamples() override { ++nWaits; }
};

// 16 processors over 3 ticks: those in busy were busy all the time, the
// others idle; before that every one had 1000 ticks of each.
std::vector<std::string> Samples(const std::vector<int>& busy)
{
    std::vector<std::pair<unsigned, unsigned>> before(16, {1000, 1000});
    std::vector<std::pair<unsigned, unsigned>> after(16, {1003, 1000});
    for (const int cpu : busy)
        after[static_cast<std::size_t>(cpu)] = {1000, 1003};
    return {StatText(before), StatText(after)};
}

std::vector<int> Range(int first, int end)
{
    std::vector<int> numbers;
    for (int cpu = first; cpu < end; ++cpu)
        numbers.push_back(cpu);
    return numbers;
}

// Under a mask of some processors, tasks running on the others leave the
// masked ones free: each is judged by its own times. A machine-wide count
// of the running tasks that finds none, or a mask of every processor, is
// taken as it is, without the wait for a second sample.
TEST(ProcessorCountTest, IdleProcessorsUnderAMaskAreThoseTheOthersLeaveIdle)
{
    const struct {
        const char* what;
        std::vector<int> usable;
        const char* loadAverage;
        std::vector<int> busy;
        int idle;
        int samples;
    } cases[] = {
        {"six busy outside the mask 0-3", Range(0, 4), "6.00 5.00 4.00 7/300 99\n", Range(4, 10), 4, 2},
        {"one busy inside the mask", Range(0, 4), "2.00 2.00 2.00 3/300 99\n", {2, 9}, 3, 2},
        {"the whole mask busy", Range(0, 4), "9.00 9.00 9.00 9/300 99\n", Range(0, 8), 1, 2},
        {"a mask of odd numbers", {1, 3, 5, 7}, "6.00 5.00 4.00 7/300 99\n", {0, 2, 4, 6, 8, 10}, 4, 2},
        {"no other task running", Range(0, 4), "0.10 0.10 0.10 1/300 99\n", Range(0, 16), 4, 0},
        {"every processor in the mask", Range(0, 16), "6.00 5.00 4.00 7/300 99\n", Range(0, 6), 10, 1},
        // The machine-wide count is a floor: here it leaves 3 of 4 free
        // whatever the times say.
        {"times that disagree", Range(0, 4), "1.00 1.00 1.00 2/300 99\n", Range(0, 16), 3, 2},
        {"no /proc/loadavg", Range(0, 4), "", Range(0, 16), 4, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        CFakeLoad load;
        load.usable = test.usable;
        load.loadAverage = test.loadAverage;
        load.samples = Samples(test.busy);
        EXPECT_EQ(CountIdleProcessors(load), test.idle);
        EXPECT_EQ(load.nSamplesTaken, test.samples);
        EXPECT_EQ(load.nWaits, test.samples == 2 ? 1 : 0);

        // In two steps: the first look takes one sample at most, and tells
        // what the count can come to; the second takes the rest.
        CFakeLoad twice;
        twice.usable = test.usable;
        twice.loadAverage = test.loadAverage;
        twice.samples = Samples(test.busy);
        CIdleProcessorCount count(twice);
        EXPECT_EQ(twice.nSamplesTaken, std::min(test.samples, 1));
        EXPECT_EQ(twice.nWaits, 0);
        EXPECT_LE(count.Least(), test.idle);
        EXPECT_GE(count.Most(), test.idle);
        EXPECT_EQ(count.Most(), test.samples == 2 ? static_cast<int>(test.usable.size()) : test.idle);
        EXPECT_EQ(count.Count(), test.idle);
        EXPECT_EQ(count.Count(), test.idle);
        EXPECT_EQ(twice.nSamplesTaken, test.samples);
        EXPECT_EQ(twice.nWaits, test.samples == 2 ? 1 : 0);
    }

    // Without /proc/stat the machine-wide count stands.
    CFakeLoad blind;
    blind.usable = Range(0, 4);
    blind.loadAverage = "6.00 5.00 4.00 7/300 99\n";
    EXPECT_EQ(CountIdleProcessors(blind), 1);
    EXPECT_EQ(blind.nWaits, 0);
}

// A file's threads are the count asked for, with no look at the load; left
// to itself, the idle count, in its two steps.
TEST(ProcessorCountTest, FileThreadsAreTheCountAskedForOrTheIdleOnes)
{
    const struct {
        int asked;
        int most;
        int count;
        int samples;
    } cases[] = {{3, 3, 3, 0}, {1, 1, 1, 0}, {40, 40, 40, 0}, {0, 4, 3, 2}, {-1, 4, 3, 2}};
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.asked) + " asked");
        CFakeLoad load;
        load.usable = Range(0, 4);
        load.loadAverage = "2.00 2.00 2.00 3/300 99\n";
        load.samples = Samples({2, 9});
        CFileThreadCount threads(test.asked, load);
        EXPECT_EQ(threads.Most(), test.most);
        EXPECT_EQ(threads.Count(), test.count);
        EXPECT_EQ(load.nSamplesTaken, test.samples);
    }
}

// A processor idle for more than half the time counts; one that is missing
// from a sample or whose counts did not move (or went back) cannot be shown
// to be busy and counts too.
TEST(ProcessorCountTest, IdleBetweenSamplesIsMoreThanHalfOfTheTime)
{
    const std::string before = StatText({{100, 100}, {100, 100}, {100, 100}, {100, 100}, {100, 100}, {100, 100}});
    const std::string after = StatText({{102, 101}, {101, 101}, {100, 103}, {100, 100}, {90, 100}, {150, 100}});
    const struct {
        std::vector<int> usable;
        int idle;
    } cases[] = {
        {{0}, 1},  // 2 of 3 idle
        {{1}, 0},  // exactly half
        {{2}, 0},  // all busy
        {{3}, 1},  // did not move
        {{4}, 1},  // went back
        {{5}, 1},  // all idle
        {{6}, 1},  // not in the texts
        {{0, 1, 2, 3, 4, 5, 6}, 5},
        {{}, 0},
    };
    for (const auto& test : cases)
        EXPECT_EQ(IdleProcessorsBetween(test.usable, before, after), test.idle) << test.usable.size();
    EXPECT_EQ(IdleProcessorsBetween({0, 1, 2}, "garbage", "cpu0 x y\ncpuz 1 2 3 4\n"), 3);
}

// The system's own count under a mask narrowed to one and two processors.
TEST(ProcessorCountTest, SystemCountStaysWithinTheMask)
{
    cpu_set_t whole;
    CPU_ZERO(&whole);
    ASSERT_EQ(::sched_getaffinity(0, sizeof whole, &whole), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &whole))
            allowed.push_back(cpu);
    for (const std::size_t count : {std::size_t{1}, std::size_t{2}}) {
        if (count > allowed.size())
            continue;
        cpu_set_t narrowed;
        CPU_ZERO(&narrowed);
        for (std::size_t i = 0; i < count; ++i)
            CPU_SET(allowed[i], &narrowed);
        ASSERT_EQ(::sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
        const int idle = CountIdleProcessors();
        EXPECT_GE(idle, 1);
        EXPECT_LE(idle, static_cast<int>(count));
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof whole, &whole), 0);
}

}  // namespace
