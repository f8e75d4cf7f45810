#pragma once
// JPEG files through libjpeg-turbo: colour and grey pictures read into
// 24-bit rows, CMYK refused, and written back in colour at a chosen quality.
// The EXIF block (APP1) and the ICC profile (APP2) go with the picture.

#include "codecs/CodecOutcome.h"
#include "codecs/PictureExtras.h"
#include "codecs/PictureLimits.h"

#include <cstdint>
#include <vector>

class CDib;

// What ImageMagick writes when it is told no quality.
constexpr int kDefaultJpegQuality = 92;

// Reads the whole file from the source. A file that ends before its image
// data does, or whose data is damaged, is refused rather than shown in part.
// On failure the picture is empty.
CCodecOutcome DecodeJpeg(CByteSource& source, const CDecodeLimits& limits, CDib& dib, CPictureExtras& extras);

// Appends the file to out. The picture must have plain 24-bit rows; quality
// lies in 1..100. An alpha channel has no place in JPEG and is left out.
CCodecOutcome EncodeJpeg(const CDib& dib, const CPictureExtras& extras, int quality, std::vector<std::uint8_t>& out);
