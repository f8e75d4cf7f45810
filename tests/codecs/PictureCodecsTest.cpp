#include "codecs/JpegCodec.h"
#include "codecs/PictureFormat.h"
#include "codecs/PictureLimits.h"
#include "codecs/PlainDib.h"
#include "codecs/PngCodec.h"
#include "dib/Dib.h"

#include "tests/support/DibImage.h"
#include "tests/support/Files.h"
#include "tests/support/MemoryByteSource.h"
#include "tests/support/PictureMetadata.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ImageMagick itself, not a wrapper earlier in PATH.
constexpr const char* kConvert = "/usr/bin/convert";

struct Decoded {
    CCodecOutcome outcome;
    CDibSkin dib;
    CPictureExtras extras;
};

void Decode(const Bytes& bytes, Decoded& decoded)
{
    CMemorySource source(bytes);
    CDecodeLimits limits;
    limits.nInputBytes = bytes.size();
    const std::optional<PictureFormat> format = FormatOfContent(bytes.data(), bytes.size());
    decoded.outcome = format == PictureFormat::Png ? DecodePng(source, limits, decoded.dib, decoded.extras)
                                                   : DecodeJpeg(source, limits, decoded.dib, decoded.extras);
}

// Red, green, blue and alpha of every pixel from the top, as the picture
// holds them (opaque where it has no alpha).
Bytes RgbaOf(const Decoded& decoded)
{
    Bytes rgba;
    const CSize size = decoded.dib.GetSizeInPixels();
    for (int y = 0; y < size.cy; ++y) {
        const BYTE* pRow = Plain24BitRowFromTop(decoded.dib, static_cast<std::uint32_t>(y));
        for (int x = 0; x < size.cx; ++x) {
            rgba.insert(rgba.end(), {pRow[3 * x + 2], pRow[3 * x + 1], pRow[3 * x]});
            rgba.push_back(
                decoded.extras.alpha.empty() ? 255 : decoded.extras.alpha[static_cast<std::size_t>(y) * size.cx + x]);
        }
    }
    return rgba;
}

// What ImageMagick made, read from the file itself: a PNG's bit depth,
// colour type and interlace method with "+tRNS" where it has that chunk
// ("8/2/0"), a JPEG's number of components ("jpeg 4"), "" for anything else.
// A version of ImageMagick that makes another kind from the same settings
// leaves that kind untested here, and the test says so.
std::string KindOf(const Bytes& file)
{
    if (file.size() >= 29 && std::memcmp(file.data(), "\x89PNG\r\n\x1a\n", 8) == 0 &&
        std::memcmp(file.data() + 12, "IHDR", 4) == 0) {
        std::string kind = std::to_string(file[24]) + "/" + std::to_string(file[25]) + "/" + std::to_string(file[28]);
        for (std::size_t at = 8; at + 8 <= file.size();) {
            const std::size_t length = (std::size_t{file[at]} << 24) | (std::size_t{file[at + 1]} << 16) |
                                       (std::size_t{file[at + 2]} << 8) | file[at + 3];
            if (std::memcmp(file.data() + at + 4, "tRNS", 4) == 0)
                kind += "+tRNS";
            at += 12 + length;
        }
        return kind;
    }
    // A JPEG's frame header (SOF0 to SOF2) gives the number of components
    // in its ninth byte.
    for (std::size_t at = 2; at + 10 <= file.size() && file[0] == 0xFF && file[1] == 0xD8;) {
        if (file[at] != 0xFF)
            return "";
        const BYTE marker = file[at + 1];
        if (marker >= 0xC0 && marker <= 0xC2)
            return "jpeg " + std::to_string(file[at + 9]);
        at += 2 + ((std::size_t{file[at + 2]} << 8) | file[at + 3]);
    }
    return "";
}

class PictureCodecsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.IsValid());
        m_dir = m_folder.Path();
    }

    // A file made by ImageMagick from a small picture with odd sides, so
    // that rows need padding as 24-bit rows.
    // A prefix such as "PNG8:" picks ImageMagick's own form of the format.
    Bytes Make(const std::string& name, const std::string& settings, const std::string& prefix = "") const
    {
        const std::string path = (m_dir / name).string();
        const std::string command = std::string(kConvert) + " -size 7x5 gradient:'#ff8040-#2060c0' " + settings + " '" +
                                    prefix + path + "' 2>/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return ReadFileBytes(path);
    }

    // ImageMagick's own reading of the file, as 8-bit RGBA.
    Bytes RgbaByImageMagick(const std::string& name) const
    {
        const std::string raw = (m_dir / "raw.rgba").string();
        const std::string command =
            std::string(kConvert) + " '" + (m_dir / name).string() + "' -depth 8 'rgba:" + raw + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return ReadFileBytes(raw);
    }

    dibtest::CTemporaryFolder m_folder{"corvane-codecs-test"};
    fs::path m_dir;
};

#define SKIP_WITHOUT_IMAGEMAGICK()                                                                \
    do {                                                                                          \
        if (::access(kConvert, X_OK) != 0)                                                        \
            GTEST_SKIP() << kConvert << " is missing; scripts/install-deps installs ImageMagick"; \
    } while (false)

struct PngKind {
    const char* name;
    const char* settings;
    const char* prefix;
    const char* kind;  // as KindOf gives it
};

// The alpha of a PNG of the kind: colour types 4 and 6, or a tRNS chunk.
bool KindHasAlpha(const std::string& kind)
{
    return kind.find("/4/") != std::string::npos || kind.find("/6/") != std::string::npos || kind.ends_with("+tRNS");
}

TEST_F(PictureCodecsTest, EveryEightBitPngKindReadsAsImageMagickReadsIt)
{
    SKIP_WITHOUT_IMAGEMAGICK();
    const PngKind kinds[] = {
        {"rgb.png", "-depth 8 -define png:color-type=2", "", "8/2/0"},
        {"rgba.png", "-alpha set -channel A -fx 'i/w' +channel -depth 8 -define png:color-type=6", "", "8/6/0"},
        {"grey.png", "-colorspace Gray -depth 8 -define png:color-type=0", "", "8/0/0"},
        {"grey-alpha.png",
         "-colorspace Gray -alpha set -channel A -fx 'j/h' +channel -depth 8 -define png:color-type=4", "", "8/4/0"},
        {"grey-1bit.png", "-colorspace Gray -threshold 50% -define png:color-type=0 -define png:bit-depth=1", "",
         "1/0/0"},
        {"palette.png", "-colors 6 -define png:color-type=3", "", "4/3/0"},
        {"palette-transparent.png", "-alpha set -channel A -fx 'i<3?0:1' +channel -colors 6", "PNG8:", "8/3/0+tRNS"},
        {"interlaced.png", "-depth 8 -interlace PNG -define png:color-type=2", "", "8/2/1"},
        {"interlaced-rgba.png", "-alpha set -channel A -fx 'i/w' +channel -depth 8 -interlace PNG", "PNG32:", "8/6/1"},
    };
    std::string notMade;
    for (const PngKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const Bytes file = Make(kind.name, kind.settings, kind.prefix);
        // Whatever ImageMagick made, it is read as ImageMagick reads it.
        const std::string made = KindOf(file);
        if (made != kind.kind)
            notMade += std::string(" ") + kind.name + " (" + kind.kind + ", made " + made + ")";
        Decoded decoded;
        Decode(file, decoded);
        ASSERT_TRUE(decoded.outcome.bSucceeded) << decoded.outcome.strReason;
        EXPECT_EQ(decoded.dib.GetPixelForm(), DibPixelForm::Plain24BitBottomUp);
        EXPECT_EQ(decoded.dib.GetSizeInPixels(), CSize(7, 5));
        EXPECT_EQ(!decoded.extras.alpha.empty(), KindHasAlpha(made));
        EXPECT_EQ(RgbaOf(decoded), RgbaByImageMagick(kind.name));
    }
    if (!notMade.empty())
        GTEST_SKIP() << "this ImageMagick made other kinds of PNG than asked, which are untested:" << notMade;
}

struct Refusal {
    const char* name;
    const char* settings;
    const char* prefix;
    const char* kind;  // as KindOf gives it
    const char* reason;
};

TEST_F(PictureCodecsTest, SixteenBitPngAndCmykJpegAreRefusedWithTheirReason)
{
    SKIP_WITHOUT_IMAGEMAGICK();
    const Refusal refusals[] = {
        {"deep.png", "-depth 16", "PNG48:", "16/2/0", "16-bit PNG images are not supported"},
        {"deep-grey.png", "-colorspace Gray -depth 16 -define png:color-type=0", "", "16/0/0", "16-bit PNG images"},
        {"cmyk.jpg", "-colorspace CMYK", "", "jpeg 4", "CMYK JPEG images are not supported"},
    };
    std::string notMade;
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const Bytes file = Make(refusal.name, refusal.settings, refusal.prefix);
        // Only a file of the kind refused says anything of the refusal.
        if (KindOf(file) != refusal.kind) {
            notMade += std::string(" ") + refusal.name + " (" + refusal.kind + ", made " + KindOf(file) + ")";
            continue;
        }
        Decoded decoded;
        Decode(file, decoded);
        EXPECT_FALSE(decoded.outcome.bSucceeded);
        EXPECT_NE(decoded.outcome.strReason.find(refusal.reason), std::string::npos) << decoded.outcome.strReason;
        EXPECT_EQ(decoded.dib.m_pBits, nullptr);
    }
    if (!notMade.empty())
        GTEST_SKIP() << "this ImageMagick made other kinds than asked, which are untested:" << notMade;
}

TEST_F(PictureCodecsTest, GreyJpegIsExpandedToRgb)
{
    SKIP_WITHOUT_IMAGEMAGICK();
    Decoded decoded;
    Decode(Make("grey.jpg", "-colorspace Gray -quality 100"), decoded);
    ASSERT_TRUE(decoded.outcome.bSucceeded) << decoded.outcome.strReason;
    EXPECT_EQ(RgbaOf(decoded), RgbaByImageMagick("grey.jpg"));
}

// Every cut of a file before its end is refused, never read as a picture
// with grey or black rows.
TEST_F(PictureCodecsTest, FilesCutShortAreRefused)
{
    SKIP_WITHOUT_IMAGEMAGICK();
    for (const char* name : {"cut.png", "cut.jpg"}) {
        SCOPED_TRACE(name);
        const Bytes whole = Make(name, "-resize 64x48! -depth 8");
        const std::size_t end = std::string(name).ends_with(".png") ? whole.size() - 12 : whole.size() - 2;
        for (std::size_t length : {std::size_t{10}, whole.size() / 3, whole.size() / 2, end - 1}) {
            SCOPED_TRACE(length);
            Decoded decoded;
            Decode(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)), decoded);
            EXPECT_FALSE(decoded.outcome.bSucceeded);
            EXPECT_EQ(decoded.dib.m_pBits, nullptr);
        }
        Decoded decoded;
        Decode(whole, decoded);
        EXPECT_TRUE(decoded.outcome.bSucceeded) << decoded.outcome.strReason;
    }
}

// A PNG or JPEG header that declares 10000 x 10000 pixels, within the pixel
// limit, in a file of a few hundred bytes is refused before anything is
// allocated for it.
TEST_F(PictureCodecsTest, TinyFileThatDeclaresAHugePictureIsRefused)
{
    SKIP_WITHOUT_IMAGEMAGICK();
    Bytes bytes = Make("small.png", "-depth 8 -define png:color-type=2");
    // Width and height sit at bytes 16 and 20, behind the signature and the
    // chunk's length and type; the header's checksum at 29 follows them.
    const BYTE huge[] = {0x00, 0x00, 0x27, 0x10};
    std::memcpy(&bytes[16], huge, 4);
    std::memcpy(&bytes[20], huge, 4);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int i = 0; i < 4; ++i)
        bytes[29 + i] = static_cast<BYTE>(crc >> (24 - 8 * i));
    Decoded decoded;
    Decode(bytes, decoded);
    EXPECT_FALSE(decoded.outcome.bSucceeded);
    EXPECT_NE(decoded.outcome.strReason.find("far more than a file of"), std::string::npos)
        << decoded.outcome.strReason;

    // The same in a JPEG's frame header: height, then width, behind the
    // marker, its length and the sample precision.
    Bytes jpeg = Make("small.jpg", "-quality 90");
    std::size_t frame = 2;
    while (frame + 9 < jpeg.size() && !(jpeg[frame] == 0xFF && jpeg[frame + 1] == 0xC0))
        ++frame;
    ASSERT_LT(frame + 9, jpeg.size());
    const BYTE side[] = {0x27, 0x10};
    std::memcpy(&jpeg[frame + 5], side, 2);
    std::memcpy(&jpeg[frame + 7], side, 2);
    Decoded fromJpeg;
    Decode(jpeg, fromJpeg);
    EXPECT_FALSE(fromJpeg.outcome.bSucceeded);
    EXPECT_NE(fromJpeg.outcome.strReason.find("far more than a file of"), std::string::npos)
        << fromJpeg.outcome.strReason;
}

// The bounds themselves are accepted and one pixel or one byte beyond them
// refused, with words that name the bound; lifted, only the sides limit.
TEST(PictureLimitsTest, BoundsThemselvesAreAcceptedAndOneBeyondRefused)
{
    const CDecodeLimits bounded;
    CDecodeLimits lifted;
    lifted.bBounded = false;
    // 2^25 pixels whatever the input holds.
    EXPECT_EQ(RefusalOfPictureSize(8192, 4096, 1, true, bounded), "");
    EXPECT_NE(RefusalOfPictureSize(8193, 4096, 1, true, bounded), "");
    // Beyond it, 128 pixels for each byte past the first 2^20: 8193 x 4096
    // has 4096 pixels more, and needs 32 bytes more.
    EXPECT_EQ(RefusalOfPictureSize(8193, 4096, 1048608, true, bounded), "");
    EXPECT_NE(RefusalOfPictureSize(8193, 4096, 1048607, true, bounded).find("far more than a file of 1048607 bytes"),
              std::string::npos);
    EXPECT_NE(RefusalOfPictureSize(8193, 4096, 1048607, false, bounded).find("the 1048607 bytes of its input"),
              std::string::npos);
    EXPECT_EQ(RefusalOfPictureSize(8193, 4096, 1048607, true, lifted), "");
    // Bytes are counted up: 12,289 pixels beyond the floor need 97 bytes.
    EXPECT_EQ(RefusalOfPictureSize(8193, 4097, 1048673, true, bounded), "");
    EXPECT_NE(RefusalOfPictureSize(8193, 4097, 1048672, true, bounded), "");
    // 2^28 pixels at most, whatever the input holds.
    EXPECT_EQ(RefusalOfPictureSize(16384, 16384, (1u << 20) + (7u << 18), true, bounded), "");
    EXPECT_NE(RefusalOfPictureSize(16384, 16384, (1u << 20) + (7u << 18) - 1, true, bounded), "");
    EXPECT_NE(RefusalOfPictureSize(16385, 16384, 1u << 30, true, bounded).find("more than the 268435456"),
              std::string::npos);
    EXPECT_EQ(RefusalOfPictureSize(16385, 16384, 1, true, lifted), "");
    EXPECT_EQ(RefusalOfPictureSize(1u << 31, 1u << 31, 1, true, lifted), "");
    EXPECT_NE(RefusalOfPictureSize(0, 5, 1u << 30, true, lifted), "");
    EXPECT_EQ(InputBytesNeededFor(std::uint64_t{1} << 28, bounded), (1u << 20) + (7u << 18));
    EXPECT_EQ(InputBytesNeededFor(std::uint64_t{1} << 28, lifted), 0u);
}

// What a PNG or JPEG carries beside the colours comes back as it went in.
TEST(PictureCodecsRoundTripTest, AlphaExifAndIccComeBack)
{
    CDibSkin dib;
    ASSERT_TRUE(AllocatePlain24BitDib(dib, 5, 3));
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 15; ++x)
            Plain24BitRowFromTop(dib, y)[x] = static_cast<BYTE>(17 * x + 40 * y);
    CPictureExtras extras;
    extras.exif = MinimalExif();
    extras.icc = MinimalIccProfile();
    for (int i = 0; i < 15; ++i)
        extras.alpha.push_back(static_cast<BYTE>(i * 16));

    Bytes png;
    ASSERT_TRUE(EncodePng(dib, extras, png).bSucceeded);
    Decoded fromPng;
    Decode(png, fromPng);
    ASSERT_TRUE(fromPng.outcome.bSucceeded) << fromPng.outcome.strReason;
    EXPECT_EQ(BitsOf(fromPng.dib), BitsOf(dib));
    EXPECT_EQ(fromPng.extras.alpha, extras.alpha);
    EXPECT_EQ(fromPng.extras.exif, extras.exif);
    EXPECT_EQ(fromPng.extras.icc, extras.icc);

    Bytes jpeg;
    ASSERT_TRUE(EncodeJpeg(dib, extras, 92, jpeg).bSucceeded);
    Decoded fromJpeg;
    Decode(jpeg, fromJpeg);
    ASSERT_TRUE(fromJpeg.outcome.bSucceeded) << fromJpeg.outcome.strReason;
    EXPECT_TRUE(fromJpeg.extras.alpha.empty());
    EXPECT_EQ(fromJpeg.extras.exif, extras.exif);
    EXPECT_EQ(fromJpeg.extras.icc, extras.icc);
}

}  // namespace
