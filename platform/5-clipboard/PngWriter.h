#pragma once
// The clipboard's PNG, built for a quick paste of a large picture rather than
// for the smallest file: the program's PNG writer (platform/1-core/PngStream.h)
// with every row on the Sub filter, which needs no choosing, at zlib's
// fastest level, bands of rows compressed at once on several threads.

#include "platform/1-core/Types.h"

#include <cstdint>
#include <functional>
#include <vector>

struct CPngRows {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // 3 for red, green, blue; 4 for red, green, blue, alpha.
    unsigned channels = 3;
    // Fills one row, counted from the top, with width * channels bytes.
    // Called from several threads at once, and again for the rows that the
    // next band takes as its dictionary: it must give the same bytes.
    std::function<void(std::uint32_t y, BYTE* pRow)> fill;
};

// The PNG file of the rows, or nothing when the size is not one that PNG
// holds (0, or above 2^31 - 1 in either direction), when a row would not fit
// in memory, when zlib fails, or when isCancelled says so: it is asked
// between rows, so that a cancelled picture stops soon.
std::vector<BYTE> WritePng(const CPngRows& rows, const std::function<bool()>& isCancelled);
