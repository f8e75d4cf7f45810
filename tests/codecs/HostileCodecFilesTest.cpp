// Small files made to cost the readers far more than their bytes are refused
// at once, as a file and as a pipe, with the bound they pass; files within
// the bounds but beyond the floor are read, through a pipe as well.

#include "codecs/CodecOutcomeText.h"
#include "codecs/JpegCodec.h"
#include "codecs/PictureFormat.h"
#include "codecs/PngCodec.h"
#include "dib/Dib.h"
#include "dib/PlainDib.h"

#include "tests/codecs/HostileFiles.h"
#include "tests/support/MemoryByteSource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// The source that the readers are given, counting its reads, and the
// largest block asked for at once.
class CCountingSource : public CMemorySource {
public:
    using CMemorySource::CMemorySource;
    std::size_t Read(void* pBuffer, std::size_t nCount) override
    {
        ++m_nReads;
        return CMemorySource::Read(pBuffer, nCount);
    }
    std::size_t m_nReads = 0;
};

struct Decoded {
    CCodecOutcome outcome;
    CDibSkin dib;
    CPictureExtras extras;
    std::size_t nReads = 0;
};

// bPipe: the length is not told, as for standard input.
void Decode(const Bytes& bytes, bool bPipe, Decoded& decoded, bool bBounded = true)
{
    CCountingSource source(bytes);
    CDecodeLimits limits;
    limits.nInputBytes = bPipe ? 0 : bytes.size();
    limits.bBounded = bBounded;
    const std::optional<PictureFormat> format = FormatOfContent(bytes.data(), bytes.size());
    decoded.outcome = format == PictureFormat::Png ? DecodePng(source, limits, decoded.dib, decoded.extras)
                                                   : DecodeJpeg(source, limits, decoded.dib, decoded.extras);
    decoded.nReads = source.m_nReads;
}

struct HostileCase {
    const char* name;
    Bytes bytes;
    // Why it is refused, as a file and as a pipe.
    CCodecOutcome::Result result;
    // The numbers behind it: the chunk's type, or the input's bytes that
    // the refusal names (0 where it is not checked).
    const char* chunkType;
    std::uint64_t fileInputBytes;
    std::uint64_t pipeInputBytes;
    // Refused by the bounds that --no-size-limits lifts.
    bool beyondBounds;
};

// Each is refused with its reason and leaves no picture. The cost is
// watched by corvane-apply's tests and by bench/hostile_inputs.sh.
TEST(HostileCodecFilesTest, SmallHostileFilesAreRefusedWithTheirReason)
{
    const Bytes cutProgressive = hostile::WithJpegSize(hostile::ProgressiveColourJpeg(256, 256), 16384, 16384);
    const CCodecOutcome::Result farMore = CCodecOutcome::farMoreThanInput;
    const HostileCase cases[] = {
        {"tEXt of 2 GB", hostile::PngWithHugeChunk("tEXt"), CCodecOutcome::chunkPastEnd, "tEXt", 0, 0, false},
        {"zTXt of 2 GB", hostile::PngWithHugeChunk("zTXt"), CCodecOutcome::chunkPastEnd, "zTXt", 0, 0, false},
        {"iCCP of 2 GB", hostile::PngWithHugeChunk("iCCP"), CCodecOutcome::chunkPastEnd, "iCCP", 0, 0, false},
        {"eXIf of 2 GB", hostile::PngWithHugeChunk("eXIf"), CCodecOutcome::chunkPastEnd, "eXIf", 0, 0, false},
        {"interlaced 16384 squared, no data, 32 KB", hostile::InterlacedTransparentPalettePng(16384, false, 32768),
         farMore, nullptr, 32768, 32768, true},
        {"interlaced 16384 squared, no data, 72 bytes", hostile::InterlacedTransparentPalettePng(16384, false), farMore,
         nullptr, 72, 72, true},
        {"interlaced 16384 squared, all its data", hostile::InterlacedTransparentPalettePng(16384, true), farMore,
         nullptr, 0, 0, true},
        {"progressive JPEG of 16384 squared cut to 700 bytes",
         Bytes(cutProgressive.begin(), cutProgressive.begin() + 700), farMore, nullptr, 700, 700, true},
        {"arithmetic JPEG of 704 scans declaring 16384 squared",
         hostile::WithJpegSize(hostile::ProgressiveGreyJpeg(64, 64, 704, true), 16384, 16384), farMore, nullptr, 0, 0,
         true},
        {"arithmetic JPEG of 704 scans", hostile::ProgressiveGreyJpeg(256, 256, 704, true), CCodecOutcome::tooManyScans,
         nullptr, 0, 0, true},
        {"progressive JPEG of 8192 x 4096 in full colour in 6 KB",
         hostile::WithJpegSize(hostile::ProgressiveColourJpeg(256, 256, true), 8192, 4096),
         CCodecOutcome::decoderMemoryBound, nullptr, 0, 0, true},
        {"palette index beyond the palette", hostile::PngUsingPaletteIndex(7), CCodecOutcome::paletteIndexBeyond,
         nullptr, 0, 0, false},
    };
    for (const HostileCase& c : cases) {
        for (bool bPipe : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bPipe ? " through a pipe" : " as a file"));
            Decoded decoded;
            Decode(c.bytes, bPipe, decoded);
            const CCodecOutcome& outcome = decoded.outcome;
            EXPECT_EQ(outcome.nResult, c.result) << DescribeCodecOutcome(outcome);
            if (c.chunkType) {
                EXPECT_EQ(std::string(outcome.achChunkType, 4), c.chunkType);
            }
            if (c.result == farMore) {
                EXPECT_EQ(outcome.bLengthKnown, !bPipe);
                if (c.fileInputBytes != 0) {
                    EXPECT_EQ(outcome.nInputBytes, bPipe ? c.pipeInputBytes : c.fileInputBytes);
                }
            }
            EXPECT_EQ(outcome.bBeyondBounds, c.beyondBounds) << DescribeCodecOutcome(outcome);
            EXPECT_EQ(decoded.dib.m_pBits, nullptr);
        }
    }
}

// Scans up to the bound are read; one more is refused, unless the bounds are
// lifted.
TEST(HostileCodecFilesTest, ScansAreBoundedAtOneHundred)
{
    for (bool bArithmetic : {false, true}) {
        SCOPED_TRACE(bArithmetic ? "arithmetic" : "Huffman");
        Decoded within;
        Decode(hostile::ProgressiveGreyJpeg(64, 48, 100, bArithmetic), false, within);
        EXPECT_TRUE(within.outcome.Succeeded()) << DescribeCodecOutcome(within.outcome);
        EXPECT_EQ(within.dib.GetSizeInPixels(), CSize(64, 48));
        const Bytes beyond = hostile::ProgressiveGreyJpeg(64, 48, 101, bArithmetic);
        Decoded refused;
        Decode(beyond, false, refused);
        EXPECT_EQ(refused.outcome.nResult, CCodecOutcome::tooManyScans) << DescribeCodecOutcome(refused.outcome);
        EXPECT_EQ(refused.outcome.nLimit, 100u);
        EXPECT_TRUE(refused.outcome.bBeyondBounds);
        Decoded lifted;
        Decode(beyond, false, lifted, false);
        EXPECT_TRUE(lifted.outcome.Succeeded()) << DescribeCodecOutcome(lifted.outcome);
    }
}

// A palette index within the palette is read; one beyond it, at any bit
// depth of libpng's own bad palette files, is refused rather than painted
// black.
TEST(HostileCodecFilesTest, PaletteIndexBeyondThePaletteIsRefused)
{
    Decoded last;
    Decode(hostile::PngUsingPaletteIndex(1), false, last);
    ASSERT_TRUE(last.outcome.Succeeded()) << DescribeCodecOutcome(last.outcome);
    // The index sits in the second row's first pixel: green, as blue, green,
    // red.
    EXPECT_EQ(Plain24BitRowFromTop(last.dib, 1)[1], 200);
    Decoded beyond;
    Decode(hostile::PngUsingPaletteIndex(2), false, beyond);
    EXPECT_EQ(beyond.outcome.nResult, CCodecOutcome::paletteIndexBeyond) << DescribeCodecOutcome(beyond.outcome);
    EXPECT_EQ(beyond.outcome.nIndex, 2);
    EXPECT_EQ(beyond.outcome.nColours, 2);

    const std::filesystem::path badpal = std::filesystem::path(CORVANE_SHARED_DIR) / "pngsuite/testpngs/badpal";
    if (!std::filesystem::is_directory(badpal))
        GTEST_SKIP() << badpal << " is absent; libpng's bad palette files are not tried";
    int tried = 0;
    for (const auto& entry : std::filesystem::directory_iterator(badpal)) {
        SCOPED_TRACE(entry.path().filename().string());
        Decoded decoded;
        Decode(ReadFileBytes(entry.path().string()), false, decoded);
        // Each either holds no index beyond its palette or is refused
        // saying so; none is read with black pixels.
        if (!decoded.outcome.Succeeded()) {
            EXPECT_EQ(decoded.outcome.nResult, CCodecOutcome::paletteIndexBeyond)
                << DescribeCodecOutcome(decoded.outcome);
            ++tried;
        }
    }
    EXPECT_GE(tried, 4);
}

// Through a pipe a picture beyond the floor is read once enough of it has
// arrived: the bytes read ahead to decide come again to the decoder.
TEST(HostileCodecFilesTest, PipeBeyondTheFloorIsReadOnceItsBytesHaveArrived)
{
    const std::uint32_t width = 8193;
    const std::uint32_t height = 4096;
    // Noise at quality 100 takes several bits a pixel: far more than the
    // bound asks.
    const Bytes jpeg = hostile::NoiseGreyJpeg(width, height);
    const std::uint64_t needed = InputBytesNeededForPixels(std::uint64_t{width} * height);
    ASSERT_GT(jpeg.size(), needed);
    Decoded fromFile;
    Decode(jpeg, false, fromFile);
    ASSERT_TRUE(fromFile.outcome.Succeeded()) << DescribeCodecOutcome(fromFile.outcome);
    Decoded fromPipe;
    Decode(jpeg, true, fromPipe);
    ASSERT_TRUE(fromPipe.outcome.Succeeded()) << DescribeCodecOutcome(fromPipe.outcome);
    EXPECT_EQ(std::memcmp(fromFile.dib.m_pBits, fromPipe.dib.m_pBits, fromFile.dib.m_dwImageBytes), 0);

    // The same picture's bytes cut to one fewer than the bound asks for.
    const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(needed) - 1);
    Decoded cutPipe;
    Decode(cut, true, cutPipe);
    EXPECT_EQ(cutPipe.outcome.nResult, CCodecOutcome::farMoreThanInput) << DescribeCodecOutcome(cutPipe.outcome);
    EXPECT_FALSE(cutPipe.outcome.bLengthKnown);
    EXPECT_TRUE(cutPipe.outcome.bBeyondBounds);
}

// libpng reads a chunk in many small pieces (an eXIf chunk byte by byte);
// the source is asked for a few large ones.
TEST(HostileCodecFilesTest, PngIsReadInLargePieces)
{
    const std::size_t exifBytes = 10u << 20;
    for (bool bPipe : {false, true}) {
        SCOPED_TRACE(bPipe ? "through a pipe" : "as a file");
        Decoded decoded;
        Decode(hostile::PngWithExif(exifBytes), bPipe, decoded);
        ASSERT_TRUE(decoded.outcome.Succeeded()) << DescribeCodecOutcome(decoded.outcome);
        EXPECT_EQ(decoded.extras.exif.size(), exifBytes);
        EXPECT_LE(decoded.nReads, exifBytes / (64 * 1024) + 8);
    }
}

// An interlaced transparent picture is spread from its seven passes into
// the rows and the alpha plane as libpng's own interlace handling does.
TEST(HostileCodecFilesTest, InterlacedPassesLandWhereTheyBelong)
{
    // 13 x 11 RGBA: every pass holds pixels, and the last column and row
    // are reached by few of them.
    const std::uint32_t width = 13;
    const std::uint32_t height = 11;
    CDibSkin dib;
    ASSERT_TRUE(AllocatePlain24BitDib(dib, width, height));
    CPictureExtras extras;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            BYTE* pPixel = Plain24BitRowFromTop(dib, y) + 3 * x;
            pPixel[0] = static_cast<BYTE>(x * 19);
            pPixel[1] = static_cast<BYTE>(y * 23);
            pPixel[2] = static_cast<BYTE>(x * y);
            extras.alpha.push_back(static_cast<BYTE>(x + 16 * y));
        }
    }
    Bytes png;
    ASSERT_TRUE(EncodePng(dib, extras, png).Succeeded());
    // The encoder writes rows in order; ImageMagick, where present, makes
    // the interlaced copy.
    if (::access("/usr/bin/convert", X_OK) != 0)
        GTEST_SKIP() << "/usr/bin/convert is missing; scripts/install-deps installs ImageMagick";
    const std::string dir = testing::TempDir();
    const std::string plain = dir + "/corvane-plain.png";
    const std::string interlaced = dir + "/corvane-interlaced.png";
    ASSERT_TRUE(WriteFileBytes(plain, png));
    ASSERT_EQ(std::system(("/usr/bin/convert '" + plain + "' -interlace PNG 'PNG32:" + interlaced + "'").c_str()), 0);
    const Bytes bytes = ReadFileBytes(interlaced);
    // Byte 28 of the file is the header's interlace method.
    ASSERT_EQ(bytes.at(28), 1);
    Decoded decoded;
    Decode(bytes, false, decoded);
    ASSERT_TRUE(decoded.outcome.Succeeded()) << DescribeCodecOutcome(decoded.outcome);
    EXPECT_EQ(std::memcmp(decoded.dib.m_pBits, dib.m_pBits, dib.m_dwImageBytes), 0);
    EXPECT_EQ(decoded.extras.alpha, extras.alpha);
}

// However long the file, no block that libpng takes for itself passes
// 32 MiB: an eXIf chunk of that size is kept, one byte more is skipped and
// the picture read without it. Only the row buffers of a wide picture whose
// size was accepted may be larger, interlaced or not.
TEST(HostileCodecFilesTest, LibpngBlocksStayWithin32MiBButTheRowsOfAWidePicture)
{
    const std::size_t largest = std::size_t{32} << 20;
    for (std::size_t exifBytes : {largest, largest + 1}) {
        SCOPED_TRACE(exifBytes);
        Decoded decoded;
        Decode(hostile::PngWithExif(exifBytes), false, decoded);
        ASSERT_TRUE(decoded.outcome.Succeeded()) << DescribeCodecOutcome(decoded.outcome);
        EXPECT_EQ(decoded.extras.exif.size(), exifBytes == largest ? largest : 0u);
    }
    // 12,000,000 x 1 colour pixels: 36 MB in each of libpng's rows.
    const std::uint32_t width = 12'000'000;
    for (bool bInterlaced : {false, true}) {
        SCOPED_TRACE(bInterlaced ? "interlaced" : "not interlaced");
        Bytes png = hostile::PngStart(width, 1, 8, 2, bInterlaced);
        for (const Bytes& chunk : {hostile::PngZeroImageData(width, 1, 24, bInterlaced), hostile::PngEnd()})
            png.insert(png.end(), chunk.begin(), chunk.end());
        Decoded decoded;
        Decode(png, false, decoded);
        ASSERT_TRUE(decoded.outcome.Succeeded()) << DescribeCodecOutcome(decoded.outcome);
        EXPECT_EQ(decoded.dib.GetSizeInPixels().cx, static_cast<int>(width));
        EXPECT_EQ(decoded.dib.GetSizeInPixels().cy, 1);
    }
}

}  // namespace
