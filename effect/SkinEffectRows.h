#pragma once
// The per-pixel hot loop of the skin effect: one row of pixels shifted by the
// amounts that its noise sums give. Used only by SkinEffect.cpp.

#include "platform/1-core/Types.h"

#include <cstdint>

struct CSkinEffectRow {
    BYTE* pPixels;       // blue, green, red of pixel 0, then pixel 1, ...
    const int* pCentre;  // the noise value under each pixel
    const int* pSum;     // the sum over its neighbours (smoothed rows only)
    const int* pCount;   // the number of those neighbours, never 0 (smoothed rows only)
    int nWidth;
    double dCenterWeight;
    double dNeighbourWeight;  // 1 - the centre weight
    double dBlockScale;
    bool bSmoothed;
};

// The per-pixel values of one row from its block row: centre[x] is the block
// value under pixel x, and when columnSums is given, prefix[x] is the sum of
// the column sums of the pixel columns left of x (prefix[0] = 0, width + 1
// entries), in wrapping 32-bit arithmetic.
void ExpandBlockRowScalar(const std::int16_t* blockRow, const int* columnSums, int width, int* centre,
                          std::uint32_t* prefix);
void ExpandBlockRowAvx2(const std::int16_t* blockRow, const int* columnSums, int width, int* centre,
                        std::uint32_t* prefix);

// All give exactly what ShiftPixelColorValue gives, pixel by pixel, for
// amounts within a few thousand either way, which is all the pass makes with
// a detail variation up to 20 and a centre weight from 0 to 1. The SSE2 and
// AVX2 forms run only where HasSse2 and HasAvx2 say so.
void ShiftRowScalar(const CSkinEffectRow& row);
void ShiftRowSse2(const CSkinEffectRow& row);
void ShiftRowAvx2(const CSkinEffectRow& row);
bool HasSse2();
bool HasAvx2();
