// Small files made to cost the readers far more than their bytes are refused
// at once, as a file and as a pipe, with the bound they pass; files within
// the bounds but beyond the floor are read, through a pipe as well.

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
    // Part of the reason, as a file and as a pipe.
    const char* fileReason;
    const char* pipeReason;
    // Refused by the bounds that --no-size-limits lifts.
    bool beyondBounds;
};

// Each is refused with its reason and leaves no picture. The cost is
// watched by corvane-apply's tests and by bench/hostile_inputs.sh.
TEST(HostileCodecFilesTest, SmallHostileFilesAreRefusedWithTheirReason)
{
    const Bytes cutProgressive = hostile::WithJpegSize(hostile::ProgressiveColourJpeg(256, 256), 16384, 16384);
    const HostileCase cases[] = {
        {"tEXt of 2 GB", hostile::PngWithHugeChunk("tEXt"), "ends inside its tEXt chunk", "ends inside its tEXt chunk",
         false},
        {"zTXt of 2 GB", hostile::PngWithHugeChunk("zTXt"), "ends inside its zTXt chunk", "ends inside its zTXt chunk",
         false},
        {"iCCP of 2 GB", hostile::PngWithHugeChunk("iCCP"), "ends inside its iCCP chunk", "ends inside its iCCP chunk",
         false},
        {"eXIf of 2 GB", hostile::PngWithHugeChunk("eXIf"), "ends inside its eXIf chunk", "ends inside its eXIf chunk",
         false},
        {"interlaced 16384 squared, no data, 32 KB", hostile::InterlacedTransparentPalettePng(16384, false, 32768),
         "far more than a file of 32768 bytes", "far more than the 32768 bytes of its input", true},
        {"interlaced 16384 squared, no data, 72 bytes", hostile::InterlacedTransparentPalettePng(16384, false),
         "far more than a file of 72 bytes", "far more than the 72 bytes of its input", true},
        {"interlaced 16384 squared, all its data", hostile::InterlacedTransparentPalettePng(16384, true),
         "far more than a file of", "bytes of its input can hold", true},
        {"progressive JPEG of 16384 squared cut to 700 bytes",
         Bytes(cutProgressive.begin(), cutProgressive.begin() + 700), "far more than a file of 700 bytes",
         "far more than the 700 bytes of its input", true},
        {"arithmetic JPEG of 704 scans declaring 16384 squared",
         hostile::WithJpegSize(hostile::ProgressiveGreyJpeg(64, 64, 704, true), 16384, 16384),
         "far more than a file of", "bytes of its input can hold", true},
        {"arithmetic JPEG of 704 scans", hostile::ProgressiveGreyJpeg(256, 256, 704, true),
         "it holds more than 100 scans", "it holds more than 100 scans", true},
        {"progressive JPEG of 8192 x 4096 in full colour in 6 KB",
         hostile::WithJpegSize(hostile::ProgressiveColourJpeg(256, 256, true), 8192, 4096),
         "decoding it would take more than the 144 MB", "decoding it would take more than the 144 MB", true},
        {"palette index beyond the palette", hostile::PngUsingPaletteIndex(7),
         "use colour 7, but its palette holds colours 0 to 1 only", "use colour 7, but", false},
    };
    for (const HostileCase& c : cases) {
        for (bool bPipe : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bPipe ? " through a pipe" : " as a file"));
            Decoded decoded;
            Decode(c.bytes, bPipe, decoded);
            EXPECT_FALSE(decoded.outcome.bSucceeded);
            EXPECT_NE(decoded.outcome.strReason.find(bPipe ? c.pipeReason : c.fileReason), std::string::npos)
                << decoded.outcome.strReason;
            EXPECT_EQ(decoded.outcome.bBeyondBounds, c.beyondBounds) << decoded.outcome.strReason;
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
        EXPECT_TRUE(within.outcome.bSucceeded) << within.outcome.strReason;
        EXPECT_EQ(within.dib.GetSizeInPixels(), CSize(64, 48));
        const Bytes beyond = hostile::ProgressiveGreyJpeg(64, 48, 101, bArithmetic);
        Decoded refused;
        Decode(beyond, false, refused);
        EXPECT_FALSE(refused.outcome.bSucceeded);
        EXPECT_NE(refused.outcome.strReason.find("more than 100 scans"), std::string::npos)
            << refused.outcome.strReason;
        EXPECT_TRUE(refused.outcome.bBeyondBounds);
        Decoded lifted;
        Decode(beyond, false, lifted, false);
        EXPECT_TRUE(lifted.outcome.bSucceeded) << lifted.outcome.strReason;
    }
}

// A palette index within the palette is read; one beyond it, at any bit
// depth of libpng's own bad palette files, is refused rather than painted
// black.
TEST(HostileCodecFilesTest, PaletteIndexBeyondThePaletteIsRefused)
{
    Decoded last;
    Decode(hostile::PngUsingPaletteIndex(1), false, last);
    ASSERT_TRUE(last.outcome.bSucceeded) << last.outcome.strReason;
    // The index sits in the second row's first pixel: green, as blue, green,
    // red.
    EXPECT_EQ(Plain24BitRowFromTop(last.dib, 1)[1], 200);
    Decoded beyond;
    Decode(hostile::PngUsingPaletteIndex(2), false, beyond);
    EXPECT_FALSE(beyond.outcome.bSucceeded);
    EXPECT_NE(beyond.outcome.strReason.find("its pixels use colour 2, but its palette holds colours 0 to 1 only"),
              std::string::npos)
        << beyond.outcome.strReason;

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
        if (!decoded.outcome.bSucceeded) {
            EXPECT_NE(decoded.outcome.strReason.find("but its palette holds"), std::string::npos)
                << decoded.outcome.strReason;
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
    ASSERT_TRUE(fromFile.outcome.bSucceeded) << fromFile.outcome.strReason;
    Decoded fromPipe;
    Decode(jpeg, true, fromPipe);
    ASSERT_TRUE(fromPipe.outcome.bSucceeded) << fromPipe.outcome.strReason;
    EXPECT_EQ(std::memcmp(fromFile.dib.m_pBits, fromPipe.dib.m_pBits, fromFile.dib.m_dwImageBytes), 0);

    // The same picture's bytes cut to one fewer than the bound asks for.
    const Bytes cut(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(needed) - 1);
    Decoded cutPipe;
    Decode(cut, true, cutPipe);
    EXPECT_FALSE(cutPipe.outcome.bSucceeded);
    EXPECT_NE(cutPipe.outcome.strReason.find("far more than the"), std::string::npos) << cutPipe.outcome.strReason;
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
        ASSERT_TRUE(decoded.outcome.bSucceeded) << decoded.outcome.strReason;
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
    ASSERT_TRUE(EncodePng(dib, extras, png).bSucceeded);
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
    ASSERT_TRUE(decoded.outcome.bSucceeded) << decoded.outcome.strReason;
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
        ASSERT_TRUE(decoded.outcome.bSucceeded) << decoded.outcome.strReason;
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
        ASSERT_TRUE(decoded.outcome.bSucceeded) << decoded.outcome.strReason;
        EXPECT_EQ(decoded.dib.GetSizeInPixels().cx, static_cast<int>(width));
        EXPECT_EQ(decoded.dib.GetSizeInPixels().cy, 1);
    }
}

}  // namespace
