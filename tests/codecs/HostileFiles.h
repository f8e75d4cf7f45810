#pragma once
// Small PNG and JPEG files made to cost a reader far more than their bytes:
// chunks that declare gigabytes, pictures that declare 16384 x 16384 pixels
// with little or no image data, JPEGs of hundreds of scans, palette indices
// beyond the palette. Each is built here, from its parts, so that a test
// shows the fault it guards against.

#include "tests/support/Files.h"

#include <cstdint>
#include <string>

namespace hostile {

// One PNG chunk with its length and checksum.
Bytes PngChunk(const char* pszType, const Bytes& data);
// The signature and a header of the picture.
Bytes PngStart(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType, bool bInterlaced);
// A chunk's length and type that declare nDeclared bytes, followed by only
// the data given: the file ends inside the chunk.
Bytes PngChunkDeclaring(const char* pszType, std::uint32_t nDeclared, const Bytes& data);
// Image data of zeros for a picture, in one IDAT chunk, deflated as well as
// zlib can.
Bytes PngZeroImageData(std::uint32_t width, std::uint32_t height, int bitsPerPixel, bool bInterlaced);
Bytes PngEnd();

// A 1 x 1 RGB PNG whose chunk of the type declares 2 GB: 45 bytes or so.
Bytes PngWithHugeChunk(const char* pszType);
// An interlaced 1-bit palette PNG with transparency, side x side, padded
// with an unknown chunk to nPadTo bytes; with its (all zero) image data, or
// ending as its image data's chunk starts.
Bytes InterlacedTransparentPalettePng(std::uint32_t side, bool bWithImageData, std::size_t nPadTo = 0);
// A 1 x 1 RGB PNG with an eXIf chunk of nBytes.
Bytes PngWithExif(std::size_t nBytes);
// An 8-bit palette PNG of 4 x 2 pixels with a palette of two colours whose
// pixels use index nIndex.
Bytes PngUsingPaletteIndex(int nIndex);

// A grey JPEG of width x height, progressive with nScans scans (at least
// 64, at most 704), arithmetic-coded or not, of a smooth gradient.
Bytes ProgressiveGreyJpeg(std::uint32_t width, std::uint32_t height, int nScans, bool bArithmetic);
// A colour progressive JPEG of libjpeg's own ten scans, its colours at
// half the resolution each way or, bFullColour, at full resolution.
Bytes ProgressiveColourJpeg(std::uint32_t width, std::uint32_t height, bool bFullColour = false);
// A grey baseline JPEG of noise at quality 100.
Bytes NoiseGreyJpeg(std::uint32_t width, std::uint32_t height);
// The JPEG with its frame header set to declare width x height.
Bytes WithJpegSize(Bytes jpeg, std::uint16_t width, std::uint16_t height);

}  // namespace hostile
