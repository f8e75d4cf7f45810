// Pictures turned upright as their EXIF orientation says, the orientation
// found and rewritten in the block, and the JPEG quality told by a file's
// tables.

#include "codecs/CodecOutcomeText.h"
#include "codecs/ExifOrientation.h"
#include "codecs/JpegCodec.h"
#include "codecs/JpegQuality.h"
#include "codecs/PictureFile.h"
#include "codecs/PngCodec.h"
#include "dib/Dib.h"
#include "dib/PlainDib.h"

#include "tests/support/DibImage.h"
#include "tests/support/Files.h"
#include "tests/support/MemoryByteSource.h"
#include "tests/support/PictureMetadata.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kStoredWidth = 3;
constexpr std::uint32_t kStoredHeight = 2;

// Every pixel of the stored picture its own colour, from its position, and
// its own opacity.
void FillStored(CDib& dib, std::vector<std::uint8_t>& alpha)
{
    ASSERT_TRUE(AllocatePlain24BitDib(dib, kStoredWidth, kStoredHeight));
    alpha.clear();
    for (std::uint32_t y = 0; y < kStoredHeight; ++y)
        for (std::uint32_t x = 0; x < kStoredWidth; ++x) {
            BYTE* pPixel = Plain24BitRowFromTop(dib, y) + 3 * x;
            pPixel[0] = static_cast<BYTE>(10 * x + y);
            pPixel[1] = static_cast<BYTE>(100 + x);
            pPixel[2] = static_cast<BYTE>(200 + y);
            alpha.push_back(static_cast<std::uint8_t>(50 + 10 * x + y));
        }
}

struct CPoint2 {
    std::uint32_t x;
    std::uint32_t y;
};

// Where three pixels of the stored 3 x 2 picture are seen, as the EXIF
// definitions put them ("row 0 is the visual right-hand side, column 0 the
// visual top", and so on): its first pixel, the last of its first row and
// the first of its second row. The rest follows by steps along both.
struct OrientationCase {
    int orientation;
    std::uint32_t width;
    std::uint32_t height;
    CPoint2 first;
    CPoint2 endOfFirstRow;
    CPoint2 startOfSecondRow;
};

const OrientationCase kOrientations[] = {
    {1, 3, 2, {0, 0}, {2, 0}, {0, 1}}, {2, 3, 2, {2, 0}, {0, 0}, {2, 1}}, {3, 3, 2, {2, 1}, {0, 1}, {2, 0}},
    {4, 3, 2, {0, 1}, {2, 1}, {0, 0}}, {5, 2, 3, {0, 0}, {0, 2}, {1, 0}}, {6, 2, 3, {1, 0}, {1, 2}, {0, 0}},
    {7, 2, 3, {1, 2}, {1, 0}, {0, 2}}, {8, 2, 3, {0, 2}, {0, 0}, {1, 2}},
};

TEST(UprightPictureTest, EachOrientationShowsEveryStoredPixelWhereTheDefinitionsPutIt)
{
    for (const OrientationCase& c : kOrientations) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        CDibSkin stored;
        std::vector<std::uint8_t> storedAlpha;
        FillStored(stored, storedAlpha);
        CDibSkin upright;
        std::vector<std::uint8_t> alpha;
        FillStored(upright, alpha);
        ASSERT_TRUE(TurnPixelsUpright(upright, alpha, c.orientation));
        ASSERT_EQ(upright.GetPixelForm(), DibPixelForm::Plain24BitBottomUp);
        ASSERT_EQ(upright.GetSizeInPixels(), CSize(static_cast<int>(c.width), static_cast<int>(c.height)));
        ASSERT_EQ(alpha.size(), std::size_t{c.width} * c.height);
        // One step along a stored row, and one down to the next row, as
        // steps in the upright picture.
        const int alongX = (static_cast<int>(c.endOfFirstRow.x) - static_cast<int>(c.first.x)) / 2;
        const int alongY = (static_cast<int>(c.endOfFirstRow.y) - static_cast<int>(c.first.y)) / 2;
        const int downX = static_cast<int>(c.startOfSecondRow.x) - static_cast<int>(c.first.x);
        const int downY = static_cast<int>(c.startOfSecondRow.y) - static_cast<int>(c.first.y);
        for (std::uint32_t y = 0; y < kStoredHeight; ++y)
            for (std::uint32_t x = 0; x < kStoredWidth; ++x) {
                const auto ux = static_cast<std::uint32_t>(static_cast<int>(c.first.x) + alongX * static_cast<int>(x) +
                                                           downX * static_cast<int>(y));
                const auto uy = static_cast<std::uint32_t>(static_cast<int>(c.first.y) + alongY * static_cast<int>(x) +
                                                           downY * static_cast<int>(y));
                ASSERT_LT(ux, c.width);
                ASSERT_LT(uy, c.height);
                const BYTE* pSeen = Plain24BitRowFromTop(upright, uy) + 3 * ux;
                const BYTE* pStored = Plain24BitRowFromTop(stored, y) + 3 * x;
                EXPECT_EQ(Bytes(pSeen, pSeen + 3), Bytes(pStored, pStored + 3)) << "stored " << x << "," << y;
                EXPECT_EQ(alpha[std::size_t{uy} * c.width + ux], storedAlpha[std::size_t{y} * kStoredWidth + x]);
            }
    }
}

// Only a sound entry of one short with a value of 1..8 turns anything; every
// other block is left byte for byte as it was.
TEST(UprightPictureTest, OrientationIsFoundOnlyInASoundEntryAndRewrittenInPlace)
{
    for (bool bBigEndian : {false, true}) {
        for (std::uint16_t value = 1; value <= 8; ++value) {
            Bytes exif = ExifWithOrientation(value, bBigEndian);
            EXPECT_EQ(ExifOrientationOf(exif), value);
            Bytes expected = exif;
            expected[30] = bBigEndian ? 0 : 1;
            expected[31] = bBigEndian ? 1 : 0;
            EXPECT_TRUE(MarkExifUpright(exif));
            EXPECT_EQ(exif, expected);
            EXPECT_EQ(ExifOrientationOf(exif), 1);
        }
    }
    struct Damage {
        const char* pszName;
        void (*pBreak)(Bytes&);
    };
    const Damage kDamages[] = {
        {"value 0", [](Bytes& b) { b[30] = 0; }},
        {"value 9", [](Bytes& b) { b[30] = 9; }},
        {"value in the high byte", [](Bytes& b) { b[31] = 1; }},
        {"a long instead of a short", [](Bytes& b) { b[24] = 4; }},
        {"two values", [](Bytes& b) { b[26] = 2; }},
        {"no byte order", [](Bytes& b) { b[0] = b[1] = 'X'; }},
        {"not 42", [](Bytes& b) { b[2] = 43; }},
        {"directory past the end", [](Bytes& b) { b[4] = 200; }},
        {"directory far past the end", [](Bytes& b) { b[4] = b[5] = b[6] = b[7] = 0xFF; }},
        {"entries past the end", [](Bytes& b) { b[8] = 0xFF; }},
        {"cut inside the entry", [](Bytes& b) { b.resize(31); }},
        {"cut inside the header", [](Bytes& b) { b.resize(7); }},
        {"no orientation entry", [](Bytes& b) { b[22] = 0x13; }},
    };
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.pszName);
        Bytes exif = ExifWithOrientation(6);
        damage.pBreak(exif);
        const Bytes before = exif;
        EXPECT_EQ(ExifOrientationOf(exif), 0);
        EXPECT_FALSE(MarkExifUpright(exif));
        EXPECT_EQ(exif, before);
    }
    EXPECT_EQ(ExifOrientationOf(Bytes()), 0);
    EXPECT_EQ(ExifOrientationOf(MinimalExif()), 0);
}

// A picture stored as a camera held it: 16 x 8, the left half red and the
// right half blue, so that a JPEG keeps the halves apart.
void FillSideways(CDib& dib)
{
    ASSERT_TRUE(AllocatePlain24BitDib(dib, 16, 8));
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            BYTE* pPixel = Plain24BitRowFromTop(dib, y) + 3 * x;
            pPixel[0] = x < 8 ? 0 : 255;
            pPixel[1] = static_cast<BYTE>(16 * y);
            pPixel[2] = x < 8 ? 255 : 0;
        }
}

// A 16-bit PNG turns its samples and their opacities with the 8-bit
// picture, by every orientation: each upright sample lies where its 8-bit
// value does, and a sample's value tells the stored pixel it came from.
TEST(UprightPictureTest, SixteenBitSamplesTurnWithThePicture)
{
    for (const int orientation : {2, 3, 4, 5, 6, 7, 8}) {
        SCOPED_TRACE(orientation);
        CDibSkin stored;
        CPictureExtras extras;
        FillStored(stored, extras.alpha);
        extras.exif = ExifWithOrientation(orientation);
        for (std::uint32_t y = 0; y < kStoredHeight; ++y)
            for (std::uint32_t x = 0; x < kStoredWidth; ++x) {
                const BYTE* pPixel = Plain24BitRowFromTop(stored, y) + 3 * x;
                // 257 times the 8-bit value, plus the stored position.
                for (int c = 0; c < 3; ++c)
                    extras.samples16.push_back(static_cast<std::uint16_t>(257 * pPixel[c] + (y * kStoredWidth + x)));
                extras.alpha16.push_back(
                    static_cast<std::uint16_t>(257 * extras.alpha[y * kStoredWidth + x] + 100 + y * kStoredWidth + x));
            }
        Bytes file;
        ASSERT_TRUE(EncodePictureFile(PictureFormat::Png, stored, extras, 95, file).Succeeded());
        CMemorySource source(file);
        CDecodeLimits limits;
        limits.nInputBytes = file.size();
        CDibSkin dib;
        CPictureExtras read;
        const CCodecOutcome outcome = DecodePictureFile(PictureFormat::Png, source, limits, dib, read);
        ASSERT_TRUE(outcome.Succeeded()) << DescribeCodecOutcome(outcome);
        const CSize size = dib.GetSizeInPixels();
        const std::size_t pixels = std::size_t{kStoredWidth} * kStoredHeight;
        ASSERT_EQ(read.samples16.size(), 3 * pixels);
        ASSERT_EQ(read.alpha16.size(), pixels);
        ASSERT_EQ(read.alpha.size(), pixels);
        EXPECT_EQ(size.cx, static_cast<LONG>(orientation >= 5 ? kStoredHeight : kStoredWidth));
        for (std::uint32_t y = 0; y < static_cast<std::uint32_t>(size.cy); ++y)
            for (std::uint32_t x = 0; x < static_cast<std::uint32_t>(size.cx); ++x) {
                const std::size_t pixel = std::size_t{y} * static_cast<std::uint32_t>(size.cx) + x;
                const BYTE* pPixel = Plain24BitRowFromTop(dib, y) + 3 * x;
                const unsigned from = read.samples16[3 * pixel] % 257;
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(read.samples16[3 * pixel + c] / 257, pPixel[c]);
                    EXPECT_EQ(read.samples16[3 * pixel + c] % 257, from);
                }
                EXPECT_EQ(read.alpha16[pixel] / 257, read.alpha[pixel]);
                EXPECT_EQ(read.alpha16[pixel] % 257, 100 + from);
            }
    }
}

// Both readers turn the picture upright and hand on the EXIF block saying
// 1, every other byte of it kept; the PNG's alpha turns with the pixels.
TEST(UprightPictureTest, PngAndJpegFilesAreReadUprightWithTheirExifMarkedUpright)
{
    for (PictureFormat format : {PictureFormat::Png, PictureFormat::Jpeg}) {
        SCOPED_TRACE(FormatTitle(format));
        CDibSkin stored;
        FillSideways(stored);
        CPictureExtras extras;
        extras.exif = ExifWithOrientation(6);
        extras.icc = MinimalIccProfile();
        if (format == PictureFormat::Png)
            for (std::uint32_t i = 0; i < 16 * 8; ++i)
                extras.alpha.push_back(static_cast<std::uint8_t>(i));
        Bytes file;
        ASSERT_TRUE(EncodePictureFile(format, stored, extras, 95, file).Succeeded());

        CMemorySource source(file);
        CDecodeLimits limits;
        limits.nInputBytes = file.size();
        CDibSkin dib;
        CPictureExtras read;
        const CCodecOutcome outcome = DecodePictureFile(format, source, limits, dib, read);
        ASSERT_TRUE(outcome.Succeeded()) << DescribeCodecOutcome(outcome);
        ASSERT_EQ(dib.GetSizeInPixels(), CSize(8, 16));
        Bytes expectedExif = ExifWithOrientation(1);
        EXPECT_EQ(read.exif, expectedExif);
        EXPECT_EQ(read.icc, extras.icc);
        // Turned clockwise: the stored left half (red) is now the top.
        const BYTE* pTop = Plain24BitRowFromTop(dib, 2) + 3 * 4;
        const BYTE* pBottom = Plain24BitRowFromTop(dib, 13) + 3 * 4;
        EXPECT_GT(pTop[2], 200);
        EXPECT_LT(pTop[0], 50);
        EXPECT_GT(pBottom[0], 200);
        EXPECT_LT(pBottom[2], 50);
        // The stored rows, green growing downwards, now run from right to
        // left: the stored top row is the right-hand side.
        EXPECT_GT(Plain24BitRowFromTop(dib, 8)[1], Plain24BitRowFromTop(dib, 8)[3 * 7 + 1] + 60);
        if (format == PictureFormat::Png) {
            std::vector<std::uint8_t> alpha = extras.alpha;
            CDibSkin expected;
            FillSideways(expected);
            ASSERT_TRUE(TurnPixelsUpright(expected, alpha, 6));
            EXPECT_EQ(BitsOf(dib), BitsOf(expected));
            EXPECT_EQ(read.alpha, alpha);
        }

        // Read again, the picture stays as it is.
        Bytes again;
        ASSERT_TRUE(EncodePictureFile(format, dib, read, 95, again).Succeeded());
        CMemorySource againSource(again);
        limits.nInputBytes = again.size();
        CDibSkin dibAgain;
        CPictureExtras readAgain;
        ASSERT_TRUE(DecodePictureFile(format, againSource, limits, dibAgain, readAgain).Succeeded());
        EXPECT_EQ(dibAgain.GetSizeInPixels(), CSize(8, 16));
        EXPECT_EQ(readAgain.exif, expectedExif);
    }
}

TEST(UprightPictureTest, OnlyPngKeepsTransparency)
{
    CPictureExtras opaque;
    CPictureExtras transparent;
    transparent.alpha = {1, 2, 3};
    EXPECT_TRUE(RefusalOfFormatFor(PictureFormat::Png, transparent).Succeeded());
    EXPECT_TRUE(RefusalOfFormatFor(PictureFormat::Tiff, transparent).Succeeded());
    for (PictureFormat format : {PictureFormat::Bmp, PictureFormat::Jpeg}) {
        EXPECT_TRUE(RefusalOfFormatFor(format, opaque).Succeeded());
        const CCodecOutcome refusal = RefusalOfFormatFor(format, transparent);
        EXPECT_EQ(refusal.nResult, CCodecOutcome::transparencyNotKept);
        EXPECT_EQ(refusal.eFormat, format);
    }
}

// A JPEG file tells its size once its headers are read, before a pixel is:
// the size it is shown at, turned as its EXIF block says, which the picture
// read has in the end. A picture the bounds refuse tells nothing, and
// neither does a PNG file, whose decoder does not tell.
TEST(UprightPictureTest, JpegTellsItsUprightSizeBeforeItsPixels)
{
    std::mt19937 random(12);
    const std::unique_ptr<CDibSkin> dib = MakeDib(37, 21);
    FillRandom(*dib, random);
    const struct {
        int orientation;
        std::uint32_t width;
        std::uint32_t height;
    } cases[] = {{0, 37, 21}, {1, 37, 21}, {3, 37, 21}, {4, 37, 21}, {5, 21, 37}, {6, 21, 37}, {8, 21, 37}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        CPictureExtras extras;
        if (c.orientation != 0)
            extras.exif = ExifWithOrientation(static_cast<std::uint16_t>(c.orientation));
        Bytes file;
        ASSERT_TRUE(EncodeJpeg(*dib, extras, 90, file).Succeeded());
        CMemorySource source(file);
        CDibSkin read;
        CPictureExtras readExtras;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> told;
        bool bPixelsBefore = false;
        const UprightSizeKnown onSize = [&](std::uint32_t width, std::uint32_t height) {
            told.emplace_back(width, height);
            bPixelsBefore = read.GetSizeInPixels().cx != 0;
        };
        ASSERT_TRUE(
            DecodePictureFile(PictureFormat::Jpeg, source, CDecodeLimits(), read, readExtras, onSize).Succeeded());
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].first, c.width);
        EXPECT_EQ(told[0].second, c.height);
        EXPECT_FALSE(bPixelsBefore);
        EXPECT_EQ(read.GetSizeInPixels().cx, static_cast<LONG>(c.width));
        EXPECT_EQ(read.GetSizeInPixels().cy, static_cast<LONG>(c.height));
    }

    int calls = 0;
    const UprightSizeKnown count = [&calls](std::uint32_t, std::uint32_t) { ++calls; };
    Bytes huge;
    ASSERT_TRUE(EncodeJpeg(*dib, CPictureExtras(), 90, huge).Succeeded());
    // The frame header declares 65000 x 65000 pixels in a file of a few
    // kilobytes.
    std::size_t frame = 2;
    while (frame + 9 < huge.size() && !(huge[frame] == 0xFF && huge[frame + 1] == 0xC0))
        ++frame;
    ASSERT_LT(frame + 9, huge.size());
    for (std::size_t at : {frame + 5, frame + 7}) {
        huge[at] = 0xFD;
        huge[at + 1] = 0xE8;
    }
    CMemorySource hugeSource(huge);
    CDibSkin read;
    CPictureExtras readExtras;
    const CCodecOutcome refused =
        DecodePictureFile(PictureFormat::Jpeg, hugeSource, CDecodeLimits(), read, readExtras, count);
    EXPECT_FALSE(refused.Succeeded());
    EXPECT_TRUE(refused.bBeyondBounds) << refused.nResult;
    Bytes png;
    ASSERT_TRUE(EncodePng(*dib, CPictureExtras(), png).Succeeded());
    CMemorySource pngSource(png);
    EXPECT_TRUE(DecodePictureFile(PictureFormat::Png, pngSource, CDecodeLimits(), read, readExtras, count).Succeeded());
    EXPECT_EQ(calls, 0);
}

// Lends a block full of leftovers, as a block kept from an earlier picture.
class CDirtyBits final : public CDibBitsMemory {
public:
    BYTE* LendBits(std::size_t nBytes) override
    {
        m_block.assign(nBytes, 0xAB);
        return m_block.data();
    }
    std::vector<BYTE> m_block;
};

// A JPEG picture decoded into lent memory holds exactly the pixels of one
// decoded into its own, and every row's padding is zero whatever the block
// held: widths with each amount of padding.
TEST(UprightPictureTest, JpegDecodedIntoLentBitsWritesEveryByte)
{
    for (int width : {1, 2, 3, 4, 37}) {
        SCOPED_TRACE(width);
        std::mt19937 random(static_cast<unsigned>(width));
        const std::unique_ptr<CDibSkin> dib = MakeDib(width, 19);
        FillRandom(*dib, random);
        Bytes file;
        ASSERT_TRUE(EncodeJpeg(*dib, CPictureExtras(), 90, file).Succeeded());
        CMemorySource ownSource(file);
        CDibSkin own;
        CPictureExtras extras;
        ASSERT_TRUE(DecodeJpeg(ownSource, CDecodeLimits(), own, extras).Succeeded());
        CDirtyBits lender;
        CMemorySource lentSource(file);
        CDibSkin lent;
        lent.SetBitsMemory(&lender);
        ASSERT_TRUE(DecodeJpeg(lentSource, CDecodeLimits(), lent, extras).Succeeded());
        lent.SetBitsMemory(nullptr);
        ASSERT_EQ(lent.m_pBits, lender.m_block.data());
        EXPECT_EQ(BitsOf(lent), BitsOf(own));
        const std::uint64_t stride = lent.GetRowStride();
        for (std::uint32_t y = 0; y < 19; ++y) {
            const BYTE* row = Plain24BitRowFromTop(lent, y);
            for (std::uint64_t x = 3 * static_cast<std::uint64_t>(width); x < stride; ++x)
                EXPECT_EQ(row[x], 0) << "row " << y << " byte " << x;
        }
    }
    // A picture turned upright as it is read leaves the lender's block
    // alone: the turned picture's block is its own, and freed as such.
    std::mt19937 random(3);
    const std::unique_ptr<CDibSkin> dib = MakeDib(37, 19);
    FillRandom(*dib, random);
    CPictureExtras turned;
    turned.exif = ExifWithOrientation(6);
    Bytes file;
    ASSERT_TRUE(EncodeJpeg(*dib, turned, 90, file).Succeeded());
    CDirtyBits lender;
    CMemorySource source(file);
    auto read = std::make_unique<CDibSkin>();
    read->SetBitsMemory(&lender);
    CPictureExtras extras;
    ASSERT_TRUE(DecodePictureFile(PictureFormat::Jpeg, source, CDecodeLimits(), *read, extras).Succeeded());
    read->SetBitsMemory(nullptr);
    EXPECT_EQ(read->GetSizeInPixels().cx, 19);
    EXPECT_TRUE(lender.m_block.empty() || read->m_pBits != lender.m_block.data());
    read.reset();
}

// A file written at a quality tells that quality back, as ImageMagick
// estimates it from libjpeg's scaled tables.
TEST(JpegQualityTest, FilesTellTheQualityTheyWereWrittenAt)
{
    CDibSkin dib;
    FillSideways(dib);
    for (int quality : {1, 2, 3, 10, 25, 49, 50, 51, 75, 83, 90, 92, 95, 99, 100}) {
        SCOPED_TRACE(quality);
        Bytes file;
        ASSERT_TRUE(EncodeJpeg(dib, CPictureExtras(), quality, file).Succeeded());
        CMemorySource source(file);
        CDecodeLimits limits;
        CDibSkin read;
        CPictureExtras extras;
        ASSERT_TRUE(DecodeJpeg(source, limits, read, extras).Succeeded());
        EXPECT_EQ(extras.nJpegQuality, quality);
    }
}

TEST(JpegQualityTest, TablesOfNoStandardQualityTellNone)
{
    std::array<std::uint16_t, 64> ones{};
    ones.fill(1);
    std::array<std::uint16_t, 64> coarse{};
    coarse.fill(200);
    EXPECT_EQ(EstimateJpegQuality({ones.data(), ones.data(), nullptr, nullptr}), 100);
    EXPECT_EQ(EstimateJpegQuality({ones.data(), nullptr, nullptr, nullptr}), 100);
    // Coarser than any quality of 50 or more, yet finer than the standard
    // tables of quality 5 in some values: no quality fits.
    EXPECT_EQ(EstimateJpegQuality({coarse.data(), coarse.data(), nullptr, nullptr}), 0);
    EXPECT_EQ(EstimateJpegQuality({nullptr, nullptr, nullptr, nullptr}), 0);
    // PNG files tell none.
    CDibSkin dib;
    FillSideways(dib);
    Bytes png;
    ASSERT_TRUE(EncodePng(dib, CPictureExtras(), png).Succeeded());
    CMemorySource source(png);
    CDibSkin read;
    CPictureExtras extras;
    ASSERT_TRUE(DecodePictureFile(PictureFormat::Png, source, CDecodeLimits(), read, extras).Succeeded());
    EXPECT_EQ(extras.nJpegQuality, 0);
}

// A grey JPEG has one table; ImageMagick writes it through libjpeg at the
// quality it is told.
TEST(JpegQualityTest, GreyFileFromImageMagickTellsItsQuality)
{
    constexpr const char* kConvert = "/usr/bin/convert";
    if (access(kConvert, X_OK) != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    dibtest::CTemporaryFolder folder("corvane-jpeg-quality");
    ASSERT_TRUE(folder.IsValid());
    const std::string path = (folder.Path() / "grey.jpg").string();
    const std::string command =
        std::string(kConvert) + " -size 16x16 gradient: -colorspace Gray -quality 70 '" + path + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const Bytes file = ReadFileBytes(path);
    CMemorySource source(file);
    CDibSkin read;
    CPictureExtras extras;
    ASSERT_TRUE(DecodeJpeg(source, CDecodeLimits(), read, extras).Succeeded());
    EXPECT_EQ(extras.nJpegQuality, 70);
}

}  // namespace
