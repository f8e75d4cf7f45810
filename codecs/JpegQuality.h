#pragma once
// The quality a JPEG file was written at, worked out from its quantisation
// tables the way ImageMagick estimates it, so that a picture saved back is
// compressed about as much as it was.

#include <array>
#include <cstdint>

// Up to four tables of 64 values in natural (row by row) order, null where
// the file defines none. 1..100, or 0 when the tables match no quality of
// the standard ones scaled.
int EstimateJpegQuality(const std::array<const std::uint16_t*, 4>& tables);
