// The clause both front ends put behind a file's name: the window program's
// message boxes show these words as they always have.

#include "codecs/CodecOutcomeText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

// The result and the format are all that a caller passes here; the numbers and texts that some
// clauses quote are assigned to the returned outcome afterwards. Rows that need no such detail
// call this straight from the table.
CCodecOutcome Outcome(CCodecOutcome::Result result, PictureFormat format)
{
    return CCodecOutcome::Failure(result, format);
}

}  // namespace

// Every clause is compared whole, so a change to a single word or comma fails the test. Several
// outcomes are copies of another with one or two fields changed, which ties the difference between
// their clauses to those fields.
TEST(CodecOutcomeTextTest, EachOutcomeReadsAsItsClause)
{
    // The 100000000 pixels declared lie above the 33554432 that the clause names, and 130 bytes
    // are fewer than 1048576, so no byte adds to that allowance.
    CCodecOutcome farMore = Outcome(CCodecOutcome::farMoreThanInput, PictureFormat::Png);
    farMore.nWidth = 10000;
    farMore.nHeight = 10000;
    farMore.nInputBytes = 130;
    // With the length unknown, the same 130 bytes are expected as those of the input rather than
    // of a file, and the clause leaves out the allowance.
    CCodecOutcome throughPipe = farMore;
    throughPipe.nResult = CCodecOutcome::farMoreThanCompressed;
    throughPipe.bLengthKnown = false;
    // 20000 x 20000 is 400000000 pixels, above the limit of 268435456 set here.
    CCodecOutcome tooMany = Outcome(CCodecOutcome::tooManyPixels, PictureFormat::Tiff);
    tooMany.nWidth = 20000;
    tooMany.nHeight = 20000;
    tooMany.nLimit = 268435456;
    CCodecOutcome chunk = Outcome(CCodecOutcome::chunkPastEnd, PictureFormat::Png);
    // Just the four letters are copied, without a terminating null, and the clause has to show
    // exactly these four.
    std::memcpy(chunk.achChunkType, "tEXt", 4);
    chunk.nDeclared = 300000000;
    // Two colours have the indices 0 and 1, so index 2 is the first one beyond the palette.
    CCodecOutcome palette = Outcome(CCodecOutcome::paletteIndexBeyond, PictureFormat::Png);
    palette.nIndex = 2;
    palette.nColours = 2;
    // A palette of one colour must read "colour 0 only", not as a range from 0 to 0.
    CCodecOutcome onePalette = palette;
    onePalette.nColours = 1;
    CCodecOutcome scans = Outcome(CCodecOutcome::tooManyScans, PictureFormat::Jpeg);
    scans.nLimit = 100;
    // The limit counts megabytes for this result: 144 reads as "144 MB".
    CCodecOutcome memory = Outcome(CCodecOutcome::decoderMemoryBound, PictureFormat::Jpeg);
    memory.nLimit = 144;
    CCodecOutcome damaged = Outcome(CCodecOutcome::damagedData, PictureFormat::Jpeg);
    damaged.strLibraryText = "Corrupt JPEG data: bad Huffman code";
    CCodecOutcome library = Outcome(CCodecOutcome::refusedByLibrary, PictureFormat::Tiff);
    library.strLibraryText = "TIFFClientOpenExt: Not a TIFF file";
    // Without a library text the clause ends after "can be read", with no empty brackets behind
    // it.
    CCodecOutcome unsaid = Outcome(CCodecOutcome::refusedByLibrary, PictureFormat::Jpeg);
    CCodecOutcome scheme = Outcome(CCodecOutcome::compression, PictureFormat::Tiff);
    scheme.nValue = 60000;
    // The number 60000 is still set in this copy, so the row shows that a name takes precedence
    // over it.
    CCodecOutcome named = scheme;
    named.strLibraryText = "JPEG";
    // What nValue means depends on the result: a count of samples here, the number of the scheme
    // above.
    CCodecOutcome samples = Outcome(CCodecOutcome::samplesPerPixel, PictureFormat::Tiff);
    samples.nValue = 2;
    CCodecOutcome strip = Outcome(CCodecOutcome::chunkDamaged, PictureFormat::Tiff);
    CCodecOutcome tile = strip;
    tile.bTiles = true;
    CCodecOutcome failedRead = Outcome(CCodecOutcome::readFailed, PictureFormat::Png);
    failedRead.nOsError = EIO;
    // This limit is in bytes, 4294967296 of them or 4 GiB; the shift needs the 64-bit type because
    // it would overflow a 32-bit one.
    CCodecOutcome tooLarge = Outcome(CCodecOutcome::fileTooLarge, PictureFormat::Tiff);
    tooLarge.nLimit = std::uint64_t{1} << 32;

    // The failedRead row takes its clause from strerror at run time, since the wording for EIO
    // belongs to the C library.
    const struct {
        CCodecOutcome outcome;
        std::string clause;
    } cases[] = {
        {CCodecOutcome::Success(), ""},
        {Outcome(CCodecOutcome::notPngJpegOrTiff, PictureFormat::Bmp), "not a PNG, JPEG or TIFF image"},
        {Outcome(CCodecOutcome::noPixels, PictureFormat::Tiff), "the image has no pixels"},
        {tooMany, "the image declares 20000 x 20000 pixels, more than the 268435456 this program treats"},
        {farMore, "the image declares 10000 x 10000 pixels, far more than a file of 130 bytes can hold: beyond "
                  "33554432 pixels, each byte past the first 1048576 holds at most 128"},
        {throughPipe, "the image declares 10000 x 10000 pixels, far more than the 130 bytes of its input can hold"},
        {memory, "decoding it would take more than the 144 MB that the decoder may take for a picture of its size "
                 "in a file of its length"},
        {scans, "it holds more than 100 scans"},
        {tooLarge, "TIFF files of more than 4 GiB are not read"},
        {chunk, "the file ends inside its tEXt chunk, which declares 300000000 bytes"},
        {palette, "its pixels use colour 2, but its palette holds colours 0 to 1 only"},
        {onePalette, "its pixels use colour 2, but its palette holds colour 0 only"},
        {Outcome(CCodecOutcome::unexpectedLayout, PictureFormat::Jpeg),
         "not a JPEG image that can be read (unexpected colour layout)"},
        {Outcome(CCodecOutcome::unexpectedLayout, PictureFormat::Png),
         "not a PNG image that can be read (unexpected row layout)"},
        {Outcome(CCodecOutcome::cmyk, PictureFormat::Jpeg),
         "CMYK JPEG images are not supported; only colour (RGB) and grey ones"},
        {Outcome(CCodecOutcome::cmyk, PictureFormat::Tiff),
         "CMYK TIFF images are not supported; only RGB and grey ones"},
        {scheme, "TIFF images compressed with scheme 60000 are not supported; only uncompressed, LZW, Deflate and "
                 "PackBits ones"},
        {named,
         "TIFF images compressed with JPEG are not supported; only uncompressed, LZW, Deflate and PackBits ones"},
        {samples, "TIFF images of 2 samples per pixel in RGB are not supported"},
        {Outcome(CCodecOutcome::moreThanOneImage, PictureFormat::Tiff),
         "the TIFF file holds more than one image (pages); only files of one image, with or without "
         "reduced-resolution copies and masks of it, are read"},
        {Outcome(CCodecOutcome::tooManyDirectories, PictureFormat::Tiff),
         "the TIFF file holds too many directories to look through; only files of one image, with or without "
         "reduced-resolution copies and masks of it, are read"},
        {Outcome(CCodecOutcome::exifBeyondReach, PictureFormat::Tiff),
         "the TIFF image could not be written (its EXIF data would lie beyond 4 GiB)"},
        {damaged, "its image data is damaged (Corrupt JPEG data: bad Huffman code)"},
        {library, "not a TIFF image that can be read (TIFFClientOpenExt: Not a TIFF file)"},
        {unsaid, "not a JPEG image that can be read"},
        {strip, "the file ends before its image data does, or a strip is damaged"},
        {tile, "the file ends before its image data does, or a tile is damaged"},
        {failedRead, std::strerror(EIO)},
        {Outcome(CCodecOutcome::noMemoryForReader, PictureFormat::Png), "not enough memory to read a PNG image"},
        {Outcome(CCodecOutcome::noMemoryForFile, PictureFormat::Tiff), "not enough memory for the TIFF file"},
        {Outcome(CCodecOutcome::notTwentyFourBit, PictureFormat::Jpeg), "only 24-bit images can be written as JPEG"},
        {Outcome(CCodecOutcome::transparencyNotKept, PictureFormat::Jpeg),
         "the picture has transparency, which a JPEG file cannot hold; save it as PNG to keep it"},
        {Outcome(CCodecOutcome::notWritten, PictureFormat::Png), "the PNG image could not be written"},
    };
    for (const auto& c : cases) {
        // The expected clause labels a failure with its row; for the success row that label is
        // empty.
        SCOPED_TRACE(c.clause);
        // EXPECT_EQ rather than ASSERT_EQ lets the remaining rows run after a mismatch, so one run
        // shows every clause that differs.
        EXPECT_EQ(DescribeCodecOutcome(c.outcome), c.clause);
    }
}
