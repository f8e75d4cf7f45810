#include "tools/BatchThreads.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The shares of a batch take the whole budget and never more, and none is
// left without a thread or more than one ahead of another.
TEST(BatchThreadsTest, SharesTakeTheWholeBudgetEvenly)
{
    const struct {
        int budget;
        int workers;
    } cases[] = {{1, 1}, {15, 15}, {15, 4}, {16, 4}, {3, 2}, {1024, 7}, {1024, 1024}, {1024, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.budget) + " threads for " + std::to_string(c.workers) + " workers");
        int total = 0;
        int least = c.budget;
        int most = 0;
        for (int worker = 0; worker < c.workers; ++worker) {
            const int share = ThreadShareOfWorker(c.budget, c.workers, worker);
            total += share;
            least = std::min(least, share);
            most = std::max(most, share);
        }
        EXPECT_EQ(total, c.budget);
        EXPECT_GE(least, 1);
        EXPECT_LE(most - least, 1);
    }
}

}  // namespace
