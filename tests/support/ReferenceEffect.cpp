/*
 * Builds a noise field in 3 x 3 blocks from the image's own luminance, then shifts each pixel by a
 * smoothed value of that field. The first pass only reads the image and the second writes it. The
 * random seed is process-wide and restarted on entry, so equal inputs give equal results.
 */
#include "tests/support/ReferenceEffect.h"

#include "dib/Dib.h"
#include "effect/ColorShift.h"
#include "effect/RandomSource.h"

#include <algorithm>
#include <cstdint>
#include <vector>

void ApplyReferenceSkinEffect(CDib& dib, int detailVariation, int smoothness, double centerWeight)
{
    const CSize size = dib.GetSizeInPixels();
    const int w = size.cx;
    const int h = size.cy;

    // Full strength up to luminance 120, then a linear fall to 0.1875 of it at 255. With
    // detailVariation 16, a is 13, so table[255] is 3.5 cut to 3.
    int table[256];
    const double dv = detailVariation;
    for (int k = 0; k <= 120; ++k)
        table[k] = detailVariation;
    for (int k = 121; k <= 255; ++k) {
        const double a = dv - dv * 0.1875;
        table[k] = static_cast<int>(((120 - k) * a) * (1.0 / 135) + dv + 0.5);
    }

    // Happens before the size check, so an empty image resets the seed too.
    g_nRandomSeed = -1;
    NextGaussian(&g_nRandomSeed);
    if (w <= 0 || h <= 0)
        return;

    std::vector<std::int16_t> field(static_cast<std::size_t>(w) * h);
    // Outlives the loops: the second pass scales every pixel by the value the last block left.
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
                // The window is clipped at the edges, so with r = 1 a corner pixel averages 3
                // neighbours, not 8.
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
