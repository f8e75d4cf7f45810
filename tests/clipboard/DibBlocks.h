#pragma once
// Small packed DIBs built in code, the form a copy puts on the clipboard:
// info header, colour table (or masks), bits.

#include "tests/support/BmpBytes.h"
#include "tests/support/DibEncoder.h"

#include "platform/1-core/GlobalMemory.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace dibtest {

// One expected pixel as 0xRRGGBB, rows listed top to bottom.
using Pixels = std::vector<std::uint32_t>;

struct CBlockCase {
    std::string name;
    std::vector<BYTE> block;
    DWORD offBits;  // the expected bfOffBits
    int width;
    int height;
    Pixels pixels;  // empty when no PNG can be made from the block
};

// Rows of 24-bit pixels, stored bottom-up and padded to four bytes.
inline void AppendRows24(std::vector<BYTE>& bytes, int width, int height, const Pixels& topDown)
{
    const std::vector<BYTE> rows = EncodeDib(Picture{width, height, topDown}, DibForm::Rgb24).bits;
    AppendBytes(bytes, rows.data(), rows.size());
}

// 24-bit 3 x 2 without biSizeImage or colour table: 64 bytes.
inline CBlockCase Plain24()
{
    CBlockCase c{"Plain24", {}, 54, 3, 2, {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xABCDEF, 0x010203}};
    const BITMAPINFOHEADER header = MakeInfoHeader(3, 2, 24);
    AppendBytes(c.block, &header, sizeof header);
    AppendRows24(c.block, 3, 2, c.pixels);
    return c;
}

// 24-bit with biClrUsed 5: 20 bytes of colour table sit before the bits.
inline CBlockCase Table24()
{
    CBlockCase c{"Table24", {}, 54 + 20, 2, 2, {0x102030, 0x405060, 0x708090, 0xA0B0C0}};
    const BITMAPINFOHEADER header = MakeInfoHeader(2, 2, 24, BI_RGB, 5);
    AppendBytes(c.block, &header, sizeof header);
    for (int i = 0; i < 5; ++i) {
        const RGBQUAD entry{BYTE(i), BYTE(i), BYTE(i), 0};
        AppendBytes(c.block, &entry, sizeof entry);
    }
    AppendRows24(c.block, 2, 2, c.pixels);
    return c;
}

// 8-bit with a full 256-entry palette: bits at 40 + 1024 in the block.
inline CBlockCase Palette8()
{
    CBlockCase c{"Palette8", {}, 54 + 1024, 4, 2, {}};
    const BITMAPINFOHEADER header = MakeInfoHeader(4, 2, 8);
    AppendBytes(c.block, &header, sizeof header);
    auto colour = [](int i) {
        return std::uint32_t((i * 3) % 256) << 16 | std::uint32_t(255 - i) << 8 | (i * 7) % 256;
    };
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t rgb = colour(i);
        const RGBQUAD entry{BYTE(rgb), BYTE(rgb >> 8), BYTE(rgb >> 16), 0};
        AppendBytes(c.block, &entry, sizeof entry);
    }
    const BYTE topDownIndices[8] = {0, 17, 128, 255, 3, 200, 99, 42};
    for (int y = 1; y >= 0; --y)
        AppendBytes(c.block, topDownIndices + 4 * y, 4);
    for (BYTE index : topDownIndices)
        c.pixels.push_back(colour(index));
    return c;
}

// 32-bit BI_BITFIELDS that carries its three masks behind the info header.
inline CBlockCase Bitfields32()
{
    CBlockCase c{"Bitfields32", {}, 54 + 12, 2, 1, {0x11AA22, 0xFE0180}};
    const BITMAPINFOHEADER header = MakeInfoHeader(2, 1, 32, BI_BITFIELDS);
    AppendBytes(c.block, &header, sizeof header);
    const DWORD masks[3] = {0x00FF0000, 0x0000FF00, 0x000000FF};
    AppendBytes(c.block, masks, sizeof masks);
    for (std::uint32_t rgb : c.pixels)
        AppendBytes(c.block, &rgb, 4);
    return c;
}

// 32-bit BI_ALPHABITFIELDS that carries its four masks behind the info
// header. Qt reads no such BMP, so there is no PNG.
inline CBlockCase AlphaBitfields32()
{
    CBlockCase c{"AlphaBitfields32", {}, 54 + 16, 2, 1, {}};
    const BITMAPINFOHEADER header = MakeInfoHeader(2, 1, 32, BI_ALPHABITFIELDS);
    AppendBytes(c.block, &header, sizeof header);
    const DWORD masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    AppendBytes(c.block, masks, sizeof masks);
    for (std::uint32_t argb : {0xFF11AA22u, 0x80FE0180u})
        AppendBytes(c.block, &argb, 4);
    return c;
}

// A block shorter than its info header: the offset covers the whole block.
inline CBlockCase Truncated()
{
    CBlockCase c{"Truncated", {}, 14 + 20, 0, 0, {}};
    const BITMAPINFOHEADER header = MakeInfoHeader(100, 100, 24);
    AppendBytes(c.block, &header, 20);
    return c;
}

// A colour count far beyond the block must not point the bits past its end.
inline CBlockCase HugeColourCount()
{
    CBlockCase c{"HugeColourCount", {}, 14 + 40 + 8, 0, 0, {}};
    const BITMAPINFOHEADER header = MakeInfoHeader(1, 1, 8, BI_RGB, 0x40000000);
    AppendBytes(c.block, &header, sizeof header);
    c.block.resize(c.block.size() + 8, 0);
    return c;
}

// Masks and a few bytes behind a header whose rows of 2^33 bytes, 2^31 of
// them, make 2^64 bytes: the block does not hold those bits, so the bytes
// are no masks either.
inline CBlockCase BitfieldsOfTwoToTheSixtyFourBytes()
{
    CBlockCase c{"BitfieldsOfTwoToTheSixtyFourBytes", {}, 54, 0, 0, {}};
    const BITMAPINFOHEADER header = MakeInfoHeader(INT32_MIN, INT32_MIN, 32, BI_BITFIELDS);
    AppendBytes(c.block, &header, sizeof header);
    c.block.resize(c.block.size() + 12 + 8, 0);
    return c;
}

// A grainy 24-bit picture of a photograph's size, large enough that its PNG
// takes a while to make. Its pixels are left out: the X11 test compares the
// PNG with the block itself.
inline CBlockCase Large24()
{
    constexpr int kWidth = 6000;
    constexpr int kHeight = 4000;
    CBlockCase c{"Large24", {}, 54, kWidth, kHeight, {}};
    const BITMAPINFOHEADER header = MakeInfoHeader(kWidth, kHeight, 24);
    AppendBytes(c.block, &header, sizeof header);
    const std::size_t rowBytes = (3 * kWidth + 3) / 4 * 4;
    c.block.resize(c.block.size() + rowBytes * kHeight);
    std::uint32_t state = 7;
    for (std::size_t i = sizeof header; i < c.block.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        c.block[i] = BYTE(i / 3 + (state >> 29));
    }
    return c;
}

inline std::vector<CBlockCase> AllCases()
{
    return {Plain24(),          Table24(),   Palette8(),        Bitfields32(),
            AlphaBitfields32(), Truncated(), HugeColourCount(), BitfieldsOfTwoToTheSixtyFourBytes()};
}

inline HGLOBAL ToGlobal(const std::vector<BYTE>& block)
{
    HGLOBAL hBlock = GlobalAlloc(GMEM_DDESHARE, block.size());
    std::memcpy(GlobalLock(hBlock), block.data(), block.size());
    GlobalUnlock(hBlock);
    return hBlock;
}

inline std::vector<BYTE> ExpectedBmpFile(const CBlockCase& c)
{
    return BmpFileOf(MakeFileHeader(DWORD(14 + c.block.size()), c.offBits), c.block);
}

}  // namespace dibtest
