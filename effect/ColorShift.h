#pragma once
// The two per-pixel functions of the skin effect: the brightness index that
// picks a block's detail, and the shift of a pixel's channels by one amount,
// shared among them by their weighted part of its brightness.

#include "platform/1-core/Bitmap.h"

// The weighted sum 0.11 blue + 0.59 green + 0.30 red rounded half up, 0..255.
int PixelLuminance(RGBTRIPLE pixel);

// The same from the three bytes of a pixel in a row. The effect pass calls
// it once per block; inline, it costs no three-byte value built in memory
// and read back whole, which stalls the processor.
inline int PixelLuminanceOfBytes(BYTE blue, BYTE green, BYTE red)
{
    const double y = 0.11 * blue + 0.59 * green + 0.30 * red + 0.5;
    const int luminance = static_cast<int>(y);
    return luminance < 0 ? 0 : (luminance > 255 ? 255 : luminance);
}

// Weights of red, green and blue in a pixel's brightness, and in the shares
// of an amount that its channels take when it brightens and when it darkens.
// The scalar and vector forms of the pass take them from here, so that all
// weigh alike.
struct CChannelWeights {
    double dRed;
    double dGreen;
    double dBlue;
};
constexpr CChannelWeights kBrightnessWeights{0.3, 0.6, 0.1};
constexpr CChannelWeights kBrighteningWeights{0.3, 0.6, 0.1};
constexpr CChannelWeights kDarkeningWeights{0.3, 1.2, 0.075};

// The pixel shifted by amount. Brightening and darkening weigh green and blue
// differently; a black pixel has no brightness to share and stays black.
// The view's ShiftPixelColor forwards here, so that the effect pass, which
// runs without any window, computes exactly what the view does.
RGBTRIPLE ShiftPixelColorValue(double amount, RGBTRIPLE pixel);
