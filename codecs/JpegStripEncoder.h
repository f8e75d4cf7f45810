#pragma once
// A baseline JPEG file encoded as strips of whole MCU rows, each strip one
// restart interval of its own, so that the strips can be encoded at the same
// time and joined: one set of headers for the whole picture, the strips'
// entropy-coded data with the restart markers between them counted RST0 to
// RST7 in turn, and the end marker. The layout depends on the picture alone,
// so the bytes are the same however many threads take part; a picture of one
// strip has no restart interval at all.

#include "codecs/ByteSink.h"
#include "codecs/CodecOutcome.h"
#include "codecs/JpegCodec.h"

#include <cstddef>
#include <cstdint>

struct CJpegStripLayout {
    // Pixel rows in every strip but the last, which may have fewer.
    std::uint32_t nRowsPerStrip = 0;
    std::size_t nStrips = 0;
    // In MCUs, as the DRI marker holds it; 0 for a picture of one strip.
    std::uint32_t nRestartInterval = 0;
};

// About this many pixels a strip: enough for a strip's own compressor to
// cost little beside its rows, few enough that a 12-megapixel picture has
// work for every core.
constexpr std::uint64_t kJpegPixelsPerStrip = std::uint64_t{1} << 18;

CJpegStripLayout JpegStripLayoutFor(std::uint32_t width, std::uint32_t height, JpegSampling sampling);
