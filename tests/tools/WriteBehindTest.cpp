// The rows that the effect's threads make final and the thread that writes
// them behind the run: every look at the shared state holds the lock, which
// the state's hook checks from another thread each time, so that a lost lock
// fails every run rather than the odd one under a lucky interleaving; and
// the file gets only final rows, in its own order.

#include "tools/WriteBehind.h"

#include "dib/BmpFile.h"
#include "platform/1-core/TaskRunner.h"
#include "tests/support/DibImage.h"
#include "tools/BitsWrittenBehind.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

// Counts the calls of the hook and those made while no thread held the lock.
struct CLockCheck {
    std::atomic<int> nCalls{0};
    std::atomic<int> nUnlocked{0};

    void Install(CFinalRows& rows)
    {
        rows.SetStateHook([this, &rows] {
            ++nCalls;
            bool bHeld = false;
            std::thread asker([&] { bHeld = rows.IsLockHeld(); });
            asker.join();
            if (!bHeld)
                ++nUnlocked;
        });
    }
};

// WaitBeyond on a thread of its own, the test waiting for it; where it does
// not return, the rows are abandoned so that it does. The deadline only ends
// a hang.
std::uint64_t WaitBeyondOrFail(CFinalRows& rows, std::uint64_t nBytes, std::uint64_t nTotal)
{
    std::promise<std::uint64_t> promise;
    std::future<std::uint64_t> result = promise.get_future();
    std::thread waiter([&] { promise.set_value(rows.WaitBeyond(nBytes, nTotal)); });
    if (result.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        ADD_FAILURE() << "WaitBeyond(" << nBytes << ") waits though the rows are final";
        rows.Abandon();
    }
    waiter.join();
    return result.get();
}

// Each call runs while no other thread touches the rows, so that when the hook finds the lock
// free, it is the caller that does not hold it.
TEST(WriteBehindTest, EveryLookAtTheRowsHoldsTheLock)
{
    constexpr int kHeight = 8;
    constexpr std::uint64_t kStride = 12;
    constexpr std::uint64_t kTotal = kHeight * kStride;
    CFinalRows rows(kHeight, kStride);
    CLockCheck check;
    check.Install(rows);
    // From the bottom up, as the file takes them, one at a time.
    for (int y = kHeight - 1; y >= kHeight / 2; --y)
        rows.MarkFinal(y, y + 1);
    EXPECT_EQ(check.nCalls.load(), kHeight / 2);
    EXPECT_EQ(WaitBeyondOrFail(rows, 0, kTotal), kTotal / 2);
    EXPECT_EQ(check.nCalls.load(), kHeight / 2 + 2);
    rows.Abandon();
    EXPECT_EQ(WaitBeyondOrFail(rows, 0, kTotal), 0u);
    EXPECT_EQ(check.nCalls.load(), kHeight / 2 + 5);
    EXPECT_EQ(check.nUnlocked.load(), 0) << "of " << check.nCalls.load() << " looks at the rows";
}

// A file that keeps what reaches it and checks, at each write, that every
// byte of the bits block lies in a row the test had already made final.
class CCheckingFile : public CFile {
public:
    CCheckingFile(const BYTE* pBits, int height, std::uint64_t stride)
        : m_pBits(pBits), m_nHeight(height), m_nStride(stride)
    {
    }

    void Write(const void* lpBuf, UINT nCount) override
    {
        const std::lock_guard lock(m_mutex);
        const auto* p = static_cast<const BYTE*>(lpBuf);
        if (p >= m_pBits && p < m_pBits + m_nHeight * m_nStride) {
            const std::uint64_t start = static_cast<std::uint64_t>(p - m_pBits);
            for (std::uint64_t at = start; at < start + nCount; ++at) {
                // The file holds the bottom row first.
                const int y = m_nHeight - 1 - static_cast<int>(at / m_nStride);
                if (!m_final.contains(y))
                    ++m_nEarly;
            }
        }
        m_written.insert(m_written.end(), p, p + nCount);
        m_grown.notify_all();
    }

    // Waits until the file holds nBytes bytes; false when it does not come
    // to that. The deadline only ends a hang.
    bool WaitForBytes(std::size_t nBytes)
    {
        std::unique_lock lock(m_mutex);
        return m_grown.wait_for(lock, std::chrono::seconds(60), [&] { return m_written.size() >= nBytes; });
    }

    // Called before the rows are marked final in CFinalRows.
    void WillBeFinal(int first, int end)
    {
        const std::lock_guard lock(m_mutex);
        for (int y = first; y < end; ++y)
            m_final.insert(y);
    }

    std::mutex m_mutex;
    std::condition_variable m_grown;
    std::vector<BYTE> m_written;
    int m_nEarly = 0;

private:
    const BYTE* m_pBits;
    int m_nHeight;
    std::uint64_t m_nStride;
    std::set<int> m_final;
};

TEST(WriteBehindTest, OnlyFinalRowsReachTheFileInItsOrder)
{
    constexpr int kHeight = 6;
    constexpr std::uint64_t kStride = 8;
    std::vector<BYTE> bits(kHeight * kStride);
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = static_cast<BYTE>(3 * i + 1);
    const BYTE header[] = {'B', 'M', 1, 2};

    for (const bool bAbandoned : {false, true}) {
        SCOPED_TRACE(bAbandoned ? "abandoned half-way" : "every row made final");
        CFinalRows rows(kHeight, kStride);
        CCheckingFile target(bits.data(), kHeight, kStride);
        CWriteBehindFile file(target, bits.data(), bits.size(), rows);
        bool bThrew = false;
        std::thread writer([&] {
            try {
                file.Write(header, sizeof header);
                file.Write(bits.data(), static_cast<UINT>(bits.size()));
            } catch (CFileException* pException) {
                pException->Delete();
                bThrew = true;
            }
        });
        // Rows numbered from the top, in no particular order; the bottom
        // ones free the file's first bytes.
        const std::pair<int, int> order[] = {{2, 3}, {5, 6}, {0, 1}, {4, 5}, {1, 2}, {3, 4}};
        for (std::size_t i = 0; i < std::size(order); ++i) {
            if (bAbandoned && i == 3) {
                rows.Abandon();
                break;
            }
            target.WillBeFinal(order[i].first, order[i].second);
            rows.MarkFinal(order[i].first, order[i].second);
            // The bottom row is final from here on: it reaches the file
            // before anything else happens.
            if (i == 1 && !target.WaitForBytes(sizeof header + kStride)) {
                ADD_FAILURE() << "the bottom row, final, never reached the file";
                rows.Abandon();
                break;
            }
        }
        writer.join();
        EXPECT_EQ(target.m_nEarly, 0);
        EXPECT_EQ(bThrew, bAbandoned);
        std::vector<BYTE> expected(header, header + sizeof header);
        // Abandoned after rows 2, 5 and 0: only the bottom row lies in one
        // piece from the bottom, and it was written before.
        expected.insert(expected.end(), bits.begin(), bAbandoned ? bits.begin() + kStride : bits.end());
        EXPECT_EQ(target.m_written, expected);
    }
}

// The writing thread gives the file the picture as a write after the run
// would; where no thread can be had, Start says so and nothing is written,
// for the caller to write the picture after the run.
TEST(WriteBehindTest, TheThreadWritesThePictureOrSaysThereIsNone)
{
    constexpr int kWidth = 5;
    constexpr int kHeight = 7;
    const auto dib = MakeDib(kWidth, kHeight);
    std::mt19937 random(3);
    FillRandom(*dib, random);
    const auto stride = static_cast<std::uint64_t>(dib->GetRowStride());
    CCheckingFile after(dib->m_pBits, kHeight, stride);
    after.WillBeFinal(0, kHeight);
    ASSERT_TRUE(WriteBmpFile(*dib, after).Succeeded());

    for (const bool bThread : {true, false}) {
        SCOPED_TRACE(bThread ? "a thread to be had" : "no thread to be had");
        std::optional<CThreadStartRefusal> refusal;
        if (!bThread)
            refusal.emplace();
        CCheckingFile target(dib->m_pBits, kHeight, stride);
        CBitsWrittenBehind behind(*dib, target);
        ASSERT_EQ(behind.Start(), bThread);
        // From the bottom up, as the run gives them with the file's order.
        for (int y = kHeight - 1; y >= 0; --y) {
            target.WillBeFinal(y, y + 1);
            behind.Rows().MarkFinal(y, y + 1);
        }
        behind.Finish(true);
        EXPECT_EQ(target.m_nEarly, 0);
        if (bThread) {
            EXPECT_TRUE(behind.Outcome().Succeeded());
            EXPECT_EQ(target.m_written, after.m_written);
        } else {
            EXPECT_TRUE(target.m_written.empty());
        }
    }
}

}  // namespace
