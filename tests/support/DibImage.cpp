/*
 * Assembles CDibSkin images directly from allocated blocks, and fills any CDib pixel by pixel
 * through SetPixelRGB. The pointers and byte counts must be set to agree, since CloneDib and
 * BitsOf copy as many bytes as the counts say.
 */
#include "tests/support/DibImage.h"

#include "tests/support/BmpBytes.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

std::unique_ptr<CDibSkin> MakeDib(int width, int height, WORD bitCount, DWORD imageBytes, DWORD compression)
{
    auto dib = std::make_unique<CDibSkin>();
    auto* header = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER)));
    *header = MakeInfoHeader(width, height, bitCount, compression);
    // The default size assumes 24-bit rows whatever bitCount says, so other depths should pass
    // imageBytes. A height of 0 or less leaves it at 0. The product is formed in 64 bits before it
    // is narrowed.
    if (imageBytes == 0 && height > 0)
        imageBytes =
            static_cast<DWORD>(static_cast<std::uint64_t>(height) * Get24BitRowStride(static_cast<DWORD>(width)));
    dib->m_pInfoHeader = header;
    // Points just past the block, which has no room for colour entries, so it must not be read
    // through.
    dib->m_pColorTable = reinterpret_cast<RGBQUAD*>(header + 1);
    dib->m_dwHeaderBytes = sizeof(BITMAPINFOHEADER);
    dib->m_dwImageBytes = imageBytes;
    // calloc(1, 0) may return null, so an empty image still gets one byte while its count stays 0.
    dib->m_pBits = static_cast<BYTE*>(std::calloc(1, imageBytes == 0 ? 1 : imageBytes));
    return dib;
}

std::unique_ptr<CDibSkin> CloneDib(const CDib& source)
{
    auto dib = std::make_unique<CDibSkin>();
    dib->m_pInfoHeader = static_cast<BITMAPINFOHEADER*>(std::malloc(source.m_dwHeaderBytes));
    std::memcpy(dib->m_pInfoHeader, source.m_pInfoHeader, source.m_dwHeaderBytes);
    // Rebased on the copy's own block; the source's pointer would lead into memory that the source
    // owns.
    dib->m_pColorTable = reinterpret_cast<RGBQUAD*>(dib->m_pInfoHeader + 1);
    dib->m_dwHeaderBytes = source.m_dwHeaderBytes;
    dib->m_dwImageBytes = source.m_dwImageBytes;
    dib->m_nColorEntries = source.m_nColorEntries;
    dib->m_pBits = static_cast<BYTE*>(std::malloc(source.m_dwImageBytes == 0 ? 1 : source.m_dwImageBytes));
    std::memcpy(dib->m_pBits, source.m_pBits, source.m_dwImageBytes);
    return dib;
}

std::vector<BYTE> BitsOf(const CDib& dib) { return std::vector<BYTE>(dib.m_pBits, dib.m_pBits + dib.m_dwImageBytes); }

void FillGrey(CDib& dib, BYTE level)
{
    const CSize size = dib.GetSizeInPixels();
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            dib.SetPixelRGB(x, y, RGBTRIPLE{level, level, level});
}

void FillRandom(CDib& dib, std::mt19937& random)
{
    const CSize size = dib.GetSizeInPixels();
    std::uniform_int_distribution<int> channel(0, 255);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) {
            // Three channel draws and one kind draw are made for each pixel, even when the case
            // overwrites the colour. Changing their number or order changes the image that a seed
            // gives.
            RGBTRIPLE pixel{static_cast<BYTE>(channel(random)), static_cast<BYTE>(channel(random)),
                            static_cast<BYTE>(channel(random))};
            switch (kind(random)) {
            case 0:
                pixel = RGBTRIPLE{0, 0, 0};
                break;
            case 1:
                pixel = RGBTRIPLE{255, 255, 255};
                break;
            case 2:
                pixel.rgbtGreen = 0;
                break;
            default:
                break;
            }
            dib.SetPixelRGB(x, y, pixel);
        }
    }
}
