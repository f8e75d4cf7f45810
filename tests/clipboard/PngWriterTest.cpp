#include "platform/5-clipboard/PngWriter.h"

#include "platform/1-core/PngStream.h"
#include "platform/1-core/TaskRunner.h"
#include "tests/support/AffinityScope.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace {

// A colour that differs from its neighbours in every channel, so that a
// wrong filter, band order or row shows.
std::uint32_t Colour(std::uint32_t x, std::uint32_t y)
{
    return ((x * 37 + y * 11) & 0xFF) << 24 | ((x * 5 + y * 101) & 0xFF) << 16 | ((x ^ y) * 13 & 0xFF) << 8 |
           ((x + 3 * y) & 0xFF);
}

CPngRows Rows(std::uint32_t width, std::uint32_t height, unsigned channels)
{
    CPngRows rows{width, height, channels, {}};
    rows.fill = [width, channels](std::uint32_t y, BYTE* pRow) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t rgba = Colour(x, y);
            for (unsigned c = 0; c < channels; ++c)
                *pRow++ = BYTE(rgba >> (24 - 8 * c));
        }
    };
    return rows;
}

const auto kNeverCancelled = [] { return false; };

// The rows of one band of a picture this wide.
std::uint32_t BandRows(std::uint32_t width, unsigned channels)
{
    return PngRowsPerBand(std::uint64_t(width) * channels + 1);
}

// Wide enough that a band is a few hundred rows.
constexpr std::uint32_t kWide = 1024;

struct CSizeCase {
    const char* pszName;
    std::uint32_t width;
    std::uint32_t height;
    unsigned channels;
};

class PngWriterTest : public ::testing::TestWithParam<CSizeCase> {};

// Qt's own PNG reader, through libpng, checks the chunks' CRCs, the zlib
// stream with its Adler-32 and every filtered row.
TEST_P(PngWriterTest, ReadsBackToTheSameRows)
{
    const CSizeCase& c = GetParam();
    const std::vector<BYTE> png = WritePng(Rows(c.width, c.height, c.channels), kNeverCancelled);
    ASSERT_FALSE(png.empty());
    const QImage image = QImage::fromData(png.data(), int(png.size()), "PNG");
    ASSERT_EQ(image.width(), int(c.width));
    ASSERT_EQ(image.height(), int(c.height));
    EXPECT_EQ(image.hasAlphaChannel(), c.channels == 4);
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < c.height; ++y) {
        for (std::uint32_t x = 0; x < c.width; ++x) {
            const QRgb pixel = image.pixel(int(x), int(y));
            const std::uint32_t rgba = Colour(x, y);
            const bool bSame = qRed(pixel) == int(rgba >> 24) && qGreen(pixel) == int(rgba >> 16 & 0xFF) &&
                               qBlue(pixel) == int(rgba >> 8 & 0xFF) &&
                               (c.channels == 3 || qAlpha(pixel) == int(rgba & 0xFF));
            if (!bSame && wrong++ < 5)
                ADD_FAILURE() << "pixel " << x << "," << y;
        }
    }
    EXPECT_EQ(wrong, 0u);
}

// One row and one band; two bands of exactly a band's rows; a last band
// with the rows left over; many bands, with alpha.
INSTANTIATE_TEST_SUITE_P(Sizes, PngWriterTest,
                         ::testing::Values(CSizeCase{"OnePixel", 1, 1, 3}, CSizeCase{"OneBand", 7, 63, 4},
                                           CSizeCase{"TwoFullBands", kWide, 2 * BandRows(kWide, 3), 3},
                                           CSizeCase{"BandsWithRowsLeftOver", kWide + 1,
                                                     3 * BandRows(kWide + 1, 3) + 17, 3},
                                           CSizeCase{"ManyBandsWithAlpha", 301, 9 * BandRows(301, 4) + 5, 4}),
                         [](const auto& info) { return info.param.pszName; });

TEST(PngWriterRefusalTest, SizesThatPngDoesNotHoldGiveNothing)
{
    const CSizeCase cases[] = {{"NoWidth", 0, 4, 3},
                               {"NoHeight", 4, 0, 3},
                               {"WidthAboveTwoToTheThirtyOne", 0x80000000u, 1, 3},
                               {"HeightAboveTwoToTheThirtyOne", 1, 0x80000000u, 3},
                               {"TwoChannels", 4, 4, 2}};
    for (const CSizeCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        bool bFilled = false;
        CPngRows rows = Rows(c.width, c.height, c.channels);
        rows.fill = [&](std::uint32_t, BYTE*) { bFilled = true; };
        EXPECT_TRUE(WritePng(rows, kNeverCancelled).empty());
        EXPECT_FALSE(bFilled);
    }
}

// Cancelled while the rows are being compressed: the writer stops within a
// few rows of each band instead of filling the rest, and gives nothing.
TEST(PngWriterRefusalTest, CancelledPictureStopsAndGivesNothing)
{
    const std::uint32_t kHeight = 16 * BandRows(kWide, 3);
    std::atomic<std::uint32_t> filled = 0;
    CPngRows rows = Rows(kWide, kHeight, 3);
    const auto fillOne = rows.fill;
    rows.fill = [&](std::uint32_t y, BYTE* pRow) {
        fillOne(y, pRow);
        ++filled;
    };
    EXPECT_TRUE(WritePng(rows, [&] { return filled.load() >= 40; }).empty());
    EXPECT_LT(filled.load(), kHeight / 2);
}

// The bands are compressed on as many threads as the processors that the
// writer may run on, not as the machine has: under taskset -c 0 one thread
// does all the work instead of eight taking turns on one processor.
TEST(PngWriterThreadsTest, BandsFollowTheAffinityMask)
{
    for (unsigned processors : {1u, 3u}) {
        CAffinityScope scope(static_cast<int>(processors));
        if (!scope.Narrowed())
            GTEST_SKIP() << "this process may run on fewer than " << processors << " processors";
        std::mutex mutex;
        std::set<std::thread::id> threads;
        CPngRows rows = Rows(kWide, 8 * BandRows(kWide, 3), 3);
        const auto fillOne = rows.fill;
        rows.fill = [&](std::uint32_t y, BYTE* pRow) {
            fillOne(y, pRow);
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        };
        EXPECT_FALSE(WritePng(rows, kNeverCancelled).empty());
        EXPECT_EQ(threads.size(), processors);
    }
}

// A band whose thread cannot be had is compressed on one of the others, and
// the picture is the same to the byte.
TEST(PngWriterThreadsTest, BandsWithoutAThreadRunOnTheOthers)
{
    CAffinityScope scope(3);
    if (!scope.Narrowed())
        GTEST_SKIP() << "this process may run on fewer than 3 processors";
    CPngRows rows = Rows(kWide, 8 * BandRows(kWide, 3), 3);
    const std::vector<BYTE> all = WritePng(rows, kNeverCancelled);
    ASSERT_FALSE(all.empty());
    const auto fillOne = rows.fill;
    for (int allowed : {0, 1}) {
        SCOPED_TRACE(std::to_string(allowed) + " threads to be had");
        std::mutex mutex;
        std::set<std::thread::id> threads;
        rows.fill = [&](std::uint32_t y, BYTE* pRow) {
            fillOne(y, pRow);
            std::lock_guard<std::mutex> lock(mutex);
            threads.insert(std::this_thread::get_id());
        };
        const CThreadStartRefusal refusal(allowed);
        EXPECT_EQ(WritePng(rows, kNeverCancelled), all);
        EXPECT_EQ(threads.size(), static_cast<std::size_t>(allowed + 1));
    }
}

}  // namespace
