#pragma once
// The bytes that BMP files and packed DIBs are made of, built field by field,
// for tests that make their pictures in code.

#include "tests/support/Files.h"

#include "platform/1-core/Bitmap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

void AppendBytes(Bytes& out, const void* data, std::size_t count);
// The low count bytes of value, least significant first, as the file stores them.
void AppendLittleEndian(Bytes& out, std::uint64_t value, int count);

// A 40-byte info header with one plane and nothing else set.
BITMAPINFOHEADER MakeInfoHeader(LONG width, LONG height, WORD bitCount, DWORD compression = BI_RGB, DWORD clrUsed = 0);
// A file header whose reserved words are 0.
BITMAPFILEHEADER MakeFileHeader(DWORD fileSize, DWORD offBits);
// The file header followed by the packed DIB (info header, masks or colour
// table, bits).
Bytes BmpFileOf(const BITMAPFILEHEADER& file, const Bytes& packedDib);
