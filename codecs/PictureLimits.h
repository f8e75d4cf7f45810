#pragma once
// How large a picture a decoder accepts: never more pixels than a fixed
// limit, and never far more than the file's size can hold, so that a small
// hostile file cannot make the program allocate gigabytes.

#include <cstdint>
#include <string>

// 2^28 pixels: 16384 x 16384, about 800 MB as 24-bit rows.
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 28;

struct CDecodeLimits {
    // The input's length, 0 when it is not known (a pipe).
    std::uint64_t nInputBytes = 0;
    std::uint64_t nMaxPixels = kMaxPicturePixels;
};

// Empty when a picture of width x height, whose decoded data takes
// nDecodedBytes, fits the limits for a format that packs at most
// nMaxDecodedBytesPerInputByte into each byte of the file; otherwise the
// reason in words for the user.
std::string RefusalOfPictureSize(std::uint64_t width, std::uint64_t height, std::uint64_t nDecodedBytes,
                                 std::uint64_t nMaxDecodedBytesPerInputByte, const CDecodeLimits& limits);
