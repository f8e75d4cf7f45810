#pragma once
// TIFF data built by hand, classic or BigTIFF, in either byte order, for
// tests of what a reader makes of its directories: the EXIF ones, chains
// of images, and hostile offsets and counts.

#include "tests/support/Files.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tifftest {

constexpr std::uint16_t kByte = 1;
constexpr std::uint16_t kAscii = 2;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kRational = 5;
constexpr std::uint16_t kUndefined = 7;

// One entry: numbers of the type (two a rational), text, bytes, or a value
// field given as it is (an offset, however wrong).
struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint64_t count = 0;
    std::vector<std::uint64_t> numbers;
    Bytes bytes;
    bool raw = false;
    std::uint64_t field = 0;

    static Entry Numbers(std::uint16_t tag, std::uint16_t type, std::vector<std::uint64_t> numbers);
    static Entry Text(std::uint16_t tag, const std::string& text);
    static Entry Blob(std::uint16_t tag, const Bytes& bytes);
    static Entry Field(std::uint16_t tag, std::uint16_t type, std::uint64_t count, std::uint64_t field);
};

class CTiffBuilder {
public:
    CTiffBuilder(bool bBig, bool bLittleEndian);

    // Appends bytes (on an even offset) and gives where they start.
    std::uint64_t Append(const Bytes& bytes);
    // Appends the values of more than a field's bytes, then the directory
    // (entries by tag), and gives where it starts.
    std::uint64_t Directory(std::vector<Entry> entries);
    // Where the next Append or Directory without values of its own starts.
    std::uint64_t End() const { return m_bytes.size() + (m_bytes.size() & 1); }
    void SetFirst(std::uint64_t directory);
    void SetNext(std::uint64_t directory, std::uint64_t next);
    const Bytes& File() const { return m_bytes; }

    unsigned FieldBytes() const { return m_bBig ? 8 : 4; }

private:
    void Put(std::uint64_t at, std::uint64_t value, unsigned bytes);
    Bytes Encoded(const Entry& entry) const;

    bool m_bBig;
    bool m_bLittleEndian;
    Bytes m_bytes;
};

// A 3 x 2 RGB picture of 8 bits, uncompressed in one strip, its red, green
// and blue from the top left, as entries for a first directory.
const Bytes& PictureSamples();
std::vector<Entry> PictureEntries(std::uint64_t stripOffset);

}  // namespace tifftest
