#include "effect/SkinEffectCorner.h"
#include "effect/SkinEffectRun.h"

#include "effect/SkinEffect.h"
#include "tests/support/DibImage.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The top-left cw x ch pixels of a picture, blue, green, red, row by row
// from the top.
std::vector<BYTE> CornerOf(const CDib& dib, int cw, int ch)
{
    std::vector<BYTE> bytes;
    for (int y = 0; y < ch; ++y) {
        for (int x = 0; x < cw; ++x) {
            const RGBTRIPLE pixel = dib.GetPixelRGB(x, y);
            bytes.insert(bytes.end(), {pixel.rgbtBlue, pixel.rgbtGreen, pixel.rgbtRed});
        }
    }
    return bytes;
}

// A random state as a run leaves it: with a deviate waiting or not, from the
// process-wide start or another.
CRandomSourceState StateAfterRuns(int nStart, int runs, int blocks)
{
    CRandomSourceState state;
    state.nStart = nStart;
    auto dib = MakeDib(3 * blocks, 3);
    FillGrey(*dib, 128);
    CSkinEffectRun run;
    for (int i = 0; i < runs; ++i)
        EXPECT_EQ(run.Execute(*dib, CSkinEffectParameters{}, &state), SkinEffectResult::Applied);
    return state;
}

struct CCornerCase {
    int nWidth;
    int nHeight;
    int nCornerWidth;
    int nCornerHeight;
};

// Corners of every kind against the whole pass: the whole picture, a
// single pixel, edges that cut blocks, margins that reach past the
// picture's right or bottom edge and stop there, a picture one pixel wide
// or high, and one wider than the pass's segments of a row. Each at
// radii from none to wider than the picture, with the detail, the centre
// weight and the random state varied, the corner's bytes are those of the
// whole pass, and the picture itself is left as it was.
TEST(SkinEffectCornerTest, CornerIsWhatTheWholePassGivesThere)
{
    const CCornerCase cases[] = {
        {1, 1, 1, 1},   {1, 9, 1, 4},    {11, 1, 5, 1},    {10, 8, 10, 8},     {10, 8, 4, 5},      {40, 31, 17, 13},
        {40, 31, 1, 1}, {40, 31, 39, 2}, {41, 32, 41, 30}, {3200, 7, 3100, 6}, {3200, 7, 2000, 7},
    };
    const CSkinEffectParameters values[] = {
        {5, 2, 0.4}, {20, 0, 0.4}, {1, 1, 1.0}, {13, 9, 0.0}, {7, 1000, 0.55}, {0, 3, 0.4}, {9, -2, 0.3},
    };
    const CRandomSourceState states[] = {CRandomSourceState(), StateAfterRuns(1, 1, 2), StateAfterRuns(977, 3, 3)};
    std::mt19937 random(7);
    for (const CCornerCase& c : cases) {
        auto image = MakeDib(c.nWidth, c.nHeight);
        FillRandom(*image, random);
        const std::vector<BYTE> before = BitsOf(*image);
        for (const CRandomSourceState& state : states) {
            // One set of draws serves every value, as for one dialog.
            CSkinEffectCornerDraws draws(c.nWidth, c.nHeight, state);
            for (const CSkinEffectParameters& params : values) {
                SCOPED_TRACE(std::to_string(c.nWidth) + "x" + std::to_string(c.nHeight) + " corner " +
                             std::to_string(c.nCornerWidth) + "x" + std::to_string(c.nCornerHeight) + " values " +
                             std::to_string(params.m_nDetailVariation) + "," + std::to_string(params.m_nSmoothness) +
                             "," + std::to_string(params.m_dCenterWeight) + " cached " +
                             std::to_string(state.bGaussianCached));
                auto whole = CloneDib(*image);
                CRandomSourceState applied = state;
                CSkinEffectRun run;
                ASSERT_EQ(run.Execute(*whole, params, &applied), SkinEffectResult::Applied);

                auto corner = MakeDib(c.nCornerWidth, c.nCornerHeight);
                ASSERT_EQ(ApplySkinEffectToCorner(*image, params, draws, *corner), SkinEffectResult::Applied);
                EXPECT_EQ(CornerOf(*corner, c.nCornerWidth, c.nCornerHeight),
                          CornerOf(*whole, c.nCornerWidth, c.nCornerHeight));
            }
        }
        EXPECT_EQ(BitsOf(*image), before);
    }
}

// Draws made for a short corner go on in sequence for a taller one: a
// corner asked for after a smaller one is the same as one asked for first.
TEST(SkinEffectCornerTest, DrawsGrowInSequence)
{
    std::mt19937 random(3);
    auto image = MakeDib(50, 60);
    FillRandom(*image, random);
    const CRandomSourceState state = StateAfterRuns(1, 1, 2);
    const CSkinEffectParameters params{8, 4, 0.3};

    CSkinEffectCornerDraws grown(50, 60, state);
    auto small = MakeDib(20, 2);
    ASSERT_EQ(ApplySkinEffectToCorner(*image, params, grown, *small), SkinEffectResult::Applied);
    auto tallAfterSmall = MakeDib(50, 60);
    ASSERT_EQ(ApplySkinEffectToCorner(*image, params, grown, *tallAfterSmall), SkinEffectResult::Applied);

    CSkinEffectCornerDraws fresh(50, 60, state);
    auto tallAtOnce = MakeDib(50, 60);
    ASSERT_EQ(ApplySkinEffectToCorner(*image, params, fresh, *tallAtOnce), SkinEffectResult::Applied);
    EXPECT_EQ(BitsOf(*tallAfterSmall), BitsOf(*tallAtOnce));
}

// What the whole pass refuses, the corner refuses alike; a corner larger
// than the picture, or draws for another size, are refused too.
TEST(SkinEffectCornerTest, RefusesWhatThePassRefusesAndCornersThatDoNotFit)
{
    auto image = MakeDib(12, 9);
    FillGrey(*image, 100);
    CSkinEffectCornerDraws draws(12, 9, CRandomSourceState());
    auto corner = MakeDib(6, 6);
    EXPECT_EQ(ApplySkinEffectToCorner(*image, CSkinEffectParameters{21, 2, 0.4}, draws, *corner),
              SkinEffectResult::BadParameters);
    EXPECT_EQ(ApplySkinEffectToCorner(*image, CSkinEffectParameters{5, 2, 1.5}, draws, *corner),
              SkinEffectResult::BadParameters);

    auto eightBit = MakeDib(12, 9, 8);
    EXPECT_EQ(ApplySkinEffectToCorner(*eightBit, CSkinEffectParameters{}, draws, *corner),
              SkinEffectResult::NotPlain24Bit);

    auto wide = MakeDib(13, 9);
    EXPECT_EQ(ApplySkinEffectToCorner(*image, CSkinEffectParameters{}, draws, *wide), SkinEffectResult::NotPlain24Bit);
    auto tall = MakeDib(12, 10);
    EXPECT_EQ(ApplySkinEffectToCorner(*image, CSkinEffectParameters{}, draws, *tall), SkinEffectResult::NotPlain24Bit);
    CSkinEffectCornerDraws otherSize(12, 10, CRandomSourceState());
    EXPECT_EQ(ApplySkinEffectToCorner(*image, CSkinEffectParameters{}, otherSize, *corner),
              SkinEffectResult::NotPlain24Bit);
}

}  // namespace
