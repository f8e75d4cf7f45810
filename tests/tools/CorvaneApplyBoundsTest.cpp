// corvane-apply on small files made to cost far more than their bytes: each
// is refused at once, as a file and through a pipe, under a memory cap that
// any of the costs they used to have would pass, and a refusal by the bounds
// on a picture's size names the option that lifts them.

#include "codecs/TiffCodec.h"
#include "dib/PlainDib.h"
#include "tests/codecs/HostileFiles.h"
#include "tests/tools/CorvaneApplyFixture.h"

#include <cstdlib>

namespace {

class CorvaneApplyBoundsTest : public CorvaneApplyTest {
protected:
    // Shell commands ahead of the program: the memory cap, and the input
    // through a pipe when bPipe.
    static std::string Setup(const std::string& input, bool bPipe)
    {
#if defined(__SANITIZE_ADDRESS__)
        // The address sanitizer needs its address space; its allocator
        // refuses large blocks instead.
        const char* pszOptions = std::getenv("ASAN_OPTIONS");
        std::string setup = "export ASAN_OPTIONS=" +
                            ShellQuoted(std::string(pszOptions ? pszOptions : "") + ":max_allocation_size_mb=64") +
                            "; ";
#else
        std::string setup = "ulimit -v 200000; ";
#endif
        if (bPipe)
            setup += "cat " + ShellQuoted(input) + " | ";
        return setup;
    }
};

struct BoundsCase {
    const char* name;
    const char* file;
    Bytes bytes;
    CCodecOutcome::Result reason;
    // Refused by the bounds that --no-size-limits lifts.
    bool beyondBounds;
};

TEST_F(CorvaneApplyBoundsTest, HostileFilesAreRefusedAtOnceAsFilesAndThroughPipes)
{
    const Bytes cut = hostile::WithJpegSize(hostile::ProgressiveColourJpeg(256, 256), 16384, 16384);
    const BoundsCase cases[] = {
        {"tEXt of 2 GB", "text.png", hostile::PngWithHugeChunk("tEXt"), CCodecOutcome::chunkPastEnd, false},
        {"eXIf of 2 GB", "exif.png", hostile::PngWithHugeChunk("eXIf"), CCodecOutcome::chunkPastEnd, false},
        {"interlaced 16384 squared without data", "interlaced.png",
         hostile::InterlacedTransparentPalettePng(16384, false, 32768), CCodecOutcome::farMoreThanInput, true},
        {"progressive JPEG cut to 700 bytes", "cut.jpg", Bytes(cut.begin(), cut.begin() + 700),
         CCodecOutcome::farMoreThanInput, true},
        {"704 scans", "scans.jpg", hostile::ProgressiveGreyJpeg(256, 256, 704, true), CCodecOutcome::tooManyScans,
         true},
        {"palette index beyond the palette", "palette.png", hostile::PngUsingPaletteIndex(9),
         CCodecOutcome::paletteIndexBeyond, false},
    };
    for (const BoundsCase& c : cases) {
        const std::string input = Path(c.file);
        ASSERT_TRUE(WriteFileBytes(input, c.bytes));
        for (bool bPipe : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bPipe ? " through a pipe" : " as a file"));
            const RunResult result = Run({bPipe ? "-" : input, Path("out.png")}, Setup(input, bPipe));
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_FALSE(fs::exists(Path("out.png")));
            const JobOutcome outcome = Outcome({bPipe ? "-" : input, Path("out.png")}, Setup(input, bPipe));
            EXPECT_EQ(outcome.result, CFileOutcome::pictureRefused);
            EXPECT_EQ(outcome.codec, c.reason);
            EXPECT_EQ(outcome.beyondBounds, c.beyondBounds);
            EXPECT_FALSE(fs::exists(Path("out.png")));
        }
        fs::remove(input);
    }
}

// A PNG of 5793 x 5793 and a BMP of 8193 x 4096 in a few kilobytes, just
// beyond the floor of 2^25 pixels, are beyond the bounds; --no-size-limits
// reads them.
TEST_F(CorvaneApplyBoundsTest, NoSizeLimitsReadsWhatTheBoundsRefuse)
{
    const std::string png = Path("wide.png");
    ASSERT_TRUE(WriteFileBytes(png, hostile::InterlacedTransparentPalettePng(5793, true)));
    BmpRecipe runLengths = Indexed8(8193, 4096, 2, 2);
    runLengths.compression = BI_RLE8;
    runLengths.bits.assign(4096, 0);
    const std::string bmp = Path("wide.bmp");
    ASSERT_TRUE(WriteFileBytes(bmp, BuildBmp(runLengths)));
    for (const std::string& input : {png, bmp}) {
        SCOPED_TRACE(input);
        const RunResult refused = Run({input, Path("out.bmp")});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_FALSE(fs::exists(Path("out.bmp")));
        const JobOutcome outcome = Outcome({input, Path("out.bmp")});
        if (input == png) {
            EXPECT_EQ(outcome.result, CFileOutcome::pictureRefused);
            EXPECT_EQ(outcome.codec, CCodecOutcome::farMoreThanInput);
            EXPECT_TRUE(outcome.beyondBounds);
        } else {
            EXPECT_EQ(outcome.result, CFileOutcome::bmpRefused);
            EXPECT_EQ(outcome.bmpRead, CDibReadOutcome::beyondPictureBounds);
        }
        EXPECT_FALSE(fs::exists(Path("out.bmp")));
    }
    // Read, and written back unchanged.
    const RunResult read = Run({"--no-size-limits", "--runs", "0", png, Path("out.bmp")});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    const Bytes written = ReadFileBytes(Path("out.bmp"));
    ASSERT_GE(written.size(), 26u);
    EXPECT_EQ(written[18] | written[19] << 8, 5793);
    EXPECT_EQ(written[22] | written[23] << 8, 5793);
    // The run-length BMP is read, and then refused by the effect, which
    // treats 24-bit pictures only.
    const RunResult effect = Run({"--no-size-limits", bmp, Path("out2.bmp")});
    EXPECT_EQ(effect.exitCode, 1);
    const JobOutcome treated = Outcome({"--no-size-limits", bmp, Path("out2.bmp")});
    EXPECT_EQ(treated.result, CFileOutcome::notTreated);
    EXPECT_EQ(treated.effect, SkinEffectResult::NotPlain24Bit);
}

// A Deflate TIFF of 5793 x 5793 black pixels takes about 100 kB: beyond the
// bounds, which --no-size-limits lifts for TIFF as for the other formats;
// cut to a third, no option reads it, since its strips could not hold the
// picture.
TEST_F(CorvaneApplyBoundsTest, NoSizeLimitsLiftsTheBoundsOfTiffToo)
{
    CDibSkin dib;
    ASSERT_TRUE(AllocatePlain24BitDib(dib, 5793, 5793));
    Bytes tiff;
    ASSERT_TRUE(EncodeTiff(dib, CPictureExtras(), tiff).Succeeded());
    dib.Clear();
    const std::string input = Path("wide.tif");
    ASSERT_TRUE(WriteFileBytes(input, tiff));
    const RunResult refused = Run({input, Path("out.png")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_FALSE(fs::exists(Path("out.png")));
    const JobOutcome bounded = Outcome({input, Path("out.png")});
    EXPECT_EQ(bounded.result, CFileOutcome::pictureRefused);
    EXPECT_EQ(bounded.codec, CCodecOutcome::farMoreThanInput);
    EXPECT_TRUE(bounded.beyondBounds);
    EXPECT_FALSE(fs::exists(Path("out.png")));

    const RunResult read = Run({"--no-size-limits", "--runs", "0", input, Path("out.png")});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    const Bytes written = ReadFileBytes(Path("out.png"));
    ASSERT_GE(written.size(), 24u);
    // The PNG header's width and height.
    EXPECT_EQ(written[18] << 8 | written[19], 5793);
    EXPECT_EQ(written[22] << 8 | written[23], 5793);

    const std::string cut = Path("cut.tif");
    ASSERT_TRUE(WriteFileBytes(cut, Bytes(tiff.begin(), tiff.begin() + static_cast<std::ptrdiff_t>(tiff.size() / 3))));
    const RunResult short_ = Run({"--no-size-limits", cut, Path("cut.png")});
    EXPECT_EQ(short_.exitCode, 1);
    EXPECT_FALSE(fs::exists(Path("cut.png")));
    // Refused by a check that no option lifts.
    const JobOutcome cutShort = Outcome({"--no-size-limits", cut, Path("cut.png")});
    EXPECT_EQ(cutShort.result, CFileOutcome::pictureRefused);
    EXPECT_FALSE(cutShort.beyondBounds);
    EXPECT_FALSE(fs::exists(Path("cut.png")));
}

}  // namespace

namespace {

// An interlaced picture with transparency, of 33.5 megapixels at the floor,
// is read into its rows and its alpha plane as its passes arrive, with no
// copy of the whole picture beside them: within 200 MB of address space,
// where a copy of four bytes a pixel would need 130 MB more.
TEST_F(CorvaneApplyBoundsTest, InterlacedTransparentPictureNeedsNoCopyOfItself)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs its address space; the cap is tried in the Release build";
#else
    const std::string input = Path("interlaced.png");
    ASSERT_TRUE(WriteFileBytes(input, hostile::InterlacedTransparentPalettePng(5792, true)));
    const RunResult result = Run({"--runs", "0", input, Path("out.bmp")}, "ulimit -v 200000; ");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(fs::file_size(Path("out.bmp")), 54u + 5792u * 5792u * 3u);
#endif
}

}  // namespace
