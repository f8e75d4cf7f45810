#pragma once
// Work on threads of its own, the one way the program starts threads: a
// background task, and a group of workers that the caller takes part in.
// Where the system has no thread to give (std::system_error from the
// thread's start), nothing fails: a task that cannot start says so, and the
// caller does the work itself or goes without; a worker that cannot start
// leaves its share to those that did, the caller among them, who take work
// from a shared counter.

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

// One function on a thread of its own, asked to stop and waited for when
// the task goes or starts another.
class CBackgroundTask {
public:
    CBackgroundTask() = default;
    // Asks the task to stop and waits for it.
    ~CBackgroundTask();
    CBackgroundTask(const CBackgroundTask&) = delete;
    CBackgroundTask& operator=(const CBackgroundTask&) = delete;

    // Once the task before has stopped (Stop), starts work on a thread of
    // its own, with the token that Stop and the destructor set. False where
    // no thread can be had: then work never runs, and the caller does it
    // itself or goes without.
    bool Start(std::function<void(std::stop_token)> work);
    // Asks the task under way, if any, to stop and waits until it returns.
    void Stop();
    // Waits until the task under way, if any, returns, without asking it to
    // stop.
    void Join();
    // Whether a task was started and not yet stopped or waited for.
    bool IsStarted() const { return m_thread.joinable(); }

private:
    std::jthread m_thread;
};

// One function on a few threads at once, the caller's among them. Workers
// are numbered: the caller is worker 0, the threads started are 1, 2, ...
// in turn. Every worker gets the group's one stop token.
class CWorkerGroup {
public:
    using Work = std::function<void(std::stop_token, int worker)>;

    CWorkerGroup() = default;
    // Asks the workers to stop and waits for them.
    ~CWorkerGroup();
    CWorkerGroup(const CWorkerGroup&) = delete;
    CWorkerGroup& operator=(const CWorkerGroup&) = delete;

    // Starts work on up to nHelpers threads besides the caller, as workers
    // 1 to nHelpers, after the workers before have been waited for. The
    // first thread that cannot be had ends the starting: the workers that
    // did start keep their numbers, and the count of them is returned (0 to
    // nHelpers), so that their shares can be left to the others.
    int Start(int nHelpers, Work work);
    // Runs the work as worker 0 on the calling thread, then waits for the
    // workers started.
    void WorkAndJoin();
    // Waits for the workers started, without the caller's share.
    void Join();
    // Sets the token that every worker holds, the caller's share included.
    void RequestStop() { m_stop.request_stop(); }
    // The workers that Start had started, besides the caller.
    int Helpers() const { return static_cast<int>(m_threads.size()); }

private:
    Work m_work;
    std::stop_source m_stop;
    std::vector<std::jthread> m_threads;
};

// Runs work on the calling thread as worker 0 and on up to nHelpers threads
// more, and returns once all of them have: the count of the threads that
// took part, the caller's included (1 to nHelpers + 1).
int RunOnWorkers(int nHelpers, const std::function<void(int worker)>& work);

// Hands out the numbers nFirst to nCount - 1, each once, to whichever worker
// asks first: workers that take their work from it share it out among those
// that run, however many could be started.
class CSharedCounter {
public:
    explicit CSharedCounter(std::size_t nCount, std::size_t nFirst = 0) : m_nCount(nCount), m_nNext(nFirst) {}

    // The next number not yet handed out; nothing once all have been.
    std::optional<std::size_t> Next()
    {
        const std::size_t next = m_nNext.fetch_add(1, std::memory_order_relaxed);
        if (next >= m_nCount)
            return std::nullopt;
        return next;
    }

private:
    const std::size_t m_nCount;
    std::atomic<std::size_t> m_nNext;
};

// Calls work(worker, item) for every item from 0 to nCount - 1, each once, on
// the calling thread and on up to nHelpers threads more (no more than there
// are items for), and returns once every item is done. Each worker first
// does the item of its own number, so that as many items as workers each
// have a thread of their own; the caller does those of the workers that
// could not be started; then all take the rest from a shared counter.
void ForEachOnWorkers(std::size_t nCount, int nHelpers, const std::function<void(int worker, std::size_t item)>& work);

// For tests: while an object of this lives, the threads that the runner
// starts after the next nAllowed fail as though the system had none left.
// One at a time.
class CThreadStartRefusal {
public:
    explicit CThreadStartRefusal(int nAllowed = 0);
    ~CThreadStartRefusal();
    CThreadStartRefusal(const CThreadStartRefusal&) = delete;
    CThreadStartRefusal& operator=(const CThreadStartRefusal&) = delete;
};
