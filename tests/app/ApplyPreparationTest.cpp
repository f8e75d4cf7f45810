#include "app/ApplyPreparation.h"

#include "effect/SkinEffectWorkspace.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

namespace {

std::size_t BlocksOf(int width, int height)
{
    return static_cast<std::size_t>((width + 2) / 3) * static_cast<std::size_t>((height + 2) / 3);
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
        const std::unique_ptr<CSkinEffectWorkspace> pWorkspace = preparation.Take();
        ASSERT_NE(pWorkspace, nullptr);
        EXPECT_FALSE(preparation.IsStarted());
        EXPECT_EQ(preparation.Take(), nullptr) << "taken twice";

        const std::size_t blocks = BlocksOf(c.width, c.height);
        EXPECT_GE(pWorkspace->noiseField.Capacity(), blocks * sizeof(std::int16_t));
        EXPECT_TRUE(pWorkspace->bDrawnAhead);
        EXPECT_EQ(pWorkspace->nBlocksAhead, blocks);
        EXPECT_EQ(pWorkspace->stateBefore, state);
        // The draws of the run, from a state of its own.
        CSkinEffectWorkspace own;
        ASSERT_TRUE(DrawSkinEffectDeviatesAhead(own, c.width, c.height, state));
        EXPECT_EQ(pWorkspace->stateAfter, own.stateAfter);
        EXPECT_GE(pWorkspace->pairs.Capacity(), own.pairs.Capacity());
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
    const std::unique_ptr<CSkinEffectWorkspace> pWorkspace = preparation.Take();
    ASSERT_NE(pWorkspace, nullptr);
    EXPECT_EQ(pWorkspace->nBlocksAhead, BlocksOf(60, 9));

    preparation.Start(3000, 2000, CRandomSourceState());
    preparation.Drop();
    EXPECT_FALSE(preparation.IsStarted());
    EXPECT_EQ(preparation.Take(), nullptr);
}
