#pragma once
// A picture's resolution in the units of each format: BMP and PNG count
// pixels per metre, JFIF whole dots per inch or per centimetre, TIFF any
// fraction per inch or per centimetre. Dots per inch become pixels per metre
// as ImageMagick makes them, cut to the whole number below (300 dpi: 11811,
// 72 dpi: 2834); pixels per metre go to JFIF as the nearest whole dots per
// inch unless they are whole dots per centimetre.

#include "codecs/PictureExtras.h"

#include <cstdint>

// From a BMP or PNG file's pixels per metre; unknown where either is 0.
CPictureResolution ResolutionOfPixelsPerMetre(std::uint32_t nX, std::uint32_t nY);

struct CPixelsPerMetre {
    std::uint32_t nX = 0;
    std::uint32_t nY = 0;
};
// For a BMP or PNG file; 0 and 0 where the resolution is unknown or does not
// fit.
CPixelsPerMetre PixelsPerMetreOf(const CPictureResolution& resolution);

struct CJfifDensity {
    // As a JFIF header has it: 0 no unit (the aspect ratio alone), 1 dots
    // per inch, 2 dots per centimetre.
    std::uint8_t nUnit = 0;
    std::uint16_t nX = 1;
    std::uint16_t nY = 1;
};
// The JFIF header's density; its default (no unit, 1:1) where the
// resolution is unknown or does not fit.
CJfifDensity JfifDensityOf(const CPictureResolution& resolution);
// From a JFIF header's density: unknown without a unit.
CPictureResolution ResolutionOfJfifDensity(int nUnit, unsigned nX, unsigned nY);
