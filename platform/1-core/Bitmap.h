#pragma once
// The device-independent bitmap structures in their published byte layouts.
// All fields are little-endian on disk; this program runs on little-endian
// machines only, which the static checks in this header make sure of.

#include "platform/1-core/Types.h"

#include <bit>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "BMP structures are read and written as little-endian memory images");

constexpr WORD kBitmapSignature = 0x4D42;  // the bytes 'B' 'M'

// The values of the published bitmap format and GDI interface: files and the
// clipboard carry them.
constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
// Red, green, blue and alpha masks behind the 40-byte info header.
constexpr DWORD BI_ALPHABITFIELDS = 6;

constexpr UINT DIB_RGB_COLORS = 0;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int COLORONCOLOR = 3;
constexpr UINT CF_DIB = 8;

#pragma pack(push, 1)
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
#pragma pack(pop)

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct RGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};

struct LOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];
};

// Bytes in one stored row: bit count x width bits rounded up to whole DWORDs.
// Taken in 64 bits, where no width of 32 bits and no bit count of 16 can wrap.
constexpr std::uint64_t GetDibRowBytes(std::uint64_t nBitCount, std::uint64_t nWidth)
{
    return (nBitCount * nWidth + 31) / 32 * 4;
}

// The row of a 24-bit DIB: 3 x width rounded up to a multiple of 4.
constexpr std::uint64_t Get24BitRowStride(std::uint64_t nWidth) { return GetDibRowBytes(24, nWidth); }

// The colour-table entries that a bit count implies when biClrUsed is 0:
// 2, 16 and 256 for 1, 4 and 8 bits, none for 16, 24 and 32 bits, and -1
// for a bit count that the format does not know.
constexpr int GetDefaultColorEntries(unsigned nBitCount)
{
    switch (nBitCount) {
    case 1:
        return 2;
    case 4:
        return 16;
    case 8:
        return 256;
    case 16:
    case 24:
    case 32:
        return 0;
    default:
        return -1;
    }
}

// The mask bytes right behind the 40-byte info header that the compression
// names: three DWORDs for BI_BITFIELDS, four for BI_ALPHABITFIELDS.
constexpr DWORD GetDibMaskBytes(DWORD dwCompression)
{
    return dwCompression == BI_BITFIELDS ? 12 : (dwCompression == BI_ALPHABITFIELDS ? 16 : 0);
}

static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(RGBQUAD) == 4);
static_assert(sizeof(RGBTRIPLE) == 3);
static_assert(sizeof(PALETTEENTRY) == 4);
static_assert(sizeof(LOGPALETTE) == 8);
