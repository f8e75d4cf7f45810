#pragma once
// The 24-bit, bottom-up form of a picture that the effect treats, made from
// scratch for the decoders and addressed row by row from the top.

#include "dib/Dib.h"

#include <cstdint>

// Replaces the picture with one of width x height black pixels, padding
// included. False, with the picture empty, when its rows take 2^31 bytes or
// more or memory is short.
bool AllocatePlain24BitDib(CDib& dib, std::uint32_t width, std::uint32_t height);
// The same for a caller that writes every row whole, its padding included:
// the bits come from the picture's lender where it has one
// (CDib::SetBitsMemory), as the lender keeps them, and are not cleared, so
// that each page is first touched by the row written into it.
bool AllocatePlain24BitDibToFill(CDib& dib, std::uint32_t width, std::uint32_t height);

// Row y, counted from the top, of a picture of the form Plain24BitBottomUp.
BYTE* Plain24BitRowFromTop(const CDib& dib, std::uint32_t y);
