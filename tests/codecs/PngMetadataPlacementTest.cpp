// A PNG's EXIF block may stand before the image data or after it; the reader
// keeps it wherever it stands, with the picture and its alpha unchanged.

#include "codecs/CodecOutcomeText.h"
#include "codecs/PngCodec.h"
#include "dib/Dib.h"
#include "dib/PlainDib.h"

#include "tests/support/DibImage.h"
#include "tests/support/MemoryByteSource.h"
#include "tests/support/PictureMetadata.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Where the chunk type first appears in the file, or npos.
std::size_t ChunkAt(const Bytes& png, const char* pszType)
{
    // The search starts at 8 to pass the PNG signature, and the bound i + 4 keeps the comparison
    // inside the data. What it gives is the offset of the type, four bytes after the chunk's
    // length field begins.
    for (std::size_t i = 8; i + 4 <= png.size(); ++i)
        if (std::memcmp(png.data() + i, pszType, 4) == 0)
            return i;
    return std::string::npos;
}

TEST(PngMetadataPlacementTest, ExifIsKeptBeforeOrAfterTheImageData)
{
    constexpr std::uint32_t kWidth = 9;
    constexpr std::uint32_t kHeight = 4;
    CDibSkin dib;
    ASSERT_TRUE(AllocatePlain24BitDib(dib, kWidth, kHeight));
    // A row holds 27 colour bytes, and the cast wraps the sum at 256: x = 26, y = 3 gives 937,
    // stored as 169. Neighbouring bytes and rows differ, so shifted or swapped ones would show.
    for (std::uint32_t y = 0; y < kHeight; ++y)
        for (std::uint32_t x = 0; x < 3 * kWidth; ++x)
            Plain24BitRowFromTop(dib, y)[x] = static_cast<BYTE>(29 * x + 61 * y);

    for (const bool bAlpha : {false, true}) {
        for (const bool bAfterImageData : {false, true}) {
            SCOPED_TRACE(std::string(bAlpha ? "with alpha, " : "opaque, ") +
                         (bAfterImageData ? "EXIF after the image data" : "EXIF before the image data"));
            CPictureExtras extras;
            extras.exif = MinimalExif();
            // The 36 alpha values fall from 255 to 10, all different. In the opaque case the list
            // stays empty, and the last check then expects it to come back empty.
            if (bAlpha)
                for (std::uint32_t i = 0; i < kWidth * kHeight; ++i)
                    extras.alpha.push_back(static_cast<BYTE>(255 - 7 * i));
            Bytes png;
            ASSERT_TRUE(EncodePng(dib, extras, png).Succeeded());
            if (bAfterImageData)
                png = WithPngChunkAfterImageData(png, "eXIf");
            ASSERT_FALSE(png.empty());
            // With bAfterImageData false the file is just as EncodePng made it, so this also
            // checks that the encoder puts eXIf before IDAT.
            ASSERT_EQ(ChunkAt(png, "eXIf") > ChunkAt(png, "IDAT"), bAfterImageData);

            CMemorySource source(png);
            CDecodeLimits limits;
            // Taken from the finished file, so the limit is exactly its length, with nothing to
            // spare.
            limits.nInputBytes = png.size();
            CDibSkin decoded;
            CPictureExtras decodedExtras;
            const CCodecOutcome outcome = DecodePng(source, limits, decoded, decodedExtras);
            ASSERT_TRUE(outcome.Succeeded()) << DescribeCodecOutcome(outcome);
            EXPECT_EQ(decodedExtras.exif, MinimalExif());
            EXPECT_EQ(BitsOf(decoded), BitsOf(dib));
            EXPECT_EQ(decodedExtras.alpha, extras.alpha);
        }
    }
}

}  // namespace
