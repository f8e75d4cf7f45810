#pragma once
// How large a picture every reader of both programs accepts. A picture is
// never more than a fixed number of pixels, and never far more than the
// bytes that hold it: up to a floor any picture is taken, beyond it every
// pixel needs its share of the input. A camera or an editor spends more than
// a bit on every four pixels of a photograph, so no photograph is refused,
// while a small hostile file cannot make the program allocate gigabytes or
// decode for minutes. corvane-apply --no-size-limits lifts both bounds.

#include <cstdint>
#include <string>

// 2^28 pixels: 16384 x 16384, about 800 MB as 24-bit rows, well beyond any
// camera's photograph.
constexpr std::uint64_t kMaxPicturePixels = std::uint64_t{1} << 28;
// Up to this many pixels (33.5 megapixels, 8192 x 4096, 100 MB as 24-bit
// rows) whatever the input holds: every photograph of the usual cameras,
// however smoothly it compresses, and every file of up to a mebibyte.
constexpr std::uint64_t kPixelsAlwaysAllowed = std::uint64_t{1} << 25;
constexpr std::uint64_t kInputBytesOfTheFloor = std::uint64_t{1} << 20;
// Beyond the floor, each byte of the input past its first mebibyte holds at
// most this many pixels: fewer than deflate or a baseline JPEG can pack in
// one (344 and about 170 at their most, for a flat picture), more than any
// photograph needs. 150 megapixels take 1.9 MB, 2^28 pixels 2.8 MB.
constexpr std::uint64_t kMaxPixelsPerInputByte = 128;

// How many bytes of input a picture of nPixels needs: 0 up to the floor.
std::uint64_t InputBytesNeededForPixels(std::uint64_t nPixels);

// True when width x height exceeds nMaxPixels, or a side reaches 2^32.
bool ExceedsPixelLimit(std::uint64_t width, std::uint64_t height, std::uint64_t nMaxPixels);

// Empty when a picture of width x height fits both bounds with nInputBytes
// of input (the file's length, or what has arrived through a pipe:
// bLengthKnown false); otherwise the reason in words for the user.
std::string RefusalByPictureBounds(std::uint64_t width, std::uint64_t height, std::uint64_t nInputBytes,
                                   bool bLengthKnown);

// "the image declares W x H pixels, more than the N this program treats"
std::string DescribeTooManyPixels(std::uint64_t width, std::uint64_t height, std::uint64_t nMaxPixels);
// "the image declares W x H pixels, far more than a file of N bytes can
// hold" (or "the N bytes of its input" where the length is not known).
std::string DescribeFarMoreThanInput(std::uint64_t width, std::uint64_t height, std::uint64_t nInputBytes,
                                     bool bLengthKnown);
