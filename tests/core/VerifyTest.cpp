// The contract check: where it is on it stops the program at a broken
// condition and says where and which; where it is off the condition is not
// even evaluated. The sanitizer and Debug builds must have it on, and the
// standard library's own checks with it.

#include "platform/1-core/Verify.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

#ifndef NDEBUG
constexpr bool kContractsChecked = true;
#else
constexpr bool kContractsChecked = false;
#endif

TEST(ContractTest, ABrokenContractSaysWhereAndWhatThenAborts)
{
    // Called directly, as the check calls it, in every build.
    EXPECT_DEATH(ContractBroken("nRow < nHeight", "dib/Rows.cpp", 42, "FetchRow"),
                 "^dib/Rows\\.cpp:42: FetchRow: contract broken: nRow < nHeight\n");
}

TEST(ContractTest, TheCheckFiresOnAFalseConditionOnly)
{
    if (!kContractsChecked)
        GTEST_SKIP() << "contracts are not checked in a build with NDEBUG (Release)";
    int evaluated = 0;
    CORVANE_VERIFY(++evaluated == 1);
    EXPECT_EQ(evaluated, 1);
    const int height = 3;
    EXPECT_DEATH(CORVANE_VERIFY(height > 3), "VerifyTest\\.cpp:[0-9]+: .*: contract broken: height > 3\n");
}

TEST(ContractTest, AnUncheckedConditionIsNotEvaluated)
{
    if (kContractsChecked)
        GTEST_SKIP() << "contracts are checked in this build";
    int evaluated = 0;
    CORVANE_VERIFY(++evaluated == 5);
    EXPECT_EQ(evaluated, 0);
}

TEST(ContractTest, TheBuildsThatMustCheckDo)
{
#ifdef CORVANE_CONTRACTS_EXPECTED
    EXPECT_TRUE(kContractsChecked) << "NDEBUG is defined in a build that checks contracts";
#ifndef _GLIBCXX_ASSERTIONS
    ADD_FAILURE() << "the standard library's checks (_GLIBCXX_ASSERTIONS) are off in a build that checks contracts";
#endif
    // The standard library's check names its own condition; an unchecked
    // read past the end would crash on some other line, or not at all.
    std::vector<int> rows(2);
    volatile std::size_t past = rows.size();
    EXPECT_DEATH(static_cast<void>(rows[past]), "__n < this->size\\(\\)");
#else
    GTEST_SKIP() << "a Release build, which checks no contracts";
#endif
}

}  // namespace
