#include "effect/ColorShift.h"

namespace {

// Truncation toward zero, then the channel's range. Testing the double before
// converting it also keeps a value far outside any channel (or a NaN) from
// reaching a conversion that has no result for it.
BYTE TruncateToChannel(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 255.0)
        return 255;
    return static_cast<BYTE>(static_cast<int>(value));
}

BYTE ShiftChannel(BYTE channel, double weighted, double brightness, double amount)
{
    const double delta = (weighted / brightness) * amount;
    // The half unit moves away from zero by the sign of the delta itself; a
    // zero delta, negative zero included, counts as not negative.
    const double rounded = delta >= 0.0 ? delta + 0.5 : delta - 0.5;
    return TruncateToChannel(channel + rounded);
}

}  // namespace

int PixelLuminance(RGBTRIPLE pixel) { return PixelLuminanceOfBytes(pixel.rgbtBlue, pixel.rgbtGreen, pixel.rgbtRed); }

RGBTRIPLE ShiftPixelColorValue(double amount, RGBTRIPLE pixel)
{
    const double brightness = kBrightnessWeights.dRed * pixel.rgbtRed + kBrightnessWeights.dGreen * pixel.rgbtGreen +
                              kBrightnessWeights.dBlue * pixel.rgbtBlue;
    if (brightness == 0.0)
        return pixel;
    const CChannelWeights& weights = amount >= 0.0 ? kBrighteningWeights : kDarkeningWeights;
    const double weightedRed = weights.dRed * pixel.rgbtRed;
    const double weightedGreen = weights.dGreen * pixel.rgbtGreen;
    const double weightedBlue = weights.dBlue * pixel.rgbtBlue;
    RGBTRIPLE shifted;
    shifted.rgbtRed = ShiftChannel(pixel.rgbtRed, weightedRed, brightness, amount);
    shifted.rgbtGreen = ShiftChannel(pixel.rgbtGreen, weightedGreen, brightness, amount);
    shifted.rgbtBlue = ShiftChannel(pixel.rgbtBlue, weightedBlue, brightness, amount);
    return shifted;
}
