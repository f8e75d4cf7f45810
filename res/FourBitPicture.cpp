#include "res/FourBitPicture.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr WORD kColorBits = 4;
constexpr WORD kMaskBits = 1;

void PutLittleEndian(std::vector<BYTE>& bytes, DWORD value, int nBytes)
{
    for (int i = 0; i < nBytes; ++i)
        bytes.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// The bitmap structures are laid out as the file's bytes, so their memory
// images are what the file holds.
template <typename T>
void PutStructure(std::vector<BYTE>& bytes, const T& structure)
{
    const std::size_t nAt = bytes.size();
    bytes.resize(nAt + sizeof(T));
    std::memcpy(bytes.data() + nAt, &structure, sizeof(T));
}

void PutInfoHeader(std::vector<BYTE>& bytes, int nWidth, int nHeight, DWORD dwSizeImage)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = nWidth;
    header.biHeight = nHeight;
    header.biPlanes = 1;
    header.biBitCount = kColorBits;
    header.biCompression = BI_RGB;
    header.biSizeImage = dwSizeImage;
    header.biClrUsed = static_cast<DWORD>(kFourBitPaletteSize);
    PutStructure(bytes, header);
}

void PutPalette(std::vector<BYTE>& bytes, std::span<const RGBQUAD, kFourBitPaletteSize> palette)
{
    for (const RGBQUAD& color : palette)
        PutStructure(bytes, color);
}

// Rows are stored bottom-up, two pixels to a byte with the left one in the
// high half, each row padded to a multiple of four bytes.
void PutFourBitRows(std::vector<BYTE>& bytes, int nWidth, int nHeight, const PaletteIndexAt& indexAt)
{
    const std::size_t nRowBytes = GetDibRowBytes(kColorBits, static_cast<std::uint64_t>(nWidth));
    for (int y = nHeight - 1; y >= 0; --y) {
        std::vector<BYTE> row(nRowBytes, 0);
        for (int x = 0; x < nWidth; ++x) {
            const int nIndex = indexAt(x, y);
            row[static_cast<std::size_t>(x) / 2] |= static_cast<BYTE>(x % 2 == 0 ? nIndex << 4 : nIndex);
        }
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
}

// One image of an icon file: an info header of twice the height (colour
// image and mask stacked), the palette, the colour rows, the mask rows.
// Transparent pixels are black (index 0) in the colour image and set in the
// mask, so that the screen shows through unchanged.
std::vector<BYTE> EncodeIconImage(std::span<const RGBQUAD, kFourBitPaletteSize> palette, const CFourBitIconImage& image)
{
    const int nSize = image.nSize;
    const std::size_t nMaskRowBytes = GetDibRowBytes(kMaskBits, static_cast<std::uint64_t>(nSize));
    const DWORD dwBits =
        static_cast<DWORD>((GetDibRowBytes(kColorBits, static_cast<std::uint64_t>(nSize)) + nMaskRowBytes) *
                           static_cast<std::uint64_t>(nSize));
    std::vector<BYTE> bytes;
    PutInfoHeader(bytes, nSize, 2 * nSize, dwBits);
    PutPalette(bytes, palette);
    PutFourBitRows(bytes, nSize, nSize, [&image](int x, int y) {
        const int nIndex = image.pfnIndexAt(x, y);
        return nIndex < 0 ? 0 : nIndex;
    });
    for (int y = nSize - 1; y >= 0; --y) {
        std::vector<BYTE> row(nMaskRowBytes, 0);
        for (int x = 0; x < nSize; ++x) {
            if (image.pfnIndexAt(x, y) < 0)
                row[static_cast<std::size_t>(x) / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
        }
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    return bytes;
}

}  // namespace

std::vector<BYTE> EncodeFourBitBitmapFile(std::span<const RGBQUAD, kFourBitPaletteSize> palette, int nWidth,
                                          int nHeight, const PaletteIndexAt& indexAt)
{
    const DWORD dwBits = static_cast<DWORD>(GetDibRowBytes(kColorBits, static_cast<std::uint64_t>(nWidth)) *
                                            static_cast<std::uint64_t>(nHeight));
    constexpr DWORD dwOffBits =
        sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + kFourBitPaletteSize * sizeof(RGBQUAD);
    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = kBitmapSignature;
    fileHeader.bfSize = dwOffBits + dwBits;
    fileHeader.bfOffBits = dwOffBits;
    std::vector<BYTE> bytes;
    PutStructure(bytes, fileHeader);
    PutInfoHeader(bytes, nWidth, nHeight, dwBits);
    PutPalette(bytes, palette);
    PutFourBitRows(bytes, nWidth, nHeight, indexAt);
    return bytes;
}

std::vector<BYTE> EncodeFourBitIconFile(std::span<const RGBQUAD, kFourBitPaletteSize> palette,
                                        std::span<const CFourBitIconImage> images)
{
    std::vector<std::vector<BYTE>> encoded;
    encoded.reserve(images.size());
    for (const CFourBitIconImage& image : images)
        encoded.push_back(EncodeIconImage(palette, image));
    std::vector<BYTE> bytes;
    constexpr DWORD kDirectoryHeaderBytes = 6;
    constexpr DWORD kDirectoryEntryBytes = 16;
    PutLittleEndian(bytes, 0, 2);  // reserved
    PutLittleEndian(bytes, 1, 2);  // an icon, not a cursor
    PutLittleEndian(bytes, static_cast<DWORD>(images.size()), 2);
    DWORD dwOffset = kDirectoryHeaderBytes + kDirectoryEntryBytes * static_cast<DWORD>(images.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
        bytes.push_back(static_cast<BYTE>(images[i].nSize));      // width
        bytes.push_back(static_cast<BYTE>(images[i].nSize));      // height
        bytes.push_back(static_cast<BYTE>(kFourBitPaletteSize));  // colours
        bytes.push_back(0);
        PutLittleEndian(bytes, 1, 2);           // planes
        PutLittleEndian(bytes, kColorBits, 2);  // bits per pixel
        PutLittleEndian(bytes, static_cast<DWORD>(encoded[i].size()), 4);
        PutLittleEndian(bytes, dwOffset, 4);
        dwOffset += static_cast<DWORD>(encoded[i].size());
    }
    for (const std::vector<BYTE>& image : encoded)
        bytes.insert(bytes.end(), image.begin(), image.end());
    return bytes;
}
