// The processors that a thread may run on are those of its affinity mask,
// not every processor of the machine.

#include "platform/1-core/UsableProcessors.h"

#include "tests/support/AffinityScope.h"

#include <gtest/gtest.h>

namespace {

TEST(UsableProcessors, AreThoseOfTheAffinityMask)
{
    for (int processors : {1, 2, 3}) {
        CAffinityScope scope(processors);
        if (!scope.Narrowed())
            GTEST_SKIP() << "this process may run on fewer than " << processors << " processors";
        EXPECT_EQ(CountProcessorsInAffinity(), processors);
    }
}

}  // namespace
