/*
 * Appends bytes to a buffer and builds BMP headers from zeroed structs, so that fields not named
 * stay 0.
 */
#include "tests/support/BmpBytes.h"

#include <cstring>

// Not inlined: GCC 12 folds the vector's growth into its callers and then
// warns about bounds it got wrong there.
[[gnu::noinline]] void AppendBytes(Bytes& out, const void* data, std::size_t count)
{
    // The old size is where the new bytes go. The data must not lie inside out, since resizing may
    // move it.
    const std::size_t start = out.size();
    out.resize(start + count);
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (count > 0)
        std::memcpy(out.data() + start, data, count);
}

void AppendLittleEndian(Bytes& out, std::uint64_t value, int count)
{
    // 0x00D0 with count 2 gives D0, 00. Count may be 8 at most, the width of value.
    for (int i = 0; i < count; ++i)
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

BITMAPINFOHEADER MakeInfoHeader(LONG width, LONG height, WORD bitCount, DWORD compression, DWORD clrUsed)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = bitCount;
    header.biCompression = compression;
    header.biClrUsed = clrUsed;
    return header;
}

BITMAPFILEHEADER MakeFileHeader(DWORD fileSize, DWORD offBits)
{
    BITMAPFILEHEADER file{};
    file.bfType = kBitmapSignature;
    file.bfSize = fileSize;
    file.bfOffBits = offBits;
    return file;
}

Bytes BmpFileOf(const BITMAPFILEHEADER& file, const Bytes& packedDib)
{
    Bytes bytes;
    AppendBytes(bytes, &file, sizeof file);
    AppendBytes(bytes, packedDib.data(), packedDib.size());
    return bytes;
}
