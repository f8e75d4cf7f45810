#include "app/ApplyPreparation.h"

#include "effect/SkinEffectRun.h"
#include "tests/support/DibImage.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

std::size_t BlocksOf(int width, int height)
{
    return static_cast<std::size_t>((width + 2) / 3) * static_cast<std::size_t>((height + 2) / 3);
}

// What a run that was got ready leaves on a picture of this size from this
// state, and the state it leaves, beside a run that draws for itself. With
// bSpoil the pairs it drew are overwritten first, so that the bytes show
// whether it took them.
struct CPreparedRunCheck {
    bool bSameBytes;
    bool bSameState;
};

CPreparedRunCheck CheckPreparedRun(CSkinEffectRun& prepared, int width, int height, const CRandomSourceState& state,
                                   bool bSpoil)
{
    std::mt19937 random(3);
    auto original = MakeDib(width, height);
    FillRandom(*original, random);
    auto expected = CloneDib(*original);
    CRandomSourceState expectedState = state;
    CSkinEffectRun fresh;
    EXPECT_EQ(fresh.Execute(*expected, CSkinEffectParameters{20, 2, 0.4}, &expectedState), SkinEffectResult::Applied);
    if (bSpoil) {
        CLargeBlock& pairs = prepared.PairBlockForTesting();
        std::memset(pairs.Reserve(0), 0x5A, pairs.Capacity());
    }
    auto actual = CloneDib(*original);
    CRandomSourceState actualState = state;
    EXPECT_EQ(prepared.Execute(*actual, CSkinEffectParameters{20, 2, 0.4}, &actualState), SkinEffectResult::Applied);
    return CPreparedRunCheck{BitsOf(*actual) == BitsOf(*expected), actualState == expectedState};
}

}  // namespace

// What is got ready is what the pass would take for that picture and random
// state: the noise field's room and the pairs drawn from the state. The
// sizes include one block, a row of blocks, and an odd and an even count.
TEST(ApplyPreparation, GetsTheNoiseFieldAndThePairsOfThatPictureReady)
{
    struct Case {
        int width;
        int height;
        bool bGaussianCached;
    };
    const Case cases[] = {{1, 1, false}, {3, 3, true}, {301, 2, false}, {600, 400, true}, {601, 401, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        CRandomSourceState state;
        state.nStart = 7;
        state.bGaussianCached = c.bGaussianCached;
        state.dCachedGaussian = c.bGaussianCached ? 0.25 : 0.0;
        CApplyPreparation preparation;
        preparation.Start(c.width, c.height, state);
        EXPECT_TRUE(preparation.IsStarted());
        const std::unique_ptr<CSkinEffectRun> pRun = preparation.Take();
        ASSERT_NE(pRun, nullptr);
        EXPECT_FALSE(preparation.IsStarted());
        EXPECT_EQ(preparation.Take(), nullptr) << "taken twice";

        const std::size_t blocks = BlocksOf(c.width, c.height);
        EXPECT_GE(pRun->HeldBytes(), blocks * sizeof(std::int16_t) + blocks / 2 * sizeof(CPolarPair));
        EXPECT_TRUE(pRun->IsDrawnAhead());
        // The run takes the draws, which are those it would make itself.
        const CPreparedRunCheck check = CheckPreparedRun(*pRun, c.width, c.height, state, false);
        EXPECT_TRUE(check.bSameBytes);
        EXPECT_TRUE(check.bSameState);
        EXPECT_FALSE(pRun->IsDrawnAhead()) << "the draws serve one run";
        if (blocks > 1) {
            preparation.Start(c.width, c.height, state);
            const std::unique_ptr<CSkinEffectRun> pSpoilt = preparation.Take();
            ASSERT_NE(pSpoilt, nullptr);
            EXPECT_FALSE(CheckPreparedRun(*pSpoilt, c.width, c.height, state, true).bSameBytes);
        }
    }
}

// A picture without pixels gets nothing ready; a new Start replaces what was
// ready, and Drop throws it away, also while it is still being got ready.
TEST(ApplyPreparation, StartsOnlyForPixelsAndDropsWhatIsReplacedOrDropped)
{
    CApplyPreparation preparation;
    preparation.Start(0, 5, CRandomSourceState());
    EXPECT_FALSE(preparation.IsStarted());
    EXPECT_EQ(preparation.Take(), nullptr);
    preparation.Start(5, -1, CRandomSourceState());
    EXPECT_EQ(preparation.Take(), nullptr);

    preparation.Start(30, 30, CRandomSourceState());
    preparation.Start(60, 9, CRandomSourceState());
    const std::unique_ptr<CSkinEffectRun> pRun = preparation.Take();
    ASSERT_NE(pRun, nullptr);
    // Got ready for the second picture: its run takes the draws.
    EXPECT_FALSE(CheckPreparedRun(*pRun, 60, 9, CRandomSourceState(), true).bSameBytes);

    preparation.Start(3000, 2000, CRandomSourceState());
    preparation.Drop();
    EXPECT_FALSE(preparation.IsStarted());
    EXPECT_EQ(preparation.Take(), nullptr);
}
