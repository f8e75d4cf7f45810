#pragma once
// What happened in reading or writing a picture file, without a word to the
// user: a code naming the check that failed or the step that could not be
// done, the errno where there is one, and the numbers that explain it. The
// front ends put it into words of their own (CodecOutcomeText.h gives the
// clause they share).

#include "codecs/PictureFormat.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct CCodecOutcome {
    enum Result {
        succeeded,
        // The format asked for is neither PNG, JPEG nor TIFF.
        notPngJpegOrTiff,

        // The picture's size against its input. nWidth x nHeight pixels
        // against nLimit pixels, or against the nInputBytes of the input
        // (bLengthKnown false: what had arrived through a pipe).
        noPixels,
        tooManyPixels,
        // Beyond the bounds of dib/PixelLimit.h, which the user may lift.
        farMoreThanInput,
        // More than the input's compressed data could inflate to, whatever
        // the bounds.
        farMoreThanCompressed,
        // JPEG: decoding would take more than nLimit MiB.
        decoderMemoryBound,
        // JPEG: more than nLimit scans.
        tooManyScans,
        // TIFF: the file holds nLimit bytes or more.
        fileTooLarge,

        // The file's structure. PNG: the file ends inside the chunk of type
        // achChunkType (as letters, '?' for others) that declares nDeclared
        // bytes; a chunk declares nDeclared bytes, more than the file can
        // hold; a pixel uses palette index nIndex of the nColours there are.
        chunkPastEnd,
        chunkTooLarge,
        paletteIndexBeyond,
        // TIFF: more than one image (pages); too many directories to look
        // through for one; no width or height; no
        // photometric interpretation; a planar configuration it does not
        // know; strips or tiles far larger than the image; fewer strips
        // than its rows need; tiles of no size.
        moreThanOneImage,
        tooManyDirectories,
        noWidthOrHeight,
        noPhotometric,
        unknownPlanarConfig,
        chunksFarLarger,
        fewerStripsThanRows,
        tilesWithoutSize,
        // The decoder's rows do not come in the layout asked for.
        unexpectedLayout,
        // JPEG: nValue colour components, neither 1 nor 3.
        colourComponents,

        // Kinds of picture that are not read; nValue is the tag's value
        // where one is named, strLibraryText libtiff's name of a
        // compression scheme it knows.
        cmyk,
        paletteColours,
        yCbCr,
        photometricInterpretation,
        floatingPointSamples,
        signedOrComplexSamples,
        bitsPerSample,
        compression,
        premultipliedAlpha,
        samplesPerPixel,

        // The data. strLibraryText holds the codec library's own message,
        // empty when it gave none.
        damagedData,
        refusedByLibrary,
        // The file ends before its image data does; TIFF: or a strip or
        // tile (bTiles) is damaged.
        endsEarly,
        chunkDamaged,
        // Reading the input failed with errno nOsError.
        readFailed,

        // Not enough memory: to read the file, for the image it declares,
        // for the codec library's reader or writer, for the encoded file,
        // to turn the image upright.
        noMemoryToRead,
        noMemoryForImage,
        noMemoryForReader,
        noMemoryForWriter,
        noMemoryForFile,
        noMemoryToTurn,

        // Writing: the picture has transparency, which a file of the format
        // cannot hold; only a 24-bit image is written; the alpha channel or the
        // 16-bit samples kept beside it are not of its size; the codec
        // library failed (strLibraryText, empty when it said nothing).
        transparencyNotKept,
        notTwentyFourBit,
        alphaMismatch,
        samples16Mismatch,
        notWritten,
        // TIFF: the EXIF block's directories would lie beyond 4 GiB, or the
        // first directory could not be pointed at them.
        exifBeyondReach,
        exifNotPointedAt,
    };
    Result nResult = succeeded;
    // The format read or written; what a clause for the user names.
    PictureFormat eFormat = PictureFormat::Png;
    int nOsError = 0;
    std::uint64_t nWidth = 0;
    std::uint64_t nHeight = 0;
    std::uint64_t nInputBytes = 0;
    bool bLengthKnown = true;
    std::uint64_t nLimit = 0;
    std::uint64_t nDeclared = 0;
    std::uint64_t nValue = 0;
    int nIndex = 0;
    int nColours = 0;
    char achChunkType[4] = {};
    bool bGrey = false;
    bool bTiles = false;
    std::string strLibraryText;
    // True when the picture was refused by the bounds on its size against
    // its input (PictureLimits.h), which the user may lift.
    bool bBeyondBounds = false;

    bool Succeeded() const { return nResult == succeeded; }
    static CCodecOutcome Success() { return CCodecOutcome{}; }
    static CCodecOutcome Failure(Result nResult, PictureFormat eFormat)
    {
        CCodecOutcome outcome;
        outcome.nResult = nResult;
        outcome.eFormat = eFormat;
        return outcome;
    }
};

// Where a decoder takes its bytes from.
class CByteSource {
public:
    virtual ~CByteSource() = default;
    // Up to nCount bytes; fewer only at the end of the input or on a failure,
    // which GetOsError then tells (an errno value, else 0).
    virtual std::size_t Read(void* pBuffer, std::size_t nCount) = 0;
    virtual int GetOsError() const = 0;
};
