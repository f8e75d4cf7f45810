/*
 * Starts threads through one function, which can be told to refuse, and turns a failed start into
 * a smaller count or false rather than an error. A background task owns one thread; a worker group
 * owns several that run a shared function under one stop token. The loops at the end build on the
 * group: start helpers, take part as worker 0, join.
 */
#include "platform/1-core/TaskRunner.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <system_error>
#include <utility>

namespace {

// The starts left before CThreadStartRefusal has them fail; kNoRefusal where
// no such object lives.
constexpr int kNoRefusal = -1;
std::atomic<int> g_nStartsAllowed{kNoRefusal};

// A thread running f, or the system's own std::system_error where none can
// be had.
template <typename Function>
std::jthread StartThread(Function&& f)
{
    // A failed exchange reloads allowed, so the loop tests it again. With 2 allowed, two starts
    // take it to 1 and 0, and the third throws.
    int allowed = g_nStartsAllowed.load();
    while (allowed != kNoRefusal) {
        if (allowed == 0)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        if (g_nStartsAllowed.compare_exchange_weak(allowed, allowed - 1))
            break;
    }
    return std::jthread(std::forward<Function>(f));
}

}  // namespace

CBackgroundTask::~CBackgroundTask() { Stop(); }

bool CBackgroundTask::Start(std::function<void(std::stop_token)> work)
{
    Stop();
    // The thread's own state and the copy of the function are allocated as
    // it starts: memory that cannot be had is no thread either.
    try {
        m_thread = StartThread(std::move(work));
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

void CBackgroundTask::Stop()
{
    if (!m_thread.joinable())
        return;
    m_thread.request_stop();
    m_thread.join();
}

void CBackgroundTask::Join()
{
    if (m_thread.joinable())
        m_thread.join();
}

CWorkerGroup::~CWorkerGroup()
{
    RequestStop();
    Join();
}

int CWorkerGroup::Start(int nHelpers, Work work)
{
    Join();
    // A stop once requested cannot be withdrawn, so each run needs a fresh source. The join comes
    // first because running workers call m_work in place.
    m_stop = std::stop_source();
    m_work = std::move(work);
    try {
        m_threads.reserve(static_cast<std::size_t>(nHelpers > 0 ? nHelpers : 0));
        for (int worker = 1; worker <= nHelpers; ++worker)
            m_threads.push_back(StartThread([this, token = m_stop.get_token(), worker] { m_work(token, worker); }));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
    return Helpers();
}

void CWorkerGroup::WorkAndJoin()
{
    if (m_work)
        m_work(m_stop.get_token(), 0);
    Join();
}

void CWorkerGroup::Join()
{
    for (std::jthread& thread : m_threads)
        thread.join();
    // Emptied so that a second Join, such as the destructor's, finds no thread to join again.
    m_threads.clear();
}

int RunOnWorkers(int nHelpers, const std::function<void(int worker)>& work)
{
    CWorkerGroup group;
    const int helpers = group.Start(nHelpers, [&work](std::stop_token, int worker) { work(worker); });
    group.WorkAndJoin();
    return helpers + 1;
}

void ForEachOnWorkers(std::size_t nCount, int nHelpers, const std::function<void(int worker, std::size_t item)>& work)
{
    if (nCount == 0)
        return;
    // One item is left for the caller: 3 items and 8 helpers asked for give 2. The return above
    // keeps nCount - 1 from wrapping.
    const auto helpers = static_cast<int>(std::clamp<std::int64_t>(nHelpers, 0, std::int64_t(nCount - 1)));
    const auto ownItems = static_cast<std::size_t>(helpers) + 1;
    CSharedCounter counter(nCount, ownItems);
    // Only worker 0 reads this, on the thread that sets it. With 10 items, 3 helpers wanted and 1
    // started, worker 0 does 0, 2 and 3, worker 1 does 1, and the counter gives out 4 to 9.
    int started = 0;
    CWorkerGroup group;
    started = group.Start(helpers, [&](std::stop_token, int worker) {
        const auto own = static_cast<std::size_t>(worker);
        work(worker, own);
        // started is set before the caller's share begins.
        if (worker == 0)
            for (std::size_t item = static_cast<std::size_t>(started) + 1; item < ownItems; ++item)
                work(0, item);
        while (const std::optional<std::size_t> item = counter.Next())
            work(worker, *item);
    });
    group.WorkAndJoin();
}

// A negative count becomes 0, since -1 would read as kNoRefusal.
CThreadStartRefusal::CThreadStartRefusal(int nAllowed) { g_nStartsAllowed.store(nAllowed < 0 ? 0 : nAllowed); }

CThreadStartRefusal::~CThreadStartRefusal() { g_nStartsAllowed.store(kNoRefusal); }
