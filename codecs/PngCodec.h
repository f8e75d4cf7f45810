#pragma once
// PNG files: read through libpng; written by the program's PNG writer
// (platform/1-core/PngStream.h), bands of rows filtered and deflated at once
// on several threads, with the chunks before the image data as libpng writes
// them. RGB, RGBA, grey and palette pictures read into
// 24-bit rows (grey and palette expanded to RGB, alpha and transparency kept
// aside, 16-bit samples kept aside beside their 8-bit values), and written
// back as RGB or RGBA of 8 or 16 bits. The iCCP, eXIf and pHYs chunks go
// with the picture.

#include "codecs/CodecOutcome.h"
#include "codecs/PictureExtras.h"
#include "codecs/PictureLimits.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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

// Takes the file's bytes in order; false when it could not keep them, which
// stops the writing. Called from one thread at a time, not always the
// caller's.
using CPngSink = std::function<bool(const std::uint8_t* pData, std::size_t nBytes)>;

// As EncodePng, but hands the file to sink as its bands are done, so that no
// copy of the whole file is held; on up to nThreads threads, the caller's
// among them (0: the program's thread budget). The bytes do not depend on
// the threads. Where the sink fails the outcome says only that the file
// could not be written: the sink knows why.
CCodecOutcome WritePngTo(const CDib& dib, const CPictureExtras& extras, const CPngSink& sink, int nThreads = 0);
