// A TIFF file's EXIF directories kept as the EXIF block that JPEG and PNG
// carry, and the block written into a TIFF file as directories of its own;
// hostile directories; and files of more than one image.

#include "codecs/CodecOutcomeText.h"
#include "codecs/ExifOrientation.h"
#include "codecs/JpegCodec.h"
#include "codecs/PictureFormat.h"
#include "codecs/PngCodec.h"
#include "codecs/TiffCodec.h"
#include "codecs/TiffDirectories.h"
#include "dib/Dib.h"
#include "dib/PlainDib.h"

#include "tests/codecs/DecodedPicture.h"
#include "tests/codecs/TiffBuilder.h"
#include "tests/support/Files.h"
#include "tests/support/MemoryByteSource.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace tifftest;

namespace {

// Debian's Python, which has its Pillow, not another earlier in PATH;
// ImageMagick and libtiff's tools themselves.
constexpr const char* kPython = "/usr/bin/python3";
constexpr const char* kConvert = "/usr/bin/convert";
constexpr const char* kTiffinfo = "/usr/bin/tiffinfo";

// Red, green and blue of every pixel from the top.
Bytes RgbOf(const CDib& dib)
{
    Bytes rgb;
    const CSize size = dib.GetSizeInPixels();
    for (int y = 0; y < size.cy; ++y) {
        const BYTE* pRow = Plain24BitRowFromTop(dib, static_cast<std::uint32_t>(y));
        for (int x = 0; x < size.cx; ++x)
            rgb.insert(rgb.end(), {pRow[3 * x + 2], pRow[3 * x + 1], pRow[3 * x]});
    }
    return rgb;
}

// The picture of PictureSamples() as it is seen when the file's rows are
// stored turned (orientation 6): 2 x 3, the stored left column on top.
Bytes TurnedPicture()
{
    const Bytes& s = PictureSamples();
    // Upright (x, y) is stored (y, 1 - x).
    Bytes rgb;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            for (int c = 0; c < 3; ++c)
                rgb.push_back(s[static_cast<std::size_t>(((1 - x) * 3 + y) * 3 + c)]);
    return rgb;
}

const Bytes& MakerNote()
{
    static const Bytes note = [] {
        Bytes bytes;
        for (int i = 0; i < 40; ++i)
            bytes.push_back(static_cast<BYTE>(7 * i + 1));
        return bytes;
    }();
    return note;
}

// The EXIF, interoperability and GPS directories of a camera's picture,
// added to the builder; the offsets of the EXIF and GPS ones.
std::pair<std::uint64_t, std::uint64_t> AddCameraDirectories(CTiffBuilder& tiff, bool big)
{
    const std::uint16_t pointer = big ? 18 : kLong;
    const std::uint64_t interop = tiff.Directory({Entry::Text(1, "R98"), Entry::Blob(2, {'0', '1', '0', '0'})});
    const std::uint64_t exif = tiff.Directory({
        Entry::Numbers(33434, kRational, {1, 250}),
        Entry::Numbers(33437, kRational, {28, 10}),
        Entry::Numbers(34855, kShort, {400}),
        Entry::Blob(36864, {'0', '2', '3', '2'}),
        Entry::Text(36867, "2026:12:31 23:59:58"),
        Entry::Blob(37500, MakerNote()),
        Entry::Field(40965, pointer, 1, interop),
    });
    const std::uint64_t gps = tiff.Directory({
        Entry::Numbers(0, kByte, {2, 3, 0, 0}),
        Entry::Text(1, "N"),
        Entry::Numbers(2, kRational, {52, 1, 30, 1, 1234, 100}),
    });
    return {exif, gps};
}

// A TIFF file of the 3 x 2 picture, stored turned (orientation 6), with a
// camera's description and EXIF, interoperability and GPS directories.
Bytes CameraTiff(bool big, bool little)
{
    CTiffBuilder tiff(big, little);
    const std::uint64_t strip = tiff.Append(PictureSamples());
    const auto [exif, gps] = AddCameraDirectories(tiff, big);
    std::vector<Entry> entries = PictureEntries(strip);
    const std::uint16_t pointer = big ? 18 : kLong;
    entries.insert(entries.end(), {Entry::Text(271, "Corvane camera"), Entry::Text(272, "C-1"),
                                   Entry::Numbers(274, kShort, {6}), Entry::Text(315, "A. Photographer"),
                                   Entry::Field(34665, pointer, 1, exif), Entry::Field(34853, pointer, 1, gps)});
    tiff.SetFirst(tiff.Directory(entries));
    return tiff.File();
}

// The EXIF block of a camera's JPEG: a first directory of the make, the
// orientation and the pointers, then the thumbnail's directory in the
// chain, which a TIFF file has no use for.
Bytes CameraJpegExif(bool little)
{
    CTiffBuilder block(false, little);
    const auto [exif, gps] = AddCameraDirectories(block, false);
    const std::uint64_t first =
        block.Directory({Entry::Text(271, "Corvane camera"), Entry::Text(272, "C-1"), Entry::Numbers(274, kShort, {1}),
                         Entry::Numbers(282, kRational, {300, 1}), Entry::Text(33432, "(c) A. Photographer"),
                         Entry::Field(34665, kLong, 1, exif), Entry::Field(34853, kLong, 1, gps)});
    const std::uint64_t thumbnail = block.Directory(
        {Entry::Numbers(259, kShort, {6}), Entry::Numbers(513, kLong, {0}), Entry::Numbers(514, kLong, {0})});
    block.SetFirst(first);
    block.SetNext(first, thumbnail);
    return block.File();
}

class TiffExifTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.IsValid()); }

    std::string Path(const std::string& name) const { return (m_folder.Path() / name).string(); }

    std::string Written(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = Path(name);
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }

    // What Pillow reads of the file: a line "image FORMAT MODE WIDTH HEIGHT"
    // and "DIRECTORY TAG VALUE" for every tag of the first, EXIF, GPS and
    // interoperability directories (fractions as n/d, bytes in hex).
    std::set<std::string> PillowReading(const std::string& path) const
    {
        // The EXIF directories first: Pillow reads them from the file,
        // which it closes once the picture is loaded.
        static const char* script = R"(
import sys
from PIL import Image, TiffImagePlugin
im = Image.open(sys.argv[1])
def show(v):
    if isinstance(v, TiffImagePlugin.IFDRational):
        return '%d/%d' % (v.numerator, v.denominator)
    if isinstance(v, bytes):
        return v.hex()
    if isinstance(v, tuple):
        return ','.join(show(x) for x in v)
    return str(v)
exif = im.getexif()
lines = []
for name, ifd in (('0', exif), ('exif', exif.get_ifd(0x8769)), ('gps', exif.get_ifd(0x8825)),
                  ('interop', exif.get_ifd(0xA005))):
    for tag in sorted(ifd):
        lines.append('%s %d %s' % (name, tag, show(ifd[tag])))
im.load()
print('image', im.format, im.mode, im.size[0], im.size[1])
print('\n'.join(lines))
)";
        const std::string scriptPath = Path("judge.py");
        const std::string listing = Path("pillow.txt");
        EXPECT_TRUE(WriteFileText(scriptPath, script));
        const std::string command =
            std::string(kPython) + " '" + scriptPath + "' '" + path + "' > '" + listing + "' 2>&1";
        const int status = std::system(command.c_str());
        const std::string text = ReadFileText(listing);
        EXPECT_EQ(status, 0) << text;
        std::set<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);)
            lines.insert(line);
        return lines;
    }

    static bool HavePillow()
    {
        return ::access(kPython, X_OK) == 0 &&
               std::system((std::string(kPython) + " -c 'import PIL' 2>/dev/null").c_str()) == 0;
    }

    dibtest::CTemporaryFolder m_folder{"corvane-tiff-exif-test"};
};

#define SKIP_WITHOUT_PILLOW()                                                                                    \
    do {                                                                                                         \
        if (!HavePillow())                                                                                       \
            GTEST_SKIP() << kPython << " cannot import PIL; scripts/install-deps installs Debian's python3-pil"; \
    } while (false)

// The camera's EXIF as Pillow must read it from any file that keeps it.
void ExpectCameraExif(const std::set<std::string>& reading)
{
    for (const char* line :
         {"0 271 Corvane camera", "0 272 C-1", "0 274 1", "exif 33434 1/250", "exif 33437 28/10", "exif 34855 400",
          "exif 36864 30323332", "exif 36867 2026:12:31 23:59:58", "gps 0 02030000", "gps 1 N",
          "gps 2 52/1,30/1,1234/100", "interop 1 R98", "interop 2 30313030"}) {
        EXPECT_EQ(reading.count(line), 1u) << line;
    }
    std::string note;
    for (BYTE byte : MakerNote()) {
        const char* digits = "0123456789abcdef";
        note += digits[byte >> 4];
        note += digits[byte & 15];
    }
    EXPECT_EQ(reading.count("exif 37500 " + note), 1u) << "the maker's note";
}

// libtiff's own reading of a TIFF file's EXIF and GPS directories.
void ExpectLibtiffReadsCameraExif(const std::string& path)
{
    // Its warning of the interoperability pointer, which it does not know,
    // is no finding.
    const TIFFErrorHandler previous = TIFFSetWarningHandler(nullptr);
    TIFF* pTiff = TIFFOpen(path.c_str(), "r");
    TIFFSetWarningHandler(previous);
    ASSERT_NE(pTiff, nullptr);
    char* pMake = nullptr;
    ASSERT_EQ(TIFFGetField(pTiff, TIFFTAG_MAKE, &pMake), 1);
    EXPECT_STREQ(pMake, "Corvane camera");
    std::uint64_t exif = 0;
    std::uint64_t gps = 0;
    ASSERT_EQ(TIFFGetField(pTiff, TIFFTAG_EXIFIFD, &exif), 1);
    ASSERT_EQ(TIFFGetField(pTiff, TIFFTAG_GPSIFD, &gps), 1);
    TIFFSetWarningHandler(nullptr);
    const int exifRead = TIFFReadEXIFDirectory(pTiff, exif);
    TIFFSetWarningHandler(previous);
    ASSERT_EQ(exifRead, 1);
    char* pTaken = nullptr;
    ASSERT_EQ(TIFFGetField(pTiff, EXIFTAG_DATETIMEORIGINAL, &pTaken), 1);
    EXPECT_STREQ(pTaken, "2026:12:31 23:59:58");
    // libtiff gives this fraction as a float or a double, as its field
    // says.
    const TIFFField* pExposure = TIFFFieldWithTag(pTiff, EXIFTAG_EXPOSURETIME);
    ASSERT_NE(pExposure, nullptr);
    double exposure = 0;
    if (TIFFFieldSetGetSize(pExposure) == sizeof(float)) {
        float value = 0;
        ASSERT_EQ(TIFFGetField(pTiff, EXIFTAG_EXPOSURETIME, &value), 1);
        exposure = value;
    } else {
        ASSERT_EQ(TIFFGetField(pTiff, EXIFTAG_EXPOSURETIME, &exposure), 1);
    }
    EXPECT_NEAR(exposure, 1.0 / 250, 1e-9);
    ASSERT_EQ(TIFFReadGPSDirectory(pTiff, gps), 1);
    char* pLatitudeRef = nullptr;
    ASSERT_EQ(TIFFGetField(pTiff, GPSTAG_LATITUDEREF, &pLatitudeRef), 1);
    EXPECT_STREQ(pLatitudeRef, "N");
    TIFFClose(pTiff);
}

// A TIFF file's EXIF directories, in every byte order and in BigTIFF, are
// read into the block that every writer carries, saying orientation 1 of
// the picture turned upright, every value as it was: JPEG, PNG and TIFF
// files made from it hold the camera's EXIF as Pillow and libtiff read it,
// and reading and writing again changes nothing more.
TEST_F(TiffExifTest, TiffExifIsKeptAndCarriedIntoEveryOutput)
{
    const bool pillow = HavePillow();
    for (const bool big : {false, true}) {
        for (const bool little : {true, false}) {
            SCOPED_TRACE(std::string(big ? "BigTIFF" : "classic") + (little ? " II" : " MM"));
            const Bytes file = CameraTiff(big, little);
            Decoded decoded;
            Decode(file, decoded);
            ASSERT_TRUE(decoded.outcome.Succeeded()) << DescribeCodecOutcome(decoded.outcome);
            EXPECT_EQ(decoded.dib.GetSizeInPixels(), CSize(2, 3));
            EXPECT_EQ(RgbOf(decoded.dib), TurnedPicture());
            ASSERT_FALSE(decoded.extras.exif.empty());
            EXPECT_EQ(decoded.extras.exif[0], little ? 'I' : 'M');
            EXPECT_EQ(ExifOrientationOf(decoded.extras.exif), 1);

            Bytes jpeg;
            Bytes png;
            Bytes tiff;
            ASSERT_TRUE(EncodeJpeg(decoded.dib, decoded.extras, 95, jpeg).Succeeded());
            ASSERT_TRUE(EncodePng(decoded.dib, decoded.extras, png).Succeeded());
            ASSERT_TRUE(EncodeTiff(decoded.dib, decoded.extras, tiff).Succeeded());
            const std::string tiffPath = Written("out.tif", tiff);
            ExpectLibtiffReadsCameraExif(tiffPath);
            if (pillow) {
                for (const std::string& path : {Written("out.jpg", jpeg), Written("out.png", png), tiffPath}) {
                    SCOPED_TRACE(path);
                    ExpectCameraExif(PillowReading(path));
                }
            }
            // JPEG and PNG keep the block as it is; TIFF lays it out anew,
            // and then keeps that.
            for (const Bytes* pOutput : {&jpeg, &png}) {
                Decoded again;
                Decode(*pOutput, again);
                ASSERT_TRUE(again.outcome.Succeeded()) << DescribeCodecOutcome(again.outcome);
                EXPECT_EQ(again.extras.exif, decoded.extras.exif);
            }
            Decoded fromTiff;
            Decode(tiff, fromTiff);
            ASSERT_TRUE(fromTiff.outcome.Succeeded()) << DescribeCodecOutcome(fromTiff.outcome);
            EXPECT_EQ(RgbOf(fromTiff.dib), TurnedPicture());
            Bytes tiffAgain;
            ASSERT_TRUE(EncodeTiff(fromTiff.dib, fromTiff.extras, tiffAgain).Succeeded());
            Decoded twice;
            Decode(tiffAgain, twice);
            ASSERT_TRUE(twice.outcome.Succeeded()) << DescribeCodecOutcome(twice.outcome);
            EXPECT_EQ(twice.extras.exif, fromTiff.extras.exif);
            EXPECT_EQ(tiffAgain, tiff);
        }
    }
    if (!pillow)
        GTEST_SKIP() << "the outputs were not judged by Pillow: " << kPython
                     << " cannot import PIL; scripts/install-deps installs Debian's python3-pil";
}

// A camera JPEG's EXIF block, in either byte order, goes into a TIFF output
// as its description tags and its EXIF and GPS directories (the JPEG's
// thumbnail directory stays behind), which libtiff, tiffinfo and Pillow read.
TEST_F(TiffExifTest, JpegExifBlockBecomesTheTiffFilesDirectories)
{
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "II" : "MM");
        CDibSkin dib;
        ASSERT_TRUE(AllocatePlain24BitDib(dib, 4, 3));
        CPictureExtras extras;
        extras.exif = CameraJpegExif(little);
        Bytes tiff;
        ASSERT_TRUE(EncodeTiff(dib, extras, tiff).Succeeded());
        const std::string path = Written("from-jpeg.tif", tiff);
        ExpectLibtiffReadsCameraExif(path);
        if (::access(kTiffinfo, X_OK) == 0) {
            const std::string command =
                std::string(kTiffinfo) + " -D '" + path + "' > /dev/null 2> '" + Path("complaints.txt") + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
            // libtiff 4.5 does not know the interoperability pointer, a tag
            // of EXIF's own, and warns of it; nothing else may be said.
            std::istringstream complaints(ReadFileText(Path("complaints.txt")));
            for (std::string line; std::getline(complaints, line);)
                EXPECT_NE(line.find("Warning, Unknown field with tag 40965"), std::string::npos) << line;
        }
        if (HavePillow()) {
            const std::set<std::string> reading = PillowReading(path);
            ExpectCameraExif(reading);
            EXPECT_EQ(reading.count("0 33432 (c) A. Photographer"), 1u);
            EXPECT_EQ(reading.count("image TIFF RGB 4 3"), 1u);
        }
        Decoded back;
        Decode(tiff, back);
        ASSERT_TRUE(back.outcome.Succeeded()) << DescribeCodecOutcome(back.outcome);
        EXPECT_EQ(ExifOrientationOf(back.extras.exif), 1);
    }
    if (!HavePillow())
        GTEST_SKIP() << "the output was not judged by Pillow: " << kPython << " cannot import PIL";
}

// Hostile EXIF in a TIFF input: the picture is read, what can be kept is,
// nothing is read outside the file, and the block holds no more than the
// file could honestly give, however often its entries point at the same
// bytes or its directories at each other.
TEST_F(TiffExifTest, HostileExifDirectoriesCostNoMoreThanTheFile)
{
    struct Case {
        const char* name;
        Bytes file;
        bool kept;
    };
    std::vector<Case> cases;
    const auto build = [&](const char* name, bool big, bool kept, auto addExif) {
        CTiffBuilder tiff(big, true);
        const std::uint64_t strip = tiff.Append(PictureSamples());
        std::vector<Entry> entries = PictureEntries(strip);
        addExif(tiff, entries);
        tiff.SetFirst(tiff.Directory(entries));
        cases.push_back({name, tiff.File(), kept});
    };
    build("EXIF directory past the end", false, false, [](CTiffBuilder&, std::vector<Entry>& entries) {
        entries.push_back(Entry::Field(34665, kLong, 1, 1u << 30));
    });
    build("EXIF offset wraps", false, false, [](CTiffBuilder&, std::vector<Entry>& entries) {
        entries.push_back(Entry::Field(34665, kLong, 1, 0xFFFFFFFEu));
    });
    build("EXIF pointer of text", false, false,
          [](CTiffBuilder&, std::vector<Entry>& entries) { entries.push_back(Entry::Text(34665, "abc")); });
    build("EXIF table runs past the end", false, false, [](CTiffBuilder& tiff, std::vector<Entry>& entries) {
        const std::uint64_t at = tiff.Append({0xFF, 0xFF, 1, 0});
        entries.push_back(Entry::Field(34665, kLong, 1, at));
    });
    build("huge counts and wrapping offsets", false, true, [](CTiffBuilder& tiff, std::vector<Entry>& entries) {
        const std::uint64_t exif = tiff.Directory({
            Entry::Field(33434, kRational, 0xFFFFFFFFu, 8),
            Entry::Field(36867, kAscii, 100, 0xFFFFFFF0u),
            Entry::Field(37500, kUndefined, 0x7FFFFFFF, 8),
            Entry::Field(40000, 12, 0x20000000, 8),
            Entry::Field(40001, 99, 1, 8),
            Entry::Numbers(34855, kShort, {400}),
        });
        entries.push_back(Entry::Field(34665, kLong, 1, exif));
    });
    build("BigTIFF counts beyond 32 bits", true, true, [](CTiffBuilder& tiff, std::vector<Entry>& entries) {
        const std::uint64_t exif = tiff.Directory({
            Entry::Field(37500, kUndefined, std::uint64_t{1} << 40, 16),
            Entry::Field(33434, kRational, std::uint64_t{1} << 62, 16),
            Entry::Field(40002, 16, 1, 5),
            Entry::Numbers(34855, kShort, {400}),
        });
        entries.push_back(Entry::Field(34665, 18, 1, exif));
    });
    build("BigTIFF table of 2^60 entries", true, false, [](CTiffBuilder& tiff, std::vector<Entry>& entries) {
        Bytes table(28, 0);
        table[7] = 0x10;
        entries.push_back(Entry::Field(34665, 18, 1, tiff.Append(table)));
    });
    build("directories that point at each other", false, true, [](CTiffBuilder& tiff, std::vector<Entry>& entries) {
        // The EXIF directory's interoperability pointer leads back to it,
        // and the GPS pointer to the EXIF directory too.
        const std::uint64_t at = tiff.End();
        const std::uint64_t exif =
            tiff.Directory({Entry::Numbers(34855, kShort, {400}), Entry::Field(40965, kLong, 1, at)});
        EXPECT_EQ(exif, at);
        entries.push_back(Entry::Field(34665, kLong, 1, exif));
        entries.push_back(Entry::Field(34853, kLong, 1, exif));
    });
    build("thousands of entries of the same large value", false, true,
          [](CTiffBuilder& tiff, std::vector<Entry>& entries) {
              const std::uint64_t value = tiff.Append(Bytes(30000, 0x5A));
              std::vector<Entry> many;
              for (std::uint16_t tag = 50000; tag < 52000; ++tag)
                  many.push_back(Entry::Field(tag, kUndefined, 30000, value));
              entries.push_back(Entry::Field(34665, kLong, 1, tiff.Directory(many)));
          });

    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Decoded decoded;
        Decode(test.file, decoded);
        ASSERT_TRUE(decoded.outcome.Succeeded()) << DescribeCodecOutcome(decoded.outcome);
        EXPECT_EQ(RgbOf(decoded.dib), PictureSamples());
        EXPECT_EQ(decoded.extras.exif.empty(), !test.kept);
        // Every value comes from the file, once at most for its bytes; the
        // tables and the header add less than the file's own.
        EXPECT_LE(decoded.extras.exif.size(), 2 * test.file.size());
        if (test.kept) {
            EXPECT_EQ(ExifOrientationOf(decoded.extras.exif), 1);
        }
        // What was kept is sound TIFF data again: every writer takes it.
        Bytes tiff;
        Bytes jpeg;
        EXPECT_TRUE(EncodeTiff(decoded.dib, decoded.extras, tiff).Succeeded());
        EXPECT_TRUE(EncodeJpeg(decoded.dib, decoded.extras, 90, jpeg).Succeeded());
        Decoded back;
        Decode(tiff, back);
        ASSERT_TRUE(back.outcome.Succeeded()) << DescribeCodecOutcome(back.outcome);
        EXPECT_EQ(RgbOf(back.dib), PictureSamples());
    }
}

// A damaged EXIF block (as a PNG's eXIf chunk may bring it) never makes a
// TIFF output that libtiff cannot read: the sound parts are written, the
// rest left out.
TEST_F(TiffExifTest, DamagedExifBlockStillMakesASoundTiffFile)
{
    const Bytes camera = CameraJpegExif(true);
    Bytes pointerPastEnd = camera;
    // The first directory's EXIF pointer, the sixth of its seven entries.
    const std::size_t first = camera[4] | camera[5] << 8;
    const std::size_t exifField = first + 2 + 12 * 5 + 8;
    pointerPastEnd[exifField + 3] = 0x70;
    Bytes gpsPastEnd = camera;
    gpsPastEnd[exifField + 12 + 3] = 0x70;
    Bytes interopLoop = camera;
    const std::size_t exif = camera[exifField] | camera[exifField + 1] << 8;
    const std::size_t interopField = exif + 2 + 12 * 6 + 8;
    interopLoop[interopField] = static_cast<BYTE>(exif);
    interopLoop[interopField + 1] = static_cast<BYTE>(exif >> 8);
    const struct {
        const char* name;
        Bytes block;
        bool exifDirectory;
    } cases[] = {
        {"cut in its first directory", Bytes(camera.begin(), camera.begin() + static_cast<std::ptrdiff_t>(first + 20)),
         false},
        {"GPS pointer past the end", gpsPastEnd, true},
        {"EXIF pointer past the end", pointerPastEnd, false},
        {"interoperability pointer back to the EXIF directory", interopLoop, true},
        {"no TIFF header", Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I'}, false},
        {"header alone", Bytes{'M', 'M', 0, 42, 0, 0, 0, 8}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CDibSkin dib;
        ASSERT_TRUE(AllocatePlain24BitDib(dib, 4, 3));
        CPictureExtras extras;
        extras.exif = test.block;
        Bytes tiff;
        ASSERT_TRUE(EncodeTiff(dib, extras, tiff).Succeeded());
        const std::string path = Written("damaged.tif", tiff);
        const TIFFErrorHandler previous = TIFFSetWarningHandler(nullptr);
        TIFF* pTiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(pTiff, nullptr);
        std::uint64_t exifAt = 0;
        const bool pointed = TIFFGetField(pTiff, TIFFTAG_EXIFIFD, &exifAt) == 1;
        EXPECT_EQ(pointed, test.exifDirectory);
        if (pointed) {
            EXPECT_EQ(TIFFReadEXIFDirectory(pTiff, exifAt), 1);
        }
        TIFFClose(pTiff);
        TIFFSetWarningHandler(previous);
        Decoded back;
        Decode(tiff, back);
        ASSERT_TRUE(back.outcome.Succeeded()) << DescribeCodecOutcome(back.outcome);
        EXPECT_EQ(back.dib.GetSizeInPixels(), CSize(4, 3));
    }
}

// What follows the first image decides: reduced-resolution copies and masks
// of it (NewSubfileType bit 0 or 2, or the old SubfileType 2) are passed
// over and the first image read; a page of its own, or a chain too long to
// look through, refuses the file and says why. A chain that is cut or runs
// back on itself holds nothing more.
TEST_F(TiffExifTest, PreviewsAfterThePictureArePassedOverAndPagesRefused)
{
    const struct {
        const char* name;
        std::vector<std::vector<Entry>> following;
        bool refused;  // false where the first image is read
    } cases[] = {
        {"one reduced copy", {{Entry::Numbers(254, kLong, {1})}}, false},
        {"a mask", {{Entry::Numbers(254, kLong, {4})}}, false},
        {"a reduced mask, then a reduced copy as a short",
         {{Entry::Numbers(254, kLong, {5})}, {Entry::Numbers(254, kShort, {1})}},
         false},
        {"old SubfileType reduced", {{Entry::Numbers(255, kShort, {2})}}, false},
        {"page", {{Entry::Numbers(254, kLong, {0})}}, true},
        {"page without a type", {{}}, true},
        {"page flagged as one of many", {{Entry::Numbers(254, kLong, {2})}}, true},
        {"old SubfileType page", {{Entry::Numbers(255, kShort, {3})}}, true},
        {"preview, then a page", {{Entry::Numbers(254, kLong, {1})}, {Entry::Numbers(254, kLong, {0})}}, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CTiffBuilder tiff(false, true);
        const std::uint64_t strip = tiff.Append(PictureSamples());
        std::uint64_t previous = tiff.Directory(PictureEntries(strip));
        tiff.SetFirst(previous);
        for (std::vector<Entry> entries : test.following) {
            // Each further image a copy of the first's layout and data.
            const std::vector<Entry> picture = PictureEntries(strip);
            entries.insert(entries.end(), picture.begin(), picture.end());
            const std::uint64_t next = tiff.Directory(entries);
            tiff.SetNext(previous, next);
            previous = next;
        }
        Decoded decoded;
        Decode(tiff.File(), decoded);
        if (!test.refused) {
            ASSERT_TRUE(decoded.outcome.Succeeded()) << DescribeCodecOutcome(decoded.outcome);
            EXPECT_EQ(RgbOf(decoded.dib), PictureSamples());
        } else {
            EXPECT_FALSE(decoded.outcome.Succeeded());
            EXPECT_EQ(decoded.outcome.nResult, CCodecOutcome::moreThanOneImage)
                << DescribeCodecOutcome(decoded.outcome);
            EXPECT_EQ(decoded.dib.m_pBits, nullptr);
        }
    }

    // Chains that end badly, and one too long.
    const auto chain = [](std::size_t previews, bool loop, std::uint64_t cut) {
        CTiffBuilder tiff(false, true);
        const std::uint64_t strip = tiff.Append(PictureSamples());
        const std::uint64_t first = tiff.Directory(PictureEntries(strip));
        tiff.SetFirst(first);
        std::uint64_t previous = first;
        std::uint64_t second = 0;
        for (std::size_t i = 0; i < previews; ++i) {
            const std::uint64_t next = tiff.Directory({Entry::Numbers(254, kLong, {1})});
            if (i == 0)
                second = next;
            tiff.SetNext(previous, next);
            previous = next;
        }
        if (loop)
            tiff.SetNext(previous, second);
        if (cut != 0)
            tiff.SetNext(previous, cut);
        return tiff.File();
    };
    const struct {
        const char* name;
        Bytes file;
        bool read;
    } chains[] = {
        {"a preview that points back at itself", chain(1, true, 0), true},
        {"previews that run back to the second", chain(5, true, 0), true},
        {"a preview whose next lies past the end", chain(1, false, 1u << 30), true},
        {"the first image's next lies past the end", chain(0, false, 0xFFFFFFF0u), true},
        {"255 previews", chain(255, false, 0), true},
        {"256 previews", chain(256, false, 0), false},
    };
    for (const auto& test : chains) {
        SCOPED_TRACE(test.name);
        Decoded decoded;
        Decode(test.file, decoded);
        EXPECT_EQ(decoded.outcome.Succeeded(), test.read) << DescribeCodecOutcome(decoded.outcome);
        if (!test.read) {
            EXPECT_EQ(decoded.outcome.nResult, CCodecOutcome::tooManyDirectories)
                << DescribeCodecOutcome(decoded.outcome);
        }
    }
}

// ImageMagick's own files of more than one image: a picture with a
// reduced copy after it, marked so, is read as its first image, as
// ImageMagick reads that; two pages are refused. (ImageMagick's PTIF
// pyramid marks its reduced copies as pages, and is refused as such.)
TEST_F(TiffExifTest, ImageMagicksPictureWithAReducedCopyIsReadAndItsPagesRefused)
{
    if (::access(kConvert, X_OK) != 0)
        GTEST_SKIP() << kConvert << " is missing; scripts/install-deps installs ImageMagick";
    const std::string reduced = Path("reduced.tif");
    const std::string pages = Path("pages.tif");
    const std::string raw = Path("first.rgb");
    const std::string make = std::string(kConvert) +
                             " -size 64x48 gradient:'#ff8040-#2060c0' \\( +clone -resize 50% \\) " +
                             "-define tiff:subfiletype=REDUCEDIMAGE -depth 8 '" + reduced + "' && " + kConvert +
                             " -size 64x48 gradient:red-blue gradient:green-white '" + pages + "' && " + kConvert +
                             " '" + reduced + "[0]' -depth 8 'rgb:" + raw + "'";
    ASSERT_EQ(std::system(make.c_str()), 0) << make;
    Decoded refused;
    Decode(ReadFileBytes(pages), refused);
    EXPECT_EQ(refused.outcome.nResult, CCodecOutcome::moreThanOneImage) << DescribeCodecOutcome(refused.outcome);
    const Bytes pyramidFile = ReadFileBytes(reduced);
    if (FurtherImagesOfTiffFile(pyramidFile) != TiffFurtherImages::previewsOnly)
        GTEST_SKIP() << "this ImageMagick did not mark the second image as a reduced copy, which is untested";
    Decoded decoded;
    Decode(pyramidFile, decoded);
    ASSERT_TRUE(decoded.outcome.Succeeded()) << DescribeCodecOutcome(decoded.outcome);
    EXPECT_EQ(decoded.dib.GetSizeInPixels(), CSize(64, 48));
    EXPECT_EQ(RgbOf(decoded.dib), ReadFileBytes(raw));
}

}  // namespace
