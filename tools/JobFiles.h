#pragma once
// What every part of one file's job shares about its two files: the name
// that stands for a standard stream, how a complaint names the file, and
// the largest piece one CFile call takes.

#include <cstddef>
#include <string>

inline constexpr const char* kStandardStream = "-";
// Behind a refusal by the bounds on a picture's size.
inline constexpr const char* kLiftedBy = " (--no-size-limits reads it all the same)";
// The largest piece handed to one CFile call, whose counts are 32 bits.
inline constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

// "standard input", or the name between quotes.
std::string InputName(const std::string& path);
// "standard output", or the name between quotes.
std::string OutputName(const std::string& path);
