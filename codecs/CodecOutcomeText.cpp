/*
 * Turns the outcome record of a read or a write into one English clause for the user. The result
 * code picks the wording, and the other fields of the record are consulted just where the chosen
 * clause needs them, so a field left at its default does no harm under a code that ignores it. Two
 * helpers build the sentence frames that many codes share, a third words a palette's range, and
 * refusals over the picture's size are handed to functions declared elsewhere. Nothing is stored
 * between calls and the record is not changed.
 */
#include "codecs/CodecOutcomeText.h"

#include "dib/PixelLimit.h"

#include <cstring>

namespace {

// The reason goes in parentheses behind a fixed opening. An empty reason drops the parentheses as
// well, which matters for refusedByLibrary, where the codec library may have given no message.
std::string NotReadable(const CCodecOutcome& outcome, const std::string& why)
{
    return std::string("not a ") + FormatTitle(outcome.eFormat) + " image that can be read" +
           (why.empty() ? std::string() : " (" + why + ")");
}

// The first argument must be a plural noun phrase and the second must read on after "only", since
// the words between them are fixed: "palette ... images" and "RGB and grey ones" give "palette ...
// images are not supported; only RGB and grey ones".
std::string NotSupported(const std::string& kind, const char* only)
{
    return kind + " are not supported; only " + only;
}

// Takes a count and words it as the indices that exist, which start at 0: 1 gives "colour 0", 16
// gives "colours 0 to 15".
std::string PaletteText(int nColours)
{
    const int last = nColours - 1;
    return last == 0 ? std::string("colour 0") : "colours 0 to " + std::to_string(last);
}

}  // namespace

// Success gives an empty string, so a caller can't tell it from text without looking at the code
// itself.
std::string DescribeCodecOutcome(const CCodecOutcome& outcome)
{
    const std::string title = FormatTitle(outcome.eFormat);
    const std::uint64_t width = outcome.nWidth;
    const std::uint64_t height = outcome.nHeight;
    // Made into a string before the switch because several cases join it to literals; it is "0"
    // and goes unused where the code carries no value.
    const std::string value = std::to_string(outcome.nValue);
    // Each enumerator has a case that returns, and there is no default, so a compiler that warns
    // about unhandled enumerators can point out a newly added one.
    switch (outcome.nResult) {
    case CCodecOutcome::succeeded:
        return std::string();
    case CCodecOutcome::notPngJpegOrTiff:
        return "not a PNG, JPEG or TIFF image";
    case CCodecOutcome::noPixels:
        return "the image has no pixels";
    case CCodecOutcome::tooManyPixels:
        return DescribeTooManyPixels(width, height, outcome.nLimit);
    // The next two cases pass the same four numbers but differ in meaning: this refusal comes from
    // bounds the user may lift, the following one holds whatever the bounds, so their wordings
    // must not be merged.
    case CCodecOutcome::farMoreThanInput:
        return RefusalByPictureBounds(width, height, outcome.nInputBytes, outcome.bLengthKnown);
    case CCodecOutcome::farMoreThanCompressed:
        return DescribeFarMoreThanInput(width, height, outcome.nInputBytes, outcome.bLengthKnown);
    // The limit is already counted in units of 1024 * 1024 bytes here and is printed as it stands,
    // unlike the byte count of fileTooLarge.
    case CCodecOutcome::decoderMemoryBound:
        return "decoding it would take more than the " + std::to_string(outcome.nLimit) +
               " MB that the decoder may take for a picture of its size in a file of its length";
    case CCodecOutcome::tooManyScans:
        return "it holds more than " + std::to_string(outcome.nLimit) + " scans";
    // Here the limit is in bytes; shifting by 30 divides by 1024 three times and rounds down, so
    // 4294967296 prints as 4.
    case CCodecOutcome::fileTooLarge:
        return title + " files of more than " + std::to_string(outcome.nLimit >> 30) + " GiB are not read";
    case CCodecOutcome::chunkPastEnd:
        // The four letters have no terminating zero, so the length must be passed; building the
        // string from the pointer alone would read beyond the array.
        return "the file ends inside its " + std::string(outcome.achChunkType, sizeof(outcome.achChunkType)) +
               " chunk, which declares " + std::to_string(outcome.nDeclared) + " bytes";
    case CCodecOutcome::chunkTooLarge:
        return "a chunk declares " + std::to_string(outcome.nDeclared) + " bytes, more than the file can hold";
    // The index counts from 0 while nColours is a count: index 20 with 16 colours gives "its
    // pixels use colour 20, but its palette holds colours 0 to 15 only".
    case CCodecOutcome::paletteIndexBeyond:
        return "its pixels use colour " + std::to_string(outcome.nIndex) + ", but its palette holds " +
               PaletteText(outcome.nColours) + " only";
    case CCodecOutcome::moreThanOneImage:
        return "the " + title +
               " file holds more than one image (pages); only files of one image, with or without "
               "reduced-resolution copies and masks of it, are read";
    case CCodecOutcome::tooManyDirectories:
        return "the " + title +
               " file holds too many directories to look through; only files of one image, with or without "
               "reduced-resolution copies and masks of it, are read";
    case CCodecOutcome::noWidthOrHeight:
        return NotReadable(outcome, "it gives no width or height");
    case CCodecOutcome::noPhotometric:
        return NotReadable(outcome, "it does not say how its samples stand for colours");
    case CCodecOutcome::unknownPlanarConfig:
        return NotReadable(outcome, "unknown planar configuration");
    case CCodecOutcome::chunksFarLarger:
        return NotReadable(outcome, "its strips or tiles are far larger than the image");
    case CCodecOutcome::fewerStripsThanRows:
        return NotReadable(outcome, "it has fewer strips than its rows need");
    case CCodecOutcome::tilesWithoutSize:
        return NotReadable(outcome, "its tiles have no size");
    case CCodecOutcome::unexpectedLayout:
        return NotReadable(outcome, outcome.eFormat == PictureFormat::Jpeg ? "unexpected colour layout"
                                                                           : "unexpected row layout");
    case CCodecOutcome::colourComponents:
        return NotReadable(outcome, value + " colour components");
    case CCodecOutcome::cmyk:
        return NotSupported("CMYK " + title + " images", outcome.eFormat == PictureFormat::Jpeg
                                                             ? "colour (RGB) and grey ones"
                                                             : "RGB and grey ones");
    case CCodecOutcome::paletteColours:
        return NotSupported("palette " + title + " images", "RGB and grey ones");
    case CCodecOutcome::yCbCr:
        return NotSupported("YCbCr " + title + " images", "RGB and grey ones");
    case CCodecOutcome::photometricInterpretation:
        return NotSupported(title + " images of photometric interpretation " + value, "RGB and grey ones");
    case CCodecOutcome::floatingPointSamples:
        return NotSupported("floating-point " + title + " images", "8 or 16 bits per sample");
    case CCodecOutcome::signedOrComplexSamples:
        return NotSupported(title + " images of signed or complex samples", "8 or 16 bits per sample");
    // With a value of 4 this ends "images of 4 bits per sample are not supported; only 8 or 16".
    case CCodecOutcome::bitsPerSample:
        return NotSupported(title + " images of " + value + " bits per sample", "8 or 16");
    case CCodecOutcome::compression:
        // A scheme with a library name is called by it; otherwise the tag's number stands in, as
        // in "scheme 7" for a value of 7.
        return NotSupported(title + " images compressed with " +
                                (outcome.strLibraryText.empty() ? "scheme " + value : outcome.strLibraryText),
                            "uncompressed, LZW, Deflate and PackBits ones");
    case CCodecOutcome::premultipliedAlpha:
        return NotSupported(title + " images with premultiplied alpha", "unassociated alpha");
    // Worded without NotSupported, as there is no short list of accepted counts to put after
    // "only"; bGrey tells which kind of image the count was found in.
    case CCodecOutcome::samplesPerPixel:
        return title + " images of " + value + " samples per pixel in " + (outcome.bGrey ? "grey" : "RGB") +
               " are not supported";
    case CCodecOutcome::damagedData:
        return "its image data is damaged (" + outcome.strLibraryText + ")";
    case CCodecOutcome::refusedByLibrary:
        return NotReadable(outcome, outcome.strLibraryText);
    case CCodecOutcome::endsEarly:
        return "the file ends before its image data does";
    case CCodecOutcome::chunkDamaged:
        return std::string("the file ends before its image data does, or a ") + (outcome.bTiles ? "tile" : "strip") +
               " is damaged";
    case CCodecOutcome::readFailed:
        // Uses the errno kept in the record, since the global one may have changed after the read
        // failed. The text is copied into the returned string at once, so the caller holds no
        // pointer into the C library's storage.
        return std::strerror(outcome.nOsError);
    case CCodecOutcome::noMemoryToRead:
        return "not enough memory to read the file";
    case CCodecOutcome::noMemoryForImage:
        return "not enough memory for the image it declares";
    case CCodecOutcome::noMemoryForReader:
        return "not enough memory to read a " + title + " image";
    case CCodecOutcome::noMemoryForWriter:
        return "not enough memory to write a " + title + " image";
    case CCodecOutcome::noMemoryForFile:
        return "not enough memory for the " + title + " file";
    case CCodecOutcome::noMemoryToTurn:
        return "not enough memory to turn the image upright";
    case CCodecOutcome::transparencyNotKept:
        return "the picture has transparency, which a " + title + " file cannot hold; save it as PNG to keep it";
    case CCodecOutcome::notTwentyFourBit:
        return "only 24-bit images can be written as " + title;
    case CCodecOutcome::alphaMismatch:
        return "the alpha channel does not match the image";
    case CCodecOutcome::samples16Mismatch:
        return "the 16-bit samples do not match the image";
    case CCodecOutcome::exifBeyondReach:
        return "the " + title + " image could not be written (its EXIF data would lie beyond 4 GiB)";
    case CCodecOutcome::exifNotPointedAt:
        return "the " + title + " image could not be written (its first directory does not point at its EXIF data)";
    case CCodecOutcome::notWritten:
        // The library's message is added in parentheses just when there is one, in the same way as
        // in NotReadable.
        return "the " + title + " image could not be written" +
               (outcome.strLibraryText.empty() ? std::string() : " (" + outcome.strLibraryText + ")");
    }
    // Reached when nResult holds a value that is none of the enumerators, for example one cast
    // from an integer; it keeps the function from ending without a return value.
    return "the " + title + " file could not be read or written";
}
