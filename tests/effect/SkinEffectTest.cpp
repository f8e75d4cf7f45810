#include "effect/SkinEffect.h"
#include "effect/SkinEffectRun.h"
#include "platform/1-core/TaskRunner.h"

#include "EffectTestSupport.h"
#include "tests/support/DibImage.h"
#include "tests/support/ReferenceEffect.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

namespace {

class SkinEffectTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRandomSourceForTesting(); }

    static void Apply(CDib& dib, int detail, int smoothness, double centerWeight)
    {
        ASSERT_EQ(ApplySkinEffectToDib(dib, CSkinEffectParameters{detail, smoothness, centerWeight}),
                  SkinEffectResult::Applied);
    }

    // On a run of the test's own, from pState or the process-wide source.
    static void Apply(CDib& dib, int detail, int smoothness, double centerWeight, CSkinEffectRun& run,
                      CRandomSourceState* pState = nullptr,
                      const CSkinEffectRunControl& control = CSkinEffectRunControl())
    {
        ASSERT_EQ(run.Execute(dib, CSkinEffectParameters{detail, smoothness, centerWeight}, pState, control),
                  SkinEffectResult::Applied);
    }

    static void ExpectPixel(const CDib& dib, int x, int y, int red, int green, int blue)
    {
        const RGBTRIPLE pixel = dib.GetPixelRGB(x, y);
        EXPECT_EQ(pixel.rgbtRed, red) << "at " << x << "," << y;
        EXPECT_EQ(pixel.rgbtGreen, green) << "at " << x << "," << y;
        EXPECT_EQ(pixel.rgbtBlue, blue) << "at " << x << "," << y;
    }
};

struct DetailRange {
    int detail;
    int first;
    int last;
    int value;
};

TEST_F(SkinEffectTest, DetailTableFallsInAStraightLine)
{
    const DetailRange ranges[] = {
        {5, 0, 136, 5},   {5, 137, 169, 4}, {5, 170, 203, 3},   {5, 204, 236, 2},  {5, 237, 255, 1}, {1, 0, 203, 1},
        {1, 204, 255, 0}, {20, 0, 124, 20}, {20, 125, 132, 19}, {20, 249, 255, 4}, {0, 0, 255, 0},
    };
    for (const DetailRange& range : ranges) {
        int table[kDetailTableSize];
        BuildDetailTable(range.detail, table);
        for (int k = range.first; k <= range.last; ++k)
            EXPECT_EQ(table[k], range.value) << "detail " << range.detail << " entry " << k;
    }
    for (int detail = 0; detail <= 20; ++detail) {
        int table[kDetailTableSize];
        BuildDetailTable(detail, table);
        for (int k = 0; k < kDetailTableSize; ++k) {
            const double line = k <= 120 ? detail : detail * (1 - 0.8125 * (k - 120) / 135);
            EXPECT_EQ(table[k], static_cast<int>(std::floor(line + 0.5))) << "detail " << detail << " entry " << k;
        }
    }
}

TEST_F(SkinEffectTest, GreyThreeByThreeGetsOneBlockAndTheSameResultEveryRun)
{
    for (int run = 0; run < 2; ++run) {
        auto dib = MakeDib(3, 3);
        FillGrey(*dib, 128);
        Apply(*dib, 20, 2, 0.4);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x)
                ExpectPixel(*dib, x, y, 110, 59, 123);
    }
}

TEST_F(SkinEffectTest, SixByThreeAlternatesBetweenTheTwoSequences)
{
    struct Expected {
        int left[3];
        int right[3];
    };
    const Expected runs[] = {
        {{110, 59, 123}, {145, 162, 134}},
        {{41, 0, 106}, {110, 59, 123}},
        {{110, 59, 123}, {145, 162, 134}},
    };
    for (const Expected& expected : runs) {
        auto dib = MakeDib(6, 3);
        FillGrey(*dib, 128);
        Apply(*dib, 20, 0, 0.4);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 6; ++x) {
                const int* rgb = x < 3 ? expected.left : expected.right;
                ExpectPixel(*dib, x, y, rgb[0], rgb[1], rgb[2]);
            }
        }
    }
}

TEST_F(SkinEffectTest, FourByFourUsesTheLastBlocksScaleEverywhere)
{
    auto dib = MakeDib(4, 4);
    FillGrey(*dib, 128);
    Apply(*dib, 5, 2, 0.4);
    ExpectPixel(*dib, 0, 3, 135, 141, 130);
    ExpectPixel(*dib, 3, 3, 130, 132, 129);
    ExpectPixel(*dib, 0, 1, 130, 132, 129);

    ResetRandomSourceForTesting();
    auto whiteCorner = MakeDib(4, 4);
    FillGrey(*whiteCorner, 128);
    whiteCorner->SetPixelRGB(3, 3, RGBTRIPLE{255, 255, 255});
    Apply(*whiteCorner, 5, 2, 0.4);
    ExpectPixel(*whiteCorner, 0, 3, 129, 131, 128);
    ExpectPixel(*whiteCorner, 3, 3, 255, 255, 255);
}

TEST_F(SkinEffectTest, BrightLastBlockWithDetailOneChangesNothing)
{
    std::mt19937 random(7);
    auto dib = MakeDib(8, 5);
    FillRandom(*dib, random);
    dib->SetPixelRGB(6, 3, RGBTRIPLE{230, 230, 230});
    const std::vector<BYTE> before = BitsOf(*dib);
    Apply(*dib, 1, 3, 0.4);
    EXPECT_EQ(BitsOf(*dib), before);
}

struct ImageSize {
    int width;
    int height;
};

std::string SizeName(const ::testing::TestParamInfo<ImageSize>& info)
{
    return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class SkinEffectAgainstReferenceTest : public SkinEffectTest, public ::testing::WithParamInterface<ImageSize> {};

// Every radius and several parameters in a row on one image size, without
// resetting the random source, so that runs start with and without a kept
// deviate; each run is made by the reference and then, from the same random
// state, by the pass in each of its forms.
TEST_P(SkinEffectAgainstReferenceTest, MatchesThePlainLoopBitForBit)
{
    const ImageSize size = GetParam();
    struct Form {
        int threads;
        SkinEffectKernel kernel;
        const char* name;
    };
    const Form forms[] = {
        {1, SkinEffectKernel::Scalar, "scalar"},       {1, SkinEffectKernel::Sse2, "SSE2"},
        {1, SkinEffectKernel::Avx2, "AVX2"},           {3, SkinEffectKernel::Avx2, "AVX2"},
        {7, SkinEffectKernel::Sse2, "SSE2"},           {5, SkinEffectKernel::Scalar, "scalar"},
        {0, SkinEffectKernel::Automatic, "automatic"}, {size.height, SkinEffectKernel::Automatic, "automatic"},
    };
    struct Setting {
        int detail;
        double centerWeight;
    };
    const Setting settings[] = {{5, 0.4}, {20, 0.01}, {1, 1.0}, {13, 0.37}, {0, 0.5}, {17, 0.93}, {20, 0.0}};

    std::mt19937 random(static_cast<unsigned>(size.width * 1000 + size.height));
    auto original = MakeDib(size.width, size.height);
    for (int radius = 0; radius <= 9; ++radius) {
        for (const Setting& setting : settings) {
            FillRandom(*original, random);
            const RandomSourceState before = RandomSourceState::Capture();
            auto expected = CloneDib(*original);
            ApplyReferenceSkinEffect(*expected, setting.detail, radius, setting.centerWeight);
            const RandomSourceState after = RandomSourceState::Capture();
            for (const Form& form : forms) {
                SCOPED_TRACE("radius " + std::to_string(radius) + ", detail " + std::to_string(setting.detail) +
                             ", centre weight " + std::to_string(setting.centerWeight) + ", threads " +
                             std::to_string(form.threads) + ", " + form.name);
                before.Restore();
                auto actual = CloneDib(*original);
                CSkinEffectRun run(CSkinEffectRunSettings{form.threads, form.kernel});
                Apply(*actual, setting.detail, radius, setting.centerWeight, run);
                ASSERT_EQ(BitsOf(*actual), BitsOf(*expected));
                ASSERT_TRUE(RandomSourceState::Capture() == after);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AwkwardSizes, SkinEffectAgainstReferenceTest,
                         ::testing::Values(ImageSize{1, 1}, ImageSize{1, 2}, ImageSize{2, 1}, ImageSize{1, 9},
                                           ImageSize{10, 1}, ImageSize{2, 2}, ImageSize{3, 3}, ImageSize{4, 4},
                                           ImageSize{5, 7}, ImageSize{6, 6}, ImageSize{13, 11}, ImageSize{31, 17},
                                           ImageSize{8, 40}, ImageSize{43, 5}, ImageSize{97, 61},
                                           // Rows longer than the segments that pass 2 takes them in:
                                           // two whole segments and seven pixels.
                                           ImageSize{6151, 2}),
                         SizeName);

// A picture without pixels has none to change, but its run restarts the seed
// and makes its discarded draw as the plain loop does: it takes a waiting
// deviate, or draws a pair and keeps one. A 6 x 3 picture leaves a deviate
// waiting.
TEST_F(SkinEffectTest, EmptyPictureLeavesTheRandomStateAsThePlainLoopDoes)
{
    for (const ImageSize size : {ImageSize{0, 5}, ImageSize{4, 0}}) {
        for (int runsBefore : {0, 1}) {
            SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << ", " << runsBefore);
            ResetRandomSourceForTesting();
            for (int run = 0; run < runsBefore; ++run)
                Apply(*MakeDib(6, 3), 5, 2, 0.4);
            const RandomSourceState before = RandomSourceState::Capture();
            ApplyReferenceSkinEffect(*MakeDib(size.width, size.height), 5, 2, 0.4);
            const RandomSourceState after = RandomSourceState::Capture();

            before.Restore();
            CRandomSourceState own = TakeRandomSourceSnapshot();
            Apply(*MakeDib(size.width, size.height), 5, 2, 0.4);
            EXPECT_TRUE(RandomSourceState::Capture() == after);
            CSkinEffectRun run;
            Apply(*MakeDib(size.width, size.height), 5, 2, 0.4, run, &own);
            EXPECT_EQ(own, TakeRandomSourceSnapshot());
        }
    }
}

struct UntreatableImage {
    const char* name;
    int width;
    WORD bitCount;
    int height;
    DWORD imageBytes;
    DWORD compression;
    SkinEffectResult result;
};

TEST_F(SkinEffectTest, OtherImagesAreLeftAsTheyWere)
{
    const UntreatableImage images[] = {
        {"8-bit", 4, 8, 4, 0, BI_RGB, SkinEffectResult::NotPlain24Bit},
        {"32-bit", 4, 32, 4, 0, BI_RGB, SkinEffectResult::NotPlain24Bit},
        {"negative width", -4, 24, 4, 48, BI_RGB, SkinEffectResult::NotPlain24Bit},
        {"top-down", 4, 24, -4, 48, BI_RGB, SkinEffectResult::TopDown},
        {"RLE8", 4, 24, 4, 0, BI_RLE8, SkinEffectResult::NotPlain24Bit},
        {"bits one byte shorter than its rows", 4, 24, 4, 47, BI_RGB, SkinEffectResult::BitsShorterThanRows},
        // Rows of 4 GB + 4 bytes and of 4 GB, whose stride cut to 32 bits
        // would be 4 and 0 and so seem to fit in 16 bytes.
        {"rows wider than 4 GB", 1431655766, 24, 2, 16, BI_RGB, SkinEffectResult::BitsShorterThanRows},
        {"row of 4 GB", 0x55555555, 24, 1, 16, BI_RGB, SkinEffectResult::BitsShorterThanRows},
    };
    g_nRandomSeed = -1;
    NextGaussian(&g_nRandomSeed);
    for (const UntreatableImage& image : images) {
        SCOPED_TRACE(image.name);
        auto dib = MakeDib(image.width, image.height, image.bitCount, image.imageBytes, image.compression);
        std::mt19937 random(3);
        for (DWORD i = 0; i < dib->m_dwImageBytes; ++i)
            dib->m_pBits[i] = static_cast<BYTE>(random());
        const std::vector<BYTE> before = BitsOf(*dib);
        const RandomSourceState randomBefore = RandomSourceState::Capture();
        EXPECT_EQ(ApplySkinEffectToDib(*dib, CSkinEffectParameters{}), image.result);
        EXPECT_EQ(BitsOf(*dib), before);
        EXPECT_TRUE(RandomSourceState::Capture() == randomBefore);
    }
    CDibSkin empty;
    EXPECT_EQ(ApplySkinEffectToDib(empty, CSkinEffectParameters{}), SkinEffectResult::NotPlain24Bit);
}

TEST_F(SkinEffectTest, ParametersOutsideTheirRangesAreRefused)
{
    const CSkinEffectParameters refused[] = {{-1, 2, 0.4},  {21, 2, 0.4}, {5, 1001, 0.4},
                                             {5, 2, -0.01}, {5, 2, 1.01}, {5, 2, std::nan("")}};
    for (const CSkinEffectParameters& params : refused) {
        auto dib = MakeDib(4, 4);
        FillGrey(*dib, 128);
        const std::vector<BYTE> before = BitsOf(*dib);
        EXPECT_EQ(ApplySkinEffectToDib(*dib, params), SkinEffectResult::BadParameters);
        EXPECT_EQ(BitsOf(*dib), before);
        EXPECT_EQ(g_nShuffleOutput, 0);
    }
}

TEST_F(SkinEffectTest, EmptyPictureStillDrawsTheDiscardedDeviate)
{
    auto dib = MakeDib(0, 5);
    Apply(*dib, 5, 2, 0.4);
    EXPECT_EQ(g_bGaussianCached, 1);
    EXPECT_NE(g_nShuffleOutput, 0);
}

TEST_F(SkinEffectTest, RadiusBeyondThePictureSumsAllOfIt)
{
    // A negative smoothness smooths nothing, like 0.
    {
        std::mt19937 random(13);
        auto original = MakeDib(7, 5);
        FillRandom(*original, random);
        auto expected = CloneDib(*original);
        ApplyReferenceSkinEffect(*expected, 9, -3, 0.3);
        ResetRandomSourceForTesting();
        Apply(*original, 9, -3, 0.3);
        EXPECT_EQ(BitsOf(*original), BitsOf(*expected));
    }
    for (int smoothness : {40, 1000}) {
        std::mt19937 random(11);
        auto original = MakeDib(7, 5);
        FillRandom(*original, random);
        ResetRandomSourceForTesting();
        auto expected = CloneDib(*original);
        ApplyReferenceSkinEffect(*expected, 9, 10, 0.3);
        ResetRandomSourceForTesting();
        Apply(*original, 9, smoothness, 0.3);
        EXPECT_EQ(BitsOf(*original), BitsOf(*expected)) << smoothness;
    }
}

// A run on a state of its own gives the bytes and leaves the state that a
// run on the process-wide one would, and touches no process-wide variable.
// The pictures have an even number of blocks, after which the kept deviate
// changes from one run to the next, an odd one, and no pixels at all; each
// is tried with and without a deviate waiting.
TEST_F(SkinEffectTest, RunOnItsOwnStateMatchesARunOnTheProcessWideOne)
{
    struct Picture {
        int width;
        int height;
    };
    const Picture pictures[] = {{24, 18}, {9, 9}, {0, 5}};
    for (const Picture& picture : pictures) {
        for (int runsBefore : {0, 1}) {
            SCOPED_TRACE(testing::Message() << picture.width << "x" << picture.height << ", " << runsBefore);
            ResetRandomSourceForTesting();
            std::mt19937 random(5);
            auto original = MakeDib(picture.width, picture.height);
            FillRandom(*original, random);
            for (int run = 0; run < runsBefore; ++run)
                Apply(*CloneDib(*original), 5, 2, 0.4);
            const RandomSourceState before = RandomSourceState::Capture();

            CRandomSourceState own = TakeRandomSourceSnapshot();
            auto onOwn = CloneDib(*original);
            CSkinEffectRun run;
            Apply(*onOwn, 9, 3, 0.7, run, &own);
            EXPECT_EQ(RandomSourceState::Capture(), before);

            auto onProcessWide = CloneDib(*original);
            Apply(*onProcessWide, 9, 3, 0.7);
            EXPECT_EQ(BitsOf(*onOwn), BitsOf(*onProcessWide));
            EXPECT_EQ(own, TakeRandomSourceSnapshot());
        }
    }
}

// A cancel before the run changes nothing; one during the run stops it at the
// next band and leaves the random state alone, or comes too late and the run
// is whole. The runs must never hang, whichever task the cancel meets.
TEST_F(SkinEffectTest, CancelledRunLeavesTheRandomStateAlone)
{
    // Large enough that the deviates are drawn in several steps and a run
    // takes a few milliseconds, during which most of the cancels come.
    std::mt19937 random(11);
    auto original = MakeDib(1200, 800);
    FillRandom(*original, random);
    auto expected = CloneDib(*original);
    CRandomSourceState expectedState = TakeRandomSourceSnapshot();
    CSkinEffectRun reference;
    Apply(*expected, 5, 2, 0.4, reference, &expectedState);

    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        const CRandomSourceState start = TakeRandomSourceSnapshot();
        std::stop_source cancel;
        cancel.request_stop();
        CRandomSourceState own = start;
        CSkinEffectRun run(CSkinEffectRunSettings{threads});
        CSkinEffectRunControl control;
        control.m_cancel = cancel.get_token();
        auto dib = CloneDib(*original);
        EXPECT_EQ(run.Execute(*dib, CSkinEffectParameters{}, &own, control), SkinEffectResult::Cancelled);
        EXPECT_EQ(BitsOf(*dib), BitsOf(*original));
        EXPECT_EQ(own, start);

        int cancelled = 0;
        for (int delay = 0; delay < 40; ++delay) {
            // A stop once requested stays: each try has a source of its own.
            std::stop_source source;
            control.m_cancel = source.get_token();
            own = start;
            dib = CloneDib(*original);
            std::thread canceller([&source, delay] {
                std::this_thread::sleep_for(std::chrono::microseconds(50 * delay));
                source.request_stop();
            });
            const SkinEffectResult result = run.Execute(*dib, CSkinEffectParameters{}, &own, control);
            canceller.join();
            if (result == SkinEffectResult::Cancelled) {
                ++cancelled;
                EXPECT_EQ(own, start) << delay;
            } else {
                ASSERT_EQ(result, SkinEffectResult::Applied) << delay;
                EXPECT_EQ(own, expectedState) << delay;
                EXPECT_EQ(BitsOf(*dib), BitsOf(*expected)) << delay;
            }
        }
        EXPECT_GT(cancelled, 0);
    }
    EXPECT_EQ(RandomSourceState::Capture().output, 0) << "a run touched the process-wide state";
}

// A random source of its own, as each file of corvane-apply -o has: the
// same bytes and the same state as the process-wide source gives a fresh
// program, over runs that carry the kept deviate on, empty pictures among
// them; the process-wide source stays untouched. Another start, another
// grain.
TEST_F(SkinEffectTest, SourceOfItsOwnGivesTheProcessWideBytesAndLeavesThatAlone)
{
    std::mt19937 random(21);
    auto original = MakeDib(31, 20);
    FillRandom(*original, random);
    auto empty = MakeDib(0, 4);
    auto byProcess = CloneDib(*original);
    for (int run = 0; run < 3; ++run) {
        Apply(*byProcess, 7, 3, 0.5);
        Apply(*empty, 7, 3, 0.5);
    }
    const RandomSourceState processAfter = RandomSourceState::Capture();

    CRandomSourceState own;
    CSkinEffectRun ownRun;
    auto byOwn = CloneDib(*original);
    for (int run = 0; run < 3; ++run) {
        Apply(*byOwn, 7, 3, 0.5, ownRun, &own);
        Apply(*empty, 7, 3, 0.5, ownRun, &own);
    }
    EXPECT_EQ(BitsOf(*byOwn), BitsOf(*byProcess));
    EXPECT_TRUE(RandomSourceState::Capture() == processAfter);
    ResetRandomSourceForTesting();
    RestoreRandomSourceSnapshot(own);
    EXPECT_TRUE(RandomSourceState::Capture() == processAfter);

    CRandomSourceState elsewhere;
    elsewhere.nStart = 2;
    auto byOtherStart = CloneDib(*original);
    Apply(*byOtherStart, 7, 3, 0.5, ownRun, &elsewhere);
    auto once = CloneDib(*original);
    ResetRandomSourceForTesting();
    Apply(*once, 7, 3, 0.5);
    EXPECT_NE(BitsOf(*byOtherStart), BitsOf(*once));
}

}  // namespace

namespace {

// Runs that share a workspace, large and small in turn, give what runs of
// their own give from the same random state, and a run that fits reuses the
// memory of the one before. The large pictures need more than a huge page
// of random draws.
// Rows told final are final: a copy of them taken when told, each row once,
// is the run's result, with the bands taken from the top or from the bottom,
// on one thread or on several, and both orders give the same bytes. On one
// thread the bands come in the order asked for.
TEST_F(SkinEffectTest, RowsToldFinalAreTheResultInEitherOrder)
{
    constexpr int kWidth = 301;
    constexpr int kHeight = 227;
    std::mt19937 random(5);
    auto original = MakeDib(kWidth, kHeight);
    FillRandom(*original, random);
    const RandomSourceState before = RandomSourceState::Capture();
    auto expected = CloneDib(*original);
    Apply(*expected, 9, 4, 0.3);
    for (const int threads : {1, 3, 16}) {
        for (const bool bottomFirst : {false, true}) {
            SCOPED_TRACE(std::to_string(threads) + (bottomFirst ? " threads, bottom first" : " threads, top first"));
            before.Restore();
            auto dib = CloneDib(*original);
            const std::size_t stride = dib->GetRowStride();
            std::vector<BYTE> copied(dib->m_dwImageBytes);
            std::vector<int> timesTold(kHeight, 0);
            std::vector<int> firstRows;
            std::mutex mutex;
            CSkinEffectRun run(CSkinEffectRunSettings{threads});
            CSkinEffectRunControl control;
            control.m_bBottomRowsFirst = bottomFirst;
            control.m_rowsFinal = [&](int first, int end) {
                const std::lock_guard lock(mutex);
                firstRows.push_back(first);
                for (int y = first; y < end; ++y) {
                    ++timesTold[y];
                    const std::size_t offset = static_cast<std::size_t>(kHeight - 1 - y) * stride;
                    std::memcpy(copied.data() + offset, dib->m_pBits + offset, stride);
                }
            };
            Apply(*dib, 9, 4, 0.3, run, nullptr, control);
            EXPECT_EQ(timesTold, std::vector<int>(kHeight, 1));
            EXPECT_EQ(copied, BitsOf(*expected));
            EXPECT_EQ(BitsOf(*dib), BitsOf(*expected));
            if (threads == 1) {
                std::vector<int> inOrder = firstRows;
                std::sort(inOrder.begin(), inOrder.end());
                if (bottomFirst)
                    std::reverse(inOrder.begin(), inOrder.end());
                EXPECT_EQ(firstRows, inOrder);
                EXPECT_GT(firstRows.size(), 1u);
            }
        }
    }
}

TEST_F(SkinEffectTest, RunsSharingAWorkspaceGiveWhatRunsOfTheirOwnGive)
{
    CSkinEffectRun shared;
    std::mt19937 random(11);
    const ImageSize sizes[] = {{2400, 2200}, {50, 40}, {2401, 2199}, {2400, 2200}};
    const void* largePairs = nullptr;
    for (const ImageSize& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        auto original = MakeDib(size.width, size.height);
        FillRandom(*original, random);
        const RandomSourceState before = RandomSourceState::Capture();
        auto alone = CloneDib(*original);
        Apply(*alone, 7, 3, 0.4);
        const RandomSourceState after = RandomSourceState::Capture();
        before.Restore();
        auto onShared = CloneDib(*original);
        Apply(*onShared, 7, 3, 0.4, shared);
        EXPECT_EQ(BitsOf(*onShared), BitsOf(*alone));
        EXPECT_TRUE(RandomSourceState::Capture() == after);
        CLargeBlock& pairs = shared.PairBlockForTesting();
        EXPECT_TRUE(pairs.IsMapped());
        if (!largePairs)
            largePairs = pairs.Reserve(0);
        EXPECT_EQ(pairs.Reserve(0), largePairs);
    }
}

}  // namespace

namespace {

// Pairs drawn ahead are taken by the next run exactly where they are the
// ones it would draw (the same block count and random state), which gives
// the bytes of a run that draws for itself; any other run draws afresh.
// Spoiling the pairs drawn ahead shows which runs took them.
TEST_F(SkinEffectTest, PairsDrawnAheadServeOnlyTheRunTheyWereDrawnFor)
{
    const struct {
        const char* name;
        ImageSize ahead;
        ImageSize run;
        bool otherState;
        bool taken;
    } cases[] = {
        {"the same picture", {301, 199}, {301, 199}, false, true},
        {"other pixels, the same blocks", {30, 30}, {28, 29}, false, true},
        {"one block row more", {301, 199}, {301, 202}, false, false},
        {"another random state", {301, 199}, {301, 199}, true, false},
    };
    std::mt19937 random(5);
    for (const auto& c : cases) {
        for (const bool spoil : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (spoil ? ", spoiled" : ""));
            auto original = MakeDib(c.run.width, c.run.height);
            FillRandom(*original, random);
            CRandomSourceState state;
            state.nStart = 77;
            CRandomSourceState aheadState = state;
            if (c.otherState)
                aheadState.nStart = 78;
            CRandomSourceState alone = state;
            auto expected = CloneDib(*original);
            CSkinEffectRun own;
            Apply(*expected, 9, 2, 0.4, own, &alone);

            CSkinEffectRun run;
            ASSERT_TRUE(run.DrawAhead(c.ahead.width, c.ahead.height, aheadState));
            EXPECT_TRUE(run.IsDrawnAhead());
            if (spoil) {
                CLargeBlock& pairs = run.PairBlockForTesting();
                std::memset(pairs.Reserve(0), 0x5A, pairs.Capacity());
            }
            auto actual = CloneDib(*original);
            Apply(*actual, 9, 2, 0.4, run, &state);
            EXPECT_EQ(BitsOf(*actual) == BitsOf(*expected), !(spoil && c.taken));
            if (!spoil) {
                EXPECT_TRUE(state == alone);
            }
            EXPECT_FALSE(run.IsDrawnAhead()) << "pairs drawn ahead serve one run at most";
        }
    }
    CSkinEffectRun run;
    EXPECT_FALSE(run.DrawAhead(0, 5, CRandomSourceState()));
    EXPECT_FALSE(run.DrawAhead(5, -1, CRandomSourceState()));
    // A drawing that is stopped leaves nothing for the run to take.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(run.DrawAhead(5, 5, CRandomSourceState(), stop.get_token()));
    EXPECT_FALSE(run.IsDrawnAhead());
}

}  // namespace

namespace {

// The rows of a caller's own, laid out as a codec or a library's caller
// lays them, give the bytes and the random state that the picture's own
// rows give: top-down or bottom-up, packed or with room at the ends.
TEST_F(SkinEffectTest, RowsOfTheCallersOwnGiveThePicturesBytes)
{
    const struct {
        const char* name;
        int width;
        int height;
        bool bottomUp;
        std::size_t padding;
    } layouts[] = {
        {"top-down, packed", 37, 29, false, 0}, {"top-down, padded", 37, 29, false, 13},
        {"bottom-up, padded", 40, 31, true, 5}, {"one row", 101, 1, false, 0},
        {"one column", 1, 50, true, 2},
    };
    std::mt19937 random(9);
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        auto original = MakeDib(layout.width, layout.height);
        FillRandom(*original, random);
        auto expected = CloneDib(*original);
        CRandomSourceState expectedState;
        CSkinEffectRun picture(CSkinEffectRunSettings{3});
        Apply(*expected, 8, 3, 0.45, picture, &expectedState);

        const std::size_t rowBytes = 3 * static_cast<std::size_t>(layout.width);
        const std::size_t step = rowBytes + layout.padding;
        std::vector<BYTE> buffer(step * static_cast<std::size_t>(layout.height), 0xA5);
        auto rowOf = [&](int y) {
            const int stored = layout.bottomUp ? layout.height - 1 - y : y;
            return buffer.data() + static_cast<std::size_t>(stored) * step;
        };
        for (int y = 0; y < layout.height; ++y)
            std::memcpy(rowOf(y),
                        original->m_pBits + static_cast<std::size_t>(layout.height - 1 - y) * original->GetRowStride(),
                        rowBytes);
        const std::vector<BYTE> untouched = buffer;
        CSkinEffectRows rows;
        rows.m_pTopRow = rowOf(0);
        rows.m_nRowStep = layout.bottomUp ? -static_cast<std::ptrdiff_t>(step) : static_cast<std::ptrdiff_t>(step);
        rows.m_nWidth = layout.width;
        rows.m_nHeight = layout.height;
        CRandomSourceState state;
        CSkinEffectRun run(CSkinEffectRunSettings{3});
        ASSERT_EQ(run.Execute(rows, CSkinEffectParameters{8, 3, 0.45}, &state), SkinEffectResult::Applied);
        EXPECT_EQ(state, expectedState);
        for (int y = 0; y < layout.height; ++y) {
            const BYTE* pExpected =
                expected->m_pBits + static_cast<std::size_t>(layout.height - 1 - y) * expected->GetRowStride();
            ASSERT_EQ(std::vector<BYTE>(rowOf(y), rowOf(y) + rowBytes),
                      std::vector<BYTE>(pExpected, pExpected + rowBytes))
                << "row " << y;
            // The room between the rows is not the run's.
            EXPECT_TRUE(std::equal(rowOf(y) + rowBytes, rowOf(y) + step,
                                   untouched.begin() + (rowOf(y) + rowBytes - buffer.data())))
                << "row " << y;
        }
    }
}

// Rows that cannot hold their pixels are refused before anything is read,
// with the random state as it was; rows without pixels draw the run's
// discarded deviate as a picture without pixels does.
TEST_F(SkinEffectTest, RowsThatCannotHoldTheirPixelsAreRefused)
{
    std::vector<BYTE> buffer(3 * 8 * 8);
    const struct {
        const char* name;
        CSkinEffectRows rows;
        SkinEffectResult result;
    } cases[] = {
        {"rows shorter than their pixels", {buffer.data(), 3 * 8 - 1, 8, 8}, SkinEffectResult::NotPlain24Bit},
        {"rows stepping back by less than a row",
         {buffer.data() + 3 * 8 * 7, -(3 * 8 - 3), 8, 8},
         SkinEffectResult::NotPlain24Bit},
        {"rows on top of each other", {buffer.data(), 0, 8, 8}, SkinEffectResult::NotPlain24Bit},
        {"rows beyond any address", {buffer.data(), PTRDIFF_MIN, 8, 8}, SkinEffectResult::NotPlain24Bit},
        {"rows beyond any address, forwards", {buffer.data(), PTRDIFF_MAX / 4, 8, 8}, SkinEffectResult::NotPlain24Bit},
        {"no rows for pixels", {nullptr, 3 * 8, 8, 8}, SkinEffectResult::NotPlain24Bit},
        {"a width below 0", {buffer.data(), 3 * 8, -8, 8}, SkinEffectResult::NotPlain24Bit},
        {"a height below 0", {buffer.data(), 3 * 8, 8, -1}, SkinEffectResult::NotPlain24Bit},
        {"a height of 0", {nullptr, 0, 8, 0}, SkinEffectResult::Applied},
        {"a width of 0", {nullptr, 0, 0, 8}, SkinEffectResult::Applied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(buffer.begin(), buffer.end(), BYTE{0x77});
        CRandomSourceState state;
        state.nStart = 3;
        CRandomSourceState expected = state;
        if (c.result == SkinEffectResult::Applied)
            DrawDiscardedGaussian(expected);
        CSkinEffectRun run;
        EXPECT_EQ(run.Execute(c.rows, CSkinEffectParameters{}, &state), c.result);
        EXPECT_EQ(state, expected);
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), BYTE{0x77}), static_cast<long>(buffer.size()));
    }
}

// Threads that the system will not give leave their bands to those that
// start and to the calling thread: the bytes are the same, with none of the
// helpers or only some of them.
TEST_F(SkinEffectTest, ThreadsThatCannotBeHadLeaveTheirBandsToTheOthers)
{
    std::mt19937 random(13);
    auto original = MakeDib(240, 190);
    FillRandom(*original, random);
    auto expected = CloneDib(*original);
    CRandomSourceState expectedState;
    CSkinEffectRun alone(CSkinEffectRunSettings{1});
    Apply(*expected, 6, 4, 0.35, alone, &expectedState);
    for (const int allowed : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << allowed << " threads given");
        auto dib = CloneDib(*original);
        CRandomSourceState state;
        {
            const CThreadStartRefusal refusal(allowed);
            CSkinEffectRun run(CSkinEffectRunSettings{6});
            Apply(*dib, 6, 4, 0.35, run, &state);
        }
        EXPECT_EQ(BitsOf(*dib), BitsOf(*expected));
        EXPECT_EQ(state, expectedState);
    }
}

}  // namespace
