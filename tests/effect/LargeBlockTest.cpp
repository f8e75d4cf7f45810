#include "effect/LargeBlock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Blocks from a huge page on sit in whole, aligned huge pages of their own;
// smaller ones come from the heap. Every byte asked for can be written.
TEST(LargeBlockTest, LargeBlocksSitInWholeAlignedHugePages)
{
    const struct {
        std::size_t bytes;
        bool mapped;
        std::size_t capacity;
    } cases[] = {
        {0, false, 0},
        {1, false, 1},
        {kHugePage - 1, false, kHugePage - 1},
        {kHugePage, true, kHugePage},
        {kHugePage + 1, true, 2 * kHugePage},
        {5 * kHugePage + 12345, true, 6 * kHugePage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes");
        CLargeBlock block;
        void* p = block.Reserve(c.bytes);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(block.IsMapped(), c.mapped);
        EXPECT_EQ(block.Capacity(), c.capacity);
        if (c.mapped) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % kHugePage, 0u);
        }
        std::memset(p, 0xA5, c.bytes);
    }
}

// A block that is large enough is handed out again, pages and all; a larger
// need replaces it.
TEST(LargeBlockTest, KeepsItsMemoryWhileItIsLargeEnough)
{
    CLargeBlock block;
    void* first = block.Reserve(3 * kHugePage);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(block.Reserve(3 * kHugePage), first);
    EXPECT_EQ(block.Reserve(kHugePage + 7), first);
    EXPECT_EQ(block.Reserve(10), first);
    EXPECT_EQ(block.Capacity(), 3 * kHugePage);
    void* larger = block.Reserve(9 * kHugePage);
    ASSERT_NE(larger, nullptr);
    EXPECT_EQ(block.Capacity(), 9 * kHugePage);
    std::memset(larger, 1, block.Capacity());
}

TEST(LargeBlockTest, SizeThatCannotBeHadLeavesItEmpty)
{
    CLargeBlock block;
    ASSERT_NE(block.Reserve(kHugePage), nullptr);
    EXPECT_EQ(block.Reserve(SIZE_MAX), nullptr);
    EXPECT_EQ(block.Reserve(SIZE_MAX - kHugePage), nullptr);
    EXPECT_EQ(block.Capacity(), 0u);
    EXPECT_FALSE(block.IsMapped());
    EXPECT_NE(block.Reserve(100), nullptr);
}

}  // namespace
