#pragma once
// How large a picture a decoder accepts: the bounds that every reader keeps
// (dib/PixelLimit.h), which the user may lift.

#include "codecs/CodecOutcome.h"
#include "dib/PixelLimit.h"

#include <cstdint>
#include <string>

struct CDecodeLimits {
    // The input's length, 0 when it is not known (a pipe): the decoder then
    // reads ahead until what has arrived holds the picture, or refuses it
    // once the input ends.
    std::uint64_t nInputBytes = 0;
    // False when the user lifts the bounds: then only what the program can
    // address at all limits a picture.
    bool bBounded = true;
};

// How many bytes of input a picture of nPixels needs under the limits.
std::uint64_t InputBytesNeededFor(std::uint64_t nPixels, const CDecodeLimits& limits);

// Succeeded when a picture of width x height fits the limits with
// nInputBytes of input (the file's length, or what has arrived through a
// pipe: bLengthKnown false); otherwise noPixels, tooManyPixels or
// farMoreThanInput for a file of the format, with the numbers.
CCodecOutcome RefusalOfPictureSize(PictureFormat format, std::uint64_t width, std::uint64_t height,
                                   std::uint64_t nInputBytes, bool bLengthKnown, const CDecodeLimits& limits);
