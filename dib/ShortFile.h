#pragma once
// When a BMP file that ends before its header says is still read. A
// photograph whose download stopped part way holds most of its bits and is
// read with the missing bytes as 0; a file that holds only a small part of
// what its header declares is refused, so that a few bytes can never make the
// program allocate, copy and write gigabytes on their behalf.

#include "platform/1-core/Types.h"

#include <cstdint>
#include <string>

// Up to this many missing bytes are read as 0 whatever the file holds, so
// that a small picture cut short still opens; a block of this size costs
// nothing worth counting.
constexpr std::uint64_t kShortFileSmallGap = 64 * 1024;

// True when a file that holds nHeld of the nNeeded bytes its header declares
// (file header, header block and bits) is read: a complete file, one that
// holds at least half of what it declares, or one that lacks at most
// kShortFileSmallGap bytes. Whatever is read then takes at most twice the
// file, plus the small gap.
bool IsShortFileReadable(std::uint64_t nHeld, std::uint64_t nNeeded);

// "the file holds N bytes, but its header needs M"
std::string DescribeShortFile(std::uint64_t nHeld, std::uint64_t nNeeded);
