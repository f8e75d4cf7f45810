#pragma once
// JPEG files through libjpeg-turbo: colour and grey pictures read into
// 24-bit rows, CMYK refused, and written back in colour at a chosen quality.
// The EXIF block (APP1) and the ICC profile (APP2) go with the picture.

#include "codecs/ByteSink.h"
#include "codecs/CodecOutcome.h"
#include "codecs/PictureExtras.h"
#include "codecs/PictureLimits.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class CDib;

// What ImageMagick writes when it is told no quality.
constexpr int kDefaultJpegQuality = 92;

// How finely the two colour-difference channels are kept: in every pixel
// (4:4:4), in every second one across (4:2:2), or in one of each 2 x 2
// (4:2:0).
enum class JpegSampling { Full444, Half422, Quarter420 };

// As ImageMagick chooses when it is told nothing: 4:4:4 from quality 90 up,
// where the colour would otherwise be the coarsest part of the picture, and
// 4:2:0 below.
constexpr JpegSampling DefaultJpegSampling(int quality)
{
    return quality >= 90 ? JpegSampling::Full444 : JpegSampling::Quarter420;
}

// Reads the whole file from the source. A file that ends before its image
// data does, or whose data is damaged, is refused rather than shown in part.
// On failure the picture is empty.
CCodecOutcome DecodeJpeg(CByteSource& source, const CDecodeLimits& limits, CDib& dib, CPictureExtras& extras);

// Told the size of the picture as it will be shown, turned upright as its
// EXIF block says, once the headers are read and before the pixels are:
// work on a picture of that size may start while the rest decodes. Called
// at most once, and only for a picture within the bounds.
using UprightSizeKnown = std::function<void(std::uint32_t width, std::uint32_t height)>;
CCodecOutcome DecodeJpeg(CByteSource& source, const CDecodeLimits& limits, CDib& dib, CPictureExtras& extras,
                         const UprightSizeKnown& onSize);

// Runs encodeStrip(0) to encodeStrip(nStrips - 1), each once, on as many
// threads as the caller gives, and returns when all have returned. Empty:
// one after another on the calling thread.
using JpegStripRunner = std::function<void(std::size_t nStrips, const std::function<void(std::size_t)>& encodeStrip)>;

// Appends the file to out. The picture must have plain 24-bit rows; quality
// lies in 1..100. An alpha channel has no place in JPEG and is left out, and
// so are the 16-bit samples: the file holds the 8-bit picture. The JFIF
// header carries the resolution. A baseline file with libjpeg's standard
// Huffman tables, encoded in strips (JpegStripEncoder.h) that the runner
// may encode at once: the bytes are the same however it runs them.
CCodecOutcome EncodeJpeg(const CDib& dib, const CPictureExtras& extras, int quality, JpegSampling sampling,
                         std::vector<std::uint8_t>& out);
// With the sampling that DefaultJpegSampling gives the quality.
CCodecOutcome EncodeJpeg(const CDib& dib, const CPictureExtras& extras, int quality, std::vector<std::uint8_t>& out);
// Hands the file to the sink as it is made, the strips in their order as
// soon as each one and those before it are done. The sink is called by one
// thread at a time. On failure the sink may hold the start of the file.
CCodecOutcome EncodeJpeg(const CDib& dib, const CPictureExtras& extras, int quality, JpegSampling sampling,
                         CByteSink& sink, const JpegStripRunner& runner);
