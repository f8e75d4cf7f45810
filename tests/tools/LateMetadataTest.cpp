// A PNG whose EXIF block follows the image data, as PNG allows, gives its
// block to every result, as one whose block comes first does.

#include "codecs/CodecOutcomeText.h"
#include "codecs/JpegCodec.h"
#include "codecs/PictureFormat.h"
#include "codecs/PngCodec.h"

#include "tests/support/MemoryByteSource.h"
#include "tests/support/PictureMetadata.h"
#include "tests/tools/CorvaneApplyFixture.h"

namespace {

// Encodes a picture with EXIF, has the eXIf chunk placed after the image data, runs the program on
// that file and decodes what it wrote, so the block must survive both its reading and its writing.
TEST_F(CorvaneApplyTest, ExifAfterThePngImageDataGoesOnToTheResult)
{
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(4);
    auto dib = MakeDib(23, 11);
    FillRandom(*dib, random);
    CPictureExtras extras;
    extras.exif = MinimalExif();
    Bytes png;
    ASSERT_TRUE(EncodePng(*dib, extras, png).Succeeded());
    const Bytes late = WithPngChunkAfterImageData(png, "eXIf");
    ASSERT_FALSE(late.empty());
    const std::string input = Path("late.png");
    ASSERT_TRUE(WriteFileBytes(input, late));

    // One late block must reach both encoders, since PNG and JPEG each store EXIF in their own
    // way.
    for (const char* output : {"out.png", "out.jpg"}) {
        SCOPED_TRACE(output);
        const RunResult result = Run({input, Path(output)});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Bytes written = ReadFileBytes(Path(output));
        CMemorySource source(written);
        CDibSkin decoded;
        CPictureExtras decodedExtras;
        // The written bytes choose the decoder, not the output's name; whatever is not PNG goes to
        // the JPEG decoder.
        const CCodecOutcome outcome = FormatOfContent(written.data(), written.size()) == PictureFormat::Png
                                          ? DecodePng(source, CDecodeLimits(), decoded, decodedExtras)
                                          : DecodeJpeg(source, CDecodeLimits(), decoded, decodedExtras);
        ASSERT_TRUE(outcome.Succeeded()) << DescribeCodecOutcome(outcome);
        // Equality also catches a block that arrives cut or altered.
        EXPECT_EQ(decodedExtras.exif, MinimalExif());
    }
}

}  // namespace
