#include "dib/ShortFile.h"

BOOL IsShortFileReadable(std::uint64_t nHeld, std::uint64_t nNeeded)
{
    if (nHeld >= nNeeded)
        return TRUE;
    const std::uint64_t nMissing = nNeeded - nHeld;
    return nMissing <= nHeld || nMissing <= kShortFileSmallGap ? TRUE : FALSE;
}

std::string DescribeShortFile(std::uint64_t nHeld, std::uint64_t nNeeded)
{
    return "the file holds " + std::to_string(nHeld) + " bytes, but its header needs " + std::to_string(nNeeded);
}
