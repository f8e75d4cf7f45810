// The 4-bit BMP and ICO files that the program's pictures are bound in as,
// checked byte by byte on pictures small enough to spell out.

#include "res/FourBitPicture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

std::array<RGBQUAD, kFourBitPaletteSize> NumberedPalette()
{
    std::array<RGBQUAD, kFourBitPaletteSize> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(16 * i), static_cast<BYTE>(255 - i), 0};
    return palette;
}

template <typename T>
T StructureAt(const std::vector<BYTE>& bytes, std::size_t nOffset)
{
    T structure{};
    EXPECT_LE(nOffset + sizeof(T), bytes.size());
    if (nOffset + sizeof(T) <= bytes.size())
        std::memcpy(&structure, bytes.data() + nOffset, sizeof(T));
    return structure;
}

std::vector<BYTE> Slice(const std::vector<BYTE>& bytes, std::size_t nOffset, std::size_t nCount)
{
    if (nOffset + nCount > bytes.size())
        return {};
    return std::vector<BYTE>(bytes.begin() + static_cast<std::ptrdiff_t>(nOffset),
                             bytes.begin() + static_cast<std::ptrdiff_t>(nOffset + nCount));
}

void ExpectPaletteAt(const std::vector<BYTE>& bytes, std::size_t nOffset)
{
    const auto palette = NumberedPalette();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const auto color = StructureAt<RGBQUAD>(bytes, nOffset + 4 * i);
        EXPECT_EQ(std::memcmp(&color, &palette[i], sizeof color), 0) << "palette entry " << i;
    }
}

}  // namespace

// Rows bottom-up, the left pixel of a pair in the high half of its byte,
// each row padded to four bytes.
TEST(FourBitPictureTest, BitmapFileHoldsHeadersPaletteAndPackedRowsBottomUp)
{
    const std::vector<BYTE> bytes =
        EncodeFourBitBitmapFile(NumberedPalette(), 3, 2, [](int x, int y) { return x + 3 * y; });
    constexpr std::size_t kBitsOffset = 14 + 40 + 16 * 4;
    ASSERT_EQ(bytes.size(), kBitsOffset + 2 * 4);

    const auto file = StructureAt<BITMAPFILEHEADER>(bytes, 0);
    // The file header is packed: its fields are read by value, never bound
    // to a reference.
    EXPECT_EQ(WORD{file.bfType}, kBitmapSignature);
    EXPECT_EQ(DWORD{file.bfSize}, bytes.size());
    EXPECT_EQ(DWORD{file.bfOffBits}, kBitsOffset);
    const auto info = StructureAt<BITMAPINFOHEADER>(bytes, 14);
    EXPECT_EQ(info.biSize, 40u);
    EXPECT_EQ(info.biWidth, 3);
    EXPECT_EQ(info.biHeight, 2);
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biBitCount, 4);
    EXPECT_EQ(info.biCompression, BI_RGB);
    EXPECT_EQ(info.biSizeImage, 8u);
    EXPECT_EQ(info.biClrUsed, 16u);
    ExpectPaletteAt(bytes, 14 + 40);
    EXPECT_EQ(Slice(bytes, kBitsOffset, 8), (std::vector<BYTE>{0x34, 0x50, 0, 0, 0x01, 0x20, 0, 0}));
}

// A transparent pixel is black (index 0) in the colour rows and set in the
// mask rows that follow them; the info header counts both, as twice the
// height.
TEST(FourBitPictureTest, IconFileHoldsEachImageWithItsTransparencyMask)
{
    const CFourBitIconImage images[] = {
        {2, [](int x, int y) { return x == 1 && y == 0 ? -1 : 5 + x + 2 * y; }},
        {1, [](int, int) { return 9; }},
    };
    const std::vector<BYTE> bytes = EncodeFourBitIconFile(NumberedPalette(), images);
    // Header and palette, then two colour rows and two mask rows of four
    // bytes for the first image, one of each for the second.
    constexpr BYTE kFirstBytes = 40 + 16 * 4 + 2 * 4 + 2 * 4;
    constexpr BYTE kSecondBytes = 40 + 16 * 4 + 4 + 4;
    constexpr BYTE kFirstImage = 6 + 2 * 16;
    constexpr BYTE kSecondImage = kFirstImage + kFirstBytes;
    ASSERT_EQ(bytes.size(), std::size_t{kSecondImage} + kSecondBytes);

    EXPECT_EQ(Slice(bytes, 0, 6), (std::vector<BYTE>{0, 0, 1, 0, 2, 0}));
    EXPECT_EQ(Slice(bytes, 6, 16),
              (std::vector<BYTE>{2, 2, 16, 0, 1, 0, 4, 0, kFirstBytes, 0, 0, 0, kFirstImage, 0, 0, 0}));
    EXPECT_EQ(Slice(bytes, 22, 16),
              (std::vector<BYTE>{1, 1, 16, 0, 1, 0, 4, 0, kSecondBytes, 0, 0, 0, kSecondImage, 0, 0, 0}));

    const auto info = StructureAt<BITMAPINFOHEADER>(bytes, kFirstImage);
    EXPECT_EQ(info.biWidth, 2);
    EXPECT_EQ(info.biHeight, 4);
    EXPECT_EQ(info.biBitCount, 4);
    EXPECT_EQ(info.biSizeImage, 16u);
    ExpectPaletteAt(bytes, kFirstImage + 40);
    const std::size_t nRows = kFirstImage + 40 + 16 * 4;
    EXPECT_EQ(Slice(bytes, nRows, 8), (std::vector<BYTE>{0x78, 0, 0, 0, 0x50, 0, 0, 0}));
    EXPECT_EQ(Slice(bytes, nRows + 8, 8), (std::vector<BYTE>{0, 0, 0, 0, 0x40, 0, 0, 0}));
    EXPECT_EQ(StructureAt<BITMAPINFOHEADER>(bytes, kSecondImage).biHeight, 2);
    EXPECT_EQ(Slice(bytes, kSecondImage + 40 + 16 * 4, 8), (std::vector<BYTE>{0x90, 0, 0, 0, 0, 0, 0, 0}));
}
