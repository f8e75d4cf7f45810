/*
 * Runs the per-sample 16-bit correction over a whole array.
 */
#include "codecs/SixteenBitChange.h"

void ApplySixteenBitChange(const std::uint16_t* pBefore16, const std::uint8_t* pAfter8, std::uint16_t* pOut,
                           std::size_t nCount)
{
    // Each sample is read before its slot is written, so in-place use works.
    for (std::size_t i = 0; i < nCount; ++i)
        pOut[i] = SixteenBitAfterChange(pBefore16[i], pAfter8[i]);
}
