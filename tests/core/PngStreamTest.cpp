#include "platform/1-core/PngStream.h"

#include "platform/1-core/TaskRunner.h"

#include <png.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::size_t RowBytes(const CPngImage& image) { return std::size_t{image.width} * image.channels * image.bitDepth / 8; }

// A picture of smooth runs broken by noise, so that every filter wins on
// some rows and a wrong filter, row or band order shows. Each row is its own
// function of y, so it is the same however often it is filled.
CPngImage Picture(std::uint32_t width, std::uint32_t height, unsigned channels, unsigned bitDepth)
{
    CPngImage image;
    image.width = width;
    image.height = height;
    image.channels = channels;
    image.bitDepth = bitDepth;
    const std::size_t rowBytes = RowBytes(image);
    image.fill = [rowBytes, width](std::uint32_t y, std::uint8_t* pRow) {
        std::mt19937 random(y * 2654435761u + 17);
        const unsigned kind = y % 5;
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const std::size_t x = i * width / rowBytes;
            switch (kind) {
            case 0:
                pRow[i] = std::uint8_t(random());
                break;
            case 1:
                pRow[i] = std::uint8_t(x * 3 + (i % 7));
                break;
            case 2:
                pRow[i] = std::uint8_t(y + (i % 5) * 40);
                break;
            default:
                pRow[i] = std::uint8_t((x + y) / 2 + (random() % 4) + i % 3 * 60);
                break;
            }
        }
    };
    return image;
}

// The example photograph (512 x 512, 24-bit, rows bottom-up), tiled in
// mirror image to the size asked for; 16-bit samples are its bytes times 257
// with a little of the row's own noise. Empty where the file is not there.
CPngImage Photograph(std::uint32_t width, std::uint32_t height, unsigned bitDepth)
{
    constexpr std::size_t kSide = 512;
    constexpr std::size_t kHeader = 54;
    auto pPhoto = std::make_shared<Bytes>();
    if (FILE* pFile = std::fopen(CORVANE_EXAMPLE_PHOTO, "rb")) {
        pPhoto->resize(kHeader + kSide * kSide * 3);
        if (std::fread(pPhoto->data(), 1, pPhoto->size(), pFile) != pPhoto->size())
            pPhoto->clear();
        std::fclose(pFile);
    }
    CPngImage image;
    if (pPhoto->empty())
        return image;
    image.width = width;
    image.height = height;
    image.bitDepth = bitDepth;
    image.fill = [pPhoto, width, bitDepth](std::uint32_t y, std::uint8_t* pRow) {
        std::mt19937 random(y);
        const std::size_t ty = (y / kSide) % 2 ? kSide - 1 - y % kSide : y % kSide;
        const std::uint8_t* pSource = pPhoto->data() + kHeader + (kSide - 1 - ty) * kSide * 3;
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t tx = (x / kSide) % 2 ? kSide - 1 - x % kSide : x % kSide;
            for (int c = 2; c >= 0; --c) {
                const std::uint8_t value = pSource[3 * tx + std::size_t(c)];
                if (bitDepth == 8) {
                    *pRow++ = value;
                } else {
                    const unsigned deep = std::min(65535u, value * 257u + unsigned(random() % 64));
                    *pRow++ = std::uint8_t(deep >> 8);
                    *pRow++ = std::uint8_t(deep);
                }
            }
        }
    };
    return image;
}

Bytes Rows(const CPngImage& image)
{
    Bytes rows(RowBytes(image) * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        image.fill(y, rows.data() + RowBytes(image) * y);
    return rows;
}

struct CWritten {
    PngStreamResult result = PngStreamResult::written;
    Bytes file;
    int calls = 0;
};

CWritten Write(const CPngImage& image, CPngStreamSettings settings, int nHelpers)
{
    settings.nHelpers = nHelpers;
    CWritten written;
    written.result = WritePngStream(image, settings, [&](const std::uint8_t* pData, std::size_t nBytes) {
        ++written.calls;
        written.file.insert(written.file.end(), pData, pData + nBytes);
        return true;
    });
    return written;
}

// The file read back by libpng, which checks every chunk's CRC, the zlib
// stream with its Adler-32 and every filtered row: the rows as given to the
// writer, 16-bit samples high byte first. Empty where libpng refused it.
struct CReadBack {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int bitDepth = 0;
    int colourType = 0;
    Bytes rows;
    std::string error;
};

CReadBack ReadBack(const Bytes& file)
{
    CReadBack back;
    // Read through the plain interface, which gives the rows as stored.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &back, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    struct CSource {
        const Bytes& file;
        std::size_t at = 0;
    } source{file};
    if (setjmp(png_jmpbuf(png))) {
        back.error = "libpng refused the file";
        back.rows.clear();
        png_destroy_read_struct(&png, &info, nullptr);
        return back;
    }
    png_set_read_fn(png, &source, [](png_structp p, png_bytep pData, png_size_t n) {
        auto* pSource = static_cast<CSource*>(png_get_io_ptr(p));
        if (pSource->at + n > pSource->file.size())
            png_error(p, "short");
        std::memcpy(pData, pSource->file.data() + pSource->at, n);
        pSource->at += n;
    });
    png_read_info(png, info);
    back.width = png_get_image_width(png, info);
    back.height = png_get_image_height(png, info);
    back.bitDepth = png_get_bit_depth(png, info);
    back.colourType = png_get_color_type(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    back.rows.resize(rowBytes * back.height);
    for (std::uint32_t y = 0; y < back.height; ++y)
        png_read_row(png, back.rows.data() + rowBytes * y, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return back;
}

// The chunk types, in order.
std::vector<std::string> ChunkTypes(const Bytes& file)
{
    std::vector<std::string> types;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t length = std::uint32_t(file[at]) << 24 | std::uint32_t(file[at + 1]) << 16 |
                                     std::uint32_t(file[at + 2]) << 8 | file[at + 3];
        types.emplace_back(reinterpret_cast<const char*>(file.data() + at + 4), 4);
        at += 12 + std::size_t{length};
    }
    return types;
}

// libpng's own file of the same rows at the level, with its default filter
// choice: the size to stay near.
Bytes LibpngFile(const CPngImage& image, int level)
{
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &file,
        [](png_structp p, png_bytep pData, png_size_t n) {
            auto* pFile = static_cast<Bytes*>(png_get_io_ptr(p));
            pFile->insert(pFile->end(), pData, pData + n);
        },
        nullptr);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, image.width, image.height, int(image.bitDepth),
                 image.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    Bytes row(RowBytes(image));
    for (std::uint32_t y = 0; y < image.height; ++y) {
        image.fill(y, row.data());
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

struct CPictureCase {
    const char* pszName;
    std::uint32_t width;
    std::uint32_t height;
    unsigned channels;
    unsigned bitDepth;
};

// One pixel; one band; two bands of exactly a band's rows; bands with rows
// left over, with alpha; 16-bit, with and without alpha; rows wider than
// the 32 KiB a band takes from the one before, so that its dictionary is
// part of one row.
const CPictureCase kPictures[] = {
    {"OnePixel", 1, 1, 3, 8},
    {"OneBand", 7, 63, 4, 8},
    {"TwoFullBands", 1000, 2 * PngRowsPerBand(3001), 3, 8},
    {"BandsWithRowsLeftOverAndAlpha", 301, 3 * PngRowsPerBand(1205) + 17, 4, 8},
    {"SixteenBit", 173, 2 * PngRowsPerBand(1039) + 5, 3, 16},
    {"SixteenBitWithAlpha", 97, 2 * PngRowsPerBand(777) + 1, 4, 16},
    {"RowsWiderThanTheDictionary", 12000, 2 * PngRowsPerBand(36001) + 3, 3, 8},
};

class PngStreamPictureTest : public ::testing::TestWithParam<CPictureCase> {};

TEST_P(PngStreamPictureTest, ReadsBackToTheSameRowsWithEitherFilterChoice)
{
    const CPictureCase& c = GetParam();
    const CPngImage image = Picture(c.width, c.height, c.channels, c.bitDepth);
    const Bytes rows = Rows(image);
    for (const PngRowFilters filters : {PngRowFilters::adaptive, PngRowFilters::sub}) {
        SCOPED_TRACE(filters == PngRowFilters::adaptive ? "adaptive" : "sub");
        CPngStreamSettings settings;
        settings.filters = filters;
        settings.level = filters == PngRowFilters::adaptive ? 6 : 1;
        const CWritten written = Write(image, settings, 3);
        ASSERT_EQ(written.result, PngStreamResult::written);
        const CReadBack back = ReadBack(written.file);
        ASSERT_EQ(back.error, "");
        EXPECT_EQ(back.width, c.width);
        EXPECT_EQ(back.height, c.height);
        EXPECT_EQ(back.bitDepth, int(c.bitDepth));
        EXPECT_EQ(back.colourType, c.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
        EXPECT_TRUE(back.rows == rows) << "the rows read back differ";
        // The stream is in one piece: one IDAT chunk a band, and nothing
        // after the image data but the end.
        const std::vector<std::string> types = ChunkTypes(written.file);
        ASSERT_GE(types.size(), 3u);
        EXPECT_EQ(types.front(), "IHDR");
        EXPECT_EQ(types.back(), "IEND");
        const std::size_t bands =
            (c.height + PngRowsPerBand(RowBytes(image) + 1) - 1) / PngRowsPerBand(RowBytes(image) + 1);
        EXPECT_EQ(types.size(), bands + 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PngStreamPictureTest, ::testing::ValuesIn(kPictures),
                         [](const auto& info) { return info.param.pszName; });

// The bands are laid out by the picture alone: 1, 2, 3 and 16 threads, or
// threads that cannot be had, give the same file to the byte.
TEST(PngStreamThreadsTest, SameBytesForEveryThreadCount)
{
    const CPngImage image = Picture(1000, 9 * PngRowsPerBand(3001) + 11, 3, 8);
    for (const PngRowFilters filters : {PngRowFilters::adaptive, PngRowFilters::sub}) {
        CPngStreamSettings settings;
        settings.filters = filters;
        const CWritten one = Write(image, settings, 0);
        ASSERT_EQ(one.result, PngStreamResult::written);
        for (int helpers : {1, 2, 15}) {
            SCOPED_TRACE(std::to_string(helpers + 1) + " threads");
            EXPECT_TRUE(Write(image, settings, helpers).file == one.file);
        }
        for (int allowed : {0, 1}) {
            SCOPED_TRACE(std::to_string(allowed) + " threads to be had of 15");
            const CThreadStartRefusal refusal(allowed);
            EXPECT_TRUE(Write(image, settings, 15).file == one.file);
        }
    }
}

// Each band starts from the last 32 KiB of the one before, and each row
// takes the filter libpng would choose, so that the file stays within 5 % of
// libpng's own of the same rows at the same level, in many bands.
TEST(PngStreamSizeTest, StaysNearLibpngsSizeAtTheSameLevel)
{
    struct CSizeCase {
        const char* pszName;
        CPngImage image;
    };
    const CSizeCase cases[] = {{"Photograph", Photograph(1024, 1536, 8)},
                               {"SixteenBitPhotograph", Photograph(700, 1100, 16)},
                               {"Synthetic", Picture(1000, 12 * PngRowsPerBand(3001), 3, 8)},
                               {"SyntheticSixteenBitWithAlpha", Picture(400, 8 * PngRowsPerBand(3201), 4, 16)}};
    for (const CSizeCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        if (!c.image.fill)
            GTEST_SKIP() << "the example photograph " << CORVANE_EXAMPLE_PHOTO << " cannot be read";
        for (int level : {1, 6, 9}) {
            SCOPED_TRACE("level " + std::to_string(level));
            CPngStreamSettings settings;
            settings.level = level;
            const CWritten ours = Write(c.image, settings, 4);
            ASSERT_EQ(ours.result, PngStreamResult::written);
            EXPECT_EQ(ReadBack(ours.file).error, "");
            const Bytes theirs = LibpngFile(c.image, level);
            ASSERT_FALSE(theirs.empty());
            EXPECT_LE(double(ours.file.size()), 1.05 * double(theirs.size()))
                << ours.file.size() << " bytes against libpng's " << theirs.size();
        }
    }
}

// The chunks the caller gives go between the header and the image data as
// they are.
TEST(PngStreamChunksTest, ChunksBeforeTheImageGoAfterTheHeader)
{
    const CPngImage image = Picture(5, 4, 3, 8);
    CPngStreamSettings settings;
    // A pHYs chunk of 2835 pixels a metre either way, CRC included.
    const std::uint8_t phys[] = {0, 0, 0, 9, 'p', 'H', 'Y', 's', 0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1};
    settings.chunksBeforeImage.assign(reinterpret_cast<const char*>(phys), sizeof phys);
    const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, phys + 4, sizeof phys - 4));
    for (int shift : {24, 16, 8, 0})
        settings.chunksBeforeImage += char(crc >> shift);
    const CWritten written = Write(image, settings, 0);
    ASSERT_EQ(written.result, PngStreamResult::written);
    EXPECT_EQ(ChunkTypes(written.file), (std::vector<std::string>{"IHDR", "pHYs", "IDAT", "IEND"}));
    EXPECT_EQ(ReadBack(written.file).error, "");
}

TEST(PngStreamRefusalTest, SizesAndFormsThatPngDoesNotHoldFillNothing)
{
    const CPictureCase cases[] = {{"NoWidth", 0, 4, 3, 8},
                                  {"NoHeight", 4, 0, 3, 8},
                                  {"WidthOfTwoToTheThirtyOne", 0x80000000u, 1, 3, 8},
                                  {"HeightOfTwoToTheThirtyOne", 1, 0x80000000u, 3, 8},
                                  {"TwoChannels", 4, 4, 2, 8},
                                  {"TwelveBits", 4, 4, 3, 12}};
    for (const CPictureCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        CPngImage image = Picture(1, 1, 3, 8);
        image.width = c.width;
        image.height = c.height;
        image.channels = c.channels;
        image.bitDepth = c.bitDepth;
        bool bFilled = false;
        image.fill = [&](std::uint32_t, std::uint8_t*) { bFilled = true; };
        const CWritten written = Write(image, CPngStreamSettings(), 2);
        EXPECT_EQ(written.result, PngStreamResult::notAPngSize);
        EXPECT_EQ(written.calls, 0);
        EXPECT_FALSE(bFilled);
    }
}

// At the largest sides PNG holds, the header tells them whole, and a row of
// 2^31 - 1 pixels of 8 bytes, past 32 bits, makes a band of its own. The
// sink refuses the header, so no row is ever taken.
TEST(PngStreamRefusalTest, LargestSidesAreToldWholeAndRowsPast32BitsMakeOneBandEach)
{
    EXPECT_EQ(PngRowsPerBand(std::uint64_t{0x7FFFFFFF} * 8 + 1), 1u);
    EXPECT_EQ(PngRowsPerBand(1), std::uint32_t{1} << 20);
    for (const unsigned channels : {3u, 4u}) {
        CPngImage image = Picture(1, 1, channels, 16);
        image.width = 0x7FFFFFFF;
        image.height = 0x7FFFFFFF;
        bool bFilled = false;
        image.fill = [&](std::uint32_t, std::uint8_t*) { bFilled = true; };
        Bytes head;
        const PngStreamResult result =
            WritePngStream(image, CPngStreamSettings(), [&](const std::uint8_t* pData, std::size_t nBytes) {
                head.assign(pData, pData + nBytes);
                return false;
            });
        EXPECT_EQ(result, PngStreamResult::sinkFailed);
        EXPECT_FALSE(bFilled);
        ASSERT_EQ(head.size(), 8u + 25u);
        const std::uint8_t expected[] = {0x7F, 0xFF, 0xFF, 0xFF, 0x7F,
                                         0xFF, 0xFF, 0xFF, 16,   std::uint8_t(channels == 4 ? 6 : 2)};
        EXPECT_EQ(std::memcmp(head.data() + 16, expected, sizeof expected), 0);
    }
}

// A sink that fails (a full disk) or a cancel part way stops the bands soon:
// nothing more reaches the sink, and most rows are never filled.
TEST(PngStreamStopTest, SinkFailureAndCancelStopPartWay)
{
    CPngImage image = Picture(1000, 40 * PngRowsPerBand(3001), 3, 8);
    const auto fillOne = image.fill;
    std::atomic<std::uint32_t> filled = 0;
    image.fill = [&](std::uint32_t y, std::uint8_t* pRow) {
        fillOne(y, pRow);
        ++filled;
    };
    struct CStopCase {
        const char* pszName;
        int sinkCallsAllowed;
        std::uint32_t cancelAfterRows;
        PngStreamResult expected;
    };
    const CStopCase cases[] = {{"HeaderRefused", 0, 0, PngStreamResult::sinkFailed},
                               {"ThirdBandRefused", 3, 0, PngStreamResult::sinkFailed},
                               {"CancelledEarly", -1, 50, PngStreamResult::cancelled},
                               {"CancelledLater", -1, 5 * PngRowsPerBand(3001), PngStreamResult::cancelled}};
    for (const CStopCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        filled = 0;
        std::mutex mutex;
        int calls = 0;
        int callsAfterRefusal = 0;
        const auto sink = [&](const std::uint8_t*, std::size_t) {
            std::lock_guard lock(mutex);
            if (c.sinkCallsAllowed >= 0 && calls > c.sinkCallsAllowed)
                ++callsAfterRefusal;
            return c.sinkCallsAllowed < 0 || calls++ < c.sinkCallsAllowed;
        };
        const auto cancelled = [&] { return c.cancelAfterRows != 0 && filled.load() >= c.cancelAfterRows; };
        CPngStreamSettings settings;
        settings.nHelpers = 3;
        EXPECT_EQ(WritePngStream(image, settings, sink, cancelled), c.expected);
        EXPECT_EQ(callsAfterRefusal, 0);
        EXPECT_LT(filled.load(), image.height / 2);
    }
}

// No band is started more than the window (the workers and two) ahead of
// the band the sink waits for, so that memory stays a few bands however large
// the picture and however slow the sink.
TEST(PngStreamStopTest, BandsStayWithinAFewOfTheSink)
{
    CPngImage image = Picture(1000, 30 * PngRowsPerBand(3001), 3, 8);
    const std::uint32_t rowsPerBand = PngRowsPerBand(3001);
    constexpr int kHelpers = 3;
    constexpr std::uint32_t kWindow = kHelpers + 1 + 2;
    std::atomic<std::uint32_t> written = 0;
    std::atomic<std::uint32_t> farthestAhead = 0;
    const auto fillOne = image.fill;
    image.fill = [&](std::uint32_t y, std::uint8_t* pRow) {
        const std::uint32_t ahead = y / rowsPerBand + 1 - std::min(written.load(), y / rowsPerBand + 1);
        std::uint32_t seen = farthestAhead.load();
        while (ahead > seen && !farthestAhead.compare_exchange_weak(seen, ahead)) {}
        fillOne(y, pRow);
    };
    int calls = 0;
    const auto slowSink = [&](const std::uint8_t*, std::size_t) {
        // A slow disk: the workers would run far ahead of it if nothing held
        // them back.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        // The first call is the header; each after it a band.
        if (calls++ > 0)
            ++written;
        return true;
    };
    CPngStreamSettings settings;
    settings.nHelpers = kHelpers;
    ASSERT_EQ(WritePngStream(image, settings, slowSink), PngStreamResult::written);
    EXPECT_LE(farthestAhead.load(), kWindow);
}

}  // namespace
