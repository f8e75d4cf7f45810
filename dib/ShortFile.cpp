/*
 * Weighs the missing bytes of a truncated file against those present, and words both sizes for a
 * message.
 */
#include "dib/ShortFile.h"

bool IsShortFileReadable(std::uint64_t nHeld, std::uint64_t nNeeded)
{
    if (nHeld >= nNeeded)
        return true;
    const std::uint64_t nMissing = nNeeded - nHeld;
    // Comparing the gap avoids doubling nHeld, which could overflow.
    return nMissing <= nHeld || nMissing <= kShortFileSmallGap;
}

std::string DescribeShortFile(std::uint64_t nHeld, std::uint64_t nNeeded)
{
    return "the file holds " + std::to_string(nHeld) + " bytes, but its header needs " + std::to_string(nNeeded);
}
