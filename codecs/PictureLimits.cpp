#include "codecs/PictureLimits.h"

namespace {

// Headers, tables and the first rows of any picture fit in this much even
// where the file is shorter than its data could be.
constexpr std::uint64_t kDecodedBytesAlwaysAllowed = std::uint64_t{1} << 20;

std::string SizeText(std::uint64_t width, std::uint64_t height)
{
    return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

}  // namespace

std::string RefusalOfPictureSize(std::uint64_t width, std::uint64_t height, std::uint64_t nDecodedBytes,
                                 std::uint64_t nMaxDecodedBytesPerInputByte, const CDecodeLimits& limits)
{
    if (width == 0 || height == 0)
        return "the image has no pixels";
    // Each side is below 2^32, so the product fits in 64 bits.
    if (width > UINT32_MAX || height > UINT32_MAX || width * height > limits.nMaxPixels)
        return "the image declares " + SizeText(width, height) + ", more than the " +
               std::to_string(limits.nMaxPixels) + " this program treats";
    if (limits.nInputBytes != 0 && nDecodedBytes > kDecodedBytesAlwaysAllowed &&
        nDecodedBytes / nMaxDecodedBytesPerInputByte > limits.nInputBytes)
        return "the image declares " + SizeText(width, height) + ", far more than a file of " +
               std::to_string(limits.nInputBytes) + " bytes can hold";
    return std::string();
}
