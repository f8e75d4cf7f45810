#pragma once
// PNG files through libpng: RGB, RGBA, grey and palette pictures read into
// 24-bit rows (grey and palette expanded to RGB, alpha and transparency kept
// aside, 16-bit samples kept aside beside their 8-bit values), and written
// back as RGB or RGBA of 8 or 16 bits. The iCCP, eXIf and pHYs chunks go
// with the picture.

#include "codecs/CodecOutcome.h"
#include "codecs/PictureExtras.h"
#include "codecs/PictureLimits.h"

#include <cstdint>
#include <vector>

class CDib;

// Reads the whole file from the source, signature included. On failure the
// picture is empty.
CCodecOutcome DecodePng(CByteSource& source, const CDecodeLimits& limits, CDib& dib, CPictureExtras& extras);

// Appends the file to out. The picture must have plain 24-bit rows; an alpha
// channel, when extras holds one, must have one byte per pixel. Where extras
// holds 16-bit samples for every pixel the file has 16 bits per channel,
// each sample changed as the 24-bit picture was (SixteenBitChange.h).
CCodecOutcome EncodePng(const CDib& dib, const CPictureExtras& extras, std::vector<std::uint8_t>& out);
