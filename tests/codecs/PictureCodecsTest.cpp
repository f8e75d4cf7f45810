#include "codecs/CodecOutcomeText.h"
#include "codecs/JpegCodec.h"
#include "codecs/PictureFormat.h"
#include "codecs/PictureLimits.h"
#include "codecs/PictureResolution.h"
#include "codecs/PngCodec.h"
#include "codecs/SixteenBitChange.h"
#include "codecs/TiffCodec.h"
#include "dib/Dib.h"
#include "dib/PlainDib.h"

#include "tests/codecs/DecodedPicture.h"
#include "tests/support/DibImage.h"
#include "tests/support/Files.h"
#include "tests/support/MemoryByteSource.h"
#include "tests/support/PictureMetadata.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ImageMagick itself, not a wrapper earlier in PATH, and libtiff's own
// copying tool.
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kTiffcp = "/usr/bin/tiffcp";
constexpr const char* kTiffinfo = "/usr/bin/tiffinfo";
// Debian's Python, which has its Pillow, not another earlier in PATH.
constexpr const char* kPython = "/usr/bin/python3";

// Red, green, blue and alpha of every pixel from the top in 16 bits, from
// the kept samples where there are any, else from the 8-bit picture times
// 257 (opaque where there is no alpha).
std::vector<std::uint16_t> Rgba16Of(const Decoded& decoded)
{
    std::vector<std::uint16_t> rgba;
    const CSize size = decoded.dib.GetSizeInPixels();
    const CPictureExtras& extras = decoded.extras;
    for (int y = 0; y < size.cy; ++y) {
        const BYTE* pRow = Plain24BitRowFromTop(decoded.dib, static_cast<std::uint32_t>(y));
        for (int x = 0; x < size.cx; ++x) {
            const std::size_t pixel = static_cast<std::size_t>(y) * size.cx + x;
            for (int c = 2; c >= 0; --c)
                rgba.push_back(extras.samples16.empty() ? static_cast<std::uint16_t>(257 * pRow[3 * x + c])
                                                        : extras.samples16[3 * pixel + c]);
            rgba.push_back(!extras.alpha16.empty() ? extras.alpha16[pixel]
                           : extras.alpha.empty()  ? 65535
                                                   : static_cast<std::uint16_t>(257 * extras.alpha[pixel]));
        }
    }
    return rgba;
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

    // The same in 16 bits a sample.
    std::vector<std::uint16_t> Rgba16ByImageMagick(const std::string& name) const
    {
        const std::string raw = (m_dir / "raw.rgba").string();
        const std::string command =
            std::string(kConvert) + " '" + (m_dir / name).string() + "' -depth 16 -endian LSB 'rgba:" + raw + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        const Bytes bytes = ReadFileBytes(raw);
        std::vector<std::uint16_t> samples(bytes.size() / 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        return samples;
    }

    // A copy of a file made by libtiff's own tool with the given options.
    Bytes CopiedByTiffcp(const std::string& from, const std::string& to, const std::string& options) const
    {
        const std::string command =
            std::string(kTiffcp) + " " + options + " '" + (m_dir / from).string() + "' '" + (m_dir / to).string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return ReadFileBytes((m_dir / to).string());
    }

    static bool HavePillow()
    {
        return ::access(kPython, X_OK) == 0 &&
               std::system((std::string(kPython) + " -c 'import PIL' 2>/dev/null").c_str()) == 0;
    }

    // Pillow's reading of the file: its mode, and every pixel's red, green,
    // blue and alpha in 16 bits, from Pillow's 16-bit grey where it reads
    // the file so, else from its 8 bits times 257.
    std::vector<std::uint16_t> Rgba16ByPillow(const std::string& name, std::string& mode) const
    {
        static const char* script = R"(
import sys, array
from PIL import Image
im = Image.open(sys.argv[1])
im.load()
if im.mode.startswith('I'):
    grey = [max(0, min(65535, int(v))) for v in im.getdata()]
    samples = [v for g in grey for v in (g, g, g, 65535)]
else:
    samples = [257 * v for v in im.convert('RGBA').tobytes()]
open(sys.argv[2], 'wb').write(array.array('H', samples).tobytes())
print(im.mode)
)";
        const std::string scriptPath = (m_dir / "pillow.py").string();
        const std::string raw = (m_dir / "pillow.raw").string();
        const std::string listing = (m_dir / "pillow.txt").string();
        EXPECT_TRUE(WriteFileText(scriptPath, script));
        const std::string command = std::string(kPython) + " '" + scriptPath + "' '" + (m_dir / name).string() + "' '" +
                                    raw + "' > '" + listing + "' 2>&1";
        const int status = std::system(command.c_str());
        mode = ReadFileText(listing);
        EXPECT_EQ(status, 0) << mode;
        while (!mode.empty() && mode.back() == '\n')
            mode.pop_back();
        const Bytes bytes = ReadFileBytes(raw);
        std::vector<std::uint16_t> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), 2 * samples.size());
        return samples;
    }

    // Whether libtiff's own tool reads the whole file, its data included,
    // without a word; true where the tool is missing.
    bool TiffinfoReadsWithoutComplaint(const std::string& name) const
    {
        if (::access(kTiffinfo, X_OK) != 0)
            return true;
        const std::string complaints = (m_dir / "tiffinfo.txt").string();
        const std::string command =
            std::string(kTiffinfo) + " -D '" + (m_dir / name).string() + "' > /dev/null 2> '" + complaints + "'";
        const int status = std::system(command.c_str());
        const std::string text = ReadFileText(complaints);
        EXPECT_EQ(text, "") << name;
        return status == 0 && text.empty();
    }

    dibtest::CTemporaryFolder m_folder{"corvane-codecs-test"};
    fs::path m_dir;
};

#define SKIP_WITHOUT_IMAGEMAGICK()                                                                \
    do {                                                                                          \
        if (::access(kConvert, X_OK) != 0)                                                        \
            GTEST_SKIP() << kConvert << " is missing; scripts/install-deps installs ImageMagick"; \
    } while (false)

#define SKIP_WITHOUT_TIFFCP()                                                                      \
    do {                                                                                           \
        if (::access(kTiffcp, X_OK) != 0)                                                          \
            GTEST_SKIP() << kTiffcp << " is missing; scripts/install-deps installs libtiff-tools"; \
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
        ASSERT_TRUE(decoded.outcome.Succeeded()) << DescribeCodecOutcome(decoded.outcome);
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
    // Why it is refused; a YCbCr file compressed as JPEG is refused for
    // either.
    CCodecOutcome::Result result;
    CCodecOutcome::Result orResult;
};

TEST_F(PictureCodecsTest, CmykJpegAndTiffsOfOtherKindsAreRefusedWithTheirReason)
{
    SKIP_WITHOUT_IMAGEMAGICK();
    const Refusal refusals[] = {
        {"cmyk.jpg", "-colorspace CMYK", "", "jpeg 4", CCodecOutcome::cmyk, CCodecOutcome::cmyk},
        // KindOf tells nothing of a TIFF file: libtiff's own refusal is
        // what is judged.
        {"cmyk.tif", "-colorspace CMYK -compress none", "", "", CCodecOutcome::cmyk, CCodecOutcome::cmyk},
        {"palette.tif", "-colors 6 -type Palette -compress lzw", "", "", CCodecOutcome::paletteColours,
         CCodecOutcome::paletteColours},
        {"jpeg-inside.tif", "-compress jpeg", "", "", CCodecOutcome::compression, CCodecOutcome::compression},
        {"ycbcr.tif", "-compress jpeg -define tiff:photometric=ycbcr", "", "", CCodecOutcome::yCbCr,
         CCodecOutcome::compression},
        {"premultiplied.tif", "-alpha set -channel A -fx 0.5 +channel -define tiff:alpha=associated", "", "",
         CCodecOutcome::premultipliedAlpha, CCodecOutcome::premultipliedAlpha},
        {"pages.tif", "\\( +clone -negate \\)", "", "", CCodecOutcome::moreThanOneImage,
         CCodecOutcome::moreThanOneImage},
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
        const CCodecOutcome::Result result = decoded.outcome.nResult;
        EXPECT_TRUE(result == refusal.result || result == refusal.orResult) << DescribeCodecOutcome(decoded.outcome);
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
    ASSERT_TRUE(decoded.outcome.Succeeded()) << DescribeCodecOutcome(decoded.outcome);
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
            EXPECT_FALSE(decoded.outcome.Succeeded());
            EXPECT_EQ(decoded.dib.m_pBits, nullptr);
        }
        Decoded decoded;
        Decode(whole, decoded);
        EXPECT_TRUE(decoded.outcome.Succeeded()) << DescribeCodecOutcome(decoded.outcome);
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
    EXPECT_EQ(decoded.outcome.nResult, CCodecOutcome::farMoreThanInput) << DescribeCodecOutcome(decoded.outcome);
    EXPECT_EQ(decoded.outcome.nInputBytes, bytes.size());
    EXPECT_TRUE(decoded.outcome.bLengthKnown);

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
    EXPECT_EQ(fromJpeg.outcome.nResult, CCodecOutcome::farMoreThanInput) << DescribeCodecOutcome(fromJpeg.outcome);
    EXPECT_EQ(fromJpeg.outcome.nWidth, 10000u);
    EXPECT_EQ(fromJpeg.outcome.nHeight, 10000u);
}

// Each format from its first bytes, and nothing from bytes that only look
// like a start; each from its extension and its --format name.
TEST(PictureFormatTest, FormatsAreToldByContentAndByName)
{
    const struct {
        Bytes start;
        std::optional<PictureFormat> format;
    } contents[] = {
        {{'I', 'I', 42, 0, 8, 0, 0, 0}, PictureFormat::Tiff},
        {{'M', 'M', 0, 42}, PictureFormat::Tiff},
        {{'I', 'I', 43, 0, 8, 0}, PictureFormat::Tiff},
        {{'M', 'M', 0, 43}, PictureFormat::Tiff},
        {{'I', 'I', 42}, std::nullopt},
        {{'I', 'I', 0, 42}, std::nullopt},
        {{'M', 'M', 42, 0}, std::nullopt},
        {{'I', 'I', 44, 0}, std::nullopt},
        {{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, PictureFormat::Png},
        {{0xFF, 0xD8, 0xFF, 0xE0}, PictureFormat::Jpeg},
        {{'B', 'M'}, PictureFormat::Bmp},
        {{}, std::nullopt},
    };
    for (const auto& test : contents) {
        SCOPED_TRACE(test.start.size());
        EXPECT_EQ(FormatOfContent(test.start.data(), test.start.size()), test.format);
    }
    EXPECT_EQ(FormatOfExtension("dir.png/photo.TIF"), PictureFormat::Tiff);
    EXPECT_EQ(FormatOfExtension("photo.tiff"), PictureFormat::Tiff);
    EXPECT_EQ(FormatOfExtension(".tif"), std::nullopt);
    EXPECT_EQ(FormatOfExtension("photo.tif.part"), std::nullopt);
    EXPECT_EQ(FormatOfName("TIFF"), PictureFormat::Tiff);
    EXPECT_EQ(FormatOfName("tif"), PictureFormat::Tiff);
    EXPECT_EQ(FormatOfName("tiff2"), std::nullopt);
    EXPECT_STREQ(FormatTitle(PictureFormat::Tiff), "TIFF");
    EXPECT_STREQ(FormatExtension(PictureFormat::Tiff), ".tif");
}

// A PNG chunk: its length, type, data and checksum.
Bytes PngChunk(const char* type, const Bytes& data, std::uint32_t declaredLength)
{
    Bytes chunk;
    const auto put32 = [&chunk](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.push_back(static_cast<BYTE>(value >> shift));
    };
    put32(declaredLength);
    for (int i = 0; i < 4; ++i)
        chunk.push_back(static_cast<BYTE>(type[i]));
    for (BYTE byte : data)
        chunk.push_back(byte);
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 4; i < chunk.size(); ++i) {
        crc ^= chunk[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put32(crc ^ 0xFFFFFFFFu);
    return chunk;
}

constexpr BYTE kPngStart[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// A chunk before the image data whose header claims far more than the file
// holds is refused before libpng allocates it (libpng takes a text or EXIF
// chunk whole as declared), and the reason names the chunk and its claim
// rather than an allocation that failed.
TEST(PngHostileFileTest, ChunkThatClaimsGigabytesIsNotAllocated)
{
    const Bytes header = PngChunk("IHDR", {0, 0, 0, 7, 0, 0, 0, 5, 16, 6, 0, 0, 0}, 13);
    // libpng takes the texts and EXIF whole; a profile it reads piece by
    // piece: each is refused alike, from its header.
    for (const std::string type : {"tEXt", "zTXt", "eXIf", "iTXt", "iCCP"}) {
        for (const std::uint32_t length : {0x61050025u, 300000000u}) {
            SCOPED_TRACE(type + " " + std::to_string(length));
            // The chunk's header and first bytes, and then the file ends.
            const Bytes claim = PngChunk(type.c_str(), {'a', 0, 'b', 'c'}, length);
            Bytes file;
            for (const Bytes& part :
                 {Bytes(std::begin(kPngStart), std::end(kPngStart)), header, Bytes(claim.begin(), claim.end() - 4)})
                for (BYTE byte : part)
                    file.push_back(byte);
            Decoded decoded;
            Decode(file, decoded);
            EXPECT_EQ(decoded.outcome.nResult, CCodecOutcome::chunkPastEnd) << DescribeCodecOutcome(decoded.outcome);
            EXPECT_EQ(std::string(decoded.outcome.achChunkType, 4), type);
            EXPECT_EQ(decoded.outcome.nDeclared, length);
        }
    }
}

TEST(PictureLimitsTest, BoundsThemselvesAreAcceptedAndOneBeyondRefused)
{
    const CDecodeLimits bounded;
    CDecodeLimits lifted;
    lifted.bBounded = false;
    const CCodecOutcome::Result fits = CCodecOutcome::succeeded;
    const CCodecOutcome::Result farMore = CCodecOutcome::farMoreThanInput;
    const CCodecOutcome::Result tooMany = CCodecOutcome::tooManyPixels;
    const struct {
        std::uint64_t width;
        std::uint64_t height;
        std::uint64_t inputBytes;
        bool lengthKnown;
        bool bounded;
        CCodecOutcome::Result result;
    } cases[] = {
        // 2^25 pixels whatever the input holds.
        {8192, 4096, 1, true, true, fits},
        {8193, 4096, 1, true, true, farMore},
        // Beyond it, 128 pixels for each byte past the first 2^20: 8193 x
        // 4096 has 4096 pixels more, and needs 32 bytes more.
        {8193, 4096, 1048608, true, true, fits},
        {8193, 4096, 1048607, true, true, farMore},
        {8193, 4096, 1048607, false, true, farMore},
        {8193, 4096, 1048607, true, false, fits},
        // Bytes are counted up: 12,289 pixels beyond the floor need 97
        // bytes.
        {8193, 4097, 1048673, true, true, fits},
        {8193, 4097, 1048672, true, true, farMore},
        // 2^28 pixels at most, whatever the input holds.
        {16384, 16384, (1u << 20) + (7u << 18), true, true, fits},
        {16384, 16384, (1u << 20) + (7u << 18) - 1, true, true, farMore},
        {16385, 16384, 1u << 30, true, true, tooMany},
        {16385, 16384, 1, true, false, fits},
        {1u << 31, 1u << 31, 1, true, false, fits},
        // A side of 2^32 is too many even with the bounds lifted.
        {std::uint64_t{1} << 32, 1, 1, true, false, tooMany},
        {0, 5, 1u << 30, true, false, CCodecOutcome::noPixels},
        {5, 0, 1u << 30, true, true, CCodecOutcome::noPixels},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " in " +
                     std::to_string(c.inputBytes) + (c.bounded ? " bounded" : " lifted"));
        const CCodecOutcome outcome = RefusalOfPictureSize(PictureFormat::Png, c.width, c.height, c.inputBytes,
                                                           c.lengthKnown, c.bounded ? bounded : lifted);
        EXPECT_EQ(outcome.nResult, c.result) << DescribeCodecOutcome(outcome);
        // Only a refusal by the bounds is one the user may lift.
        EXPECT_EQ(outcome.bBeyondBounds, c.bounded && (c.result == farMore || c.result == tooMany));
        if (!outcome.Succeeded()) {
            EXPECT_EQ(outcome.nWidth, c.width);
            EXPECT_EQ(outcome.nHeight, c.height);
            EXPECT_EQ(outcome.nInputBytes, c.inputBytes);
            EXPECT_EQ(outcome.bLengthKnown, c.lengthKnown);
        }
    }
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
    ASSERT_TRUE(EncodePng(dib, extras, png).Succeeded());
    Decoded fromPng;
    Decode(png, fromPng);
    ASSERT_TRUE(fromPng.outcome.Succeeded()) << DescribeCodecOutcome(fromPng.outcome);
    EXPECT_EQ(BitsOf(fromPng.dib), BitsOf(dib));
    EXPECT_EQ(fromPng.extras.alpha, extras.alpha);
    EXPECT_EQ(fromPng.extras.exif, extras.exif);
    EXPECT_EQ(fromPng.extras.icc, extras.icc);

    Bytes jpeg;
    ASSERT_TRUE(EncodeJpeg(dib, extras, 92, jpeg).Succeeded());
    Decoded fromJpeg;
    Decode(jpeg, fromJpeg);
    ASSERT_TRUE(fromJpeg.outcome.Succeeded()) << DescribeCodecOutcome(fromJpeg.outcome);
    EXPECT_TRUE(fromJpeg.extras.alpha.empty());
    EXPECT_EQ(fromJpeg.extras.exif, extras.exif);
    EXPECT_EQ(fromJpeg.extras.icc, extras.icc);
}

TEST_F(PictureCodecsTest, SixteenBitPngKindsReadAsImageMagickReadsThem)
{
    SKIP_WITHOUT_IMAGEMAGICK();
    const PngKind kinds[] = {
        {"rgb16.png", "-depth 16", "PNG48:", "16/2/0"},
        {"rgba16.png", "-alpha set -channel A -fx 'i/w' +channel -depth 16", "PNG64:", "16/6/0"},
        {"grey16.png", "-colorspace Gray -depth 16 -define png:color-type=0", "", "16/0/0"},
        {"grey-alpha16.png",
         "-colorspace Gray -alpha set -channel A -fx 'j/h' +channel -depth 16 -define png:color-type=4", "", "16/4/0"},
        {"interlaced16.png", "-depth 16 -interlace PNG", "PNG48:", "16/2/1"},
        {"interlaced-rgba16.png", "-alpha set -channel A -fx 'i/w' +channel -depth 16 -interlace PNG",
         "PNG64:", "16/6/1"},
    };
    std::string notMade;
    for (const PngKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const Bytes file = Make(kind.name, kind.settings, kind.prefix);
        const std::string made = KindOf(file);
        if (made != kind.kind)
            notMade += std::string(" ") + kind.name + " (" + kind.kind + ", made " + made + ")";
        Decoded decoded;
        Decode(file, decoded);
        ASSERT_TRUE(decoded.outcome.Succeeded()) << DescribeCodecOutcome(decoded.outcome);
        // Whatever ImageMagick made, a 16-bit one keeps its samples.
        const bool deep = made.starts_with("16/");
        EXPECT_EQ(decoded.extras.samples16.size(), deep ? 3u * 7 * 5 : 0u);
        EXPECT_EQ(decoded.extras.alpha16.size(), deep && KindHasAlpha(made) ? 7u * 5 : 0u);
        EXPECT_EQ(Rgba16Of(decoded), Rgba16ByImageMagick(kind.name));
        // The picture beside the samples holds their 8-bit values.
        for (std::size_t i = 0; i < decoded.extras.samples16.size(); ++i) {
            const std::size_t pixel = i / 3;
            const BYTE v8 =
                Plain24BitRowFromTop(decoded.dib, static_cast<std::uint32_t>(pixel / 7))[3 * (pixel % 7) + i % 3];
            ASSERT_EQ(v8, EightBitOfSixteen(decoded.extras.samples16[i])) << i;
        }
    }
    if (!notMade.empty())
        GTEST_SKIP() << "this ImageMagick made other kinds of PNG than asked, which are untested:" << notMade;
}

// A PNG file without its gAMA, cHRM, sRGB and iCCP chunks.
Bytes WithoutColourChunks(const Bytes& png)
{
    Bytes out(png.begin(), png.begin() + std::min<std::size_t>(8, png.size()));
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = std::size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
        const std::size_t end = std::min(png.size(), at + 12 + length);
        const std::string type(png.begin() + static_cast<std::ptrdiff_t>(at + 4),
                               png.begin() + static_cast<std::ptrdiff_t>(at + 8));
        if (type != "gAMA" && type != "cHRM" && type != "sRGB" && type != "iCCP")
            out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(at),
                       png.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return out;
}

// Every picture of the PNG suite and of libpng's own test files reads as
// ImageMagick (through libpng) reads it, at 16 bits where it has them, or
// is refused with a reason; the suite's damaged files (x*) are refused, and
// the files made to break readers neither crash nor read wrongly sized.
TEST_F(PictureCodecsTest, PngSuiteReadsAsImageMagickReadsItOrIsRefused)
{
    SKIP_WITHOUT_IMAGEMAGICK();
    const fs::path suite = fs::path(CORVANE_SHARED_DIR) / "pngsuite";
    if (!fs::is_directory(suite / "pngsuite"))
        GTEST_SKIP() << suite << " is missing: the PNG suite is not at hand";
    int read = 0;
    int deep = 0;
    for (const char* folder : {"pngsuite", "testpngs", "testpngs/crashers", "testpngs/badpal"}) {
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(suite / folder))
            if (entry.is_regular_file() && entry.path().extension() == ".png")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        const bool hostile = std::string(folder).find('/') != std::string::npos;
        for (const fs::path& path : files) {
            SCOPED_TRACE(path.string());
            Decoded decoded;
            Decode(ReadFileBytes(path.string()), decoded);
            const bool damaged = std::string(folder) == "pngsuite" && path.filename().string().front() == 'x';
            if (!decoded.outcome.Succeeded()) {
                EXPECT_FALSE(DescribeCodecOutcome(decoded.outcome).empty());
                EXPECT_TRUE(damaged || hostile) << DescribeCodecOutcome(decoded.outcome);
                continue;
            }
            EXPECT_FALSE(damaged);
            ++read;
            deep += decoded.extras.samples16.empty() ? 0 : 1;
            if (hostile)
                continue;
            // ImageMagick applies a file's gamma and colour chunks to the
            // samples, which libpng and this program leave as they are.
            ASSERT_TRUE(
                WriteFileBytes((m_dir / "suite.png").string(), WithoutColourChunks(ReadFileBytes(path.string()))));
            EXPECT_EQ(Rgba16Of(decoded), Rgba16ByImageMagick("suite.png"));
        }
    }
    EXPECT_GT(read, 150);
    EXPECT_GT(deep, 20);
}

// Every form of TIFF that is read: RGB, RGBA and grey, 8 and 16 bits,
// classic and BigTIFF, uncompressed and with each compression, in strips, in
// tiles and plane by plane, as libtiff's own tool and ImageMagick make them,
// reads as ImageMagick and Pillow read it, and as tiffinfo -D reads it
// whole.
TEST_F(PictureCodecsTest, EveryTiffFormReadsAsImageMagickReadsIt)
{
    SKIP_WITHOUT_IMAGEMAGICK();
    SKIP_WITHOUT_TIFFCP();
    const struct {
        const char* name;
        const char* settings;
        bool deep;
        bool alpha;
        bool grey;
    } bases[] = {
        {"rgb8.tif", "-depth 8", false, false, false},
        {"rgb16.tif", "-depth 16", true, false, false},
        {"rgba8.tif", "-alpha set -channel A -fx 'i/w' +channel -depth 8", false, true, false},
        {"rgba16.tif", "-alpha set -channel A -fx 'i/w' +channel -depth 16", true, true, false},
        {"grey8.tif", "-colorspace Gray -depth 8", false, false, true},
        {"grey16.tif", "-colorspace Gray -depth 16", true, false, true},
    };
    const bool pillow = HavePillow();
    const char* compressions[] = {"none", "lzw", "zip", "packbits"};
    for (const auto& base : bases) {
        SCOPED_TRACE(base.name);
        Make(base.name, std::string(base.settings) + " -compress none");
        std::vector<std::string> copies;
        for (const char* compression : compressions) {
            const std::string stem = std::string(compression) + "-" + base.name;
            CopiedByTiffcp(base.name, "strips-" + stem, std::string("-c ") + compression + " -r 2");
            CopiedByTiffcp(base.name, "tiles-" + stem, std::string("-c ") + compression + " -t -w 16 -l 16");
            CopiedByTiffcp(base.name, "bigtiff-" + stem, std::string("-c ") + compression + " -8");
            copies.insert(copies.end(), {"strips-" + stem, "tiles-" + stem, "bigtiff-" + stem});
            // tiffcp makes planes of 8-bit samples only.
            if (!base.deep) {
                CopiedByTiffcp(base.name, "planes-" + stem, std::string("-c ") + compression + " -p separate");
                copies.push_back("planes-" + stem);
            }
        }
        for (const char* compression : {"LZW", "Zip", "RLE"}) {
            const std::string name = std::string("magick-") + compression + "-" + base.name;
            Make(name, std::string(base.settings) + " -compress " + compression);
            copies.push_back(name);
        }
        for (const std::string& copy : copies) {
            SCOPED_TRACE(copy);
            Decoded decoded;
            Decode(ReadFileBytes((m_dir / copy).string()), decoded);
            ASSERT_TRUE(decoded.outcome.Succeeded()) << DescribeCodecOutcome(decoded.outcome);
            EXPECT_EQ(decoded.dib.GetSizeInPixels(), CSize(7, 5));
            EXPECT_EQ(decoded.extras.samples16.empty(), !base.deep);
            EXPECT_EQ(decoded.extras.alpha.empty(), !base.alpha);
            EXPECT_EQ(Rgba16Of(decoded), Rgba16ByImageMagick(copy));
            EXPECT_TRUE(TiffinfoReadsWithoutComplaint(copy));
            if (!pillow)
                continue;
            // Pillow reads 16-bit colours as 8 bits, by its own rounding:
            // each of ours within one step of its.
            std::string mode;
            const std::vector<std::uint16_t> theirs = Rgba16ByPillow(copy, mode);
            const char* expectedMode = base.alpha ? "RGBA" : !base.grey ? "RGB" : base.deep ? "I;16" : "L";
            EXPECT_EQ(mode, expectedMode);
            const std::vector<std::uint16_t> ours = Rgba16Of(decoded);
            ASSERT_EQ(theirs.size(), ours.size());
            const bool exact = !base.deep || mode.starts_with("I");
            for (std::size_t i = 0; i < ours.size(); ++i) {
                if (exact)
                    ASSERT_EQ(ours[i], theirs[i]) << i;
                else
                    ASSERT_LE(std::abs((ours[i] + 128) / 257 - theirs[i] / 257), 1) << i;
            }
        }
    }
    if (!pillow)
        GTEST_SKIP() << "read as ImageMagick reads them, not judged by Pillow: " << kPython
                     << " cannot import PIL; scripts/install-deps installs Debian's python3-pil";
}

// A TIFF whose rows run another way than from the top left is turned
// upright as it is read, as ImageMagick's -auto-orient turns it.
TEST_F(PictureCodecsTest, TiffOfEveryOrientationIsReadUpright)
{
    SKIP_WITHOUT_IMAGEMAGICK();
    const char* orientations[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft",
                                  "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
    for (std::size_t i = 0; i < std::size(orientations); ++i) {
        SCOPED_TRACE(orientations[i]);
        const std::string name = std::string("orient-") + orientations[i] + ".tif";
        // A corner of its own colour tells every turn and mirror apart.
        const Bytes file =
            Make(name, std::string("-fill red -draw 'point 0,0' -depth 16 -compress zip -units PixelsPerInch "
                                   "-density 300x100 -orient ") +
                           orientations[i]);
        Decoded decoded;
        Decode(file, decoded);
        ASSERT_TRUE(decoded.outcome.Succeeded()) << DescribeCodecOutcome(decoded.outcome);
        EXPECT_EQ(decoded.dib.GetSizeInPixels(), i < 4 ? CSize(7, 5) : CSize(5, 7));
        // The resolution across and down the picture as it is seen.
        EXPECT_NEAR(decoded.extras.resolution.dX, i < 4 ? 300 : 100, 1e-3);
        EXPECT_NEAR(decoded.extras.resolution.dY, i < 4 ? 100 : 300, 1e-3);
        const std::string raw = (m_dir / "upright.rgba").string();
        const std::string command = std::string(kConvert) + " '" + (m_dir / name).string() +
                                    "' -auto-orient -depth 16 -endian LSB 'rgba:" + raw + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const Bytes bytes = ReadFileBytes(raw);
        std::vector<std::uint16_t> upright(bytes.size() / 2);
        for (std::size_t j = 0; j < upright.size(); ++j)
            upright[j] = static_cast<std::uint16_t>(bytes[2 * j] | bytes[2 * j + 1] << 8);
        EXPECT_EQ(Rgba16Of(decoded), upright);
    }
}

// The rule that carries an 8-bit change to 16-bit samples, at every sample
// value and at the ends of the range.
TEST(SixteenBitChangeTest, EightBitChangeMovesSamplesByItsScaledSizeWithinTheRange)
{
    for (unsigned v = 0; v <= 65535; ++v) {
        const auto v16 = static_cast<std::uint16_t>(v);
        const std::uint8_t v8 = EightBitOfSixteen(v16);
        ASSERT_LE(std::abs(static_cast<int>(v8) * 257 - static_cast<int>(v)), 128) << v;
        // An unchanged 8-bit value gives the sample back exactly.
        ASSERT_EQ(SixteenBitAfterChange(v16, v8), v16) << v;
    }
    const struct {
        std::uint16_t v16;
        std::uint8_t out8;
        std::uint16_t expected;
    } cases[] = {
        {128, 1, 128 + 257},         // 128 is still 0 in 8 bits
        {129, 2, 129 + 257},         // 129 is already 1
        {1000, 10, 1000 + 257 * 6},  // v8 = 4
        {1000, 0, 0},                // 1000 - 257 * 4 falls below 0
        {65535, 0, 0},               // the whole range down
        {0, 255, 65535},             // and up
        {65400, 255, 65535},         // v8 = 254, and one step beyond the top
        {200, 0, 0},                 // v8 = 1: 200 - 257 below 0
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.v16);
        EXPECT_EQ(SixteenBitAfterChange(test.v16, test.out8), test.expected);
    }
    const std::uint16_t before[] = {0, 300, 65535};
    const std::uint8_t after[] = {3, 0, 254};
    std::uint16_t out[3] = {};
    ApplySixteenBitChange(before, after, out, 3);
    EXPECT_EQ(out[0], 3 * 257);
    EXPECT_EQ(out[1], 300 - 257);
    EXPECT_EQ(out[2], 65535 - 257);
}

TEST(PictureResolutionTest, UnitsConvertAsImageMagickConvertsThem)
{
    const auto perInch = [](double x, double y) { return CPictureResolution{CPictureResolution::perInch, x, y}; };
    const auto perCm = [](double x, double y) { return CPictureResolution{CPictureResolution::perCentimetre, x, y}; };
    const struct {
        CPictureResolution resolution;
        std::uint32_t perMetreX, perMetreY;
        int jfifUnit, jfifX, jfifY;
    } cases[] = {
        // ImageMagick cuts dots per inch to whole pixels per metre.
        {perInch(300, 300), 11811, 11811, 1, 300, 300},
        {perInch(72, 72), 2834, 2834, 1, 72, 72},
        {perInch(96, 150), 3779, 5905, 1, 96, 150},
        {perInch(254, 254), 10000, 10000, 1, 254, 254},
        // A float from a TIFF file a hair below the whole number.
        {perInch(299.99998, 299.99998), 11811, 11811, 1, 300, 300},
        // Pixels per metre to JFIF: whole per centimetre as they are, else
        // the nearest whole per inch.
        {perCm(118.11, 118.11), 11811, 11811, 1, 300, 300},
        {perCm(28.35, 28.35), 2835, 2835, 1, 72, 72},
        {perCm(100, 40), 10000, 4000, 2, 100, 40},
        // Nothing known, nothing written.
        {CPictureResolution{}, 0, 0, 0, 1, 1},
        {perInch(0, 300), 0, 0, 0, 1, 1},
        {perInch(1e9, 1e9), 0, 0, 0, 1, 1},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.resolution.dX) + " x " + std::to_string(test.resolution.dY));
        const CPixelsPerMetre perMetre = PixelsPerMetreOf(test.resolution);
        EXPECT_EQ(perMetre.nX, test.perMetreX);
        EXPECT_EQ(perMetre.nY, test.perMetreY);
        const CJfifDensity density = JfifDensityOf(test.resolution);
        EXPECT_EQ(density.nUnit, test.jfifUnit);
        EXPECT_EQ(density.nX, test.jfifX);
        EXPECT_EQ(density.nY, test.jfifY);
    }
    // And back: pixels per metre are kept per centimetre, JFIF in its unit.
    const CPictureResolution fromBmp = ResolutionOfPixelsPerMetre(11811, 2834);
    EXPECT_EQ(fromBmp.eUnit, CPictureResolution::perCentimetre);
    EXPECT_EQ(PixelsPerMetreOf(fromBmp).nX, 11811u);
    EXPECT_EQ(PixelsPerMetreOf(fromBmp).nY, 2834u);
    EXPECT_FALSE(ResolutionOfPixelsPerMetre(0, 2834).IsKnown());
    EXPECT_FALSE(ResolutionOfJfifDensity(0, 1, 1).IsKnown());
    const CPictureResolution fromJfif = ResolutionOfJfifDensity(1, 300, 300);
    EXPECT_EQ(fromJfif.eUnit, CPictureResolution::perInch);
    EXPECT_EQ(fromJfif.dX, 300);
}

// A picture with samples between the 8-bit steps, written and read back:
// unchanged, every sample comes back; changed in 8 bits, each moves by 257
// times the change, held within the range.
TEST(PictureCodecsRoundTripTest, SixteenBitSamplesComeBackFromPngAndTiffWithTheChange)
{
    constexpr std::uint32_t width = 6;
    constexpr std::uint32_t height = 4;
    CDibSkin dib;
    ASSERT_TRUE(AllocatePlain24BitDib(dib, width, height));
    CPictureExtras extras;
    for (std::uint32_t i = 0; i < 3 * width * height; ++i)
        extras.samples16.push_back(static_cast<std::uint16_t>((i * 2741u + 77u) % 65536u));
    extras.samples16[0] = 65535;
    extras.samples16[1] = 0;
    for (std::uint32_t i = 0; i < width * height; ++i) {
        extras.alpha16.push_back(static_cast<std::uint16_t>(i * 2000u + 5u));
        extras.alpha.push_back(EightBitOfSixteen(extras.alpha16.back()));
    }
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t i = 0; i < 3 * width; ++i)
            Plain24BitRowFromTop(dib, y)[i] = EightBitOfSixteen(extras.samples16[3 * width * y + i]);

    using Encoder = CCodecOutcome (*)(const CDib&, const CPictureExtras&, std::vector<std::uint8_t>&);
    const std::pair<const char*, Encoder> encoders[] = {{"PNG", EncodePng}, {"TIFF", EncodeTiff}};
    for (const auto& [name, encode] : encoders) {
        SCOPED_TRACE(name);
        Bytes unchanged;
        ASSERT_TRUE(encode(dib, extras, unchanged).Succeeded());
        Decoded back;
        Decode(unchanged, back);
        ASSERT_TRUE(back.outcome.Succeeded()) << DescribeCodecOutcome(back.outcome);
        EXPECT_EQ(back.extras.samples16, extras.samples16);
        EXPECT_EQ(back.extras.alpha16, extras.alpha16);
        EXPECT_EQ(BitsOf(back.dib), BitsOf(dib));

        CDibSkin changed;
        ASSERT_TRUE(AllocatePlain24BitDib(changed, width, height));
        std::vector<std::uint16_t> expected;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t i = 0; i < 3 * width; ++i) {
                const BYTE before = Plain24BitRowFromTop(dib, y)[i];
                const int step = static_cast<int>(i % 5) - 2;
                const BYTE after = static_cast<BYTE>(std::clamp(before + step, 0, 255));
                Plain24BitRowFromTop(changed, y)[i] = after;
                expected.push_back(SixteenBitAfterChange(extras.samples16[3 * width * y + i], after));
            }
        Bytes written;
        ASSERT_TRUE(encode(changed, extras, written).Succeeded());
        Decode(written, back);
        ASSERT_TRUE(back.outcome.Succeeded()) << DescribeCodecOutcome(back.outcome);
        EXPECT_EQ(back.extras.samples16, expected);
        EXPECT_EQ(back.extras.alpha16, extras.alpha16);
    }
}

TEST(PictureCodecsRoundTripTest, TiffKeepsAlphaIccAndResolution)
{
    CDibSkin dib;
    ASSERT_TRUE(AllocatePlain24BitDib(dib, 5, 3));
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 15; ++x)
            Plain24BitRowFromTop(dib, y)[x] = static_cast<BYTE>(17 * x + 40 * y);
    for (const CPictureResolution resolution : {CPictureResolution{CPictureResolution::perInch, 300, 240},
                                                CPictureResolution{CPictureResolution::perCentimetre, 118.11, 50}}) {
        SCOPED_TRACE(resolution.dX);
        CPictureExtras extras;
        extras.icc = MinimalIccProfile();
        extras.resolution = resolution;
        for (int i = 0; i < 15; ++i)
            extras.alpha.push_back(static_cast<BYTE>(i * 16));
        Bytes tiff;
        ASSERT_TRUE(EncodeTiff(dib, extras, tiff).Succeeded());
        Decoded back;
        Decode(tiff, back);
        ASSERT_TRUE(back.outcome.Succeeded()) << DescribeCodecOutcome(back.outcome);
        EXPECT_EQ(BitsOf(back.dib), BitsOf(dib));
        EXPECT_EQ(back.extras.alpha, extras.alpha);
        EXPECT_TRUE(back.extras.samples16.empty());
        EXPECT_EQ(back.extras.icc, extras.icc);
        EXPECT_EQ(back.extras.resolution.eUnit, resolution.eUnit);
        EXPECT_NEAR(back.extras.resolution.dX, resolution.dX, 1e-4);
        EXPECT_NEAR(back.extras.resolution.dY, resolution.dY, 1e-4);
    }
}

// The sampling factors of the brightness channel in a JPEG file's frame
// header: horizontal, vertical.
std::pair<int, int> LumaSamplingOf(const Bytes& jpeg)
{
    for (std::size_t i = 2; i + 11 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0)
            // Marker, length, precision, height, width, count, then the
            // first component's id and factors.
            return {jpeg[i + 11] >> 4, jpeg[i + 11] & 15};
    return {0, 0};
}

TEST(PictureCodecsRoundTripTest, JpegSamplingFollowsTheQualityUnlessChosen)
{
    CDibSkin dib;
    ASSERT_TRUE(AllocatePlain24BitDib(dib, 16, 16));
    const CPictureExtras extras;
    const struct {
        int quality;
        std::optional<JpegSampling> sampling;
        std::pair<int, int> factors;
    } cases[] = {
        {89, std::nullopt, {2, 2}},          {90, std::nullopt, {1, 1}},
        {92, std::nullopt, {1, 1}},          {100, std::nullopt, {1, 1}},
        {1, std::nullopt, {2, 2}},           {95, JpegSampling::Quarter420, {2, 2}},
        {95, JpegSampling::Half422, {2, 1}}, {50, JpegSampling::Full444, {1, 1}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.quality);
        Bytes jpeg;
        const CCodecOutcome outcome = test.sampling ? EncodeJpeg(dib, extras, test.quality, *test.sampling, jpeg)
                                                    : EncodeJpeg(dib, extras, test.quality, jpeg);
        ASSERT_TRUE(outcome.Succeeded()) << DescribeCodecOutcome(outcome);
        EXPECT_EQ(LumaSamplingOf(jpeg), test.factors);
    }
}

// The smallest TIFF files, built here: a little-endian header, the data,
// then one directory of the entries given. An entry's value is the value
// itself (SHORT or LONG) or an offset into the file; the data starts at 8.
struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t value;
};

Bytes TinyTiff(std::vector<TiffEntry> entries, const Bytes& data)
{
    const auto put16 = [](Bytes& out, std::uint32_t v) { out.insert(out.end(), {BYTE(v), BYTE(v >> 8)}); };
    const auto put32 = [](Bytes& out, std::uint32_t v) {
        out.insert(out.end(), {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)});
    };
    Bytes file = {'I', 'I', 42, 0};
    const std::uint32_t directory = static_cast<std::uint32_t>(8 + data.size() + (data.size() & 1));
    put32(file, directory);
    file.insert(file.end(), data.begin(), data.end());
    if (data.size() & 1)
        file.push_back(0);
    std::sort(entries.begin(), entries.end(), [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    put16(file, static_cast<std::uint32_t>(entries.size()));
    for (const TiffEntry& entry : entries) {
        put16(file, entry.tag);
        put16(file, entry.type);
        put32(file, entry.count);
        put32(file, entry.value);
    }
    put32(file, 0);
    return file;
}

constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;

// An uncompressed RGB picture of width x height in one strip at byte 8 of
// nStripBytes, with entries added or replaced.
Bytes TinyRgbTiff(std::uint32_t width, std::uint32_t height, std::uint32_t nStripBytes, const Bytes& data,
                  const std::vector<TiffEntry>& changes = {})
{
    std::vector<TiffEntry> entries = {
        {256, kLong, 1, width}, {257, kLong, 1, height}, {258, kShort, 1, 8},
        {259, kShort, 1, 1},    {262, kShort, 1, 2},     {273, kLong, 1, 8},
        {277, kShort, 1, 3},    {278, kLong, 1, height}, {279, kLong, 1, nStripBytes},
    };
    for (const TiffEntry& change : changes) {
        const auto found = std::find_if(entries.begin(), entries.end(),
                                        [&](const TiffEntry& entry) { return entry.tag == change.tag; });
        if (found != entries.end())
            *found = change;
        else
            entries.push_back(change);
    }
    return TinyTiff(entries, data);
}

TEST(TiffHostileFileTest, SmallFilesThatDeclareMuchAreRefusedBeforeTheyCost)
{
    const Bytes twelve = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    Decoded plain;
    Decode(TinyRgbTiff(2, 2, 12, twelve), plain);
    ASSERT_TRUE(plain.outcome.Succeeded()) << DescribeCodecOutcome(plain.outcome);
    // Rows from the bottom up, each padded to 4 bytes, blue first.
    EXPECT_EQ(BitsOf(plain.dib), (Bytes{90, 80, 70, 120, 110, 100, 0, 0, 30, 20, 10, 60, 50, 40, 0, 0}));

    // Grey, with white as 0 (which ImageMagick does not write), 8 and 16
    // bits.
    Decoded grey;
    Decode(TinyRgbTiff(2, 1, 2, Bytes{10, 200}, {{262, kShort, 1, 0}, {277, kShort, 1, 1}}), grey);
    ASSERT_TRUE(grey.outcome.Succeeded()) << DescribeCodecOutcome(grey.outcome);
    EXPECT_EQ(BitsOf(grey.dib), (Bytes{245, 245, 245, 55, 55, 55, 0, 0}));
    Decode(TinyRgbTiff(1, 1, 2, Bytes{0x34, 0x12}, {{258, kShort, 1, 16}, {262, kShort, 1, 0}, {277, kShort, 1, 1}}),
           grey);
    ASSERT_TRUE(grey.outcome.Succeeded()) << DescribeCodecOutcome(grey.outcome);
    EXPECT_EQ(grey.extras.samples16, (std::vector<std::uint16_t>(3, 65535 - 0x1234)));

    const struct {
        const char* name;
        Bytes file;
        // Nothing where libtiff's version decides which check refuses it.
        std::optional<CCodecOutcome::Result> result;
    } cases[] = {
        // 10000 x 10000 pixels in a file of about 130 bytes, uncompressed
        // or Deflate-compressed.
        {"huge uncompressed", TinyRgbTiff(10000, 10000, 300000000, twelve), CCodecOutcome::farMoreThanInput},
        {"huge deflated", TinyRgbTiff(10000, 10000, 12, twelve, {{259, kShort, 1, 8}}),
         CCodecOutcome::farMoreThanInput},
        {"beyond the pixel limit", TinyRgbTiff(20000, 20000, 12, twelve), CCodecOutcome::tooManyPixels},
        {"no pixels", TinyRgbTiff(0, 2, 12, twelve), std::nullopt},
        // One pixel in tiles of 2^31 pixels each.
        {"huge tiles",
         TinyRgbTiff(1, 1, 12, twelve,
                     {{322, kLong, 1, 65536}, {323, kLong, 1, 32768}, {324, kLong, 1, 8}, {325, kLong, 1, 12}}),
         CCodecOutcome::chunksFarLarger},
        // The strip lies past the end of the file, or beyond it.
        {"strip past the end", TinyRgbTiff(2, 2, 12, twelve, {{273, kLong, 1, 100000}}), std::nullopt},
        {"strip runs past the end", TinyRgbTiff(100, 1, 300, twelve), std::nullopt},
        {"strip offset wraps", TinyRgbTiff(2, 2, 12, twelve, {{273, kLong, 1, 0xFFFFFFF8u}}), std::nullopt},
        {"fewer strips than rows", TinyRgbTiff(2, 2, 12, twelve, {{278, kLong, 1, 1}}), std::nullopt},
        {"unknown compression", TinyRgbTiff(2, 2, 12, twelve, {{259, kShort, 1, 60000}}), CCodecOutcome::compression},
        // Kinds of picture that are not read.
        {"floating-point samples", TinyRgbTiff(1, 1, 12, twelve, {{258, kShort, 1, 32}, {339, kShort, 1, 3}}),
         CCodecOutcome::floatingPointSamples},
        {"signed samples", TinyRgbTiff(2, 2, 12, twelve, {{339, kShort, 1, 2}}), CCodecOutcome::signedOrComplexSamples},
        {"bilevel", TinyRgbTiff(8, 2, 2, twelve, {{258, kShort, 1, 1}, {262, kShort, 1, 1}, {277, kShort, 1, 1}}),
         CCodecOutcome::bitsPerSample},
        {"two colours", TinyRgbTiff(2, 2, 8, twelve, {{277, kShort, 1, 2}}), CCodecOutcome::samplesPerPixel},
        {"no photometric", TinyTiff({{256, kLong, 1, 2}, {257, kLong, 1, 2}}, twelve), std::nullopt},
        {"directory past the end", Bytes{'I', 'I', 42, 0, 0xF0, 0xFF, 0, 0}, CCodecOutcome::refusedByLibrary},
        {"header alone", Bytes{'M', 'M', 0, 42}, CCodecOutcome::refusedByLibrary},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        Decoded decoded;
        Decode(test.file, decoded);
        EXPECT_FALSE(decoded.outcome.Succeeded());
        if (test.result) {
            EXPECT_EQ(decoded.outcome.nResult, *test.result) << DescribeCodecOutcome(decoded.outcome);
        }
        EXPECT_EQ(decoded.dib.m_pBits, nullptr);
    }
}

// The bound on what each compression may make of the file's bytes, at the
// bound itself: 1000 x 1000 RGB pixels, 3,000,000 bytes, in a file of
// 3,000,000 / ratio bytes passes the size check (and then fails on its
// made-up data), in a byte fewer it is refused for its size.
TEST(TiffHostileFileTest, EachCompressionIsBoundByWhatItCanMakeOfAByte)
{
    const struct {
        const char* name;
        std::uint32_t compression;
        std::uint64_t ratio;
    } cases[] = {
        {"none", 1, 1}, {"LZW", 5, 2731}, {"Deflate", 8, 1032}, {"Adobe Deflate", 32946, 1032}, {"PackBits", 32773, 64},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::uint64_t bound = 3000000 / test.ratio;
        for (const std::uint64_t fileBytes : {bound - 1, bound}) {
            SCOPED_TRACE(fileBytes);
            // The header, the data and a directory of nine entries.
            const std::size_t dataBytes = static_cast<std::size_t>(fileBytes - 8 - (2 + 9 * 12 + 4));
            const Bytes data(dataBytes & ~std::size_t{1}, 0x55);
            Bytes file = TinyRgbTiff(1000, 1000, 3000000, data, {{259, kShort, 1, test.compression}});
            ASSERT_EQ(file.size(), fileBytes - (dataBytes & 1));
            file.resize(fileBytes);
            Decoded decoded;
            Decode(file, decoded);
            EXPECT_FALSE(decoded.outcome.Succeeded());
            EXPECT_EQ(decoded.outcome.nResult == CCodecOutcome::farMoreThanCompressed, fileBytes < bound)
                << DescribeCodecOutcome(decoded.outcome);
        }
    }
}

// A TIFF file cut short in its image data or its directory is refused.
// (ImageMagick puts the directory after the image data and some of its
// values, such as the colour primaries, after the directory: a cut there
// loses only them, and libtiff reads the picture.)
TEST_F(PictureCodecsTest, TiffFilesCutShortAreRefused)
{
    SKIP_WITHOUT_IMAGEMAGICK();
    for (const char* compression : {"None", "Zip", "LZW"}) {
        SCOPED_TRACE(compression);
        const Bytes whole = Make(std::string("cut-") + compression + ".tif",
                                 std::string("-resize 64x48! -depth 8 -compress ") + compression);
        ASSERT_GT(whole.size(), 8u);
        const std::size_t directory = whole[4] | whole[5] << 8 | whole[6] << 16 | std::size_t{whole[7]} << 24;
        ASSERT_LT(directory + 6, whole.size());
        for (std::size_t length : {std::size_t{4}, std::size_t{9}, directory / 2, directory - 1, directory + 6}) {
            SCOPED_TRACE(length);
            Decoded decoded;
            Decode(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)), decoded);
            EXPECT_FALSE(decoded.outcome.Succeeded());
            EXPECT_EQ(decoded.dib.m_pBits, nullptr);
        }
        Decoded decoded;
        Decode(whole, decoded);
        EXPECT_TRUE(decoded.outcome.Succeeded()) << DescribeCodecOutcome(decoded.outcome);
    }
}

}  // namespace
