#include "platform/5-clipboard/PngWriter.h"

#include "platform/1-core/ProcessorCount.h"
#include "platform/1-core/TaskRunner.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint32_t kLargestDimension = 0x7FFFFFFF;
constexpr BYTE kSubFilter = 1;
// Rows are compressed in bands of at least this many rows; below that the
// threads cost more than they save.
constexpr std::uint32_t kSmallestBandRows = 64;
constexpr unsigned kMostBands = 8;
// How often, in rows, a band asks whether the picture was cancelled.
constexpr std::uint32_t kRowsBetweenChecks = 32;
// A PNG chunk may hold up to 2^31 - 1 bytes; the compressed bands are cut
// into chunks well below that.
constexpr std::size_t kLargestChunkData = std::size_t(1) << 30;

void AppendBigEndian(std::vector<BYTE>& out, std::uint32_t value)
{
    const BYTE bytes[4] = {BYTE(value >> 24), BYTE(value >> 16), BYTE(value >> 8), BYTE(value)};
    out.insert(out.end(), bytes, bytes + 4);
}

void AppendChunk(std::vector<BYTE>& out, const char (&type)[5], const BYTE* pData, std::size_t length)
{
    AppendBigEndian(out, static_cast<std::uint32_t>(length));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (length != 0)
        out.insert(out.end(), pData, pData + length);
    // zlib takes a null buffer as a request for the starting value, so an
    // empty chunk's CRC covers its type alone.
    uLong crc = crc32(0, out.data() + typeAt, static_cast<uInt>(4));
    if (length != 0)
        crc = crc32_z(crc, pData, length);
    AppendBigEndian(out, static_cast<std::uint32_t>(crc));
}

// One band of rows, compressed as raw deflate data that ends on a byte
// boundary (a sync flush), or as the stream's end for the last band; a band
// starts with an empty window, so it never refers back into the band before.
struct CBand {
    std::uint32_t firstRow = 0;
    std::uint32_t rowCount = 0;
    bool bLast = false;
    std::vector<BYTE> deflated;
    uLong adler = 0;
    std::uint64_t filteredBytes = 0;
    bool bOk = false;
};

bool CompressBand(const CPngRows& rows, std::uint64_t rowBytes, CBand& band, const std::function<bool()>& isCancelled,
                  std::atomic<bool>& stop)
{
    const unsigned channels = rows.channels;
    std::vector<BYTE> raw;
    std::vector<BYTE> filtered;
    try {
        raw.resize(rowBytes);
        filtered.resize(rowBytes + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    z_stream stream{};
    if (deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    bool bOk = true;
    band.adler = adler32(0, nullptr, 0);
    // A compressed band seldom grows beyond its filtered bytes; the buffer
    // grows by halves where it does.
    constexpr std::size_t kOutputStep = std::size_t(1) << 20;
    try {
        band.deflated.resize(kOutputStep);
    } catch (const std::bad_alloc&) {
        deflateEnd(&stream);
        return false;
    }
    std::size_t written = 0;
    // Runs zlib until it has taken all input and, for a flush or the end,
    // written all its output.
    auto deflateAll = [&](int flush) {
        for (;;) {
            if (written == band.deflated.size())
                band.deflated.resize(band.deflated.size() + std::max(kOutputStep, band.deflated.size() / 2));
            const std::size_t room = std::min<std::size_t>(band.deflated.size() - written, UINT32_MAX);
            stream.next_out = band.deflated.data() + written;
            stream.avail_out = static_cast<uInt>(room);
            const int result = deflate(&stream, flush);
            written += room - stream.avail_out;
            if (result == Z_STREAM_ERROR)
                return false;
            if (flush == Z_FINISH ? result == Z_STREAM_END : stream.avail_out != 0)
                return true;
        }
    };

    try {
        for (std::uint32_t i = 0; i < band.rowCount && bOk; ++i) {
            if (i % kRowsBetweenChecks == 0 && (stop.load(std::memory_order_relaxed) || isCancelled())) {
                bOk = false;
                break;
            }
            rows.fill(band.firstRow + i, raw.data());
            filtered[0] = kSubFilter;
            for (std::uint64_t x = 0; x < rowBytes; ++x)
                filtered[x + 1] = BYTE(raw[x] - (x >= channels ? raw[x - channels] : 0));
            band.adler = adler32_z(band.adler, filtered.data(), filtered.size());
            band.filteredBytes += filtered.size();
            // A row of more than 4 GB goes to zlib in pieces that its counts hold.
            for (std::uint64_t at = 0; at < filtered.size() && bOk;) {
                const std::uint64_t piece = std::min<std::uint64_t>(filtered.size() - at, UINT32_MAX);
                stream.next_in = filtered.data() + at;
                stream.avail_in = static_cast<uInt>(piece);
                bOk = deflateAll(Z_NO_FLUSH);
                at += piece;
            }
        }
        if (bOk)
            bOk = deflateAll(band.bLast ? Z_FINISH : Z_SYNC_FLUSH);
    } catch (const std::bad_alloc&) {
        bOk = false;
    }
    deflateEnd(&stream);
    band.deflated.resize(written);
    return bOk;
}

}  // namespace

std::vector<BYTE> WritePng(const CPngRows& rows, const std::function<bool()>& isCancelled)
{
    if (rows.width == 0 || rows.height == 0 || rows.width > kLargestDimension || rows.height > kLargestDimension ||
        (rows.channels != 3 && rows.channels != 4) || !rows.fill)
        return {};
    const std::uint64_t rowBytes = std::uint64_t(rows.width) * rows.channels;
    if (rowBytes + 1 > std::numeric_limits<std::size_t>::max() / 2)
        return {};

    const auto cores = static_cast<unsigned>(ThreadBudget(0));
    const std::uint32_t bandCount = static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(rows.height / kSmallestBandRows, 1, std::min(cores, kMostBands)));
    std::vector<CBand> bands(bandCount);
    const std::uint32_t rowsPerBand = rows.height / bandCount;
    for (std::uint32_t i = 0; i < bandCount; ++i) {
        bands[i].firstRow = i * rowsPerBand;
        bands[i].rowCount = i + 1 == bandCount ? rows.height - bands[i].firstRow : rowsPerBand;
        bands[i].bLast = i + 1 == bandCount;
    }

    // One failed band stops the others.
    std::atomic<bool> stop = false;
    auto run = [&](CBand& band) {
        band.bOk = CompressBand(rows, rowBytes, band, isCancelled, stop);
        if (!band.bOk)
            stop = true;
    };
    // A band whose thread cannot be had runs on one that could.
    ForEachOnWorkers(bandCount, static_cast<int>(bandCount) - 1, [&](int, std::size_t band) { run(bands[band]); });
    if (stop || isCancelled())
        return {};

    std::vector<BYTE> png;
    try {
        std::size_t deflatedBytes = 0;
        for (const CBand& band : bands)
            deflatedBytes += band.deflated.size();
        png.reserve(8 + 25 + 12 * (deflatedBytes / kLargestChunkData + bands.size() + 2) + 2 + deflatedBytes + 4 + 12);
        const BYTE signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        png.insert(png.end(), signature, signature + 8);

        std::vector<BYTE> header;
        AppendBigEndian(header, rows.width);
        AppendBigEndian(header, rows.height);
        // 8 bits a sample; colour type 2 (RGB) or 6 (RGBA); deflate; the
        // adaptive filter method; no interlace.
        const BYTE rest[5] = {8, BYTE(rows.channels == 4 ? 6 : 2), 0, 0, 0};
        header.insert(header.end(), rest, rest + 5);
        AppendChunk(png, "IHDR", header.data(), header.size());

        // The zlib stream, which PNG lets any number of IDAT chunks share:
        // its header (deflate, 32K window, fastest level), the bands in
        // order, the Adler-32 of all filtered rows.
        const BYTE zlibHeader[2] = {0x78, 0x01};
        AppendChunk(png, "IDAT", zlibHeader, sizeof zlibHeader);
        uLong adler = adler32(0, nullptr, 0);
        for (const CBand& band : bands) {
            for (std::size_t at = 0; at < band.deflated.size(); at += kLargestChunkData)
                AppendChunk(png, "IDAT", band.deflated.data() + at,
                            std::min(kLargestChunkData, band.deflated.size() - at));
            adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.filteredBytes));
        }
        std::vector<BYTE> checksum;
        AppendBigEndian(checksum, static_cast<std::uint32_t>(adler));
        AppendChunk(png, "IDAT", checksum.data(), checksum.size());
        AppendChunk(png, "IEND", nullptr, 0);
    } catch (const std::bad_alloc&) {
        return {};
    }
    return png;
}
