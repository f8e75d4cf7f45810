// Bringing a block's pages in ahead of its first use: every page of the
// block is then in memory, and not one byte of it has changed.

#include "platform/1-core/PageWarmUp.h"

#include "platform/1-core/TaskRunner.h"

#include "tests/support/ResidentPages.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

namespace {

// A mapping of its own, so that no page of it is in memory before the test
// writes one.
class CFreshMapping {
public:
    explicit CFreshMapping(std::size_t nBytes)
        : m_nBytes(nBytes), m_pBase(mmap(nullptr, nBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {
    }
    ~CFreshMapping()
    {
        if (m_pBase != MAP_FAILED)
            munmap(m_pBase, m_nBytes);
    }
    CFreshMapping(const CFreshMapping&) = delete;
    CFreshMapping& operator=(const CFreshMapping&) = delete;

    std::uint8_t* Base() const { return m_pBase == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(m_pBase); }

private:
    std::size_t m_nBytes;
    void* m_pBase;
};

bool SystemBringsInPages()
{
    CFreshMapping probe(1 << 16);
    return probe.Base() && BringInPages(probe.Base(), 1 << 16);
}

TEST(PageWarmUp, BringsInEveryPageOfTheBlockAndChangesNoByte)
{
    if (!SystemBringsInPages())
        GTEST_SKIP() << "this kernel cannot bring pages in without writing them (MADV_POPULATE_WRITE)";
    const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // More than one piece long, and starting and ending inside
    // a page, as a block from the allocator does.
    constexpr std::size_t kMapped = std::size_t(9) << 20;
    CFreshMapping mapping(kMapped);
    ASSERT_NE(mapping.Base(), nullptr);
    std::uint8_t* pBlock = mapping.Base() + 48;
    const std::size_t nBytes = kMapped - 48 - 100;
    const std::size_t nPages = CountPagesOf(pBlock, nBytes);
    const std::size_t offsets[] = {0, pageSize - 48, nBytes / 2, nBytes - 1};
    for (std::size_t offset : offsets)
        pBlock[offset] = static_cast<std::uint8_t>(0xA5 ^ offset);
    ASSERT_LT(CountResidentPages(pBlock, nBytes), nPages / 2);

    CPageWarmUp warmUp;
    warmUp.Start(pBlock, nBytes);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (CountResidentPages(pBlock, nBytes) < nPages && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    warmUp.Stop();

    EXPECT_EQ(CountResidentPages(pBlock, nBytes), nPages);
    // The pages that the warm-up brought in read as zero, as fresh ones do.
    for (std::size_t offset : offsets)
        EXPECT_EQ(pBlock[offset], static_cast<std::uint8_t>(0xA5 ^ offset)) << offset;
    EXPECT_EQ(pBlock[pageSize * 3], 0);
    // Beyond the block nothing was brought in.
    EXPECT_EQ(CountResidentPages(mapping.Base() + nPages * pageSize, kMapped - nPages * pageSize), 0u);
}

TEST(PageWarmUp, OnlyABlockOfAtMostHalfTheAvailableMemoryIsWorthIt)
{
    struct Case {
        std::uint64_t nBytes;
        std::uint64_t nAvailable;
        bool bWorthIt;
    };
    constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
    const Case cases[] = {{0, 0, true},
                          {kGiB, 2 * kGiB, true},
                          {kGiB + 1, 2 * kGiB, false},
                          {kGiB, 2 * kGiB + 1, true},
                          {kGiB, 0, false},
                          {UINT64_MAX / 2, UINT64_MAX, true},
                          {UINT64_MAX, UINT64_MAX, false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsWorthBringingIn(c.nBytes, c.nAvailable), c.bWorthIt) << c.nBytes << " of " << c.nAvailable;
}

TEST(PageWarmUp, AnEmptyOrMissingBlockIsNothingToDo)
{
    CPageWarmUp warmUp;
    warmUp.Start(nullptr, 1 << 20);
    warmUp.Stop();
    std::uint8_t byte = 7;
    warmUp.Start(&byte, 0);
    EXPECT_TRUE(BringInPages(nullptr, 1 << 20));
    EXPECT_TRUE(BringInPages(&byte, 0));
    warmUp.Stop();
    EXPECT_EQ(byte, 7);
}

// Stopped, the warm-up brings in no further piece, so that freeing the block
// never waits long for it.
TEST(PageWarmUp, StoppedBringsInNothingMore)
{
    CFreshMapping mapping(std::size_t(32) << 20);
    ASSERT_NE(mapping.Base(), nullptr);
    const std::atomic<bool> stop{true};
    EXPECT_TRUE(BringInPages(mapping.Base(), std::size_t(32) << 20, &stop));
    EXPECT_EQ(CountResidentPages(mapping.Base(), std::size_t(32) << 20), 0u);
    std::stop_source asked;
    asked.request_stop();
    EXPECT_TRUE(BringInPages(mapping.Base(), std::size_t(32) << 20, asked.get_token()));
    EXPECT_EQ(CountResidentPages(mapping.Base(), std::size_t(32) << 20), 0u);
}

// Without a thread to give it the warm-up is left out: the caller does not
// wait for pages that its first use brings in anyway.
TEST(PageWarmUp, WithoutAThreadNothingIsBroughtIn)
{
    if (!SystemBringsInPages())
        GTEST_SKIP() << "this kernel cannot bring pages in without writing them (MADV_POPULATE_WRITE)";
    constexpr std::size_t kBytes = std::size_t(9) << 20;
    CFreshMapping mapping(kBytes);
    ASSERT_NE(mapping.Base(), nullptr);
    CThreadStartRefusal refusal;
    CPageWarmUp warmUp;
    warmUp.Start(mapping.Base(), kBytes);
    warmUp.Stop();
    EXPECT_EQ(CountResidentPages(mapping.Base(), kBytes), 0u);
}

}  // namespace
