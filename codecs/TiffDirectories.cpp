#include "codecs/TiffDirectories.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace {

constexpr std::uint16_t kNewSubfileTypeTag = 254;
constexpr std::uint16_t kSubfileTypeTag = 255;
constexpr std::uint16_t kOrientationTag = 274;
constexpr std::uint16_t kExifPointerTag = 34665;
constexpr std::uint16_t kGpsPointerTag = 34853;
constexpr std::uint16_t kInteropPointerTag = 40965;
// The first directory's tags that describe the picture in words, which
// EXIF takes over from TIFF.
constexpr std::uint16_t kDescriptionTags[] = {270, 271, 272, 305, 306, 315, 33432};

constexpr std::uint16_t kAsciiType = 2;
constexpr std::uint16_t kShortType = 3;
constexpr std::uint16_t kLongType = 4;
constexpr std::uint16_t kIfdType = 13;
constexpr std::uint16_t kLong8Type = 16;
constexpr std::uint16_t kIfd8Type = 18;

// NewSubfileType's bits for a reduced-resolution copy and for a mask, and
// the old SubfileType's value for a reduced-resolution copy.
constexpr std::uint64_t kReducedImageBit = 1;
constexpr std::uint64_t kMaskBit = 4;
constexpr std::uint64_t kOldReducedImage = 2;

// A classic file's directory holds at most this many entries; libtiff reads
// no more from a BigTIFF one either.
constexpr std::uint64_t kMostEntries = 65535;
// Pyramids of reduced copies and their masks run to a few dozen.
constexpr std::size_t kMostDirectoriesWalked = 256;
constexpr std::uint64_t kMostClassicOffset = 0xFFFFFFFFu;
constexpr std::size_t kClassicEntryBytes = 12;

// How a value of a type is swapped between byte orders: units of so many
// bytes, so many units an element. None for the types that a classic file
// cannot hold (BigTIFF's 64-bit integers) or that are unknown.
struct CUnits {
    unsigned nBytes;
    unsigned nPerElement;
};

CUnits UnitsOfType(std::uint16_t type)
{
    switch (type) {
    case 1:  // BYTE
    case 2:  // ASCII
    case 6:  // SBYTE
    case 7:  // UNDEFINED
        return {1, 1};
    case 3:  // SHORT
    case 8:  // SSHORT
        return {2, 1};
    case 4:   // LONG
    case 9:   // SLONG
    case 11:  // FLOAT
    case 13:  // IFD
        return {4, 1};
    case 5:   // RATIONAL
    case 10:  // SRATIONAL
        return {4, 2};
    case 12:  // DOUBLE
        return {8, 1};
    default:
        return {0, 0};
    }
}

// Reverses the bytes of each unit.
void SwapUnits(std::vector<std::uint8_t>& value, unsigned unitBytes)
{
    if (unitBytes < 2)
        return;
    for (std::size_t at = 0; at + unitBytes <= value.size(); at += unitBytes)
        std::reverse(value.begin() + static_cast<std::ptrdiff_t>(at),
                     value.begin() + static_cast<std::ptrdiff_t>(at + unitBytes));
}

bool IsDescriptionTag(std::uint16_t tag)
{
    return std::find(std::begin(kDescriptionTags), std::end(kDescriptionTags), tag) != std::end(kDescriptionTags);
}

bool IsPointerTag(std::uint16_t tag)
{
    return tag == kExifPointerTag || tag == kGpsPointerTag || tag == kInteropPointerTag;
}

// The numbers of TIFF data, classic or BigTIFF, in the byte order its
// header names; nothing is read outside the bytes.
class CTiffBytes {
public:
    explicit CTiffBytes(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}

    // The first directory's offset, or nothing for bytes that are not TIFF.
    std::optional<std::uint64_t> ReadHeader()
    {
        if (m_bytes.size() < 8)
            return std::nullopt;
        if (m_bytes[0] == 'I' && m_bytes[1] == 'I')
            m_bLittleEndian = true;
        else if (m_bytes[0] == 'M' && m_bytes[1] == 'M')
            m_bLittleEndian = false;
        else
            return std::nullopt;
        const std::uint64_t version = Read(2, 2);
        if (version == 42)
            return Read(4, 4);
        // BigTIFF: offsets of 8 bytes, and a header of 16.
        if (version == 43 && m_bytes.size() >= 16 && Read(4, 2) == 8 && Read(6, 2) == 0) {
            m_bBig = true;
            return Read(8, 8);
        }
        return std::nullopt;
    }

    bool Holds(std::uint64_t offset, std::uint64_t count) const
    {
        return offset <= m_bytes.size() && count <= m_bytes.size() - offset;
    }

    // An unsigned number of 1 to 8 bytes; the caller has checked Holds.
    std::uint64_t Read(std::uint64_t offset, unsigned bytes) const
    {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < bytes; ++i) {
            const std::uint64_t byte =
                m_bytes[static_cast<std::size_t>(offset) + (m_bLittleEndian ? i : bytes - 1 - i)];
            value |= byte << (8 * i);
        }
        return value;
    }

    const std::uint8_t* At(std::uint64_t offset) const { return m_bytes.data() + offset; }
    std::size_t Size() const { return m_bytes.size(); }
    bool IsLittleEndian() const { return m_bLittleEndian; }
    unsigned EntryBytes() const { return m_bBig ? 20 : 12; }
    unsigned CountBytes() const { return m_bBig ? 8 : 2; }
    unsigned OffsetBytes() const { return m_bBig ? 8 : 4; }

private:
    const std::vector<std::uint8_t>& m_bytes;
    bool m_bLittleEndian = true;
    bool m_bBig = false;
};

// One entry of a directory with its value, little-endian whatever the
// order it came in.
struct CEntry {
    std::uint16_t nTag = 0;
    std::uint16_t nType = 0;
    std::uint32_t nCount = 0;
    std::vector<std::uint8_t> value;
};

// A directory as read: the entries kept, the offsets of the directories it
// points at, and the offset of the next one in the chain.
struct CDirectory {
    std::vector<CEntry> entries;
    std::vector<std::pair<std::uint16_t, std::uint64_t>> pointers;
    std::uint64_t nNext = 0;
};

// A single unsigned number in an entry's value field: the offset of a
// directory, or a subfile type. Nothing for another type or count.
std::optional<std::uint64_t> SingleNumberOf(const CTiffBytes& tiff, std::uint64_t entry)
{
    const std::uint64_t type = tiff.Read(entry + 2, 2);
    if (tiff.Read(entry + 4, tiff.OffsetBytes()) != 1)
        return std::nullopt;
    const std::uint64_t field = entry + 4 + tiff.OffsetBytes();
    switch (type) {
    case kShortType:
        return tiff.Read(field, 2);
    case kLongType:
    case kIfdType:
        return tiff.Read(field, 4);
    case kLong8Type:
    case kIfd8Type:
        if (tiff.OffsetBytes() == 8)
            return tiff.Read(field, 8);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The entry table at the offset: its first entry and their number; nothing
// where the table does not lie within the bytes.
std::optional<std::pair<std::uint64_t, std::uint64_t>> TableAt(const CTiffBytes& tiff, std::uint64_t offset)
{
    if (offset == 0 || !tiff.Holds(offset, tiff.CountBytes()))
        return std::nullopt;
    const std::uint64_t count = tiff.Read(offset, tiff.CountBytes());
    const std::uint64_t first = offset + tiff.CountBytes();
    if (count > kMostEntries || !tiff.Holds(first, count * tiff.EntryBytes()))
        return std::nullopt;
    return std::make_pair(first, count);
}

// Reads the directory at the offset, keeping the entries that keep() takes
// and, of pointerTags, the offsets. Every value taken comes off budget;
// a value beyond it, or outside the bytes, or of a type a classic file
// cannot hold, is left out. False where the table itself cannot be read.
template <typename Keep>
bool ReadDirectory(const CTiffBytes& tiff, std::uint64_t offset, std::initializer_list<std::uint16_t> pointerTags,
                   Keep keep, std::uint64_t& budget, CDirectory& directory)
{
    const auto table = TableAt(tiff, offset);
    if (!table)
        return false;
    const auto [first, count] = *table;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t entry = first + i * tiff.EntryBytes();
        const auto tag = static_cast<std::uint16_t>(tiff.Read(entry, 2));
        if (std::find(pointerTags.begin(), pointerTags.end(), tag) != pointerTags.end()) {
            if (const auto target = SingleNumberOf(tiff, entry); target && *target != 0)
                directory.pointers.emplace_back(tag, *target);
            continue;
        }
        // A pointer elsewhere would point into bytes that are not copied.
        if (IsPointerTag(tag))
            continue;
        CEntry kept;
        kept.nTag = tag;
        kept.nType = static_cast<std::uint16_t>(tiff.Read(entry + 2, 2));
        if (!keep(kept.nTag, kept.nType))
            continue;
        const CUnits units = UnitsOfType(kept.nType);
        const std::uint64_t elements = tiff.Read(entry + 4, tiff.OffsetBytes());
        if (units.nBytes == 0 || elements == 0 || elements > UINT32_MAX)
            continue;
        const std::uint64_t bytes = elements * units.nBytes * units.nPerElement;
        const std::uint64_t field = entry + 4 + tiff.OffsetBytes();
        std::uint64_t from = field;
        if (bytes > tiff.OffsetBytes()) {
            from = tiff.Read(field, tiff.OffsetBytes());
            if (!tiff.Holds(from, bytes))
                continue;
        }
        if (bytes > budget)
            continue;
        budget -= bytes;
        kept.nCount = static_cast<std::uint32_t>(elements);
        kept.value.assign(tiff.At(from), tiff.At(from) + bytes);
        if (!tiff.IsLittleEndian())
            SwapUnits(kept.value, units.nBytes);
        directory.entries.push_back(std::move(kept));
    }
    const std::uint64_t next = first + count * tiff.EntryBytes();
    if (tiff.Holds(next, tiff.OffsetBytes()))
        directory.nNext = tiff.Read(next, tiff.OffsetBytes());
    return true;
}

std::uint64_t PointerOf(const CDirectory& directory, std::uint16_t tag)
{
    for (const auto& [pointerTag, offset] : directory.pointers)
        if (pointerTag == tag)
            return offset;
    return 0;
}

// The EXIF directories that hang from a first directory already read: the
// EXIF one with its interoperability one, and the GPS one; each nothing
// where it is missing or its table cannot be read.
struct CExifDirectories {
    std::optional<CDirectory> exif;
    std::optional<CDirectory> gps;
    std::optional<CDirectory> interop;
};

CExifDirectories ReadExifDirectories(const CTiffBytes& tiff, const CDirectory& first, std::uint64_t& budget)
{
    const auto all = [](std::uint16_t, std::uint16_t) { return true; };
    CExifDirectories found;
    if (const std::uint64_t at = PointerOf(first, kExifPointerTag); at != 0) {
        CDirectory exif;
        if (ReadDirectory(tiff, at, {kInteropPointerTag}, all, budget, exif)) {
            if (const std::uint64_t interopAt = PointerOf(exif, kInteropPointerTag); interopAt != 0) {
                CDirectory interop;
                if (ReadDirectory(tiff, interopAt, {}, all, budget, interop))
                    found.interop = std::move(interop);
            }
            found.exif = std::move(exif);
        }
    }
    if (const std::uint64_t at = PointerOf(first, kGpsPointerTag); at != 0) {
        CDirectory gps;
        if (ReadDirectory(tiff, at, {}, all, budget, gps))
            found.gps = std::move(gps);
    }
    return found;
}

// The first directory's description tags, in words.
bool IsDescription(std::uint16_t tag, std::uint16_t type) { return type == kAsciiType && IsDescriptionTag(tag); }

// A directory to be written: its entries and, by tag, the directories of
// the same layout that it points at.
struct COutDirectory {
    const std::vector<CEntry>* pEntries = nullptr;
    std::vector<CEntry> extraEntries;
    std::vector<std::pair<std::uint16_t, std::size_t>> links;
};

void Put(std::vector<std::uint8_t>& out, std::size_t at, std::uint64_t value, unsigned bytes, bool bLittleEndian)
{
    for (unsigned i = 0; i < bytes; ++i)
        out[at + (bLittleEndian ? i : bytes - 1 - i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The directories one after another from nAt (even) in a classic file of
// the byte order, each table followed by its values of more than four
// bytes, and where each begins. False where they would end beyond 4 GiB.
bool LayOut(const std::vector<COutDirectory>& directories, bool bLittleEndian, std::uint64_t nAt,
            std::vector<std::uint8_t>& out, std::vector<std::uint64_t>& offsets)
{
    struct CSlot {
        std::uint16_t nTag;
        const CEntry* pEntry;
        std::size_t nLink;
    };
    // The entries of each directory by tag, as TIFF orders them.
    std::vector<std::vector<CSlot>> slots(directories.size());
    std::uint64_t end = nAt;
    for (std::size_t d = 0; d < directories.size(); ++d) {
        const COutDirectory& directory = directories[d];
        for (const auto* pList : {directory.pEntries, &directory.extraEntries})
            if (pList)
                for (const CEntry& entry : *pList)
                    slots[d].push_back({entry.nTag, &entry, 0});
        for (const auto& [tag, target] : directory.links)
            slots[d].push_back({tag, nullptr, target});
        std::stable_sort(slots[d].begin(), slots[d].end(),
                         [](const CSlot& a, const CSlot& b) { return a.nTag < b.nTag; });
        offsets.push_back(end);
        end += 2 + kClassicEntryBytes * slots[d].size() + 4;
        for (const CSlot& slot : slots[d])
            if (slot.pEntry && slot.pEntry->value.size() > 4)
                end += slot.pEntry->value.size() + (slot.pEntry->value.size() & 1);
        if (end > kMostClassicOffset)
            return false;
    }
    const std::size_t base = out.size();
    out.resize(base + static_cast<std::size_t>(end - nAt));
    for (std::size_t d = 0; d < directories.size(); ++d) {
        std::size_t at = base + static_cast<std::size_t>(offsets[d] - nAt);
        std::size_t data = at + 2 + kClassicEntryBytes * slots[d].size() + 4;
        Put(out, at, slots[d].size(), 2, bLittleEndian);
        at += 2;
        for (const CSlot& slot : slots[d]) {
            Put(out, at, slot.nTag, 2, bLittleEndian);
            if (!slot.pEntry) {
                Put(out, at + 2, kLongType, 2, bLittleEndian);
                Put(out, at + 4, 1, 4, bLittleEndian);
                Put(out, at + 8, offsets[slot.nLink], 4, bLittleEndian);
                at += kClassicEntryBytes;
                continue;
            }
            const CEntry& entry = *slot.pEntry;
            Put(out, at + 2, entry.nType, 2, bLittleEndian);
            Put(out, at + 4, entry.nCount, 4, bLittleEndian);
            std::vector<std::uint8_t> value = entry.value;
            if (!bLittleEndian)
                SwapUnits(value, UnitsOfType(entry.nType).nBytes);
            if (value.size() <= 4) {
                std::copy(value.begin(), value.end(), out.begin() + static_cast<std::ptrdiff_t>(at + 8));
            } else {
                Put(out, at + 8, nAt + (data - base), 4, bLittleEndian);
                std::copy(value.begin(), value.end(), out.begin() + static_cast<std::ptrdiff_t>(data));
                data += value.size() + (value.size() & 1);
            }
            at += kClassicEntryBytes;
        }
        // The next offset stays 0: these directories are no images.
    }
    return true;
}

// The directories of the EXIF data that were found, laid out from nAt, and
// their offsets; the first directory, where given, comes first and points at
// the others.
struct CLaidOut {
    std::uint64_t nFirst = 0;
    std::uint64_t nExif = 0;
    std::uint64_t nGps = 0;
};

bool LayOutExif(const std::vector<CEntry>* pFirstEntries, const std::vector<CEntry>& firstExtras,
                const CExifDirectories& found, bool bLittleEndian, std::uint64_t nAt, std::vector<std::uint8_t>& out,
                CLaidOut& laidOut)
{
    std::vector<COutDirectory> directories;
    std::size_t first = SIZE_MAX;
    if (pFirstEntries) {
        first = directories.size();
        directories.push_back({pFirstEntries, firstExtras, {}});
    }
    std::size_t exif = SIZE_MAX;
    std::size_t gps = SIZE_MAX;
    if (found.exif) {
        exif = directories.size();
        directories.push_back({&found.exif->entries, {}, {}});
        if (found.interop) {
            directories[exif].links.emplace_back(kInteropPointerTag, directories.size());
            directories.push_back({&found.interop->entries, {}, {}});
        }
    }
    if (found.gps) {
        gps = directories.size();
        directories.push_back({&found.gps->entries, {}, {}});
    }
    if (first != SIZE_MAX) {
        if (exif != SIZE_MAX)
            directories[first].links.emplace_back(kExifPointerTag, exif);
        if (gps != SIZE_MAX)
            directories[first].links.emplace_back(kGpsPointerTag, gps);
    }
    std::vector<std::uint64_t> offsets;
    if (!LayOut(directories, bLittleEndian, nAt, out, offsets))
        return false;
    laidOut.nFirst = first != SIZE_MAX ? offsets[first] : 0;
    laidOut.nExif = exif != SIZE_MAX ? offsets[exif] : 0;
    laidOut.nGps = gps != SIZE_MAX ? offsets[gps] : 0;
    return true;
}

}  // namespace

TiffFurtherImages FurtherImagesOfTiffFile(const std::vector<std::uint8_t>& file)
{
    CTiffBytes tiff(file);
    const std::optional<std::uint64_t> first = tiff.ReadHeader();
    if (!first)
        return TiffFurtherImages::none;
    std::unordered_set<std::uint64_t> seen = {*first};
    TiffFurtherImages further = TiffFurtherImages::none;
    std::uint64_t at = *first;
    for (std::size_t walked = 0;; ++walked) {
        const auto table = TableAt(tiff, at);
        if (!table)
            return further;
        const auto [entries, count] = *table;
        // The first image's own type does not matter; what follows it does.
        if (walked > 0) {
            bool preview = false;
            for (std::uint64_t i = 0; i < count; ++i) {
                const std::uint64_t entry = entries + i * tiff.EntryBytes();
                const std::uint64_t tag = tiff.Read(entry, 2);
                const std::optional<std::uint64_t> value =
                    tag == kNewSubfileTypeTag || tag == kSubfileTypeTag ? SingleNumberOf(tiff, entry) : std::nullopt;
                if (value && tag == kNewSubfileTypeTag && (*value & (kReducedImageBit | kMaskBit)) != 0)
                    preview = true;
                if (value && tag == kSubfileTypeTag && *value == kOldReducedImage)
                    preview = true;
            }
            if (!preview)
                return TiffFurtherImages::pages;
            further = TiffFurtherImages::previewsOnly;
        }
        // A chain that is cut, or that runs back on itself, holds no more
        // images than those already seen.
        const std::uint64_t next = entries + count * tiff.EntryBytes();
        if (!tiff.Holds(next, tiff.OffsetBytes()))
            return further;
        at = tiff.Read(next, tiff.OffsetBytes());
        if (at == 0 || !seen.insert(at).second)
            return further;
        if (walked + 1 >= kMostDirectoriesWalked)
            return TiffFurtherImages::tooMany;
    }
}

std::vector<std::uint8_t> ExifBlockOfTiffFile(const std::vector<std::uint8_t>& file)
{
    CTiffBytes tiff(file);
    const std::optional<std::uint64_t> firstAt = tiff.ReadHeader();
    if (!firstAt)
        return {};
    // No more value bytes in all than the file holds.
    std::uint64_t budget = file.size();
    CDirectory first;
    if (!ReadDirectory(tiff, *firstAt, {kExifPointerTag, kGpsPointerTag}, IsDescription, budget, first))
        return {};
    const CExifDirectories found = ReadExifDirectories(tiff, first, budget);
    if (!found.exif && !found.gps)
        return {};
    // The picture is read upright.
    CEntry upright;
    upright.nTag = kOrientationTag;
    upright.nType = kShortType;
    upright.nCount = 1;
    upright.value = {1, 0};
    const bool little = tiff.IsLittleEndian();
    std::vector<std::uint8_t> block = {little ? std::uint8_t{'I'} : std::uint8_t{'M'},
                                       little ? std::uint8_t{'I'} : std::uint8_t{'M'},
                                       0,
                                       0,
                                       0,
                                       0,
                                       0,
                                       0};
    Put(block, 2, 42, 2, little);
    Put(block, 4, 8, 4, little);
    CLaidOut laidOut;
    if (!LayOutExif(&first.entries, {upright}, found, little, 8, block, laidOut))
        return {};
    return block;
}

bool TiffExifPartsOfBlock(const std::vector<std::uint8_t>& block, bool bLittleEndian, std::uint64_t nAt,
                          CTiffExifParts& parts)
{
    parts = CTiffExifParts();
    parts.nAt = nAt;
    CTiffBytes tiff(block);
    const std::optional<std::uint64_t> firstAt = tiff.ReadHeader();
    if (!firstAt || (nAt & 1) != 0)
        return false;
    std::uint64_t budget = block.size();
    CDirectory first;
    if (!ReadDirectory(tiff, *firstAt, {kExifPointerTag, kGpsPointerTag}, IsDescription, budget, first))
        return false;
    for (const CEntry& entry : first.entries) {
        const auto end = std::find(entry.value.begin(), entry.value.end(), std::uint8_t{0});
        if (end != entry.value.begin())
            parts.descriptions.emplace_back(entry.nTag, std::string(entry.value.begin(), end));
    }
    const CExifDirectories found = ReadExifDirectories(tiff, first, budget);
    CLaidOut laidOut;
    if (!LayOutExif(nullptr, {}, found, bLittleEndian, nAt, parts.directories, laidOut))
        return false;
    parts.nExifOffset = static_cast<std::uint32_t>(laidOut.nExif);
    parts.nGpsOffset = static_cast<std::uint32_t>(laidOut.nGps);
    return true;
}

bool PointTiffFileAtExif(std::vector<std::uint8_t>& file, std::uint32_t nExifOffset, std::uint32_t nGpsOffset)
{
    CTiffBytes tiff(file);
    const std::optional<std::uint64_t> firstAt = tiff.ReadHeader();
    if (!firstAt || tiff.OffsetBytes() != 4)
        return false;
    const auto table = TableAt(tiff, *firstAt);
    if (!table)
        return false;
    const auto [first, count] = *table;
    bool exifDone = nExifOffset == 0;
    bool gpsDone = nGpsOffset == 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t entry = first + i * kClassicEntryBytes;
        const std::uint64_t tag = tiff.Read(entry, 2);
        const std::uint64_t type = tiff.Read(entry + 2, 2);
        if ((type != kLongType && type != kIfdType) || tiff.Read(entry + 4, 4) != 1)
            continue;
        if (tag == kExifPointerTag && nExifOffset != 0) {
            Put(file, static_cast<std::size_t>(entry + 8), nExifOffset, 4, tiff.IsLittleEndian());
            exifDone = true;
        } else if (tag == kGpsPointerTag && nGpsOffset != 0) {
            Put(file, static_cast<std::size_t>(entry + 8), nGpsOffset, 4, tiff.IsLittleEndian());
            gpsDone = true;
        }
    }
    return exifDone && gpsDone;
}
