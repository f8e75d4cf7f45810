/*
 * Builds a TIFF file in one growing byte buffer: the header first, then data and directories
 * appended in the order of the calls. Offsets come back from Append and Directory and go into
 * later entries, so whatever is pointed at is normally added first. SetFirst and SetNext then
 * patch the links between directories in place. Entries given as raw fields skip encoding, which
 * lets a test write any offset or count it likes.
 */
#include "tests/codecs/TiffBuilder.h"

#include <algorithm>

namespace tifftest {

Entry Entry::Numbers(std::uint16_t tag, std::uint16_t type, std::vector<std::uint64_t> numbers)
{
    Entry entry;
    entry.tag = tag;
    entry.type = type;
    // A rational is two numbers but one value: {1, 250} has count 1.
    entry.count = type == kRational ? numbers.size() / 2 : numbers.size();
    entry.numbers = std::move(numbers);
    return entry;
}

Entry Entry::Text(std::uint16_t tag, const std::string& text)
{
    Entry entry;
    entry.tag = tag;
    entry.type = kAscii;
    entry.bytes.assign(text.begin(), text.end());
    // The closing NUL is part of the count, so "N" has count 2.
    entry.bytes.push_back(0);
    entry.count = entry.bytes.size();
    return entry;
}

Entry Entry::Blob(std::uint16_t tag, const Bytes& bytes)
{
    Entry entry;
    entry.tag = tag;
    entry.type = kUndefined;
    entry.bytes = bytes;
    entry.count = bytes.size();
    return entry;
}

Entry Entry::Field(std::uint16_t tag, std::uint16_t type, std::uint64_t count, std::uint64_t field)
{
    Entry entry;
    entry.tag = tag;
    entry.type = type;
    entry.count = count;
    entry.raw = true;
    entry.field = field;
    return entry;
}

// The first directory's offset stays 0 until SetFirst. BigTIFF's longer header also states its
// offset size, 8.
CTiffBuilder::CTiffBuilder(bool bBig, bool bLittleEndian)
    : m_bBig(bBig), m_bLittleEndian(bLittleEndian), m_bytes(bBig ? 16 : 8, 0)
{
    m_bytes[0] = m_bytes[1] = bLittleEndian ? 'I' : 'M';
    Put(2, bBig ? 43 : 42, 2);
    if (bBig)
        Put(4, 8, 2);
}

// Overwrites bytes that must already exist; it never grows the buffer. In MM order 42 as two bytes
// becomes 0, 42.
void CTiffBuilder::Put(std::uint64_t at, std::uint64_t value, unsigned bytes)
{
    for (unsigned i = 0; i < bytes; ++i)
        m_bytes[at + (m_bLittleEndian ? i : bytes - 1 - i)] = static_cast<BYTE>(value >> (8 * i));
}

std::uint64_t CTiffBuilder::Append(const Bytes& bytes)
{
    if (m_bytes.size() & 1)
        m_bytes.push_back(0);
    const std::uint64_t at = m_bytes.size();
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    return at;
}

Bytes CTiffBuilder::Encoded(const Entry& entry) const
{
    // A kByte entry made by Numbers has no bytes and goes on to the numeric encoding below.
    if (entry.type == kAscii || entry.type == kUndefined || entry.type == kByte) {
        if (!entry.bytes.empty() || entry.numbers.empty())
            return entry.bytes;
    }
    const unsigned size = entry.type == kShort ? 2 : entry.type == kByte ? 1 : 4;
    Bytes out;
    for (std::uint64_t number : entry.numbers)
        for (unsigned i = 0; i < size; ++i)
            out.push_back(static_cast<BYTE>(number >> (8 * (m_bLittleEndian ? i : size - 1 - i))));
    return out;
}

std::uint64_t CTiffBuilder::Directory(std::vector<Entry> entries)
{
    // TIFF wants ascending tags; the stable sort keeps repeated tags in the order given.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    std::vector<std::uint64_t> fields;
    std::vector<Bytes> inlineValues;
    for (const Entry& entry : entries) {
        Bytes value = entry.raw ? Bytes() : Encoded(entry);
        // Long values are appended before the table, which must stay in one piece. Three shorts, 6
        // bytes, go outside in classic TIFF but fit the field in BigTIFF.
        if (!entry.raw && value.size() > FieldBytes()) {
            fields.push_back(Append(value));
            inlineValues.emplace_back();
        } else {
            fields.push_back(entry.field);
            // Short values stand at the field's start in either byte order: the short 400 in
            // classic MM is 01 90 00 00.
            value.resize(FieldBytes(), 0);
            inlineValues.push_back(entry.raw ? Bytes() : value);
        }
    }
    const Bytes none;
    // Appending nothing still pads to an even offset.
    const std::uint64_t at = Append(none);
    const unsigned countBytes = m_bBig ? 8 : 2;
    const unsigned entryBytes = m_bBig ? 20 : 12;
    // The zeros left after the last entry are the next directory's offset, which ends the chain
    // unless SetNext fills it.
    m_bytes.resize(at + countBytes + entryBytes * entries.size() + FieldBytes(), 0);
    Put(at, entries.size(), countBytes);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::uint64_t entry = at + countBytes + entryBytes * i;
        Put(entry, entries[i].tag, 2);
        Put(entry + 2, entries[i].type, 2);
        Put(entry + 4, entries[i].count, FieldBytes());
        if (!inlineValues[i].empty())
            std::copy(inlineValues[i].begin(), inlineValues[i].end(),
                      m_bytes.begin() + static_cast<std::ptrdiff_t>(entry + 4 + FieldBytes()));
        else
            Put(entry + 4 + FieldBytes(), fields[i], FieldBytes());
    }
    return at;
}

void CTiffBuilder::SetFirst(std::uint64_t directory) { Put(m_bBig ? 8 : 4, directory, FieldBytes()); }

void CTiffBuilder::SetNext(std::uint64_t directory, std::uint64_t next)
{
    // The entry count is read back in the file's byte order to find the link behind the table:
    // with one classic entry, 14 bytes after the directory's start.
    const unsigned countBytes = m_bBig ? 8 : 2;
    std::uint64_t count = 0;
    for (unsigned i = 0; i < countBytes; ++i)
        count |= std::uint64_t{m_bytes[directory + (m_bLittleEndian ? i : countBytes - 1 - i)]} << (8 * i);
    Put(directory + countBytes + (m_bBig ? 20 : 12) * count, next, FieldBytes());
}

const Bytes& PictureSamples()
{
    static const Bytes samples = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
    return samples;
}

// The offset must be where PictureSamples() was appended. Rows per strip equals the height, 2, so
// one strip of 18 bytes holds everything.
std::vector<Entry> PictureEntries(std::uint64_t stripOffset)
{
    return {
        Entry::Numbers(256, kLong, {3}),
        Entry::Numbers(257, kLong, {2}),
        Entry::Numbers(258, kShort, {8, 8, 8}),
        Entry::Numbers(259, kShort, {1}),
        Entry::Numbers(262, kShort, {2}),
        Entry::Numbers(273, kLong, {stripOffset}),
        Entry::Numbers(277, kShort, {3}),
        Entry::Numbers(278, kLong, {2}),
        Entry::Numbers(279, kLong, {PictureSamples().size()}),
    };
}

}  // namespace tifftest
