/*
 * Judges a picture's declared size before its pixels are allocated, testing for no pixels, then
 * the pixel limit, then the input length, and reporting the first failure with its numbers.
 */
#include "codecs/PictureLimits.h"

std::uint64_t InputBytesNeededFor(std::uint64_t nPixels, const CDecodeLimits& limits)
{
    // With the bounds lifted, 0 asks for no input, so DecodePngSteps reads ahead only for its
    // Deflate bound.
    return limits.bBounded ? InputBytesNeededForPixels(nPixels) : 0;
}

CCodecOutcome RefusalOfPictureSize(PictureFormat format, std::uint64_t width, std::uint64_t height,
                                   std::uint64_t nInputBytes, bool bLengthKnown, const CDecodeLimits& limits)
{
    CCodecOutcome outcome;
    outcome.eFormat = format;
    outcome.nWidth = width;
    outcome.nHeight = height;
    outcome.nInputBytes = nInputBytes;
    outcome.bLengthKnown = bLengthKnown;
    const std::uint64_t mostPixels = limits.bBounded ? kMaxPicturePixels : UINT64_MAX;
    // The order matters: width * height is formed only for sizes that passed the pixel limit. When
    // no test refuses, nResult keeps its default, which has to mean success.
    if (width == 0 || height == 0)
        outcome.nResult = CCodecOutcome::noPixels;
    else if (ExceedsPixelLimit(width, height, mostPixels))
        outcome.nResult = CCodecOutcome::tooManyPixels;
    else if (limits.bBounded && nInputBytes < InputBytesNeededForPixels(width * height))
        outcome.nResult = CCodecOutcome::farMoreThanInput;
    outcome.nLimit = mostPixels;
    // Only the bounds can be lifted; a picture without pixels stays one.
    outcome.bBeyondBounds = limits.bBounded && !outcome.Succeeded() && outcome.nResult != CCodecOutcome::noPixels;
    return outcome;
}
