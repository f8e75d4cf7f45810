// Work on threads of its own: a background task stops when asked and is
// waited for, a group of workers shares its work among those that could be
// started, and where the system has no thread to give, the caller is told
// (a task) or does the share itself (workers).

#include "platform/1-core/TaskRunner.h"

#include <gtest/gtest.h>

#include "tests/support/WithoutThreads.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(BackgroundTask, RunsOnAThreadOfItsOwnUntilAskedToStop)
{
    std::atomic<bool> stopSeen = false;
    std::promise<std::thread::id> started;
    {
        CBackgroundTask task;
        ASSERT_TRUE(task.Start([&](std::stop_token stop) {
            started.set_value(std::this_thread::get_id());
            while (!stop.stop_requested())
                std::this_thread::yield();
            stopSeen = true;
        }));
        EXPECT_TRUE(task.IsStarted());
        EXPECT_NE(started.get_future().get(), std::this_thread::get_id());
        // The destructor asks, and returns only once the task has seen it.
    }
    EXPECT_TRUE(stopSeen);
}

TEST(BackgroundTask, StartsTheNextOnlyOnceTheOneBeforeHasStopped)
{
    CBackgroundTask task;
    std::atomic<int> running = 0;
    std::atomic<int> mostRunning = 0;
    std::atomic<int> stopped = 0;
    auto work = [&](std::stop_token stop) {
        mostRunning = std::max(mostRunning.load(), ++running);
        while (!stop.stop_requested())
            std::this_thread::yield();
        --running;
        ++stopped;
    };
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(task.Start(work));
    task.Stop();
    EXPECT_FALSE(task.IsStarted());
    EXPECT_EQ(stopped, 3);
    EXPECT_EQ(mostRunning, 1);
    // Stopping what is not running is nothing.
    task.Stop();
    task.Join();
}

TEST(BackgroundTask, JoinWaitsWithoutAskingToStop)
{
    CBackgroundTask task;
    std::atomic<bool> stopAsked = true;
    ASSERT_TRUE(task.Start([&](std::stop_token stop) { stopAsked = stop.stop_requested(); }));
    task.Join();
    EXPECT_FALSE(task.IsStarted());
    EXPECT_FALSE(stopAsked);
}

TEST(BackgroundTask, WithoutAThreadSaysSoAndNeverRuns)
{
    CThreadStartRefusal refusal;
    CBackgroundTask task;
    bool ran = false;
    EXPECT_FALSE(task.Start([&](std::stop_token) { ran = true; }));
    EXPECT_FALSE(task.IsStarted());
    task.Stop();
    EXPECT_FALSE(ran);
}

// Every item is done once, by workers numbered from 0 (the caller) to the
// count of those started, however many of the threads asked for could be
// had.
TEST(WorkerGroup, SharesEveryItemOnceAmongTheWorkersThatStarted)
{
    struct Case {
        int helpers;
        int allowed;  // threads the system gives; -1 for as many as asked
        std::size_t items;
    };
    const Case cases[] = {
        {0, -1, 10}, {3, -1, 100}, {3, 0, 100}, {5, 2, 100}, {5, 2, 4}, {4, -1, 0}, {8, -1, 3}, {-1, -1, 5},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << test.helpers << " helpers, " << test.allowed << " allowed, " << test.items
                                        << " items");
        std::optional<CThreadStartRefusal> refusal;
        if (test.allowed >= 0)
            refusal.emplace(test.allowed);
        const int expectedHelpers =
            std::max(0, test.allowed >= 0 ? std::min(test.helpers, test.allowed) : test.helpers);

        std::vector<std::atomic<int>> done(test.items);
        std::mutex lock;
        std::set<int> workers;
        std::set<std::thread::id> threads;
        std::vector<int> workerOf(test.items, -1);
        ForEachOnWorkers(test.items, test.helpers, [&](int worker, std::size_t item) {
            ++done[item];
            workerOf[item] = worker;
            std::scoped_lock guard(lock);
            workers.insert(worker);
            threads.insert(std::this_thread::get_id());
        });
        for (std::size_t item = 0; item < test.items; ++item)
            EXPECT_EQ(done[item], 1) << "item " << item;
        // The first items each go to the worker of their number, those of
        // workers that could not start to the caller.
        const std::size_t asked = std::min(static_cast<std::size_t>(std::max(test.helpers, 0)) + 1, test.items);
        for (std::size_t item = 0; item < asked; ++item)
            EXPECT_EQ(workerOf[item], item <= static_cast<std::size_t>(expectedHelpers) ? static_cast<int>(item) : 0)
                << "item " << item;
        for (const int worker : workers) {
            EXPECT_GE(worker, 0);
            EXPECT_LE(worker, expectedHelpers);
        }
        EXPECT_LE(threads.size(), static_cast<std::size_t>(expectedHelpers + 1));

        // Each worker runs once, on a thread of its own.
        refusal.reset();
        if (test.allowed >= 0)
            refusal.emplace(test.allowed);
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(std::max(test.helpers, 0) + 1));
        std::vector<std::thread::id> threadOf(runs.size());
        EXPECT_EQ(RunOnWorkers(test.helpers,
                               [&](int worker) {
                                   ++runs[static_cast<std::size_t>(worker)];
                                   threadOf[static_cast<std::size_t>(worker)] = std::this_thread::get_id();
                               }),
                  expectedHelpers + 1);
        for (std::size_t worker = 0; worker < runs.size(); ++worker)
            EXPECT_EQ(runs[worker], static_cast<int>(worker) <= expectedHelpers ? 1 : 0) << "worker " << worker;
        EXPECT_EQ(threadOf[0], std::this_thread::get_id());
        std::set<std::thread::id> distinct(threadOf.begin(), threadOf.begin() + expectedHelpers + 1);
        EXPECT_EQ(distinct.size(), static_cast<std::size_t>(expectedHelpers + 1));
    }
}

// The caller may do work of its own between starting the workers and
// taking its share; the stop reaches every worker, the caller's share too.
TEST(WorkerGroup, StartsAheadOfTheCallersShareAndStopsEveryWorker)
{
    CWorkerGroup group;
    std::atomic<int> waiting = 0;
    std::atomic<int> stoppedWorkers = 0;
    ASSERT_EQ(group.Start(3,
                          [&](std::stop_token stop, int) {
                              ++waiting;
                              while (!stop.stop_requested())
                                  std::this_thread::yield();
                              ++stoppedWorkers;
                          }),
              3);
    EXPECT_EQ(group.Helpers(), 3);
    while (waiting < 3)
        std::this_thread::yield();
    group.RequestStop();
    group.WorkAndJoin();
    EXPECT_EQ(stoppedWorkers, 4);
    EXPECT_EQ(group.Helpers(), 0);

    // A group started again starts afresh, without the stop before.
    std::atomic<int> stopSeen = 0;
    ASSERT_EQ(group.Start(2, [&](std::stop_token stop, int) { stopSeen += stop.stop_requested() ? 1 : 0; }), 2);
    group.WorkAndJoin();
    EXPECT_EQ(stopSeen, 0);
}

TEST(WorkerGroup, GoingAwayStopsAndWaitsForItsWorkers)
{
    std::atomic<int> stopped = 0;
    {
        CWorkerGroup group;
        ASSERT_EQ(group.Start(2,
                              [&](std::stop_token stop, int) {
                                  while (!stop.stop_requested())
                                      std::this_thread::yield();
                                  ++stopped;
                              }),
                  2);
    }
    EXPECT_EQ(stopped, 2);
}

// The system's own refusal, not the test's.
TEST(TaskRunner, WhereTheSystemGivesNoThreadTheCallerDoesTheWork)
{
    const WithoutThreads outcome = RunWithoutThreads([] {
        CBackgroundTask task;
        if (task.Start([](std::stop_token) {}))
            return false;
        std::vector<int> done(50);
        const std::thread::id caller = std::this_thread::get_id();
        bool elsewhere = false;
        ForEachOnWorkers(done.size(), 4, [&](int worker, std::size_t item) {
            ++done[item];
            elsewhere = elsewhere || worker != 0 || std::this_thread::get_id() != caller;
        });
        return !elsewhere && std::all_of(done.begin(), done.end(), [](int count) { return count == 1; });
    });
    if (outcome == WithoutThreads::NotRefused)
        GTEST_SKIP() << "the system started a thread beyond RLIMIT_NPROC (a right to exceed it)";
    EXPECT_EQ(outcome, WithoutThreads::Passed);
}

}  // namespace
