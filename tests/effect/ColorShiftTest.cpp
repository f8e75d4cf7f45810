/*
 * Checks two pixel functions against small tables: one reduces a pixel to a single luminance, the
 * other moves its channels by a signed amount. Both take and return plain values, so the cases
 * share no state and can stand in any order.
 */
#include "effect/ColorShift.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Takes red, green, blue, while the braces fill RGBTRIPLE blue first. The casts are needed because
// brace initialisation rejects narrowing from int.
RGBTRIPLE Rgb(int red, int green, int blue)
{
    return RGBTRIPLE{static_cast<BYTE>(blue), static_cast<BYTE>(green), static_cast<BYTE>(red)};
}

struct LuminanceCase {
    RGBTRIPLE pixel;
    int luminance;
};

TEST(PixelLuminanceTest, WeightedSumRoundedHalfUp)
{
    // The expected values fit weights of 0.30, 0.59 and 0.11: (200, 150, 100) gives 60 + 88.5 + 11
    // = 159.5, which rounds up to 160.
    const LuminanceCase cases[] = {
        {Rgb(255, 255, 255), 255}, {Rgb(0, 0, 0), 0},         {Rgb(255, 0, 0), 77},      {Rgb(0, 255, 0), 150},
        {Rgb(0, 0, 255), 28},      {Rgb(128, 128, 128), 128}, {Rgb(200, 150, 100), 160},
    };
    for (const LuminanceCase& c : cases)
        EXPECT_EQ(PixelLuminance(c.pixel), c.luminance)
            << int(c.pixel.rgbtRed) << "," << int(c.pixel.rgbtGreen) << "," << int(c.pixel.rgbtBlue);
}

struct ShiftCase {
    RGBTRIPLE pixel;
    double amount;
    RGBTRIPLE shifted;
};

TEST(ShiftPixelColorTest, KnownShifts)
{
    // Opposite amounts are not mirror images: on (200, 150, 100), 10 raises green by 6 but -10
    // lowers it by 12. Channels stop at 0 and 255.
    const ShiftCase cases[] = {
        {Rgb(200, 150, 100), 10, Rgb(204, 156, 101)},
        {Rgb(200, 150, 100), -10, Rgb(195, 138, 99)},
        {Rgb(100, 100, 100), 0.3, Rgb(100, 100, 100)},
        {Rgb(100, 100, 100), -0.3, Rgb(99, 99, 99)},
        {Rgb(100, 100, 100), 1, Rgb(100, 101, 100)},
        {Rgb(100, 100, 100), -1, Rgb(99, 98, 99)},
        {Rgb(100, 100, 100), 3, Rgb(101, 102, 100)},
        {Rgb(100, 100, 100), -3, Rgb(98, 95, 99)},
        {Rgb(100, 100, 100), 0, Rgb(100, 100, 100)},
        {Rgb(17, 0, 255), 0, Rgb(17, 0, 255)},
        {Rgb(250, 250, 250), 100, Rgb(255, 255, 255)},
        {Rgb(10, 20, 30), -100, Rgb(0, 0, 17)},
        // The grey 128 of the 3 x 3 picture, moved by its amount -57.
        {Rgb(128, 128, 128), -57, Rgb(110, 59, 123)},
        {Rgb(128, 128, 128), 57, Rgb(145, 162, 134)},
        // A negative zero amount leaves the pixel alone: its deltas are
        // negative zeros, which count as not negative.
        {Rgb(100, 100, 100), -0.0, Rgb(100, 100, 100)},
    };
    for (const ShiftCase& c : cases) {
        const RGBTRIPLE shifted = ShiftPixelColorValue(c.amount, c.pixel);
        EXPECT_EQ(shifted.rgbtRed, c.shifted.rgbtRed) << "amount " << c.amount;
        EXPECT_EQ(shifted.rgbtGreen, c.shifted.rgbtGreen) << "amount " << c.amount;
        EXPECT_EQ(shifted.rgbtBlue, c.shifted.rgbtBlue) << "amount " << c.amount;
    }
}

TEST(ShiftPixelColorTest, BlackStaysBlackForEveryAmount)
{
    const double amounts[] = {-1e9, -200, -0.5, 0, 0.5, 200, 1e9, std::nan("")};
    for (double amount : amounts) {
        // The bytes are added as ints, so the sum cannot wrap and is 0 only if all three channels
        // are 0.
        const RGBTRIPLE shifted = ShiftPixelColorValue(amount, Rgb(0, 0, 0));
        EXPECT_EQ(shifted.rgbtRed + shifted.rgbtGreen + shifted.rgbtBlue, 0) << amount;
    }
}

}  // namespace
