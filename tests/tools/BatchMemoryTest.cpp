#include "tools/BatchMemory.h"

#include "tests/support/ResidentPages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <malloc.h>

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

TEST(BatchMemoryTest, KeepsWhatTheNextFileOfTheSameSizeReusesAndNoMore)
{
    const struct {
        std::uint64_t held;
        std::uint64_t needed;
        bool emptied;
    } workspaceCases[] = {
        {0, 0, false},
        {64 * kMiB, 0, false},
        {64 * kMiB + 1, 0, true},
        {300 * kMiB, 150 * kMiB, false},
        {300 * kMiB, 150 * kMiB - 1, true},
        {300 * kMiB, 300 * kMiB, false},
        {4096 * kMiB, 100 * kMiB, true},
    };
    for (const auto& test : workspaceCases)
        EXPECT_EQ(ShouldEmptyWorkspace(test.held, test.needed), test.emptied) << test.held << " " << test.needed;

    const struct {
        std::uint64_t freeBytes;
        std::uint64_t inUse;
        bool trimmed;
    } heapCases[] = {
        {128 * kMiB, 0, false},
        {128 * kMiB + 1, 0, true},
        {1300 * kMiB, 1300 * kMiB, false},
        {1300 * kMiB, 1300 * kMiB - 1, true},
        {2000 * kMiB, 100 * kMiB, true},
    };
    for (const auto& test : heapCases)
        EXPECT_EQ(ShouldTrimHeap(test.freeBytes, test.inUse), test.trimmed) << test.freeBytes << " " << test.inUse;
}

// A workspace far larger than the file needed is emptied, one about its
// size kept with its pages; the drawing ahead goes with the pairs.
TEST(BatchMemoryTest, WorkspaceOfALargerFileIsEmptied)
{
    CFileMemory memory;
    constexpr std::size_t kBytes = 100 * kMiB;
    void* pBits = memory.m_pictureBits.Reserve(kBytes);
    ASSERT_NE(pBits, nullptr);
    std::memset(pBits, 1, kBytes);
    ASSERT_TRUE(memory.m_run.DrawAhead(30, 30, CRandomSourceState()));
    const std::uint64_t held = WorkspaceHeldBytes(memory);
    EXPECT_GT(held, std::uint64_t{kBytes});
    GiveBackAfterFile(memory, kBytes);
    EXPECT_EQ(memory.m_pictureBits.Capacity(), kBytes);
    EXPECT_EQ(WorkspaceHeldBytes(memory), held);
    EXPECT_EQ(CountResidentPages(pBits, kBytes), CountPagesOf(pBits, kBytes));
    EXPECT_TRUE(memory.m_run.IsDrawnAhead());
    GiveBackAfterFile(memory, held / 2 - 1);
    EXPECT_EQ(WorkspaceHeldBytes(memory), 0u);
    EXPECT_FALSE(memory.m_run.IsDrawnAhead());
}

// A block freed into a heap that keeps its memory (as a batch sets it up)
// stays resident until the file is done, and is given back then.
TEST(BatchMemoryTest, HeapMostlyFreeIsGivenBack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' allocator keeps and gives back memory by rules of its own";
#else
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, std::numeric_limits<int>::max());
    constexpr std::size_t kBytes = 400 * kMiB;
    // A small block after the large one keeps it off the heap's top, where
    // it would be given back by any later trim of the top alone.
    auto* pLarge = static_cast<unsigned char*>(std::malloc(kBytes));
    ASSERT_NE(pLarge, nullptr);
    void* pAfter = std::malloc(64);
    std::memset(pLarge, 1, kBytes);
    // Pages well inside the block, clear of the heap's bookkeeping at its
    // start, which stays.
    unsigned char* pInside = pLarge + kMiB;
    const std::size_t inside = kBytes - 2 * kMiB;
    ASSERT_EQ(CountResidentPages(pInside, inside), CountPagesOf(pInside, inside));
    std::free(pLarge);
    EXPECT_EQ(CountResidentPages(pInside, inside), CountPagesOf(pInside, inside));
    CFileMemory memory;
    EXPECT_TRUE(GiveBackAfterFile(memory, 0));
    EXPECT_LT(CountResidentPages(pInside, inside), CountPagesOf(pInside, inside) / 16);
    std::free(pAfter);
    mallopt(M_MMAP_MAX, 65536);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
#endif
}

}  // namespace
