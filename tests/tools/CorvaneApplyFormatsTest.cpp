/*
 * Runs corvane-apply on small generated pictures and checks that each output holds the format,
 * pixels, alpha, bit depth, metadata, resolution and sampling that the input, the output's name
 * and the options call for. Inputs are built in memory, encoded with the project's own codecs and
 * written to the test's temporary folder. Outputs are read back by their content and compared with
 * the same effect run inside the test process from a fresh random source. Where ImageMagick,
 * tiffinfo or Pillow is installed, it gives a second reading that does not depend on the project's
 * decoders. Refused command lines go through both the program, for its exit code, and the parser,
 * for the exact error.
 */
#include "codecs/CodecOutcomeText.h"
#include "codecs/ExifOrientation.h"
#include "codecs/JpegCodec.h"
#include "codecs/PictureFormat.h"
#include "codecs/PictureResolution.h"
#include "codecs/PngCodec.h"
#include "codecs/SixteenBitChange.h"
#include "codecs/TiffCodec.h"
#include "dib/PlainDib.h"
#include "effect/RandomSource.h"
#include "effect/SkinEffectRun.h"

#include "tests/support/MemoryByteSource.h"
#include "tests/support/PictureMetadata.h"
#include "tests/tools/CorvaneApplyFixture.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// ImageMagick itself, not a wrapper earlier in PATH.
constexpr const char* kIdentify = "/usr/bin/identify";
constexpr const char* kConvert = "/usr/bin/convert";
// libtiff's own description of a file.
constexpr const char* kTiffinfo = "/usr/bin/tiffinfo";
// Debian's Python, which has its Pillow, not another earlier in PATH.
constexpr const char* kPython = "/usr/bin/python3";
// Searched for as a run of two bytes from the start of a JPEG file. In the entropy-coded data an
// FF is followed by 00 or by a restart marker, so the pair does not turn up there by chance.
constexpr std::uint8_t kDriMarker[] = {0xFF, 0xDD};

// What ReadPicture fills in. It has to be handed a fresh object: a BMP leaves the extras as they
// were, so those of an earlier picture would stay and be compared as if they were the new file's.
struct Picture {
    std::optional<PictureFormat> format;
    CDibSkin dib;
    CPictureExtras extras;
};

// A file read as corvane-apply reads it: by its content.
void ReadPicture(const std::string& path, Picture& picture)
{
    // ReadPicture returns void because the ASSERT macros need it. A fatal failure here leaves this
    // function only; the calling test goes on with whatever the picture holds by then.
    const Bytes bytes = ReadFileBytes(path);
    picture.format = FormatOfContent(bytes.data(), bytes.size());
    ASSERT_TRUE(picture.format.has_value()) << path;
    // A BMP goes through the picture's own Read on a file opened a second time by its path. The
    // extras keep their defaults, so alpha and 16-bit samples compare as empty for a BMP.
    if (*picture.format == PictureFormat::Bmp) {
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeRead));
        ASSERT_TRUE(picture.dib.Read(&file));
        return;
    }
    CMemorySource source(bytes);
    // JPEG is the last branch and takes whatever is neither BMP, PNG nor TIFF, so a format added
    // to PictureFormat needs a branch of its own here. The limits are the default ones, which
    // these small pictures must stay within.
    const CCodecOutcome outcome =
        *picture.format == PictureFormat::Png    ? DecodePng(source, CDecodeLimits(), picture.dib, picture.extras)
        : *picture.format == PictureFormat::Tiff ? DecodeTiff(source, CDecodeLimits(), picture.dib, picture.extras)
                                                 : DecodeJpeg(source, CDecodeLimits(), picture.dib, picture.extras);
    ASSERT_TRUE(outcome.Succeeded()) << path << ": " << DescribeCodecOutcome(outcome);
}

// Adds the makers of PNG, JPEG and TIFF inputs, the in-process effect that gives the expected
// pixels, and the calls to outside readers. Their scratch files go into the same temporary folder
// as the pictures, so a test that lists the folder has to reckon with them.
class CorvaneApplyFormatsTest : public CorvaneApplyTest {
protected:
    // A picture of random colours as PNG or JPEG, with alpha or metadata
    // when asked.
    std::string MakePicture(const std::string& name, PictureFormat format, bool withAlpha, bool withMetadata,
                            unsigned seed = 1) const
    {
        // A seed stands for one fixed picture. Colours are drawn before alpha, so asking for alpha
        // does not change the colours. A row of 61 pixels is 183 bytes, which a DIB pads to 184,
        // so code that forgets the padding shifts the rows and fails the comparison.
        std::mt19937 random(seed);
        auto dib = MakeDib(61, 47);
        FillRandom(*dib, random);
        CPictureExtras extras;
        // One value for each of the 2867 pixels, in which the cast keeps the low eight bits of the
        // draw.
        if (withAlpha)
            for (int i = 0; i < 61 * 47; ++i)
                extras.alpha.push_back(static_cast<std::uint8_t>(random()));
        if (withMetadata) {
            extras.exif = MinimalExif();
            extras.icc = MinimalIccProfile();
        }
        return Written(name, format, *dib, extras);
    }

    // Encodes the picture and stores it under the name, whose extension plays no part: that is how
    // a PNG can be given a JPEG's name. The format must not be Bmp, since the last branch writes
    // JPEG. Failures are EXPECTs, so the path is returned even when nothing was written.
    std::string Written(const std::string& name, PictureFormat format, const CDib& dib,
                        const CPictureExtras& extras) const
    {
        // JPEG inputs are made at quality 95. Their loss does not disturb the tests, because the
        // expected pixels are taken from the decoded file and not from the picture that went in.
        Bytes bytes;
        EXPECT_TRUE(format == PictureFormat::Png    ? EncodePng(dib, extras, bytes).Succeeded()
                    : format == PictureFormat::Tiff ? EncodeTiff(dib, extras, bytes).Succeeded()
                                                    : EncodeJpeg(dib, extras, 95, bytes).Succeeded());
        const std::string path = Path(name);
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }

    // A picture of 16 bits per channel, with samples between the 8-bit
    // steps and at both ends of the range, and the 8-bit picture of them.
    std::string MakeDeepPicture(const std::string& name, PictureFormat format, bool withAlpha) const
    {
        // The fixed seed, with the samples drawn before alpha, gives the PNG and the TIFF made
        // here the same colour samples although only one of them has alpha.
        std::mt19937 random(7);
        CDibSkin dib;
        EXPECT_TRUE(AllocatePlain24BitDib(dib, 61, 47));
        CPictureExtras extras;
        // Each 97th sample is set to an end of the range instead of drawn: i = 0 gives 0, i = 97
        // gives 65535, i = 194 gives 0 again. The others are the low 16 bits of a draw, so nearly
        // all fall between two 8-bit steps.
        for (int i = 0; i < 3 * 61 * 47; ++i)
            extras.samples16.push_back(static_cast<std::uint16_t>(i % 97 == 0 ? 65535 * (i % 2) : random()));
        if (withAlpha)
            for (int i = 0; i < 61 * 47; ++i) {
                // Alpha is kept at both depths, and the 8-bit value is derived from the 16-bit one
                // just stored, so the two planes agree pixel by pixel.
                extras.alpha16.push_back(static_cast<std::uint16_t>(random()));
                extras.alpha.push_back(EightBitOfSixteen(extras.alpha16.back()));
            }
        // The samples lie without padding, in rows from the top and in the DIB's own order of
        // blue, green, red. Row y therefore starts at sample 183 * y, while the DIB's rows must be
        // reached through Plain24BitRowFromTop because of their padding.
        for (std::uint32_t y = 0; y < 47; ++y)
            for (std::uint32_t i = 0; i < 3 * 61; ++i)
                Plain24BitRowFromTop(dib, y)[i] = EightBitOfSixteen(extras.samples16[3 * 61 * y + i]);
        return Written(name, format, dib, extras);
    }

    // The input read by content and treated once from a fresh random source.
    static void Treated(const std::string& input, Picture& picture)
    {
        // The picture is not turned by its EXIF orientation here, so a test whose input is stored
        // sideways must build its expected picture itself.
        ReadPicture(input, picture);
        CRandomSourceState source;
        CSkinEffectRun run;
        // Default parameters and a new random source stand for a run of the program without
        // options. A source used for an earlier picture would have moved on and would give another
        // grain.
        ASSERT_EQ(run.Execute(picture.dib, CSkinEffectParameters(), &source), SkinEffectResult::Applied);
    }

    // Whether libtiff's own tool reads the whole file, its image data
    // included, without a complaint; true where the tool is missing.
    bool TiffinfoReadsWithoutComplaint(const std::string& path) const
    {
        // A missing tool counts as success, so that the checks by the project's own decoders still
        // decide the test on a machine without it.
        if (::access(kTiffinfo, X_OK) != 0)
            return true;
        const std::string complaints = Path("tiffinfo-errors.txt");
        // With -D the tool reads the image data too and not just the directory. Its listing is
        // thrown away and the error stream alone is kept, since a damaged strip shows up there as
        // a message.
        const std::string command =
            std::string(kTiffinfo) + " -D " + ShellQuoted(path) + " > /dev/null 2> " + ShellQuoted(complaints);
        const int status = std::system(command.c_str());
        const std::string text = ReadFileText(complaints);
        fs::remove(complaints);
        // Reported here as well as through the result, so the failure shows the tool's own words,
        // where the caller's EXPECT_TRUE would show no more than false.
        EXPECT_EQ(text, "") << path;
        return status == 0 && text.empty();
    }

    static bool HavePillow()
    {
        // The interpreter is started only when it can be executed. The exit code of the import
        // then tells whether Pillow is there, with the traceback of a failed import hidden.
        return ::access(kPython, X_OK) == 0 &&
               std::system((std::string(kPython) + " -c 'import PIL' 2>/dev/null").c_str()) == 0;
    }

    // What Pillow reads of the file: "FORMAT MODE WIDTH HEIGHT ORIENTATION"
    // (0 where it finds no orientation), and its pixels as 8-bit RGBA.
    std::string PillowReading(const std::string& path, Bytes& rgba) const
    {
        // Tag 274 is Orientation. The pixels are decoded by load() before the line is printed, so
        // a file whose data cannot be decoded gives no reading at all. Converting to RGBA gives
        // four bytes a pixel whatever the mode, with alpha 255 where the picture has none.
        static const char* script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
orientation = im.getexif().get(274, 0)
im.load()
print(im.format, im.mode, im.size[0], im.size[1], orientation)
open(sys.argv[2], 'wb').write(im.convert('RGBA').tobytes())
)";
        const std::string scriptPath = Path("pillow.py");
        const std::string raw = Path("pillow.rgba");
        const std::string listing = Path("pillow.txt");
        EXPECT_TRUE(WriteFileText(scriptPath, script));
        // The error stream joins the listing, so that when the script fails, its traceback is the
        // text shown by the EXPECT below.
        const std::string command = std::string(kPython) + " " + ShellQuoted(scriptPath) + " " + ShellQuoted(path) +
                                    " " + ShellQuoted(raw) + " > " + ShellQuoted(listing) + " 2>&1";
        const int status = std::system(command.c_str());
        std::string text = ReadFileText(listing);
        EXPECT_EQ(status, 0) << text;
        rgba = ReadFileBytes(raw);
        // Removed so that a later call whose script fails finds no pixels of this picture and
        // cannot compare them by mistake.
        fs::remove(raw);
        // The line's end is taken off so that the reading can be compared with a plain string in
        // the tables of cases.
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    std::string IdentifyVerbose(const std::string& path) const
    {
        const std::string listing = Path("identify.txt");
        // Warnings go into the same text as the description, so a failed search in it shows them
        // too when the text is printed.
        const std::string command =
            std::string(kIdentify) + " -verbose " + ShellQuoted(path) + " > " + ShellQuoted(listing) + " 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        std::string text = ReadFileText(listing);
        fs::remove(listing);
        return text;
    }
};

// One run of the program: the names of both files, and the format that the output's content must
// turn out to have.
struct FormatCase {
    const char* input;
    const char* output;
    PictureFormat written;
};

// The input's format comes from its content, even under a wrong name; the
// output's from its extension, in any case. Lossless outputs hold exactly
// the treated pixels, a PNG's alpha unchanged; BMP to BMP stays the bytes
// it always was.
TEST_F(CorvaneApplyFormatsTest, InputIsReadByContentAndOutputWrittenByExtension)
{
    // The PNG, JPEG and TIFF inputs share seed 1, and the BMP has its own. The file png-named.jpg
    // holds a PNG with alpha, so a program that went by the name would hand it to the JPEG
    // decoder.
    MakeInput("photo.bmp", 61, 47, 3);
    MakePicture("photo.png", PictureFormat::Png, false, false);
    MakePicture("alpha.png", PictureFormat::Png, true, false);
    MakePicture("photo.jpg", PictureFormat::Jpeg, false, false);
    MakePicture("png-named.jpg", PictureFormat::Png, true, false);
    MakePicture("photo.tif", PictureFormat::Tiff, false, false);
    MakePicture("alpha.tif", PictureFormat::Tiff, true, false);
    const FormatCase cases[] = {
        {"photo.bmp", "out.bmp", PictureFormat::Bmp},     {"photo.bmp", "out.png", PictureFormat::Png},
        {"photo.bmp", "out.jpg", PictureFormat::Jpeg},    {"photo.png", "out.bmp", PictureFormat::Bmp},
        {"photo.png", "out.PNG", PictureFormat::Png},     {"photo.png", "out.jpeg", PictureFormat::Jpeg},
        {"alpha.png", "out.png", PictureFormat::Png},     {"alpha.png", "out.bmp", PictureFormat::Bmp},
        {"alpha.png", "out.JPG", PictureFormat::Jpeg},    {"photo.jpg", "out.png", PictureFormat::Png},
        {"photo.jpg", "out.jpg", PictureFormat::Jpeg},    {"photo.jpg", "out.bmp", PictureFormat::Bmp},
        {"png-named.jpg", "out.png", PictureFormat::Png}, {"photo.bmp", "out.tif", PictureFormat::Tiff},
        {"photo.tif", "out.png", PictureFormat::Png},     {"photo.tif", "out.TIFF", PictureFormat::Tiff},
        {"photo.tif", "out.bmp", PictureFormat::Bmp},     {"alpha.tif", "out.png", PictureFormat::Png},
        {"alpha.tif", "out.tiff", PictureFormat::Tiff},   {"alpha.png", "out.tif", PictureFormat::Tiff},
    };
    for (const FormatCase& test : cases) {
        SCOPED_TRACE(std::string(test.input) + " -> " + test.output);
        // No options are given, so the effect runs with its defaults, the same as in Treated
        // below.
        const RunResult result = Run({Path(test.input), Path(test.output)});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        Picture written;
        ReadPicture(Path(test.output), written);
        EXPECT_EQ(written.format, test.written);
        // The expected picture starts from the input file as it is decoded, which for a JPEG input
        // includes the loss of its encoding. What is compared is then the effect and the writing
        // alone.
        Picture expected;
        Treated(Path(test.input), expected);
        EXPECT_EQ(written.dib.GetSizeInPixels(), CSize(61, 47));
        // JPEG changes the pixels, so for it the comparison stops at the size and the absence of
        // alpha. The other three formats must give back the treated bits exactly.
        if (test.written == PictureFormat::Jpeg) {
            EXPECT_TRUE(written.extras.alpha.empty());
        } else {
            EXPECT_EQ(BitsOf(written.dib), BitsOf(expected.dib));
        }
        // For an input without alpha both sides are empty, so this also catches an alpha plane
        // that the program made up.
        if (test.written == PictureFormat::Png || test.written == PictureFormat::Tiff) {
            EXPECT_EQ(written.extras.alpha, expected.extras.alpha);
        }
        if (test.written == PictureFormat::Tiff) {
            EXPECT_TRUE(TiffinfoReadsWithoutComplaint(Path(test.output)));
        }
        // Stricter than comparing pixels: the whole file, header included, must equal one made by
        // the reference effect. 5, 2 and 40 are the default detail, smoothness and percent, and 1
        // the default number of runs.
        if (std::string(test.input) == "photo.bmp" && test.written == PictureFormat::Bmp) {
            EXPECT_EQ(ReadFileBytes(Path(test.output)), Expected(Path(test.input), 5, 2, 40, 1));
        }
        // Several cases share an output name, and a case must not be judged by the file that an
        // earlier one left.
        fs::remove(Path(test.output));
    }
}

TEST_F(CorvaneApplyFormatsTest, ExifAndIccProfileGoOnAsImageMagickReadsThem)
{
    if (::access(kIdentify, X_OK) != 0)
        GTEST_SKIP() << kIdentify << " is missing; scripts/install-deps installs ImageMagick";
    const std::string input = MakePicture("camera.jpg", PictureFormat::Jpeg, false, true);
    const std::string profileSize = "Profile-icc: " + std::to_string(MinimalIccProfile().size()) + " bytes";
    // The same options serve both outputs, so this also shows that --quality is accepted for a
    // PNG, which has no use for it.
    for (const char* output : {"kept.jpg", "kept.png"}) {
        SCOPED_TRACE(output);
        const RunResult result = Run({"--quality", "80", input, Path(output)});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string verbose = IdentifyVerbose(Path(output));
        EXPECT_NE(verbose.find(profileSize), std::string::npos) << verbose;
        // ImageMagick 6 reads no eXIf chunk; the PNG's is read back here.
        if (std::string(output).ends_with(".jpg")) {
            EXPECT_NE(verbose.find("exif:Make: Corvane"), std::string::npos) << verbose;
        }
        Picture written;
        ReadPicture(Path(output), written);
        EXPECT_EQ(written.extras.exif, MinimalExif());
        EXPECT_EQ(written.extras.icc, MinimalIccProfile());
    }
    // A JPEG file holds no quality number. ImageMagick works it out from the quantization tables,
    // so this checks the tables that were really used.
    EXPECT_NE(IdentifyVerbose(Path("kept.jpg")).find("Quality: 80"), std::string::npos);
    // Without --quality the tables must be those of 92, the value that the thread-count test
    // passes to EncodeJpeg for its expected files.
    const RunResult byDefault = Run({input, Path("default.jpg")});
    ASSERT_EQ(byDefault.exitCode, 0) << byDefault.err;
    EXPECT_NE(IdentifyVerbose(Path("default.jpg")).find("Quality: 92"), std::string::npos);
}

// A 16-bit picture takes the change that the effect makes to its 8-bit
// values, scaled to 16 bits, and stays 16-bit where the output can hold it;
// BMP and JPEG get the 8-bit result.
TEST_F(CorvaneApplyFormatsTest, SixteenBitPictureTakesTheEightBitChangeAndKeepsItsDepth)
{
    // One input has 16-bit alpha and the other has none. For the second, the comparison of alpha16
    // below expects an empty plane in the output too.
    MakeDeepPicture("deep.png", PictureFormat::Png, true);
    MakeDeepPicture("deep.tif", PictureFormat::Tiff, false);
    // ImageMagick is an extra here: without it the test goes on with the checks by the project's
    // decoders instead of being skipped.
    const bool peers = ::access(kIdentify, X_OK) == 0;
    for (const char* input : {"deep.png", "deep.tif"}) {
        Picture before;
        // The untreated samples are kept beside the treated 8-bit picture, because the expected
        // 16-bit value is worked out from both.
        ReadPicture(Path(input), before);
        Picture expected;
        Treated(Path(input), expected);
        for (const char* output : {"out.png", "out.tif", "out.bmp", "out.jpg"}) {
            SCOPED_TRACE(std::string(input) + " -> " + output);
            const RunResult result = Run({Path(input), Path(output)});
            ASSERT_EQ(result.exitCode, 0) << result.err;
            Picture written;
            ReadPicture(Path(output), written);
            const bool deep = std::string(output).ends_with(".png") || std::string(output).ends_with(".tif");
            // The 16-bit samples must be there for PNG and TIFF and absent for BMP and JPEG, so an
            // output that quietly lost its depth fails here, before the samples are indexed.
            ASSERT_EQ(written.extras.samples16.empty(), !deep);
            if (!std::string(output).ends_with(".jpg")) {
                // This holds for the deep outputs too: the 8-bit pixels decoded from the changed
                // 16-bit samples must come out as the effect's own 8-bit result.
                EXPECT_EQ(BitsOf(written.dib), BitsOf(expected.dib));
            }
            if (deep) {
                EXPECT_EQ(written.extras.alpha16, before.extras.alpha16);
                std::size_t moved = 0;
                for (std::uint32_t y = 0; y < 47; ++y)
                    for (std::uint32_t i = 0; i < 3 * 61; ++i) {
                        // Samples are counted without padding, as MakeDeepPicture stores them: row
                        // 1 starts at 183, although a padded DIB row takes 184 bytes.
                        const std::size_t sample = std::size_t{3 * 61} * y + i;
                        const std::uint16_t v16 = before.extras.samples16[sample];
                        const BYTE out8 = Plain24BitRowFromTop(expected.dib, y)[i];
                        ASSERT_EQ(written.extras.samples16[sample], SixteenBitAfterChange(v16, out8)) << sample;
                        // Counts the samples whose 8-bit value the effect changed. Out of 8601,
                        // more than 1000 must have moved, or the comparison above could pass on a
                        // picture that was merely copied.
                        moved += out8 != EightBitOfSixteen(v16);
                    }
                // The effect changed the picture, so the rule was used.
                EXPECT_GT(moved, 1000u);
                if (peers) {
                    const std::string verbose = IdentifyVerbose(Path(output));
                    EXPECT_NE(verbose.find("Depth: 16-bit"), std::string::npos) << verbose;
                }
                if (std::string(output).ends_with(".tif")) {
                    EXPECT_TRUE(TiffinfoReadsWithoutComplaint(Path(output)));
                }
            }
            fs::remove(Path(output));
        }
    }
    // Without a run the samples come back exactly.
    ASSERT_EQ(Run({"--runs", "0", Path("deep.tif"), Path("same.png")}).exitCode, 0);
    Picture before;
    ReadPicture(Path("deep.tif"), before);
    Picture same;
    ReadPicture(Path("same.png"), same);
    EXPECT_EQ(same.extras.samples16, before.extras.samples16);
}

// Pillow, a reader of every format besides our own, reads each output as
// written: its size and mode, every pixel of a lossless one (a 16-bit one
// within the step of Pillow's 8-bit reading of it), and orientation 1
// where the input's EXIF went with it.
TEST_F(CorvaneApplyFormatsTest, PillowReadsEveryOutputAsItWasWritten)
{
    if (!HavePillow())
        GTEST_SKIP() << kPython << " cannot import PIL; scripts/install-deps installs Debian's python3-pil";
    {
        // The extras are filled in two steps. The JPEG is written while there is no alpha; then
        // alpha is added and the PNG written with the same EXIF and ICC blocks. Both inputs are
        // therefore stored sideways, 61 x 47, and must come out 47 x 61.
        std::mt19937 random(3);
        auto dib = MakeDib(61, 47);
        FillRandom(*dib, random);
        CPictureExtras extras;
        extras.exif = ExifWithOrientation(6, true);
        extras.icc = MinimalIccProfile();
        Written("sideways.jpg", PictureFormat::Jpeg, *dib, extras);
        for (int i = 0; i < 61 * 47; ++i)
            extras.alpha.push_back(static_cast<std::uint8_t>(random()));
        Written("alpha.png", PictureFormat::Png, *dib, extras);
    }
    MakeDeepPicture("deep.png", PictureFormat::Png, true);
    MakeDeepPicture("deep.tif", PictureFormat::Tiff, false);
    // The last number is the orientation. BMP carries none and reads 0, as do the PNG and JPEG
    // made from inputs without EXIF. A TIFF reads 1 even from such an input, because the tag
    // stands in the file's own directory.
    const struct {
        const char* input;
        const char* output;
        const char* reading;  // Pillow's first line
    } cases[] = {
        {"sideways.jpg", "out.bmp", "BMP RGB 47 61 0"},  {"sideways.jpg", "out.png", "PNG RGB 47 61 1"},
        {"sideways.jpg", "out.jpg", "JPEG RGB 47 61 1"}, {"sideways.jpg", "out.tif", "TIFF RGB 47 61 1"},
        {"alpha.png", "out.png", "PNG RGBA 47 61 1"},    {"alpha.png", "out.tif", "TIFF RGBA 47 61 1"},
        {"alpha.png", "out.bmp", "BMP RGB 47 61 0"},     {"deep.png", "out.png", "PNG RGBA 61 47 0"},
        {"deep.png", "out.tif", "TIFF RGBA 61 47 1"},    {"deep.tif", "out.tif", "TIFF RGB 61 47 1"},
        {"deep.tif", "out.png", "PNG RGB 61 47 0"},      {"deep.tif", "out.jpg", "JPEG RGB 61 47 0"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.input) + " -> " + test.output);
        const RunResult result = Run({Path(test.input), Path(test.output)});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        Bytes pillow;
        EXPECT_EQ(PillowReading(Path(test.output), pillow), test.reading);
        // What was meant to be written: the input upright, treated, and
        // its 16-bit samples given the change.
        Picture expected;
        ReadPicture(Path(test.input), expected);
        // Taken before the picture is turned, yet indexed below by the pixels of the upright one.
        // That fits because the inputs with 16-bit samples have no EXIF block and so are not
        // turned.
        const std::vector<std::uint16_t> before16 = expected.extras.samples16;
        // Must come before the effect, since the random draws follow the pixels: treating first
        // and turning afterwards would lay the grain elsewhere than the program does.
        ASSERT_TRUE(TurnPictureUpright(expected.dib, expected.extras).Succeeded());
        CRandomSourceState source;
        CSkinEffectRun run;
        ASSERT_EQ(run.Execute(expected.dib, CSkinEffectParameters(), &source), SkinEffectResult::Applied);
        const CSize size = expected.dib.GetSizeInPixels();
        // Fatal, because the loops below index these bytes by the expected size, four to a pixel:
        // 47 x 61 pixels need 11468.
        ASSERT_EQ(pillow.size(), 4 * std::size_t(size.cx) * std::size_t(size.cy));
        if (std::string(test.output).ends_with(".jpg"))
            continue;
        // BMP takes the 8-bit result even of a deep input, so it is held to an exact match like
        // the other 8-bit outputs.
        const bool deep = !before16.empty() && !std::string(test.output).ends_with(".bmp");
        // A PNG's alpha goes into TIFF and PNG; BMP keeps none.
        const bool alpha = std::string(test.reading).find("RGBA") != std::string::npos;
        std::size_t worst = 0;
        for (int y = 0; y < size.cy; ++y) {
            const BYTE* pRow = Plain24BitRowFromTop(expected.dib, static_cast<std::uint32_t>(y));
            for (int x = 0; x < size.cx; ++x) {
                const std::size_t pixel = std::size_t(y) * std::size_t(size.cx) + std::size_t(x);
                for (int c = 0; c < 4; ++c) {
                    // Pillow's order is red, green, blue, alpha and the DIB's is blue, green, red,
                    // hence 2 - c: for c = 0 it is the third byte of the pixel. The 255 stays for
                    // the alpha of an output without any, as the conversion to RGBA fills it in.
                    int ours = 255;
                    // A 16-bit sample is brought to 8 bits by rounding to the nearest step of 257:
                    // 65535 gives 255, and 400 gives (400 + 128) / 257 = 2. The high byte of 400
                    // is 1, so a reader that just drops the low byte is one lower.
                    if (c < 3 && !deep)
                        ours = pRow[3 * x + 2 - c];
                    else if (c < 3)
                        ours = (SixteenBitAfterChange(before16[3 * pixel + 2 - c], pRow[3 * x + 2 - c]) + 128) / 257;
                    else if (alpha)
                        ours = expected.extras.alpha[pixel];
                    const int theirs = pillow[4 * pixel + std::size_t(c)];
                    // The largest difference is kept and checked once after the loops, so that a
                    // wrong picture gives one failure instead of thousands. The subtraction is
                    // done in int, where it may go below zero.
                    worst = std::max<std::size_t>(worst, std::size_t(std::abs(ours - theirs)));
                }
            }
        }
        EXPECT_LE(worst, deep ? 1u : 0u);
        fs::remove(Path(test.output));
    }
}

// The JPEG output's chroma sampling: full from quality 90 up, a quarter
// below, or as chosen; ImageMagick reads the same.
TEST_F(CorvaneApplyFormatsTest, JpegSamplingFollowsTheQualityOrTheChoice)
{
    const std::string input = MakeInput("photo.bmp", 61, 47, 3);
    // 90 and 89 stand on the two sides of the change in sampling. The last two cases show that a
    // chosen sampling wins over the quality: 422 at 50, and full 444 at 10.
    const struct {
        std::vector<std::string> options;
        const char* factors;
    } cases[] = {
        {{}, "1x1,1x1,1x1"},
        {{"--quality", "90"}, "1x1,1x1,1x1"},
        {{"--quality", "89"}, "2x2,1x1,1x1"},
        {{"--sampling", "420"}, "2x2,1x1,1x1"},
        {{"--sampling=422", "--quality", "50"}, "2x1,1x1,1x1"},
        {{"--sampling", "444", "--quality", "10"}, "1x1,1x1,1x1"},
    };
    const bool peers = ::access(kIdentify, X_OK) == 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.factors);
        std::vector<std::string> arguments = test.options;
        arguments.insert(arguments.end(), {input, Path("out.jpg")});
        const RunResult result = Run(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Bytes jpeg = ReadFileBytes(Path("out.jpg"));
        // The search starts past the two bytes of the start marker and looks for FF C0, the
        // baseline frame header. After the marker come two bytes of length, one of precision, two
        // each of height and width, one for the count of components and one for the first one's
        // number, so its sampling factors are at frame + 11.
        std::size_t frame = 2;
        while (frame + 11 < jpeg.size() && !(jpeg[frame] == 0xFF && jpeg[frame + 1] == 0xC0))
            ++frame;
        // The loop also ends when it runs out of bytes, in which case frame + 11 is no longer
        // below the size. This tells the two endings apart and guards the reads that follow.
        ASSERT_LT(frame + 11, jpeg.size());
        // The high four bits are the horizontal factor and the low four the vertical: 0x21 reads
        // as 2x1, which is 4:2:2. The luma component comes first, so it matches the first three
        // characters of the expected factors.
        const std::string luma = std::to_string(jpeg[frame + 11] >> 4) + "x" + std::to_string(jpeg[frame + 11] & 15);
        EXPECT_EQ(luma, std::string(test.factors).substr(0, 3));
        if (peers) {
            const std::string verbose = IdentifyVerbose(Path("out.jpg"));
            EXPECT_NE(verbose.find(std::string("sampling-factor: ") + test.factors), std::string::npos) << verbose;
        }
    }
}

// A JPEG output of many strips is the same file whatever the count of
// threads, and the very file that the one-thread writer (the window
// program's) makes of the picture treated on one thread: each sampling, an
// odd size, from a BMP input and from a JPEG one turned upright by its EXIF
// block, whose first draw is made while it decodes.
TEST_F(CorvaneApplyFormatsTest, JpegOutputIsTheSameFileForEveryThreadCount)
{
    // Seed and size are those given to MakeInput below, which fills its picture in the same way,
    // so both inputs show the same colours apart from the JPEG's loss. 1203 x 811 leaves 3 columns
    // and 11 rows over after whole blocks of 16, so the edges are tried as well.
    std::mt19937 random(5);
    const std::unique_ptr<CDibSkin> picture = MakeDib(1203, 811);
    FillRandom(*picture, random);
    CPictureExtras turned;
    turned.exif = ExifWithOrientation(6);
    const std::string inputs[] = {MakeInput("photo.bmp", 1203, 811, 5),
                                  Written("photo.jpg", PictureFormat::Jpeg, *picture, turned)};
    for (const std::string& input : inputs) {
        // The treated pixels pass through a BMP, which loses none of them. A BMP does not carry
        // the EXIF block, so the extras for the expected file are read from the input itself.
        ASSERT_EQ(Run({"--threads", "1", input, Path("treated.bmp")}).exitCode, 0);
        Picture treated;
        ReadPicture(Path("treated.bmp"), treated);
        Picture read;
        ReadPicture(input, read);
        for (const char* sampling : {"444", "422", "420"}) {
            SCOPED_TRACE(input + " " + sampling);
            Bytes first;
            for (const char* threads : {"1", "2", "3", "16"}) {
                const RunResult result = Run({"--threads", threads, "--sampling", sampling, input, Path("out.jpg")});
                ASSERT_EQ(result.exitCode, 0) << result.err;
                const Bytes jpeg = ReadFileBytes(Path("out.jpg"));
                // The one-thread run comes first and sets the file that the runs with 2, 3 and 16
                // threads must equal.
                if (first.empty())
                    first = jpeg;
                EXPECT_EQ(jpeg, first) << threads << " threads";
            }
            Bytes expected;
            // The third character tells the three names apart: 4 in 444, 2 in 422, 0 in 420.
            const JpegSampling chosen = sampling[2] == '4'   ? JpegSampling::Full444
                                        : sampling[2] == '2' ? JpegSampling::Half422
                                                             : JpegSampling::Quarter420;
            // A copy for each sampling, since the next line changes it. The pixels in treated.bmp
            // are already upright, so the block must say so, as it does in the program's output.
            CPictureExtras extras = read.extras;
            MarkExifUpright(extras.exif);
            // 92 is the program's default quality, which applies because the runs above give no
            // --quality. With another number here the quantization tables, and so the files, would
            // differ.
            ASSERT_TRUE(EncodeJpeg(treated.dib, extras, 92, chosen, expected).Succeeded());
            EXPECT_EQ(first, expected);
            // More than one strip: a DRI marker in the headers.
            const auto dri = std::search(first.begin(), first.end(), std::begin(kDriMarker), std::end(kDriMarker));
            EXPECT_NE(dri, first.end());
        }
    }
}

// A JPEG output that the disk cannot take fails and says why, with the old
// file as it was and no temporary file left: a file-size limit stops the
// writing part of the way, a device that is full at once.
TEST_F(CorvaneApplyFormatsTest, JpegOutputThatDoesNotFitFailsAndKeepsTheOldFile)
{
    // The picture has close to a million pixels of random colour, which compress badly, so the
    // JPEG must outgrow the limit of 200 blocks set below.
    const std::string input = MakeInput("photo.bmp", 1203, 811, 5);
    const Bytes old = {'o', 'l', 'd'};
    ASSERT_TRUE(WriteFileBytes(Path("out.jpg"), old));
    // Ignored in the shell, SIGXFSZ stays ignored in the program, whose
    // writes past the limit then fail with EFBIG.
    const RunResult limited = Run({"--threads", "4", input, Path("out.jpg")}, "trap '' XFSZ; ulimit -f 200; ");
    EXPECT_NE(limited.exitCode, 0);
    // The message must give the reason and also state that the file was not changed; the next
    // check compares the bytes to see that this is true.
    EXPECT_NE(limited.err.find("file size limit exceeded; the file was not changed"), std::string::npos) << limited.err;
    EXPECT_EQ(ReadFileBytes(Path("out.jpg")), old);
    // Run has already removed the files that collected its output, so the input and the old output
    // are the two names that may remain. A third would be a temporary file left behind.
    for (const std::string& name : FolderListing(Path("")))
        EXPECT_TRUE(name == "photo.bmp" || name == "out.jpg") << name;

    // Writes to /dev/full fail with ENOSPC. With - as the output there is no extension to go by,
    // so --format has to name JPEG.
    const RunResult full = Run({"--threads", "4", "--format", "jpeg", input, "-"}, "", "/dev/full");
    EXPECT_NE(full.exitCode, 0);
    EXPECT_NE(full.err.find("No space left on device"), std::string::npos) << full.err;
}

// The first number after "what" in text, 0 where there is none.
double NumberAfter(const std::string& text, const std::string& what)
{
    // The first match counts, and atof stops at the first character that is not part of a number,
    // so 300x300 gives 300. A missing text gives 0, which is far from the values expected and
    // fails the caller's check.
    const std::size_t at = text.find(what);
    return at == std::string::npos ? 0 : std::atof(text.c_str() + at + what.size());
}

// The resolution goes from file to file, each format in its own unit:
// 300 dots per inch in JFIF, 11811 pixels per metre in PNG and BMP, then
// per centimetre in TIFF and per inch in JFIF again.
TEST_F(CorvaneApplyFormatsTest, ResolutionGoesFromFileToFile)
{
    auto dib = MakeDib(61, 47);
    std::mt19937 random(5);
    FillRandom(*dib, random);
    CPictureExtras extras;
    extras.resolution = {CPictureResolution::perInch, 300, 300};
    Written("a.jpg", PictureFormat::Jpeg, *dib, extras);
    // Each file is made from the one before it, so an error in one conversion carries on to the
    // end. 300 per inch is 300 / 0.0254 = 11811.02 per metre, stored as 11811, or 118.11 per
    // centimetre; times 2.54 that is 299.9994, which must round back to 300 in JFIF.
    const char* chain[] = {"a.jpg", "b.png", "c.bmp", "d.tif", "e.jpg", "f.tif", "g.png"};
    for (std::size_t i = 1; i < std::size(chain); ++i) {
        SCOPED_TRACE(chain[i]);
        const RunResult result = Run({"--runs", "0", Path(chain[i - 1]), Path(chain[i])});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        Picture written;
        ReadPicture(Path(chain[i]), written);
        // ReadPicture gives no extras for a BMP, so its resolution is checked in the info header.
        if (written.format == PictureFormat::Bmp) {
            EXPECT_EQ(written.dib.m_pInfoHeader->biXPelsPerMeter, 11811);
            EXPECT_EQ(written.dib.m_pInfoHeader->biYPelsPerMeter, 11811);
            continue;
        }
        const CPictureResolution& resolution = written.extras.resolution;
        // Of the two TIFF files, d.tif comes from a BMP and is in centimetres, while f.tif comes
        // from a JPEG and is in inches: the writer keeps the unit it is handed.
        const bool perInch = written.format == PictureFormat::Jpeg || std::string(chain[i]) == "f.tif";
        EXPECT_EQ(resolution.eUnit, perInch ? CPictureResolution::perInch : CPictureResolution::perCentimetre);
        EXPECT_NEAR(resolution.dX, perInch ? 300 : 118.11, 1e-4);
        EXPECT_NEAR(resolution.dY, perInch ? 300 : 118.11, 1e-4);
    }
    // After a second passage through inches the last PNG must again come to 11811 per metre, so
    // the rounding does not build up along the chain.
    EXPECT_EQ(PixelsPerMetreOf([&] {
                  Picture last;
                  ReadPicture(Path("g.png"), last);
                  return last.extras.resolution;
              }())
                  .nX,
              11811u);
    if (::access(kIdentify, X_OK) == 0) {
        EXPECT_NEAR(NumberAfter(IdentifyVerbose(Path("e.jpg")), "Resolution: "), 300, 1e-9);
        EXPECT_NEAR(NumberAfter(IdentifyVerbose(Path("b.png")), "Resolution: "), 118.11, 1e-3);
        EXPECT_NEAR(NumberAfter(IdentifyVerbose(Path("d.tif")), "Resolution: "), 118.11, 1e-3);
    }
    if (::access(kTiffinfo, X_OK) == 0) {
        const std::string listing = Path("tiffinfo.txt");
        const std::string command =
            std::string(kTiffinfo) + " " + ShellQuoted(Path("f.tif")) + " > " + ShellQuoted(listing) + " 2>&1";
        // The unit is checked as well as the number, since 300 under the wrong unit would be
        // another resolution.
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string info = ReadFileText(listing);
        EXPECT_NEAR(NumberAfter(info, "Resolution: "), 300, 1e-3) << info;
        EXPECT_NE(info.find("pixels/inch"), std::string::npos) << info;
    }
}

// TIFF files that cannot be read say why, and nothing is written.
TEST_F(CorvaneApplyFormatsTest, TiffThatCannotBeReadSaysWhyAndNothingIsWritten)
{
    const std::string photo = MakePicture("photo.tif", PictureFormat::Tiff, false, false);
    Bytes cut = ReadFileBytes(photo);
    // Half the file leaves the signature in place, so it is still taken for a TIFF and fails in
    // the decoder.
    cut.resize(cut.size() / 2);
    ASSERT_TRUE(WriteFileBytes(Path("cut.tif"), cut));
    // A big-endian TIFF header that points to a directory at byte 8 with no entries, so nothing
    // describes a picture. It is named .bmp, yet the message must speak of TIFF, because the
    // content decides.
    ASSERT_TRUE(WriteFileBytes(Path("header.bmp"), Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0}));
    // For the cut file the text is checked just as far as the colon, which leaves open which of
    // the decoder's checks stops it.
    const struct {
        const char* input;
        const char* reason;
    } cases[] = {
        {"cut.tif", ": "},
        {"header.bmp", ": not a TIFF image that can be read ("},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.input);
        const RunResult result = Run({Path(test.input), Path("out.png")});
        EXPECT_EQ(result.exitCode, 1);
        // rfind with position 0 asks whether the text starts with this message, so nothing may be
        // printed ahead of it.
        EXPECT_EQ(result.err.rfind("corvane-apply: cannot read '" + Path(test.input) + "'" + test.reason, 0), 0u)
            << result.err;
        EXPECT_FALSE(fs::exists(Path("out.png")));
    }
}

// Refused from the name alone: the input is not even looked at.
TEST_F(CorvaneApplyFormatsTest, OutputThatCannotBeWrittenAsNamedIsRefusedBeforeAnyWork)
{
    const CArgumentError::Result unknown = CArgumentError::outputExtensionUnknown;
    const CArgumentError::Result mismatch = CArgumentError::formatMismatch;
    // The input missing.bmp does not exist. A program that tried to open it first would report a
    // file error, with exit code 1 as for unreadable input, instead of 2 for a bad command line.
    const BadArguments cases[] = {
        {{"missing.bmp", "out.gif"}, unknown, "", "out.gif"},
        {{"missing.bmp", "out.webp"}, unknown, "", "out.webp"},
        {{"missing.bmp", "out.bmp.part"}, unknown, "", "out.bmp.part"},
        {{"--format", "png", "missing.bmp", "out.jpg"}, mismatch, "--format", "out.jpg"},
        {{"--format", "gif", "missing.bmp", "-"}, CArgumentError::unknownFormat, "--format", "gif"},
        {{"--format", "tiff", "missing.bmp", "out.png"}, mismatch, "--format", "out.png"},
        {{"--sampling", "411", "missing.bmp", "out.jpg"}, CArgumentError::unknownSampling, "--sampling", "411"},
        {{"missing.bmp", "out.jpg", "--sampling"}, CArgumentError::missingValue, "--sampling", ""},
    };
    for (const BadArguments& bad : cases) {
        SCOPED_TRACE(bad.arguments.back());
        // The names are relative, so the shell first moves into the temporary folder. A file
        // written by mistake would land there and show up in the listing at the end.
        const RunResult result = Run(bad.arguments, "cd " + ShellQuoted(m_dir.string()) + " && ");
        EXPECT_EQ(result.exitCode, 2);
        ExpectRefusal(bad);
    }
    // The format that --format chose is told apart from the extension's.
    const auto parsed = ParseApplyArguments({"--format", "tiff", "missing.bmp", "out.png"});
    ASSERT_TRUE(std::holds_alternative<CArgumentError>(parsed));
    EXPECT_EQ(std::get<CArgumentError>(parsed).eFormat, PictureFormat::Tiff);
    EXPECT_EQ(Listing(), std::vector<std::string>{});
}

TEST_F(CorvaneApplyFormatsTest, FormatOptionChoosesWhatStandardOutputGets)
{
    const std::string input = MakePicture("photo.png", PictureFormat::Png, false, false);
    // The bytes each format starts with. Without --format, standard output gets a BMP although the
    // input is a PNG, so the input's format is not carried over. The names are accepted in either
    // case and in their short forms.
    const struct {
        std::vector<std::string> arguments;
        Bytes start;
    } cases[] = {
        {{}, {'B', 'M'}},
        {{"--format", "png"}, {0x89, 'P', 'N', 'G'}},
        {{"--format", "JPEG"}, {0xFF, 0xD8, 0xFF}},
        {{"--format=jpg"}, {0xFF, 0xD8, 0xFF}},
        {{"--format", "tiff"}, {'I', 'I', 42, 0}},
        {{"--format=TIF"}, {'I', 'I', 42, 0}},
    };
    for (const auto& test : cases) {
        std::vector<std::string> arguments = test.arguments;
        arguments.insert(arguments.end(), {"-", "-"});
        // The redirection applies to the shell itself and is inherited by the program that
        // replaces it. It has to be done this way because the setup comes ahead of the command
        // that Run builds.
        const RunResult result = Run(arguments, "exec < " + ShellQuoted(input) + "; ");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        ASSERT_GE(result.out.size(), test.start.size());
        // The start is copied into Bytes before comparing, because plain char may be signed and
        // 0x89 or 0xFF would then not equal the expected numbers.
        EXPECT_EQ(Bytes(result.out.begin(), result.out.begin() + static_cast<std::ptrdiff_t>(test.start.size())),
                  test.start);
    }
}

TEST_F(CorvaneApplyFormatsTest, NewOptionsStateTheirWholeRange)
{
    const CArgumentError::Result range = CArgumentError::valueOutOfRange;
    const CArgumentError::Result missing = CArgumentError::missingValue;
    // The last two numbers are the range that the error must carry, and it is given even when the
    // value is missing. The refused values lie just outside: 0 and 101 for 1 to 100, 0 and
    // 2147483647 for 1 to 2147483646.
    const BadArguments cases[] = {
        {{"-x", "a.bmp", "b.bmp"}, CArgumentError::invalidShortOption, "-x", ""},
        {{"--quality", "0", "a.bmp", "b.bmp"}, range, "--quality", "0", 1, 100},
        {{"--quality", "101", "a.bmp", "b.bmp"}, range, "--quality", "101", 1, 100},
        {{"--seed", "0", "a.bmp", "b.bmp"}, range, "--seed", "0", 1, 2147483646},
        {{"--seed", "2147483647", "a.bmp", "b.bmp"}, range, "--seed", "2147483647", 1, 2147483646},
        {{"a.bmp", "b.bmp", "--quality"}, missing, "--quality", "", 1, 100},
        {{"--s", "3", "a.bmp", "b.bmp"}, CArgumentError::ambiguousOption, "--s", ""},
        {{"--version=2"}, CArgumentError::optionTakesNoValue, "--version", ""},
        {{"-o"}, missing, "-o", ""},
        {{"-o", "out"}, CArgumentError::missingBatchInput, "-o", ""},
        {{"-o", "out", "-"}, CArgumentError::standardInputInBatch, "-o", "-"},
    };
    for (const BadArguments& bad : cases) {
        SCOPED_TRACE(bad.arguments.front() + " " + bad.arguments.back());
        const RunResult result = Run(bad.arguments);
        EXPECT_EQ(result.exitCode, 2);
        ExpectRefusal(bad);
        EXPECT_NE(result.err.find("Try 'corvane-apply --help'"), std::string::npos);
    }
    // An abbreviation that starts several options names them all.
    const auto parsed = ParseApplyArguments({"--s", "3", "a.bmp", "b.bmp"});
    ASSERT_TRUE(std::holds_alternative<CArgumentError>(parsed));
    // Vectors compare element by element, so this fixes the order of the names as well, which is
    // not alphabetical.
    EXPECT_EQ(std::get<CArgumentError>(parsed).possibilities,
              (std::vector<std::string>{"--smoothness", "--seed", "--sampling"}));
    EXPECT_EQ(Listing(), std::vector<std::string>{});
}

TEST_F(CorvaneApplyFormatsTest, VersionIsPrinted)
{
    const RunResult result = Run({"--version"});
    EXPECT_EQ(result.exitCode, 0);
    // The version is joined to the text at compile time, so CORVANE_VERSION has to be defined as a
    // string literal for the build of the tests.
    EXPECT_EQ(result.out, "corvane-apply " CORVANE_VERSION "\n");
    EXPECT_EQ(result.err, "");
}

// Abbreviations, the bounds of the new ranges, "--" before a name that
// starts with a dash, and the seed: the default start is --seed 1, another
// start another grain.
TEST_F(CorvaneApplyFormatsTest, AbbreviationsBoundsAndSeedGiveTheirBytes)
{
    const std::string input = MakeInput("-dash.bmp", 40, 31, 9);
    ASSERT_EQ(Run({"--", input, Path("plain.bmp")}).exitCode, 0);
    const Bytes plain = ReadFileBytes(Path("plain.bmp"));
    // Ties the default run to the reference effect first; the cases below are then compared with
    // these bytes alone.
    EXPECT_EQ(plain, Expected(input, 5, 2, 40, 1));
    // --quality has no bearing on a BMP, so both ends of its range are accepted and change
    // nothing. The largest seed must be accepted too, and give a grain that differs from the
    // default.
    const struct {
        std::vector<std::string> options;
        bool samePlain;
    } cases[] = {
        {{"--seed", "1"}, true},    {{"--det", "5", "--smo=2", "--cent", "40", "--seed=1"}, true},
        {{"--quality", "1"}, true}, {{"--quality", "100"}, true},
        {{"--seed", "2"}, false},   {{"--seed", "2147483646"}, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.options.front() + " " + test.options.back());
        std::vector<std::string> arguments = test.options;
        arguments.insert(arguments.end(), {"--", input, Path("out.bmp")});
        const RunResult result = Run(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The comparison is reduced to a yes or no because some cases expect equal files and
        // others different ones.
        EXPECT_EQ(ReadFileBytes(Path("out.bmp")) == plain, test.samePlain);
    }
}

}  // namespace

namespace {

// One stored orientation and what must become of it, in the size of the output and in its EXIF
// block.
struct OrientationRun {
    const char* input;
    std::uint16_t orientation;
    // The output's size: turned for 6, as it was stored otherwise.
    CSize size;
    // What the output's EXIF says.
    std::uint16_t written;
};

// A camera's picture stored sideways is treated and written upright, its
// EXIF block saying so; one already upright, or whose orientation is no
// value of 1..8, is treated as it was stored and its block kept as it was.
TEST_F(CorvaneApplyFormatsTest, PicturesAreTreatedAndWrittenUpright)
{
    // Orientation 6 is a quarter turn, so 61 x 47 becomes 47 x 61 and the block is rewritten to 1.
    // 9 lies outside 1 to 8: the size stays and the 9 is handed on. PNG and JPEG are both tried
    // sideways.
    const OrientationRun runs[] = {
        {"sideways.png", 6, CSize(47, 61), 1},
        {"sideways.jpg", 6, CSize(47, 61), 1},
        {"upright.png", 1, CSize(61, 47), 1},
        {"damaged.png", 9, CSize(61, 47), 9},
    };
    for (const OrientationRun& run : runs) {
        SCOPED_TRACE(run.input);
        std::mt19937 random(7);
        auto dib = MakeDib(61, 47);
        FillRandom(*dib, random);
        CPictureExtras extras;
        extras.exif = ExifWithOrientation(run.orientation);
        extras.icc = MinimalIccProfile();
        // Here the name does choose the format of the input, so a new row needs a name with a
        // known extension; value() throws on an empty result.
        const PictureFormat format = FormatOfExtension(run.input).value();
        if (format == PictureFormat::Png)
            for (int i = 0; i < 61 * 47; ++i)
                extras.alpha.push_back(static_cast<std::uint8_t>(random()));
        Bytes bytes;
        ASSERT_TRUE(format == PictureFormat::Png ? EncodePng(*dib, extras, bytes).Succeeded()
                                                 : EncodeJpeg(*dib, extras, 95, bytes).Succeeded());
        ASSERT_TRUE(WriteFileBytes(Path(run.input), bytes));

        const RunResult result = Run({Path(run.input), Path("out.png")});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        Picture written;
        ReadPicture(Path("out.png"), written);
        EXPECT_EQ(written.dib.GetSizeInPixels(), run.size);
        // The whole block is compared, not just the orientation, so nothing else in it may change
        // when the value is rewritten.
        EXPECT_EQ(written.extras.exif, ExifWithOrientation(run.written));
        EXPECT_EQ(written.extras.icc, MinimalIccProfile());

        // The effect worked on the picture as it is seen: its grain lies
        // where it does on a picture stored upright.
        Picture expected;
        ReadPicture(Path(run.input), expected);
        // The pixels and alpha are turned before the effect runs. For 1 and 9 the stored picture
        // is used as it is, which is what the program must do with them.
        if (run.orientation == 6) {
            ASSERT_TRUE(TurnPixelsUpright(expected.dib, expected.extras.alpha, 6));
        }
        CRandomSourceState source;
        CSkinEffectRun run;
        ASSERT_EQ(run.Execute(expected.dib, CSkinEffectParameters(), &source), SkinEffectResult::Applied);
        EXPECT_EQ(BitsOf(written.dib), BitsOf(expected.dib));
        EXPECT_EQ(written.extras.alpha, expected.extras.alpha);
        fs::remove(Path("out.png"));
    }
}

}  // namespace
