#include "tests/support/PictureMetadata.h"

#include <cstdint>
#include <cstring>
#include <string>

Bytes MinimalIccProfile()
{
    // libpng drops an iCCP chunk that compresses below about 90 bytes, so
    // the text is long and varied.
    constexpr std::uint32_t kTextBytes = 240;
    constexpr std::uint32_t kLength = 144 + 8 + kTextBytes;
    Bytes profile(kLength, 0);
    auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            profile[at + i] = static_cast<BYTE>(value >> (24 - 8 * i));
    };
    put32(0, kLength);
    put32(8, 0x02100000);
    std::memcpy(&profile[12], "mntr", 4);
    std::memcpy(&profile[16], "RGB ", 4);
    std::memcpy(&profile[20], "XYZ ", 4);
    std::memcpy(&profile[36], "acsp", 4);
    // The D50 illuminant.
    put32(68, 0x0000F6D6);
    put32(72, 0x00010000);
    put32(76, 0x0000D32D);
    // One tag, the copyright, as a text element right behind the table.
    put32(128, 1);
    std::memcpy(&profile[132], "cprt", 4);
    put32(136, 144);
    put32(140, 8 + kTextBytes);
    std::memcpy(&profile[144], "text", 4);
    std::memcpy(&profile[152], "Corvane", 7);
    std::uint32_t state = 12345;
    for (std::uint32_t i = 7; i + 1 < kTextBytes; ++i) {
        state = state * 1103515245u + 12345u;
        profile[152 + i] = static_cast<BYTE>('a' + (state >> 16) % 26);
    }
    return profile;
}

Bytes MinimalExif()
{
    const char make[] = "Corvane";
    // Header, IFD of one entry (tag 0x010F, ASCII, count, offset 26), no
    // next IFD, then the text.
    Bytes exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x0F, 0x01, 2, 0, sizeof(make), 0, 0, 0, 26, 0, 0, 0, 0, 0, 0, 0};
    exif.resize(exif.size() + sizeof(make));
    std::memcpy(exif.data() + 26, make, sizeof(make));
    return exif;
}

Bytes WithPngChunkAfterImageData(const Bytes& png, const char* pszType)
{
    // Each chunk: length (4 bytes, big-endian), type, data, checksum. The
    // checksum covers the type and the data only, so a chunk moves whole.
    constexpr std::size_t kSignature = 8;
    std::vector<Bytes> chunks;
    std::size_t at = kSignature;
    while (at + 12 <= png.size()) {
        const std::size_t length = (std::size_t{png[at]} << 24) | (std::size_t{png[at + 1]} << 16) |
                                   (std::size_t{png[at + 2]} << 8) | png[at + 3];
        if (length > png.size() - at - 12)
            return {};
        chunks.emplace_back(png.begin() + static_cast<std::ptrdiff_t>(at),
                            png.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
        at += 12 + length;
    }
    if (at != png.size() || png.size() < kSignature || chunks.empty())
        return {};
    auto isType = [](const Bytes& chunk, const char* type) { return std::memcmp(chunk.data() + 4, type, 4) == 0; };
    std::size_t moved = chunks.size();
    for (std::size_t i = 0; i < chunks.size(); ++i)
        if (isType(chunks[i], pszType))
            moved = i;
    if (moved == chunks.size() || !isType(chunks.back(), "IEND"))
        return {};
    Bytes chunk = chunks[moved];
    chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(moved));
    chunks.insert(chunks.end() - 1, chunk);
    Bytes out(png.begin(), png.begin() + kSignature);
    for (const Bytes& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    return out;
}

Bytes ExifWithOrientation(std::uint16_t value, bool bBigEndian)
{
    Bytes exif(46, 0);
    auto put16 = [&](std::size_t at, std::uint16_t n) {
        exif[at + (bBigEndian ? 1 : 0)] = static_cast<BYTE>(n);
        exif[at + (bBigEndian ? 0 : 1)] = static_cast<BYTE>(n >> 8);
    };
    auto put32 = [&](std::size_t at, std::uint32_t n) {
        put16(at + (bBigEndian ? 2 : 0), static_cast<std::uint16_t>(n));
        put16(at + (bBigEndian ? 0 : 2), static_cast<std::uint16_t>(n >> 16));
    };
    exif[0] = exif[1] = bBigEndian ? 'M' : 'I';
    put16(2, 42);
    put32(4, 8);
    // Two entries: the make (ASCII, 8 bytes at 38), then the orientation
    // (one short, in the entry itself); no next IFD.
    put16(8, 2);
    put16(10, 0x010F);
    put16(12, 2);
    put32(14, 8);
    put32(18, 38);
    put16(22, 274);
    put16(24, 3);
    put32(26, 1);
    put16(30, value);
    std::memcpy(&exif[38], "Corvane", 8);
    return exif;
}

Bytes CameraExif(std::uint16_t orientation)
{
    Bytes exif;
    auto put16 = [&](std::uint32_t n) { exif.insert(exif.end(), {BYTE(n), BYTE(n >> 8)}); };
    auto put32 = [&](std::uint32_t n) {
        exif.insert(exif.end(), {BYTE(n), BYTE(n >> 8), BYTE(n >> 16), BYTE(n >> 24)});
    };
    auto entry = [&](std::uint32_t tag, std::uint32_t type, std::uint32_t count, std::uint32_t value) {
        put16(tag);
        put16(type);
        put32(count);
        put32(value);
    };
    exif = {'I', 'I', 42, 0};
    put32(8);
    // The first directory at 8: the make (its 8 bytes at 50), the
    // orientation, the EXIF directory's offset (58); no next directory.
    put16(3);
    entry(0x010F, 2, 8, 50);
    entry(274, 3, 1, orientation);
    entry(34665, 4, 1, 58);
    put32(0);
    for (char c : std::string("Corvane"))
        exif.push_back(static_cast<BYTE>(c));
    exif.push_back(0);
    // The EXIF directory at 58: the time taken (its 20 bytes at 76).
    put16(1);
    entry(36867, 2, 20, 76);
    put32(0);
    for (char c : std::string("2026:12:31 23:59:58"))
        exif.push_back(static_cast<BYTE>(c));
    exif.push_back(0);
    return exif;
}
