#include "libcorvane/corvane.h"

#include "codecs/SixteenBitChange.h"
#include "dib/Dib.h"
#include "effect/RandomSource.h"
#include "effect/SkinEffect.h"
#include "effect/SkinEffectRun.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/DibImage.h"
#include "tests/support/Files.h"
#include "tests/support/TemporaryFolder.h"
#include "tests/support/WithoutThreads.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct CPicture {
    std::uint32_t width;
    std::uint32_t height;
    std::size_t stride;  // bytes from one row to the next
    std::vector<std::uint8_t> bytes;
};

CPicture RandomPicture(std::uint32_t width, std::uint32_t height, std::size_t padding, std::mt19937& random)
{
    CPicture picture{width, height, 3 * width + padding, {}};
    picture.bytes.resize(picture.stride * height);
    for (std::uint8_t& byte : picture.bytes)
        byte = static_cast<std::uint8_t>(random());
    return picture;
}

corvane_params Params(int detail, int smoothness, double weight, int seed, int threads)
{
    corvane_params params;
    corvane_params_init(&params);
    params.detail = detail;
    params.smoothness = smoothness;
    params.center_weight = weight;
    params.seed = seed;
    params.threads = threads;
    return params;
}

// What the program's own pass gives for an RGB picture, top row first: the
// picture turned into a bottom-up BMP image, treated from a fresh random
// state that starts at the seed, and turned back.
std::vector<std::uint8_t> ThroughThePass(const CPicture& picture, const CSkinEffectParameters& effect, int seed)
{
    auto dib = MakeDib(static_cast<int>(picture.width), static_cast<int>(picture.height));
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const std::uint8_t* pixel = &picture.bytes[y * picture.stride + 3 * x];
            dib->SetPixelRGB(static_cast<int>(x), static_cast<int>(y), RGBTRIPLE{pixel[2], pixel[1], pixel[0]});
        }
    CRandomSourceState random;
    random.nStart = seed;
    CSkinEffectRun run;
    EXPECT_EQ(run.Execute(*dib, effect, &random), SkinEffectResult::Applied);
    std::vector<std::uint8_t> rgb;
    for (std::uint32_t y = 0; y < picture.height; ++y)
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            const RGBTRIPLE pixel = dib->GetPixelRGB(static_cast<int>(x), static_cast<int>(y));
            rgb.insert(rgb.end(), {pixel.rgbtRed, pixel.rgbtGreen, pixel.rgbtBlue});
        }
    return rgb;
}

std::vector<std::uint8_t> PackedRows(const std::vector<std::uint8_t>& bytes, std::size_t stride, std::uint32_t width,
                                     std::uint32_t height)
{
    std::vector<std::uint8_t> packed;
    for (std::uint32_t y = 0; y < height; ++y)
        packed.insert(packed.end(), bytes.begin() + static_cast<std::ptrdiff_t>(y * stride),
                      bytes.begin() + static_cast<std::ptrdiff_t>(y * stride + 3 * width));
    return packed;
}

// The library gives the pass's bytes, whatever the picture's size, the
// rows' padding, the seed, the thread count and whether the target is the
// source itself; a whole percentage is the very centre weight the tool and
// the dialog make of it. The tall picture's rows are converted in bands on
// several threads, bands that do not divide its height evenly.
TEST(CorvaneApiTest, EightBitPicturesGetThePassBytes)
{
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::size_t padding;
    };
    const Case cases[] = {{1, 1, 0}, {1, 7, 5}, {9, 1, 0}, {31, 17, 1}, {64, 48, 3}, {301, 211, 0}, {5, 1031, 2}};
    const corvane_params values[] = {Params(5, 2, 0.4, 1, 0), Params(20, 9, 0.57, 977, 3), Params(1, 0, 1.0, 2, 1),
                                     Params(13, 5, 0.123456, 2147483646, 0)};
    std::mt19937 random(11);
    for (const Case& c : cases) {
        const CPicture picture = RandomPicture(c.width, c.height, c.padding, random);
        for (const corvane_params& params : values) {
            SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " seed " +
                         std::to_string(params.seed));
            const double percent = std::round(params.center_weight * 100);
            const double weight = percent == params.center_weight * 100
                                      ? CenterWeightOfPercent(static_cast<int>(percent))
                                      : params.center_weight;
            const std::vector<std::uint8_t> expected =
                ThroughThePass(picture, CSkinEffectParameters{params.detail, params.smoothness, weight}, params.seed);

            std::vector<std::uint8_t> target(3 * c.width * c.height, 0xEE);
            ASSERT_EQ(corvane_apply_rgb8(picture.bytes.data(), picture.stride, target.data(), 3 * c.width, c.width,
                                         c.height, &params),
                      CORVANE_OK);
            EXPECT_EQ(target, expected);

            // The pass works in the target's rows: its padding, unlike the
            // source's, stays as it was.
            const std::size_t targetStride = 3 * c.width + 4 - c.padding % 4;
            std::vector<std::uint8_t> padded(targetStride * c.height, 0xEE);
            ASSERT_EQ(corvane_apply_rgb8(picture.bytes.data(), picture.stride, padded.data(), targetStride, c.width,
                                         c.height, &params),
                      CORVANE_OK);
            EXPECT_EQ(PackedRows(padded, targetStride, c.width, c.height), expected);
            for (std::uint32_t y = 0; y < c.height; ++y)
                for (std::size_t i = 3 * c.width; i < targetStride; ++i)
                    ASSERT_EQ(padded[y * targetStride + i], 0xEE) << "row " << y;

            std::vector<std::uint8_t> inPlace = picture.bytes;
            ASSERT_EQ(corvane_apply_rgb8(inPlace.data(), picture.stride, inPlace.data(), picture.stride, c.width,
                                         c.height, &params),
                      CORVANE_OK);
            EXPECT_EQ(PackedRows(inPlace, picture.stride, c.width, c.height), expected);
        }
    }
}

// A 16-bit sample moves by 257 times the change of its 8-bit value, held
// within 0 to 65535: samples that are 8-bit values times 257 come out as
// the 8-bit result times 257, and every other sample keeps its distance
// from its 8-bit value's, but at the ends of the range.
TEST(CorvaneApiTest, SixteenBitSamplesMoveByTheEightBitChange)
{
    struct Size {
        std::uint32_t width;
        std::uint32_t height;
        int threads;
    };
    // The tall one is converted in bands on several threads.
    for (const Size size : {Size{40, 30, 0}, Size{7, 1031, 3}}) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const std::uint32_t width = size.width;
        const std::uint32_t height = size.height;
        const std::size_t stride = 6 * width;
        std::mt19937 random(5);
        const CPicture eight = RandomPicture(width, height, 0, random);
        const corvane_params params = Params(20, 1, 0.3, 1, size.threads);
        std::vector<std::uint8_t> eightOut(eight.bytes.size());
        ASSERT_EQ(
            corvane_apply_rgb8(eight.bytes.data(), eight.stride, eightOut.data(), eight.stride, width, height, &params),
            CORVANE_OK);

        std::vector<std::uint16_t> exact(eight.bytes.size());
        std::vector<std::uint16_t> offset(eight.bytes.size());
        for (std::size_t i = 0; i < exact.size(); ++i) {
            exact[i] = static_cast<std::uint16_t>(eight.bytes[i] * 257);
            // Within the rounding to 8 bits of the same value: -128 .. +128.
            const int shifted = exact[i] + static_cast<int>(random() % 257) - 128;
            offset[i] = static_cast<std::uint16_t>(std::clamp(shifted, 0, 65535));
        }
        std::vector<std::uint16_t> out(exact.size());
        ASSERT_EQ(corvane_apply_rgb16(exact.data(), stride, out.data(), stride, width, height, &params), CORVANE_OK);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], eightOut[i] * 257) << i;

        // In place as well: each sample is read again after the pass.
        std::vector<std::uint16_t> inPlace = offset;
        ASSERT_EQ(corvane_apply_rgb16(inPlace.data(), stride, inPlace.data(), stride, width, height, &params),
                  CORVANE_OK);
        ASSERT_EQ(corvane_apply_rgb16(offset.data(), stride, out.data(), stride, width, height, &params), CORVANE_OK);
        EXPECT_EQ(inPlace, out);
        bool clamped = false;
        for (std::size_t i = 0; i < out.size(); ++i) {
            const int wanted = offset[i] + 257 * (eightOut[i] - eight.bytes[i]);
            clamped = clamped || wanted < 0 || wanted > 65535;
            ASSERT_EQ(out[i], std::clamp(wanted, 0, 65535)) << i;
        }
        EXPECT_TRUE(clamped) << "no sample reached the end of the range; the test picture should make some";
    }
}

// Out of place the 8-bit rows are laid in the target's own rows and spread
// back into 16-bit samples: every size, the narrowest included, and rows
// padded differently on either side give each sample its 8-bit change
// scaled up, and the target's padding stays as it was.
TEST(CorvaneApiTest, SixteenBitTargetsHoldTheEightBitRowsOnTheWay)
{
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        std::size_t sourcePadding;  // samples
        std::size_t targetPadding;
        int threads;
    };
    const Case cases[] = {{1, 1, 0, 0, 0},   {1, 9, 3, 1, 1},     {9, 1, 0, 5, 0},
                          {31, 17, 1, 0, 2}, {301, 211, 0, 7, 0}, {5, 1031, 2, 2, 3}};
    std::mt19937 random(23);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::size_t sourceStride = 3 * c.width + c.sourcePadding;
        const std::size_t targetStride = 3 * c.width + c.targetPadding;
        std::vector<std::uint16_t> source(sourceStride * c.height);
        for (std::uint16_t& sample : source)
            sample = static_cast<std::uint16_t>(random());
        const corvane_params params = Params(17, 3, 0.45, 31, c.threads);

        // The expected samples from the 8-bit call on the reduced picture.
        std::vector<std::uint8_t> eight(3 * c.width * c.height);
        for (std::uint32_t y = 0; y < c.height; ++y)
            for (std::size_t i = 0; i < 3 * c.width; ++i)
                eight[y * 3 * c.width + i] = EightBitOfSixteen(source[y * sourceStride + i]);
        std::vector<std::uint8_t> eightOut(eight.size());
        ASSERT_EQ(
            corvane_apply_rgb8(eight.data(), 3 * c.width, eightOut.data(), 3 * c.width, c.width, c.height, &params),
            CORVANE_OK);

        std::vector<std::uint16_t> target(targetStride * c.height, 0xBEEF);
        ASSERT_EQ(corvane_apply_rgb16(source.data(), sourceStride * 2, target.data(), targetStride * 2, c.width,
                                      c.height, &params),
                  CORVANE_OK);
        for (std::uint32_t y = 0; y < c.height; ++y) {
            for (std::size_t i = 0; i < 3 * c.width; ++i)
                ASSERT_EQ(target[y * targetStride + i],
                          SixteenBitAfterChange(source[y * sourceStride + i], eightOut[y * 3 * c.width + i]))
                    << "row " << y << " sample " << i;
            for (std::size_t i = 3 * c.width; i < targetStride; ++i)
                ASSERT_EQ(target[y * targetStride + i], 0xBEEF) << "row " << y;
        }
    }
}

// A value outside its range, a missing buffer or one too small for its
// rows is refused before anything is written.
TEST(CorvaneApiTest, RefusesValuesOutsideTheirRangesAndBuffersThatDoNotFit)
{
    std::vector<std::uint8_t> source(3 * 6 * 4, 100);
    const corvane_params good = Params(5, 2, 0.4, 1, 0);
    auto with = [&](auto change) {
        corvane_params params = good;
        change(params);
        return params;
    };
    const corvane_params refused[] = {
        with([](corvane_params& p) { p.detail = 0; }),
        with([](corvane_params& p) { p.detail = 21; }),
        with([](corvane_params& p) { p.smoothness = -1; }),
        with([](corvane_params& p) { p.smoothness = 10; }),
        with([](corvane_params& p) { p.center_weight = 0.0099; }),
        with([](corvane_params& p) { p.center_weight = 1.0001; }),
        with([](corvane_params& p) { p.center_weight = std::numeric_limits<double>::quiet_NaN(); }),
        with([](corvane_params& p) { p.seed = 0; }),
        with([](corvane_params& p) { p.seed = 2147483647; }),
        with([](corvane_params& p) { p.threads = -1; }),
        with([](corvane_params& p) { p.threads = 1025; }),
    };
    for (const corvane_params& params : refused) {
        std::vector<std::uint8_t> target(source.size(), 7);
        EXPECT_EQ(corvane_apply_rgb8(source.data(), 18, target.data(), 18, 6, 4, &params), CORVANE_ERROR_ARGUMENT);
        EXPECT_EQ(target, std::vector<std::uint8_t>(source.size(), 7));
    }
    const corvane_params bounds[] = {
        with([](corvane_params& p) { p.detail = 1; }),           with([](corvane_params& p) { p.detail = 20; }),
        with([](corvane_params& p) { p.smoothness = 0; }),       with([](corvane_params& p) { p.smoothness = 9; }),
        with([](corvane_params& p) { p.center_weight = 0.01; }), with([](corvane_params& p) { p.center_weight = 1; }),
        with([](corvane_params& p) { p.seed = 2147483646; }),    with([](corvane_params& p) { p.threads = 1024; }),
    };
    for (const corvane_params& params : bounds) {
        std::vector<std::uint8_t> target(source.size());
        EXPECT_EQ(corvane_apply_rgb8(source.data(), 18, target.data(), 18, 6, 4, &params), CORVANE_OK);
    }
    std::vector<std::uint8_t> target(source.size());
    EXPECT_EQ(corvane_apply_rgb8(nullptr, 18, target.data(), 18, 6, 4, &good), CORVANE_ERROR_ARGUMENT);
    EXPECT_EQ(corvane_apply_rgb8(source.data(), 18, nullptr, 18, 6, 4, &good), CORVANE_ERROR_ARGUMENT);
    EXPECT_EQ(corvane_apply_rgb8(source.data(), 17, target.data(), 18, 6, 4, &good), CORVANE_ERROR_ARGUMENT);
    EXPECT_EQ(corvane_apply_rgb8(source.data(), 18, target.data(), 17, 6, 4, &good), CORVANE_ERROR_ARGUMENT);
    EXPECT_EQ(corvane_apply_rgb8(source.data(), 18, target.data(), 18, 0, 4, &good), CORVANE_ERROR_ARGUMENT);
    EXPECT_EQ(corvane_apply_rgb8(source.data(), 18, target.data(), 18, 6, 4, nullptr), CORVANE_ERROR_ARGUMENT);
    std::vector<std::uint16_t> wide(3 * 6 * 4);
    EXPECT_EQ(corvane_apply_rgb16(wide.data(), 35, wide.data(), 36, 6, 4, &good), CORVANE_ERROR_ARGUMENT);
    // Rows of more than 4 GiB are more than the pass's bits can hold; the
    // size is judged before any memory is asked for.
    EXPECT_EQ(corvane_apply_rgb8(source.data(), std::size_t{3} << 31, target.data(), std::size_t{3} << 31, 1u << 31, 4,
                                 &good),
              CORVANE_ERROR_TOO_LARGE);
    for (int status = CORVANE_OK; status <= CORVANE_ERROR_FILE; ++status)
        EXPECT_STRNE(corvane_strerror(static_cast<corvane_status>(status)), "Unknown status");
}

// Four threads on four pictures at once give what each gives alone.
TEST(CorvaneApiTest, CallsOnManyThreadsAtOnceGiveWhatEachGivesAlone)
{
    std::mt19937 random(9);
    std::vector<CPicture> pictures;
    std::vector<std::vector<std::uint8_t>> alone;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(RandomPicture(120 + 7 * i, 90, 0, random));
        alone.emplace_back(pictures.back().bytes.size());
        const corvane_params params = Params(5 + i, 2 + i, 0.4, 1 + i, 0);
        ASSERT_EQ(corvane_apply_rgb8(pictures[i].bytes.data(), pictures[i].stride, alone[i].data(), pictures[i].stride,
                                     pictures[i].width, 90, &params),
                  CORVANE_OK);
    }
    std::vector<std::vector<std::uint8_t>> together(4);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        together[i].resize(alone[i].size());
        threads.emplace_back([&, i] {
            const corvane_params params = Params(5 + i, 2 + i, 0.4, 1 + i, 0);
            for (int round = 0; round < 5; ++round)
                EXPECT_EQ(corvane_apply_rgb8(pictures[i].bytes.data(), pictures[i].stride, together[i].data(),
                                             pictures[i].stride, pictures[i].width, 90, &params),
                          CORVANE_OK);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(together, alone);
}

// Where the system gives no thread, a call asked for several does the work
// of all of them on the caller's and gives the same bytes.
TEST(CorvaneApiTest, WithoutThreadsACallGivesWhatItGivesWithThem)
{
    std::mt19937 random(4);
    const CPicture picture = RandomPicture(301, 1100, 5, random);
    const corvane_params params = Params(7, 3, 0.5, 11, 4);
    std::vector<std::uint8_t> withThreads(picture.bytes.size());
    ASSERT_EQ(corvane_apply_rgb8(picture.bytes.data(), picture.stride, withThreads.data(), picture.stride,
                                 picture.width, picture.height, &params),
              CORVANE_OK);
    const WithoutThreads outcome = RunWithoutThreads([&] {
        std::vector<std::uint8_t> alone(picture.bytes.size());
        return corvane_apply_rgb8(picture.bytes.data(), picture.stride, alone.data(), picture.stride, picture.width,
                                  picture.height, &params) == CORVANE_OK &&
               alone == withThreads;
    });
    if (outcome == WithoutThreads::NotRefused)
        GTEST_SKIP() << "the system started a thread beyond RLIMIT_NPROC (a right to exceed it)";
    EXPECT_EQ(outcome, WithoutThreads::Passed);
}

// A file is treated as corvane-apply treats it, byte for byte; a missing
// input, a forbidden one, one that is no picture and an output whose name
// says no format are each told apart, with a message that names the file
// and is cut to the caller's room.
TEST(CorvaneApiTest, FilesAreTreatedAsTheToolTreatsThem)
{
    const std::string tool = CORVANE_BINARY_DIR "/tools/corvane-apply";
    struct stat toolStatus {};
    if (::stat(tool.c_str(), &toolStatus) != 0)
        GTEST_SKIP() << "corvane-apply is not built";
    const dibtest::CTemporaryFolder folder("corvane-api");
    ASSERT_TRUE(folder.IsValid());
    auto path = [&](const char* name) { return (folder.Path() / name).string(); };
    const std::string input = path("in.bmp");
    ASSERT_TRUE(WriteFileBytes(input, BuildBmp(Picture24(33, 21, 5))));
    const std::string byTool = path("tool.png");
    const std::string byLibrary = path("library.png");
    const std::string command =
        "'" + tool + "' --detail 9 --smoothness 3 --center-weight 57 --seed 7 '" + input + "' '" + byTool + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const corvane_params params = Params(9, 3, 0.57, 7, 0);
    char message[256] = "untouched";
    ASSERT_EQ(corvane_apply_file(input.c_str(), byLibrary.c_str(), &params, message, sizeof message), CORVANE_OK);
    EXPECT_EQ(ReadFileBytes(byLibrary), ReadFileBytes(byTool));

    EXPECT_EQ(corvane_apply_file(path("none.bmp").c_str(), byLibrary.c_str(), &params, message, sizeof message),
              CORVANE_ERROR_NOT_FOUND);
    EXPECT_NE(std::string(message).find("none.bmp"), std::string::npos) << message;
    const std::string text = path("text.bmp");
    std::ofstream(text) << "not a picture";
    EXPECT_EQ(corvane_apply_file(text.c_str(), byLibrary.c_str(), &params, message, sizeof message),
              CORVANE_ERROR_FILE);
    EXPECT_NE(std::string(message).find("text.bmp"), std::string::npos) << message;
    char small[8];
    EXPECT_EQ(corvane_apply_file(text.c_str(), byLibrary.c_str(), &params, small, sizeof small), CORVANE_ERROR_FILE);
    EXPECT_EQ(std::string(small).size(), sizeof small - 1);
    EXPECT_EQ(corvane_apply_file(input.c_str(), path("out.gif").c_str(), &params, message, sizeof message),
              CORVANE_ERROR_ARGUMENT);
    EXPECT_EQ(ReadFileBytes(byLibrary), ReadFileBytes(byTool)) << "a refused call changed the earlier output";
}

}  // namespace
