/*
 * Sends whole-file reading and writing to the PNG, JPEG or TIFF codec by a switch on the format. A
 * decode runs in two steps, the codec and then the turn upright, and a failure in either empties
 * both the picture and the extras. Encoding hands the codec's outcome straight back. Nothing is
 * kept between calls.
 */
#include "codecs/PictureFile.h"

#include "codecs/ExifOrientation.h"
#include "codecs/JpegCodec.h"
#include "codecs/PngCodec.h"
#include "codecs/TiffCodec.h"
#include "dib/Dib.h"

bool IsPictureFileFormat(PictureFormat format)
{
    return format == PictureFormat::Png || format == PictureFormat::Jpeg || format == PictureFormat::Tiff;
}

CCodecOutcome DecodePictureFile(PictureFormat format, CByteSource& source, const CDecodeLimits& limits, CDib& dib,
                                CPictureExtras& extras)
{
    return DecodePictureFile(format, source, limits, dib, extras, UprightSizeKnown());
}

CCodecOutcome DecodePictureFile(PictureFormat format, CByteSource& source, const CDecodeLimits& limits, CDib& dib,
                                CPictureExtras& extras, const UprightSizeKnown& onSize)
{
    CCodecOutcome outcome;
    switch (format) {
    case PictureFormat::Png:
        outcome = DecodePng(source, limits, dib, extras);
        break;
    case PictureFormat::Jpeg:
        outcome = DecodeJpeg(source, limits, dib, extras, onSize);
        break;
    case PictureFormat::Tiff:
        // Turned upright by its orientation tag as it is read.
        outcome = DecodeTiff(source, limits, dib, extras);
        break;
    default:
        // This case returns before the shared cleanup below, so it has to empty the outputs
        // itself.
        dib.Clear();
        extras = CPictureExtras();
        return CCodecOutcome::Failure(CCodecOutcome::notPngJpegOrTiff, format);
    }
    if (outcome.Succeeded()) {
        // Works on what the codec has just filled, so it runs only after a success. Its outcome
        // replaces the codec's, which lets a failed turn reach the cleanup below.
        outcome = TurnPictureUpright(dib, extras);
        // TurnPictureUpright is not told the format, so it is filled in here.
        outcome.eFormat = format;
    }
    if (!outcome.Succeeded()) {
        dib.Clear();
        extras = CPictureExtras();
    }
    return outcome;
}

CCodecOutcome EncodePictureFile(PictureFormat format, const CDib& dib, const CPictureExtras& extras, int nJpegQuality,
                                JpegSampling sampling, std::vector<std::uint8_t>& out)
{
    switch (format) {
    case PictureFormat::Png:
        return EncodePng(dib, extras, out);
    case PictureFormat::Jpeg:
        // Only this case uses the quality and the sampling.
        return EncodeJpeg(dib, extras, nJpegQuality, sampling, out);
    case PictureFormat::Tiff:
        return EncodeTiff(dib, extras, out);
    default:
        return CCodecOutcome::Failure(CCodecOutcome::notPngJpegOrTiff, format);
    }
}

CCodecOutcome EncodePictureFile(PictureFormat format, const CDib& dib, const CPictureExtras& extras, int nJpegQuality,
                                std::vector<std::uint8_t>& out)
{
    return EncodePictureFile(format, dib, extras, nJpegQuality, DefaultJpegSampling(nJpegQuality), out);
}

CCodecOutcome RefusalOfFormatFor(PictureFormat format, const CPictureExtras& extras)
{
    // PNG and TIFF keep everything a picture read here can carry.
    if (format == PictureFormat::Png || format == PictureFormat::Tiff || extras.alpha.empty())
        return CCodecOutcome::Success();
    // Reached for JPEG and BMP. Only emptiness was tested, so an alpha channel that is opaque
    // throughout is refused too.
    return CCodecOutcome::Failure(CCodecOutcome::transparencyNotKept, format);
}
