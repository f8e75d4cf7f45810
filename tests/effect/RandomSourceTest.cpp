/*
 * Checks the random source from its integer state up to its Gaussian deviates. The draws work on
 * process-wide globals: a seed, a shuffle table, the last shuffle output and one kept deviate.
 * Tests therefore start from a reset, set the seed, draw, and then inspect both the results and
 * the globals. Later tests compare bulk drawing and snapshots with the one-at-a-time draws, using
 * exact equality.
 */
#include "effect/RandomSource.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

class RandomSourceTest : public ::testing::Test {
protected:
    // The globals outlive a test, so without this reset a filled table or a kept deviate would
    // leak into the next one.
    void SetUp() override { ResetRandomSourceForTesting(); }
};

TEST_F(RandomSourceTest, StartsZeroWithItsUpperBound)
{
    EXPECT_EQ(g_nRandomSeed, 0);
    EXPECT_EQ(g_nShuffleOutput, 0);
    EXPECT_EQ(g_bGaussianCached, 0);
    EXPECT_EQ(g_dCachedGaussian, 0.0);
    for (int entry : g_anShuffleTable)
        EXPECT_EQ(entry, 0);
    EXPECT_EQ(g_dUniformUpperBound, 1.0 - 1.2e-7);
}

TEST_F(RandomSourceTest, RestartFromMinusOneGivesTheKnownUniforms)
{
    const double expected[] = {0.4159993569, 0.0919648908, 0.7564104860, 0.5297001933, 0.9304364947};
    g_nRandomSeed = -1;
    // The tolerance is half a unit in the tenth decimal, the last one listed.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(NextUniform(&g_nRandomSeed), expected[i], 0.5e-10) << "draw " << i;
}

TEST_F(RandomSourceTest, RestartFillsTheTableFromTheFortiethState)
{
    // The first draw after the fill exchanges one entry, the one that entry 0
    // picks, for the 41st state; every other entry still holds its fill.
    g_nRandomSeed = -1;
    NextUniform(&g_nRandomSeed);
    long long state = 1;
    long long states[42];
    // Recomputes the state sequence independently. The product can reach about 3.6e13, so it needs
    // long long. The fill runs backwards: entry 31 holds state 9 and entry 0 holds state 40, so
    // states 1 to 8 never reach the table.
    for (int i = 1; i <= 41; ++i) {
        state = state * 16807 % 2147483647;
        states[i] = state;
    }
    EXPECT_EQ(g_nRandomSeed, states[41]);
    const int entry0 = 784558821;
    EXPECT_EQ(states[40], entry0);
    EXPECT_EQ(states[9], 1458777923);
    // Dividing by 2^26 maps a 31-bit state to an index from 0 to 31; here 784558821 / 67108864
    // gives 11.
    const int exchanged = entry0 / 67108864;
    for (int j = 0; j < 32; ++j) {
        if (j == exchanged)
            EXPECT_EQ(g_anShuffleTable[j], states[41]);
        else
            EXPECT_EQ(g_anShuffleTable[j], states[40 - j]) << "entry " << j;
    }
}

TEST_F(RandomSourceTest, RestartsWhateverSeedMeetsAnUnfilledTable)
{
    // The most negative seed has no negation in 32 bits and restarts from 1.
    const int seeds[] = {0, 12345, std::numeric_limits<int>::min(), -1};
    double first[4];
    for (int i = 0; i < 4; ++i) {
        ResetRandomSourceForTesting();
        g_nRandomSeed = seeds[i];
        // Even the positive 12345 is replaced here, because the table is still unfilled after the
        // reset; all four seeds must give the same first draw as -1.
        first[i] = NextUniform(&g_nRandomSeed);
    }
    EXPECT_EQ(first[0], first[3]);
    EXPECT_EQ(first[1], first[3]);
    EXPECT_EQ(first[2], first[3]);
}

// A seed of 0 or less restarts the generator on a filled table too, not
// only on the first draw: without the restart a seed of 0 stays 0, every
// later draw is 0.0 and the Gaussian draw never accepts a pair.
TEST_F(RandomSourceTest, RestartsWhateverSeedMeetsAFilledTable)
{
    std::vector<double> fresh;
    g_nRandomSeed = -1;
    for (int i = 0; i < 40; ++i)
        fresh.push_back(NextUniform(&g_nRandomSeed));
    for (int seed : {0, -1, std::numeric_limits<int>::min()}) {
        SCOPED_TRACE(seed);
        g_nRandomSeed = -1;
        // Moves the table and the shuffle output well away from their fresh values, so that equal
        // draws afterwards prove a full refill and not just a new seed.
        for (int i = 0; i < 100; ++i)
            NextUniform(&g_nRandomSeed);
        ASSERT_NE(g_nShuffleOutput, 0);
        g_nRandomSeed = seed;
        std::vector<double> restarted;
        for (int i = 0; i < 40; ++i)
            restarted.push_back(NextUniform(&g_nRandomSeed));
        EXPECT_EQ(restarted, fresh);
    }
}

TEST_F(RandomSourceTest, NegativeSeedRestartsFromItsNegation)
{
    g_nRandomSeed = -7;
    NextUniform(&g_nRandomSeed);
    long long state = 7;
    // 41 steps: 40 for the fill and one for the draw itself.
    for (int i = 0; i < 41; ++i)
        state = state * 16807 % 2147483647;
    EXPECT_EQ(g_nRandomSeed, state);
}

TEST_F(RandomSourceTest, StateAdvancesModuloTheMersennePrime)
{
    g_nRandomSeed = -1;
    // Fills the table first; on an unfilled one, the positive seed set next would be replaced by a
    // restart.
    NextUniform(&g_nRandomSeed);
    // This is the modulus minus 1, which acts as -1: one step gives 2147483647 - 16807 =
    // 2147466840.
    g_nRandomSeed = 2147483646;
    NextUniform(&g_nRandomSeed);
    EXPECT_EQ(g_nRandomSeed, 2147466840);
}

TEST_F(RandomSourceTest, LargestShuffleOutputIsCappedAtTheBound)
{
    g_nRandomSeed = -1;
    NextUniform(&g_nRandomSeed);
    g_nShuffleOutput = 1;  // picks entry 0 next
    // Divided by the modulus this is about 0.9999999995, above the bound of 0.99999988, so the
    // draw must return the bound itself.
    g_anShuffleTable[0] = 2147483646;
    EXPECT_EQ(NextUniform(&g_nRandomSeed), g_dUniformUpperBound);
    EXPECT_NEAR(g_dUniformUpperBound, 0.99999988, 1e-15);
}

TEST_F(RandomSourceTest, UniformsStayInsideTheOpenInterval)
{
    g_nRandomSeed = -1;
    for (int i = 0; i < 100000; ++i) {
        const double u = NextUniform(&g_nRandomSeed);
        // ASSERT ends the test at the first bad draw instead of reporting up to 100000 of them.
        ASSERT_GT(u, 0.0);
        ASSERT_LE(u, g_dUniformUpperBound);
    }
}

TEST_F(RandomSourceTest, GaussiansComeInPairsAfterARestart)
{
    const double expected[] = {-0.836853803, -0.172279924, 0.187117448, 1.615439849};
    g_nRandomSeed = -1;
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(NextGaussian(&g_nRandomSeed), expected[i], 0.5e-9) << "deviate " << i;
        // Even draws make a new pair and keep its second deviate; odd draws hand that one out and
        // clear the flag.
        EXPECT_EQ(g_bGaussianCached, i % 2 == 0 ? 1 : 0);
    }
}

TEST_F(RandomSourceTest, WaitingDeviateIsReturnedWhateverTheSeed)
{
    g_bGaussianCached = 1;
    g_dCachedGaussian = 0.25;
    g_nRandomSeed = -1;
    EXPECT_EQ(NextGaussian(&g_nRandomSeed), 0.25);
    // The unchanged seed and shuffle output show that the kept deviate was returned without a
    // uniform draw, so the restart from -1 is still pending for the next call.
    EXPECT_EQ(g_nRandomSeed, -1);
    EXPECT_EQ(g_nShuffleOutput, 0);
    EXPECT_NEAR(NextGaussian(&g_nRandomSeed), -0.836853803, 0.5e-9);
}

}  // namespace

namespace {

TEST_F(RandomSourceTest, BulkPairsAreTheDrawsOfNextGaussian)
{
    const std::size_t counts[] = {1, 2, 1000};
    for (std::size_t count : counts) {
        ResetRandomSourceForTesting();
        g_nRandomSeed = -1;
        std::vector<double> expected;
        // An even number of draws leaves no deviate waiting, so the seed, output and table saved
        // below describe the state after whole pairs.
        for (std::size_t i = 0; i < 2 * count; ++i)
            expected.push_back(NextGaussian(&g_nRandomSeed));
        const int seed = g_nRandomSeed;
        const int output = g_nShuffleOutput;
        std::vector<int> table(g_anShuffleTable, g_anShuffleTable + kShuffleTableSize);

        // The seed stays 0 after this reset, which restarts an unfilled table just as -1 does. The
        // source is constructed after it, and the globals are compared only once Store has run.
        ResetRandomSourceForTesting();
        std::vector<CPolarPair> pairs(count + 1);
        CPolarPairSource source;
        source.Draw(pairs.data(), count);
        source.Store();
        for (std::size_t i = 0; i < count; ++i) {
            double returned = 0.0;
            double kept = 0.0;
            ComputePolarDeviates(pairs[i], &returned, &kept);
            // Pair i stands for draws 2i and 2i + 1: the returned deviate comes first, then the
            // kept one.
            ASSERT_EQ(returned, expected[2 * i]) << "pair " << i;
            ASSERT_EQ(kept, expected[2 * i + 1]) << "pair " << i;
        }
        EXPECT_EQ(g_nRandomSeed, seed);
        EXPECT_EQ(g_nShuffleOutput, output);
        EXPECT_EQ(std::vector<int>(g_anShuffleTable, g_anShuffleTable + kShuffleTableSize), table);
    }
}

// A snapshot holds everything that the next draws depend on: put back, it
// makes them come again, kept deviate and all.
TEST_F(RandomSourceTest, RestoredSnapshotGivesTheSameDrawsAgain)
{
    // 0 takes the snapshot before the table is filled; 1 and 7 take it with a deviate waiting, 2
    // with none.
    for (int drawsBefore : {0, 1, 2, 7}) {
        SCOPED_TRACE(drawsBefore);
        ResetRandomSourceForTesting();
        g_nRandomSeed = -1;
        for (int i = 0; i < drawsBefore; ++i)
            NextGaussian(&g_nRandomSeed);
        const CRandomSourceState snapshot = TakeRandomSourceSnapshot();
        EXPECT_EQ(snapshot.bGaussianCached, drawsBefore % 2);
        std::vector<double> first;
        for (int i = 0; i < 5; ++i)
            first.push_back(NextGaussian(&g_nRandomSeed));
        // Five draws, being an odd number, flip the kept-deviate flag, so the state must differ
        // from the snapshot.
        EXPECT_NE(TakeRandomSourceSnapshot(), snapshot);

        RestoreRandomSourceSnapshot(snapshot);
        EXPECT_EQ(TakeRandomSourceSnapshot(), snapshot);
        std::vector<double> again;
        for (int i = 0; i < 5; ++i)
            again.push_back(NextGaussian(&g_nRandomSeed));
        EXPECT_EQ(again, first);
    }
}

}  // namespace
