#pragma once
// Images built in memory, the random source's state as a value, and the
// skin effect written the plain way, pixel by pixel, as the reference that
// the fast pass must match byte for byte.

#include "dib/Dib.h"
#include "effect/ColorShift.h"
#include "effect/RandomSource.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

// A loaded image with exactly the blocks Read would give it: a 40-byte header
// block and a bits block of imageBytes bytes (H x stride when 0), both from
// calloc as CDib frees them.
inline std::unique_ptr<CDibSkin> MakeDib(int width, int height, WORD bitCount = 24, DWORD imageBytes = 0,
                                         DWORD compression = BI_RGB)
{
    auto dib = std::make_unique<CDibSkin>();
    auto* header = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER)));
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = bitCount;
    header->biCompression = compression;
    if (imageBytes == 0 && height > 0)
        imageBytes = static_cast<DWORD>(static_cast<std::uint64_t>(height) * Get24BitRowStride(static_cast<DWORD>(width)));
    dib->m_pInfoHeader = header;
    dib->m_pColorTable = reinterpret_cast<RGBQUAD*>(header + 1);
    dib->m_dwHeaderBytes = sizeof(BITMAPINFOHEADER);
    dib->m_dwImageBytes = imageBytes;
    dib->m_pBits = static_cast<BYTE*>(std::calloc(1, imageBytes == 0 ? 1 : imageBytes));
    return dib;
}

inline std::unique_ptr<CDibSkin> CloneDib(const CDib& source)
{
    auto dib = std::make_unique<CDibSkin>();
    dib->m_pInfoHeader = static_cast<BITMAPINFOHEADER*>(std::malloc(source.m_dwHeaderBytes));
    std::memcpy(dib->m_pInfoHeader, source.m_pInfoHeader, source.m_dwHeaderBytes);
    dib->m_pColorTable = reinterpret_cast<RGBQUAD*>(dib->m_pInfoHeader + 1);
    dib->m_dwHeaderBytes = source.m_dwHeaderBytes;
    dib->m_dwImageBytes = source.m_dwImageBytes;
    dib->m_nColorEntries = source.m_nColorEntries;
    dib->m_pBits = static_cast<BYTE*>(std::malloc(source.m_dwImageBytes == 0 ? 1 : source.m_dwImageBytes));
    std::memcpy(dib->m_pBits, source.m_pBits, source.m_dwImageBytes);
    return dib;
}

inline std::vector<BYTE> BitsOf(const CDib& dib)
{
    return std::vector<BYTE>(dib.m_pBits, dib.m_pBits + dib.m_dwImageBytes);
}

inline void FillGrey(CDib& dib, BYTE level)
{
    const CSize size = dib.GetSizeInPixels();
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            dib.SetPixelRGB(x, y, RGBTRIPLE{level, level, level});
}

// Random colours, with some black, white and saturated pixels among them
// because those take the edge paths of the colour shift.
inline void FillRandom(CDib& dib, std::mt19937& random)
{
    const CSize size = dib.GetSizeInPixels();
    std::uniform_int_distribution<int> channel(0, 255);
    std::uniform_int_distribution<int> kind(0, 9);
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) {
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

struct RandomSourceState {
    int seed;
    int table[kShuffleTableSize];
    int output;
    double bound;
    BOOL cached;
    double cachedValue;

    static RandomSourceState Capture()
    {
        RandomSourceState state{g_nRandomSeed, {}, g_nShuffleOutput, g_dUniformUpperBound, g_bGaussianCached,
                                g_dCachedGaussian};
        std::memcpy(state.table, g_anShuffleTable, sizeof(state.table));
        return state;
    }

    void Restore() const
    {
        g_nRandomSeed = seed;
        std::memcpy(g_anShuffleTable, table, sizeof(table));
        g_nShuffleOutput = output;
        g_dUniformUpperBound = bound;
        g_bGaussianCached = cached;
        g_dCachedGaussian = cachedValue;
    }

    bool operator==(const RandomSourceState& other) const
    {
        return seed == other.seed && std::memcmp(table, other.table, sizeof(table)) == 0 &&
               output == other.output && std::memcmp(&bound, &other.bound, sizeof(bound)) == 0 &&
               cached == other.cached && std::memcmp(&cachedValue, &other.cachedValue, sizeof(cachedValue)) == 0;
    }
};

// The effect in its plainest form: a full noise field, every window summed
// cell by cell, every pixel read and written through the pixel operations.
// A 1 x 1 image with smoothing has no neighbour; its amount is the centre
// value times the block scale.
inline void ApplyReferenceSkinEffect(CDib& dib, int detailVariation, int smoothness, double centerWeight)
{
    const CSize size = dib.GetSizeInPixels();
    const int w = size.cx;
    const int h = size.cy;

    int table[256];
    const double dv = detailVariation;
    for (int k = 0; k <= 120; ++k)
        table[k] = detailVariation;
    for (int k = 121; k <= 255; ++k) {
        const double a = dv - dv * 0.1875;
        table[k] = static_cast<int>(((120 - k) * a) * (1.0 / 135) + dv + 0.5);
    }

    g_nRandomSeed = -1;
    NextGaussian(&g_nRandomSeed);
    if (w <= 0 || h <= 0)
        return;

    std::vector<std::int16_t> field(static_cast<std::size_t>(w) * h);
    double blockScale = 0.0;
    for (int top = 0; top < h; top += 3) {
        for (int left = 0; left < w; left += 3) {
            blockScale = table[PixelLuminance(dib.GetPixelRGB(left, top))];
            const double g = NextGaussian(&g_nRandomSeed);
            const auto v = static_cast<std::int16_t>(static_cast<int>(g * blockScale));
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i)
                    if (left + i < w && top + j < h)
                        field[static_cast<std::size_t>(top + j) * w + left + i] = v;
        }
    }

    const int r = smoothness;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const RGBTRIPLE pixel = dib.GetPixelRGB(x, y);
            const double c = field[static_cast<std::size_t>(y) * w + x];
            double amount = 0.0;
            if (r <= 0) {
                amount = c * blockScale;
            } else {
                double sum = 0.0;
                double n = 0.0;
                for (int yy = std::max(0, y - r); yy <= std::min(h - 1, y + r); ++yy) {
                    for (int xx = std::max(0, x - r); xx <= std::min(w - 1, x + r); ++xx) {
                        if (xx == x && yy == y)
                            continue;
                        sum += field[static_cast<std::size_t>(yy) * w + xx];
                        n += 1.0;
                    }
                }
                if (n == 0.0)
                    amount = c * blockScale;
                else
                    amount = (c * centerWeight + ((1 - centerWeight) * sum) / n) * blockScale;
            }
            dib.SetPixelRGB(x, y, ShiftPixelColorValue(amount, pixel));
        }
    }
}
