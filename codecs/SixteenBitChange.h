#pragma once
// How a change made to the 8-bit form of a 16-bit picture is carried back to
// its 16-bit samples, so that a picture of 16 bits per channel keeps its
// tonal depth through an effect that works on 8 bits: each sample moves by
// the 8-bit change scaled to 16 bits, and keeps what lay between the 8-bit
// steps.

#include <cstddef>
#include <cstdint>

// The nearest 8-bit value: (v16 + 128) / 257, so that 257 * v8 is never more
// than 128 away from v16.
constexpr std::uint8_t EightBitOfSixteen(std::uint16_t v16)
{
    return static_cast<std::uint8_t>((static_cast<unsigned>(v16) + 128u) / 257u);
}

// The sample after an 8-bit pass turned EightBitOfSixteen(v16) into out8:
// v16 + 257 * (out8 - v8), held within 0..65535. An unchanged 8-bit value
// gives v16 back exactly.
constexpr std::uint16_t SixteenBitAfterChange(std::uint16_t v16, std::uint8_t out8)
{
    const long changed = static_cast<long>(v16) + 257L * (static_cast<long>(out8) - EightBitOfSixteen(v16));
    return static_cast<std::uint16_t>(changed < 0 ? 0 : changed > 65535 ? 65535 : changed);
}

// The same for nCount samples: pOut[i] from pBefore16[i] and pAfter8[i].
// pOut may be pBefore16.
void ApplySixteenBitChange(const std::uint16_t* pBefore16, const std::uint8_t* pAfter8, std::uint16_t* pOut,
                           std::size_t nCount);
