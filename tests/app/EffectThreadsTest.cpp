#include "app/EffectThreads.h"

#include <gtest/gtest.h>

namespace {

// CORVANE_THREADS counts only as a whole number from 1 to 1024; anything
// else leaves the effect to the processors.
TEST(EffectThreadsTest, OnlyWholeNumbersInRangeLimitTheThreads)
{
    const struct {
        const char* value;
        int limit;
    } cases[] = {
        {nullptr, 0}, {"", 0},   {"1", 1},  {"4", 4},  {"1024", 1024}, {"0", 0},   {"1025", 0},
        {"-2", 0},    {"+2", 0}, {" 2", 0}, {"2 ", 0}, {"2.5", 0},     {"two", 0}, {"99999999999", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        EXPECT_EQ(ParseEffectThreadLimit(c.value), c.limit);
    }
}

}  // namespace
