#include "codecs/PictureResolution.h"

#include <cmath>

namespace {

// Beyond this many pixels per metre a resolution is no photograph's: 1000
// per millimetre. It keeps every product below in range.
constexpr double kMostPixelsPerMetre = 1e6;

// Pixels per metre from pixels per inch: 100 / 2.54 of them, cut to the
// whole number below as ImageMagick does. A value that a file gave as a
// float may lie a hair below the whole number it stands for.
std::uint32_t PerMetreOfPerInch(double perInch)
{
    const double perMetre = perInch * 10000.0 / 254.0;
    return static_cast<std::uint32_t>(std::floor(perMetre + 1e-6 * perMetre));
}

std::uint32_t PerMetre(CPictureResolution::Unit unit, double value)
{
    if (!(value > 0) || value * (unit == CPictureResolution::perInch ? 40 : 100) > kMostPixelsPerMetre)
        return 0;
    if (unit == CPictureResolution::perInch)
        return PerMetreOfPerInch(value);
    return static_cast<std::uint32_t>(std::lround(value * 100.0));
}

bool IsWhole(double value) { return std::fabs(value - std::round(value)) < 1e-6; }

}  // namespace

CPictureResolution ResolutionOfPixelsPerMetre(std::uint32_t nX, std::uint32_t nY)
{
    CPictureResolution resolution;
    if (nX == 0 || nY == 0 || nX > kMostPixelsPerMetre || nY > kMostPixelsPerMetre)
        return resolution;
    resolution.eUnit = CPictureResolution::perCentimetre;
    resolution.dX = nX / 100.0;
    resolution.dY = nY / 100.0;
    return resolution;
}

CPixelsPerMetre PixelsPerMetreOf(const CPictureResolution& resolution)
{
    if (!resolution.IsKnown())
        return CPixelsPerMetre();
    const CPixelsPerMetre perMetre{PerMetre(resolution.eUnit, resolution.dX),
                                   PerMetre(resolution.eUnit, resolution.dY)};
    if (perMetre.nX == 0 || perMetre.nY == 0)
        return CPixelsPerMetre();
    return perMetre;
}

CJfifDensity JfifDensityOf(const CPictureResolution& resolution)
{
    if (!resolution.IsKnown() || resolution.dX > 65535 || resolution.dY > 65535)
        return CJfifDensity();
    CJfifDensity density;
    double x = resolution.dX;
    double y = resolution.dY;
    density.nUnit = 1;
    if (resolution.eUnit == CPictureResolution::perCentimetre) {
        if (IsWhole(x) && IsWhole(y)) {
            density.nUnit = 2;
        } else {
            x *= 2.54;
            y *= 2.54;
        }
    }
    const long wholeX = std::lround(x);
    const long wholeY = std::lround(y);
    if (wholeX < 1 || wholeY < 1 || wholeX > 65535 || wholeY > 65535)
        return CJfifDensity();
    density.nX = static_cast<std::uint16_t>(wholeX);
    density.nY = static_cast<std::uint16_t>(wholeY);
    return density;
}

CPictureResolution ResolutionOfJfifDensity(int nUnit, unsigned nX, unsigned nY)
{
    CPictureResolution resolution;
    if ((nUnit != 1 && nUnit != 2) || nX == 0 || nY == 0)
        return resolution;
    resolution.eUnit = nUnit == 1 ? CPictureResolution::perInch : CPictureResolution::perCentimetre;
    resolution.dX = nX;
    resolution.dY = nY;
    return resolution;
}
