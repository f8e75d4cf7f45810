/*
 * Decides whether a picture's declared size is acceptable and words the refusal if not.
 * RefusalByPictureBounds checks the fixed pixel maximum first, then the share of input that the
 * pixels require, and returns the text for the first bound that is broken.
 */
#include "dib/PixelLimit.h"

namespace {

std::string SizeText(std::uint64_t width, std::uint64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

}  // namespace

std::uint64_t InputBytesNeededForPixels(std::uint64_t nPixels)
{
    if (nPixels <= kPixelsAlwaysAllowed)
        return 0;
    // The division rounds up: one pixel beyond the floor needs 1048577 bytes, as do 128, while 129
    // need 1048578. The early return above keeps the subtraction from wrapping.
    return kInputBytesOfTheFloor + (nPixels - kPixelsAlwaysAllowed - 1) / kMaxPixelsPerInputByte + 1;
}

// A picture exactly at the limit passes, such as 16384 x 16384 against 2^28.
bool ExceedsPixelLimit(std::uint64_t width, std::uint64_t height, std::uint64_t nMaxPixels)
{
    // Each side is below 2^32, so the product fits in 64 bits.
    return width > UINT32_MAX || height > UINT32_MAX || width * height > nMaxPixels;
}

std::string RefusalByPictureBounds(std::uint64_t width, std::uint64_t height, std::uint64_t nInputBytes,
                                   bool bLengthKnown)
{
    if (ExceedsPixelLimit(width, height, kMaxPicturePixels))
        return DescribeTooManyPixels(width, height, kMaxPicturePixels);
    // The product cannot overflow here, since the check above has already turned away sides of
    // 2^32 or more.
    if (nInputBytes < InputBytesNeededForPixels(width * height))
        return DescribeFarMoreThanInput(width, height, nInputBytes, bLengthKnown) + ": beyond " +
               std::to_string(kPixelsAlwaysAllowed) + " pixels, each byte past the first " +
               std::to_string(kInputBytesOfTheFloor) + " holds at most " + std::to_string(kMaxPixelsPerInputByte);
    return std::string();
}

std::string DescribeTooManyPixels(std::uint64_t width, std::uint64_t height, std::uint64_t nMaxPixels)
{
    return "the image declares " + SizeText(width, height) + ", more than the " + std::to_string(nMaxPixels) +
           " this program treats";
}

std::string DescribeFarMoreThanInput(std::uint64_t width, std::uint64_t height, std::uint64_t nInputBytes,
                                     bool bLengthKnown)
{
    return "the image declares " + SizeText(width, height) + ", far more than " +
           (bLengthKnown ? "a file of " + std::to_string(nInputBytes) + " bytes"
                         : "the " + std::to_string(nInputBytes) + " bytes of its input") +
           " can hold";
}
