#pragma once
// Pictures of 4 bits per pixel over a 16-colour palette, encoded as the BMP
// and ICO files that a resource compiler would bind into a program.

#include "platform/1-core/Bitmap.h"

#include <cstddef>
#include <functional>
#include <span>
#include <vector>

constexpr std::size_t kFourBitPaletteSize = 16;

// The palette index (0 to 15) of the pixel at x, y, with y counted from the
// top. In an icon, -1 leaves the pixel transparent.
using PaletteIndexAt = std::function<int(int x, int y)>;

// A BMP file: file header, 40-byte info header, the palette and the rows.
std::vector<BYTE> EncodeFourBitBitmapFile(std::span<const RGBQUAD, kFourBitPaletteSize> palette, int nWidth,
                                          int nHeight, const PaletteIndexAt& indexAt);

// One square image of an icon file, nSize pixels on each side (at most 255).
struct CFourBitIconImage {
    int nSize;
    PaletteIndexAt pfnIndexAt;
};

// An ICO file holding the images in the order given, each with its
// transparency mask.
std::vector<BYTE> EncodeFourBitIconFile(std::span<const RGBQUAD, kFourBitPaletteSize> palette,
                                        std::span<const CFourBitIconImage> images);
