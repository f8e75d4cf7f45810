#include "codecs/PictureLimits.h"

std::uint64_t InputBytesNeededFor(std::uint64_t nPixels, const CDecodeLimits& limits)
{
    return limits.bBounded ? InputBytesNeededForPixels(nPixels) : 0;
}

std::string RefusalOfPictureSize(std::uint64_t width, std::uint64_t height, std::uint64_t nInputBytes,
                                 bool bLengthKnown, const CDecodeLimits& limits)
{
    if (width == 0 || height == 0)
        return "the image has no pixels";
    if (!limits.bBounded)
        return ExceedsPixelLimit(width, height, UINT64_MAX) ? DescribeTooManyPixels(width, height, UINT64_MAX)
                                                            : std::string();
    return RefusalByPictureBounds(width, height, nInputBytes, bLengthKnown);
}
