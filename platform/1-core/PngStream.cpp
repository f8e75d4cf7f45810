#include "platform/1-core/PngStream.h"

#include "platform/1-core/ProcessorCount.h"
#include "platform/1-core/TaskRunner.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <vector>

namespace {

constexpr std::uint64_t kLargestDimension = 0x7FFFFFFF;
// About this much filtered data makes a band: enough that the dictionary a
// band filters again costs a few per cent, few enough bytes that a picture
// of a few megapixels still spreads over several threads.
constexpr std::uint64_t kBandBytes = std::uint64_t(1) << 20;
// Deflate looks back this far, so this much of the band before is all the
// dictionary a band can use.
constexpr std::size_t kDictionaryBytes = 32768;
// How often, in rows, a band asks whether the picture was cancelled.
constexpr std::uint32_t kRowsBetweenChecks = 32;
// A PNG chunk may hold up to 2^31 - 1 bytes; bands are cut into chunks well
// below that.
constexpr std::size_t kLargestChunkData = std::size_t(1) << 30;
// Each band's deflated bytes are kept behind room for its chunk's length and
// type, so that a chunk goes to the sink in one piece; the first band's also
// behind the zlib header.
constexpr std::size_t kChunkHead = 8;
constexpr std::size_t kZlibHeader = 2;

enum Filter : std::uint8_t { kNone = 0, kSub = 1, kUp = 2, kAverage = 3, kPaeth = 4 };

void PutBigEndian(std::uint8_t* p, std::uint32_t value)
{
    p[0] = std::uint8_t(value >> 24);
    p[1] = std::uint8_t(value >> 16);
    p[2] = std::uint8_t(value >> 8);
    p[3] = std::uint8_t(value);
}

std::uint32_t ChunkCrc(const std::uint8_t* pTypeAndData, std::size_t nBytes)
{
    return static_cast<std::uint32_t>(crc32_z(crc32(0, nullptr, 0), pTypeAndData, nBytes));
}

std::string Chunk(const char (&type)[5], const std::uint8_t* pData, std::size_t nBytes)
{
    std::string chunk(kChunkHead + nBytes + 4, '\0');
    auto* p = reinterpret_cast<std::uint8_t*>(chunk.data());
    PutBigEndian(p, static_cast<std::uint32_t>(nBytes));
    std::memcpy(p + 4, type, 4);
    if (nBytes != 0)
        std::memcpy(p + kChunkHead, pData, nBytes);
    PutBigEndian(p + kChunkHead + nBytes, ChunkCrc(p + 4, 4 + nBytes));
    return chunk;
}

// The weight libpng gives a filtered row: its bytes as signed differences,
// summed by size.
std::uint64_t Weight(const std::uint8_t* p, std::uint64_t n)
{
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < n; ++i)
        sum += p[i] < 128 ? p[i] : 256 - p[i];
    return sum;
}

int PaethPredictor(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return a;
    return pb <= pc ? b : c;
}

// What one worker keeps from band to band: the row and the one above it, and
// a filtered row for each filter tried.
struct CRowScratch {
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> above;
    std::vector<std::uint8_t> filtered[5];
};

struct CLayout {
    std::uint64_t rowBytes = 0;
    std::uint64_t filteredRowBytes = 0;
    unsigned pixelBytes = 0;
    std::uint32_t rowsPerBand = 0;
    std::uint64_t bandCount = 0;
};

// Filters scratch.row (with scratch.above, the row over it) and returns the
// filtered row, its filter byte first.
const std::vector<std::uint8_t>& FilterRow(CRowScratch& scratch, const CLayout& layout, PngRowFilters filters)
{
    const std::uint8_t* raw = scratch.row.data();
    const std::uint8_t* up = scratch.above.data();
    const std::uint64_t n = layout.rowBytes;
    const unsigned bpp = layout.pixelBytes;
    auto sub = [&](std::uint8_t* out) {
        out[0] = kSub;
        for (std::uint64_t x = 0; x < n; ++x)
            out[x + 1] = std::uint8_t(raw[x] - (x >= bpp ? raw[x - bpp] : 0));
    };
    if (filters == PngRowFilters::sub) {
        sub(scratch.filtered[kSub].data());
        return scratch.filtered[kSub];
    }
    std::uint8_t* none = scratch.filtered[kNone].data();
    none[0] = kNone;
    std::memcpy(none + 1, raw, n);
    sub(scratch.filtered[kSub].data());
    std::uint8_t* pUp = scratch.filtered[kUp].data();
    std::uint8_t* average = scratch.filtered[kAverage].data();
    std::uint8_t* paeth = scratch.filtered[kPaeth].data();
    pUp[0] = kUp;
    average[0] = kAverage;
    paeth[0] = kPaeth;
    for (std::uint64_t x = 0; x < n; ++x) {
        pUp[x + 1] = std::uint8_t(raw[x] - up[x]);
        const int left = x >= bpp ? raw[x - bpp] : 0;
        const int upLeft = x >= bpp ? up[x - bpp] : 0;
        average[x + 1] = std::uint8_t(raw[x] - ((left + up[x]) >> 1));
        paeth[x + 1] = std::uint8_t(raw[x] - PaethPredictor(left, up[x], upLeft));
    }
    // The smallest sum wins; on a tie the lower filter, None first.
    int best = kNone;
    std::uint64_t bestWeight = Weight(none + 1, n);
    for (int f = kSub; f <= kPaeth; ++f) {
        const std::uint64_t weight = Weight(scratch.filtered[f].data() + 1, n);
        if (weight < bestWeight) {
            best = f;
            bestWeight = weight;
        }
    }
    return scratch.filtered[best];
}

struct CBand {
    std::vector<std::uint8_t> deflated;
    // Where the deflate data starts in deflated, past the room kept before it.
    std::size_t dataStart = 0;
    uLong adler = 0;
    std::uint64_t filteredBytes = 0;
};

class CBandWriter {
public:
    CBandWriter(const CPngImage& image, const CPngStreamSettings& settings, const CLayout& layout,
                const std::function<bool(const std::uint8_t*, std::size_t)>& sink,
                const std::function<bool()>& isCancelled, std::size_t workers)
        : m_image(image), m_settings(settings), m_layout(layout), m_sink(sink), m_isCancelled(isCancelled),
          m_scratch(workers), m_slots(workers + 2), m_ready(workers + 2, false)
    {
    }

    // Band index on worker's thread: waits until the band is within the
    // window of the one the sink waits for, filters and deflates it, and
    // writes it and the bands after it that are done, if it is the next.
    void DoBand(int worker, std::uint64_t index)
    {
        std::unique_lock lock(m_mutex);
        // The lowest band not yet written always lies within the window, so
        // some worker always goes on.
        m_wake.wait(lock, [&] { return m_failed.load() || index < m_nextToWrite + m_slots.size(); });
        if (m_failed.load())
            return;
        lock.unlock();
        CBand band;
        PngStreamResult result = PngStreamResult::written;
        try {
            result = CompressBand(index, Scratch(worker), band);
        } catch (const std::bad_alloc&) {
            result = PngStreamResult::outOfMemory;
        }
        lock.lock();
        if (result != PngStreamResult::written) {
            FailLocked(result);
            return;
        }
        const std::size_t slot = index % m_slots.size();
        m_slots[slot] = std::move(band);
        m_ready[slot] = true;
        // Whoever finds the next band in order ready writes it and those
        // after it; one writer at a time, so the sink sees them in order.
        if (m_bWriting)
            return;
        m_bWriting = true;
        while (!m_failed.load() && m_ready[m_nextToWrite % m_slots.size()]) {
            const std::size_t next = m_nextToWrite % m_slots.size();
            CBand ready = std::move(m_slots[next]);
            m_slots[next] = CBand();
            m_ready[next] = false;
            lock.unlock();
            const PngStreamResult written = Emit(ready);
            lock.lock();
            if (written != PngStreamResult::written) {
                FailLocked(written);
                break;
            }
            ++m_nextToWrite;
            m_wake.notify_all();
        }
        m_bWriting = false;
    }

    PngStreamResult Result() const { return m_result; }

private:
    // The worker's rows, taken the first time it needs them.
    CRowScratch& Scratch(int worker)
    {
        CRowScratch& scratch = m_scratch[static_cast<std::size_t>(worker)];
        if (scratch.row.empty()) {
            scratch.row.resize(m_layout.rowBytes);
            scratch.above.resize(m_layout.rowBytes);
            for (std::size_t f = 0; f < 5; ++f)
                if (m_settings.filters == PngRowFilters::adaptive || f == kSub)
                    scratch.filtered[f].resize(m_layout.filteredRowBytes);
        }
        return scratch;
    }

    void Fail(PngStreamResult result)
    {
        std::lock_guard lock(m_mutex);
        FailLocked(result);
    }
    void FailLocked(PngStreamResult result)
    {
        if (!m_failed.load()) {
            m_result = result;
            m_failed = true;
        }
        m_wake.notify_all();
    }

    // Fills and filters row y into scratch, the row above it already in
    // scratch.above (zeros over the first row).
    const std::vector<std::uint8_t>& NextFilteredRow(std::uint32_t y, CRowScratch& scratch) const
    {
        m_image.fill(y, scratch.row.data());
        return FilterRow(scratch, m_layout, m_settings.filters);
    }

    // The last 32 KiB of filtered data before row firstRow, filtered again
    // as the band before filtered it. Leaves the row above firstRow in
    // scratch.above.
    std::vector<std::uint8_t> Dictionary(std::uint32_t firstRow, CRowScratch& scratch) const
    {
        std::fill(scratch.above.begin(), scratch.above.end(), std::uint8_t(0));
        if (firstRow == 0)
            return {};
        const std::uint64_t rowsWanted = (kDictionaryBytes + m_layout.filteredRowBytes - 1) / m_layout.filteredRowBytes;
        const auto first = static_cast<std::uint32_t>(firstRow - std::min<std::uint64_t>(rowsWanted, firstRow));
        if (first > 0)
            m_image.fill(first - 1, scratch.above.data());
        std::vector<std::uint8_t> dictionary;
        for (std::uint32_t y = first; y < firstRow; ++y) {
            const std::vector<std::uint8_t>& filtered = NextFilteredRow(y, scratch);
            const std::size_t keep =
                static_cast<std::size_t>(std::min<std::uint64_t>(filtered.size(), kDictionaryBytes));
            dictionary.insert(dictionary.end(), filtered.end() - static_cast<std::ptrdiff_t>(keep), filtered.end());
            if (dictionary.size() > kDictionaryBytes)
                dictionary.erase(dictionary.begin(), dictionary.end() - static_cast<std::ptrdiff_t>(kDictionaryBytes));
            std::swap(scratch.row, scratch.above);
        }
        return dictionary;
    }

    PngStreamResult CompressBand(std::uint64_t index, CRowScratch& scratch, CBand& band)
    {
        const auto firstRow = static_cast<std::uint32_t>(index * m_layout.rowsPerBand);
        const auto rowCount =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(m_layout.rowsPerBand, m_image.height - firstRow));
        const bool bFirst = index == 0;
        const bool bLast = index + 1 == m_layout.bandCount;
        const std::vector<std::uint8_t> dictionary = Dictionary(firstRow, scratch);

        z_stream stream{};
        // libpng's own choice for filtered rows: the filtered strategy.
        const int strategy = m_settings.filters == PngRowFilters::adaptive ? Z_FILTERED : Z_DEFAULT_STRATEGY;
        if (deflateInit2(&stream, m_settings.level, Z_DEFLATED, -15, 8, strategy) != Z_OK)
            return PngStreamResult::compressionFailed;
        struct CEnd {
            z_stream& stream;
            ~CEnd() { deflateEnd(&stream); }
        } end{stream};
        if (!dictionary.empty() &&
            deflateSetDictionary(&stream, dictionary.data(), static_cast<uInt>(dictionary.size())) != Z_OK)
            return PngStreamResult::compressionFailed;

        band.dataStart = kChunkHead + (bFirst ? kZlibHeader : 0);
        // Most bands deflate well below their filtered size; the buffer
        // grows by halves where one does not.
        const std::uint64_t filteredBytes = std::uint64_t(rowCount) * m_layout.filteredRowBytes;
        band.deflated.resize(band.dataStart + static_cast<std::size_t>(std::min<std::uint64_t>(
                                                  filteredBytes / 2 + 1024, std::uint64_t(1) << 26)));
        std::size_t written = band.dataStart;
        auto deflateAll = [&](int flush) {
            for (;;) {
                if (written == band.deflated.size())
                    band.deflated.resize(band.deflated.size() + band.deflated.size() / 2);
                const std::size_t room = std::min<std::size_t>(band.deflated.size() - written, UINT32_MAX);
                stream.next_out = band.deflated.data() + written;
                stream.avail_out = static_cast<uInt>(room);
                const int result = deflate(&stream, flush);
                written += room - stream.avail_out;
                if (result == Z_STREAM_ERROR)
                    return false;
                if (flush == Z_FINISH ? result == Z_STREAM_END : (stream.avail_in == 0 && stream.avail_out != 0))
                    return true;
            }
        };

        band.adler = adler32(0, nullptr, 0);
        for (std::uint32_t i = 0; i < rowCount; ++i) {
            if (i % kRowsBetweenChecks == 0 && (m_failed.load(std::memory_order_relaxed) || Cancelled()))
                return PngStreamResult::cancelled;
            const std::vector<std::uint8_t>& filtered = NextFilteredRow(firstRow + i, scratch);
            band.adler = adler32_z(band.adler, filtered.data(), filtered.size());
            // A row of more than 4 GB goes to zlib in pieces its counts hold.
            for (std::size_t at = 0; at < filtered.size();) {
                const std::size_t piece = std::min<std::size_t>(filtered.size() - at, UINT32_MAX);
                stream.next_in = const_cast<std::uint8_t*>(filtered.data() + at);
                stream.avail_in = static_cast<uInt>(piece);
                if (!deflateAll(Z_NO_FLUSH))
                    return PngStreamResult::compressionFailed;
                at += piece;
            }
            std::swap(scratch.row, scratch.above);
        }
        band.filteredBytes = filteredBytes;
        // A band ends on a byte boundary and, being its own deflate stream,
        // refers to nothing after it; the last one ends the stream.
        if (!deflateAll(bLast ? Z_FINISH : Z_SYNC_FLUSH))
            return PngStreamResult::compressionFailed;
        band.deflated.resize(written);
        if (bLast)
            band.deflated.reserve(written + 4 + 4);
        return PngStreamResult::written;
    }

    bool Cancelled() const
    {
        if (!m_isCancelled || !m_isCancelled())
            return false;
        return true;
    }

    // Hands a band to the sink as IDAT chunks, in order (one writer at a
    // time).
    PngStreamResult Emit(CBand& band)
    {
        std::uint8_t* base = band.deflated.data();
        std::size_t dataStart = band.dataStart;
        if (m_nextToWrite == 0) {
            // The zlib header: deflate with a 32 KiB window, and the level
            // told as zlib itself tells it.
            const int level = m_settings.level;
            const unsigned levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
            unsigned header = (0x78u << 8) | (levelFlags << 6);
            header += 31 - header % 31;
            dataStart -= kZlibHeader;
            base[dataStart] = std::uint8_t(header >> 8);
            base[dataStart + 1] = std::uint8_t(header);
        }
        m_adler = m_nextToWrite == 0 ? band.adler
                                     : adler32_combine(m_adler, band.adler, static_cast<z_off_t>(band.filteredBytes));
        if (m_nextToWrite + 1 == m_layout.bandCount) {
            std::uint8_t checksum[4];
            PutBigEndian(checksum, static_cast<std::uint32_t>(m_adler));
            band.deflated.insert(band.deflated.end(), checksum, checksum + 4);
            base = band.deflated.data();
        }
        const std::size_t dataBytes = band.deflated.size() - dataStart;
        if (dataBytes <= kLargestChunkData) {
            // The chunk in one piece: its head in the room kept for it.
            std::uint8_t* head = base + dataStart - kChunkHead;
            PutBigEndian(head, static_cast<std::uint32_t>(dataBytes));
            std::memcpy(head + 4, "IDAT", 4);
            std::uint8_t crc[4];
            PutBigEndian(crc, ChunkCrc(head + 4, 4 + dataBytes));
            band.deflated.insert(band.deflated.end(), crc, crc + 4);
            head = band.deflated.data() + dataStart - kChunkHead;
            return m_sink(head, kChunkHead + dataBytes + 4) ? PngStreamResult::written : PngStreamResult::sinkFailed;
        }
        for (std::size_t at = 0; at < dataBytes; at += kLargestChunkData) {
            const std::size_t piece = std::min(kLargestChunkData, dataBytes - at);
            const std::uint8_t* data = base + dataStart + at;
            std::uint8_t head[kChunkHead];
            PutBigEndian(head, static_cast<std::uint32_t>(piece));
            std::memcpy(head + 4, "IDAT", 4);
            std::uint8_t crc[4];
            PutBigEndian(crc, static_cast<std::uint32_t>(crc32_z(ChunkCrc(head + 4, 4), data, piece)));
            if (!m_sink(head, kChunkHead) || !m_sink(data, piece) || !m_sink(crc, 4))
                return PngStreamResult::sinkFailed;
        }
        return PngStreamResult::written;
    }

    const CPngImage& m_image;
    const CPngStreamSettings& m_settings;
    const CLayout& m_layout;
    const std::function<bool(const std::uint8_t*, std::size_t)>& m_sink;
    const std::function<bool()>& m_isCancelled;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<CRowScratch> m_scratch;
    std::atomic<bool> m_failed = false;
    PngStreamResult m_result = PngStreamResult::written;
    std::uint64_t m_nextToWrite = 0;
    bool m_bWriting = false;
    // Bands done and not yet written, each in the slot of its number modulo
    // the window: no band is started more than the window ahead of the one
    // the sink waits for, so that memory stays a few bands whatever the size.
    // Two slots more than workers, so that a worker done with its band finds
    // another to start while the next in order is still being deflated.
    std::vector<CBand> m_slots;
    std::vector<bool> m_ready;
    uLong m_adler = 0;
};

}  // namespace

std::uint32_t PngRowsPerBand(std::uint64_t nFilteredRowBytes)
{
    return static_cast<std::uint32_t>(
        std::clamp<std::uint64_t>(kBandBytes / std::max<std::uint64_t>(nFilteredRowBytes, 1), 1, kLargestDimension));
}

PngStreamResult WritePngStream(const CPngImage& image, const CPngStreamSettings& settings,
                               const std::function<bool(const std::uint8_t* pData, std::size_t nBytes)>& sink,
                               const std::function<bool()>& isCancelled)
{
    if (image.width == 0 || image.height == 0 || image.width > kLargestDimension || image.height > kLargestDimension ||
        (image.channels != 3 && image.channels != 4) || (image.bitDepth != 8 && image.bitDepth != 16) || !image.fill ||
        !sink)
        return PngStreamResult::notAPngSize;
    if (settings.level < 0 || settings.level > 9)
        return PngStreamResult::compressionFailed;
    CLayout layout;
    layout.pixelBytes = image.channels * image.bitDepth / 8;
    layout.rowBytes = std::uint64_t(image.width) * layout.pixelBytes;
    layout.filteredRowBytes = layout.rowBytes + 1;
    // Seven rows a worker: the row, the one above and five filtered.
    if (layout.filteredRowBytes > std::numeric_limits<std::size_t>::max() / 8)
        return PngStreamResult::outOfMemory;
    layout.rowsPerBand = PngRowsPerBand(layout.filteredRowBytes);
    layout.bandCount = (std::uint64_t(image.height) + layout.rowsPerBand - 1) / layout.rowsPerBand;

    try {
        std::uint8_t header[13];
        PutBigEndian(header, image.width);
        PutBigEndian(header + 4, image.height);
        // Colour type 2 (RGB) or 6 (RGBA); deflate; the adaptive filter
        // method; no interlace.
        header[8] = std::uint8_t(image.bitDepth);
        header[9] = image.channels == 4 ? 6 : 2;
        header[10] = header[11] = header[12] = 0;
        std::string head = "\x89PNG\r\n\x1A\n";
        head += Chunk("IHDR", header, sizeof header);
        head += settings.chunksBeforeImage;
        if (!sink(reinterpret_cast<const std::uint8_t*>(head.data()), head.size()))
            return PngStreamResult::sinkFailed;

        const std::uint64_t budget = static_cast<std::uint64_t>(ThreadBudget(0));
        const std::uint64_t helpers = std::min<std::uint64_t>(
            settings.nHelpers >= 0 ? static_cast<std::uint64_t>(settings.nHelpers) : budget - 1, layout.bandCount - 1);
        const int nHelpers = static_cast<int>(std::min<std::uint64_t>(helpers, 1024));
        CBandWriter writer(image, settings, layout, sink, isCancelled, static_cast<std::size_t>(nHelpers) + 1);
        // A band whose thread cannot be had runs on one that could.
        ForEachOnWorkers(static_cast<std::size_t>(layout.bandCount), nHelpers,
                         [&](int worker, std::size_t band) { writer.DoBand(worker, band); });
        if (writer.Result() != PngStreamResult::written)
            return writer.Result();
        const std::string end = Chunk("IEND", nullptr, 0);
        if (!sink(reinterpret_cast<const std::uint8_t*>(end.data()), end.size()))
            return PngStreamResult::sinkFailed;
    } catch (const std::bad_alloc&) {
        return PngStreamResult::outOfMemory;
    }
    return PngStreamResult::written;
}
