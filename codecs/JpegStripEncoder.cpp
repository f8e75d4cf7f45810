#include "codecs/JpegStripEncoder.h"

#include "codecs/PictureResolution.h"
#include "dib/PlainDib.h"
#include "platform/1-core/Verify.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr std::size_t kExifPrefixBytes = 6;
constexpr char kExifPrefix[kExifPrefixBytes] = {'E', 'x', 'i', 'f', 0, 0};
// A marker's length field counts itself and is 16 bits wide.
constexpr std::size_t kMaxMarkerData = 65533;
constexpr int kRowsPerCall = 16;
// The DRI marker holds the interval in 16 bits.
constexpr std::uint32_t kMostRestartInterval = 65535;
// A strip's bytes are kept in blocks of this size, taken as libjpeg fills
// them: nothing is copied to grow. Below the allocator's mapping threshold,
// so that the blocks of strips already written serve the next ones without
// new page faults.
constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
constexpr std::uint8_t kMarkerPrefix = 0xFF;

std::uint32_t McuWidthOf(JpegSampling sampling) { return sampling == JpegSampling::Full444 ? 8 : 16; }
std::uint32_t McuHeightOf(JpegSampling sampling) { return sampling == JpegSampling::Quarter420 ? 16 : 8; }

// The bytes one compressor wrote, in blocks filled in turn.
struct CCompressedBytes {
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
    // Bytes in the last block.
    std::size_t nLastBytes = 0;

    std::uint64_t Size() const
    {
        return blocks.empty() ? 0 : (blocks.size() - 1) * std::uint64_t{kBlockBytes} + nLastBytes;
    }
    // Hands bytes [nFirst, nEnd) to the sink in one call per block.
    bool WriteRange(CByteSink& sink, std::uint64_t nFirst, std::uint64_t nEnd) const
    {
        for (std::uint64_t at = nFirst; at < nEnd;) {
            const std::size_t block = static_cast<std::size_t>(at / kBlockBytes);
            const std::size_t offset = static_cast<std::size_t>(at % kBlockBytes);
            const std::size_t count =
                static_cast<std::size_t>(std::min<std::uint64_t>(nEnd - at, kBlockBytes - offset));
            if (!sink.Write(blocks[block].get() + offset, count))
                return false;
            at += count;
        }
        return true;
    }
    std::uint8_t At(std::uint64_t at) const { return blocks[at / kBlockBytes][at % kBlockBytes]; }
};

// One compressor with what its callbacks share. The steps run between
// setjmp and the error handler's longjmp, so nothing there may need a
// destructor: whatever does lives here, in the caller's frame.
struct CCompressor {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errorManager{};
    jpeg_destination_mgr destination{};
    std::jmp_buf jump{};
    // What went wrong first; succeeded until something does.
    CCodecOutcome outcome = CCodecOutcome::Success();
    CCompressedBytes bytes;

    CCompressor() = default;
    CCompressor(const CCompressor&) = delete;
    CCompressor& operator=(const CCompressor&) = delete;
    // Nothing to give back where jpeg_create_compress never ran: it finds
    // no memory manager then.
    ~CCompressor() { jpeg_destroy_compress(&cinfo); }
};

CCompressor& CompressorOf(j_common_ptr cinfo) { return *static_cast<CCompressor*>(cinfo->client_data); }

[[noreturn]] void OnCompressError(j_common_ptr cinfo)
{
    CCompressor& compressor = CompressorOf(cinfo);
    if (compressor.outcome.Succeeded()) {
        char text[JMSG_LENGTH_MAX] = {};
        (*cinfo->err->format_message)(cinfo, text);
        compressor.outcome = CCodecOutcome::Failure(CCodecOutcome::notWritten, PictureFormat::Jpeg);
        compressor.outcome.strLibraryText = text;
    }
    std::longjmp(compressor.jump, 1);
}

void OnCompressMessage(j_common_ptr, int) {}

bool TakeBlock(CCompressor& compressor)
{
    try {
        compressor.bytes.blocks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kBlockBytes));
    } catch (const std::bad_alloc&) {
        return false;
    }
    compressor.destination.next_output_byte = compressor.bytes.blocks.back().get();
    compressor.destination.free_in_buffer = kBlockBytes;
    return true;
}

void InitDestination(j_compress_ptr) {}

boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    CCompressor& compressor = CompressorOf(reinterpret_cast<j_common_ptr>(cinfo));
    if (!TakeBlock(compressor)) {
        compressor.outcome = CCodecOutcome::Failure(CCodecOutcome::noMemoryForFile, PictureFormat::Jpeg);
        std::longjmp(compressor.jump, 1);
    }
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    CCompressor& compressor = CompressorOf(reinterpret_cast<j_common_ptr>(cinfo));
    compressor.bytes.nLastBytes = kBlockBytes - compressor.destination.free_in_buffer;
}

// The bytes written so far, without ending the compressor.
std::uint64_t BytesWritten(const CCompressor& compressor)
{
    return (compressor.bytes.blocks.size() - 1) * std::uint64_t{kBlockBytes} + kBlockBytes -
           compressor.destination.free_in_buffer;
}

struct CEncodeSettings {
    const CDib* pDib = nullptr;
    const CPictureExtras* pExtras = nullptr;
    int nQuality = 0;
    JpegSampling sampling = JpegSampling::Full444;
    CJpegStripLayout layout;
};

// Everything up to jpeg_start_compress, the same for the headers and every
// strip but for the height and the restart interval.
void SetUpCompressor(CCompressor& compressor, const CEncodeSettings& settings, std::uint32_t height,
                     std::uint32_t restartInterval)
{
    jpeg_compress_struct& cinfo = compressor.cinfo;
    jpeg_create_compress(&cinfo);
    compressor.destination.init_destination = InitDestination;
    compressor.destination.empty_output_buffer = EmptyOutputBuffer;
    compressor.destination.term_destination = TermDestination;
    cinfo.dest = &compressor.destination;
    if (!TakeBlock(compressor)) {
        compressor.outcome = CCodecOutcome::Failure(CCodecOutcome::noMemoryForFile, PictureFormat::Jpeg);
        std::longjmp(compressor.jump, 1);
    }
    const CSize size = settings.pDib->GetSizeInPixels();
    cinfo.image_width = static_cast<JDIMENSION>(size.cx);
    cinfo.image_height = height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, settings.nQuality, TRUE);
    // The strips are joined under one DHT marker: every strip must code
    // with the same tables, the standard ones.
    cinfo.optimize_coding = FALSE;
    // The brightness channel is kept in every pixel; the colour channels
    // are each 1 x 1, and brightness as fine as asked against them.
    cinfo.comp_info[0].h_samp_factor = settings.sampling == JpegSampling::Full444 ? 1 : 2;
    cinfo.comp_info[0].v_samp_factor = settings.sampling == JpegSampling::Quarter420 ? 2 : 1;
    const CJfifDensity density = JfifDensityOf(settings.pExtras->resolution);
    cinfo.density_unit = density.nUnit;
    cinfo.X_density = density.nX;
    cinfo.Y_density = density.nY;
    cinfo.restart_interval = restartInterval;
}

// libjpeg writes the frame and scan headers as the first rows are given;
// given none, it writes them and nothing more.
void WriteHeadersNow(CCompressor& compressor)
{
    JSAMPROW none[1] = {nullptr};
    jpeg_write_scanlines(&compressor.cinfo, none, 0);
}

// SOI to SOS for the whole picture, with the APP markers, into compressor.
bool EncodeHeaderSteps(CCompressor& compressor, const CEncodeSettings& settings)
{
    if (setjmp(compressor.jump))
        return false;
    const CPictureExtras& extras = *settings.pExtras;
    SetUpCompressor(compressor, settings, static_cast<std::uint32_t>(settings.pDib->GetSizeInPixels().cy),
                    settings.layout.nRestartInterval);
    jpeg_start_compress(&compressor.cinfo, TRUE);
    if (!extras.exif.empty() && extras.exif.size() <= kMaxMarkerData - kExifPrefixBytes) {
        jpeg_write_m_header(&compressor.cinfo, JPEG_APP0 + 1,
                            static_cast<unsigned>(kExifPrefixBytes + extras.exif.size()));
        for (char c : kExifPrefix)
            jpeg_write_m_byte(&compressor.cinfo, static_cast<unsigned char>(c));
        for (std::uint8_t byte : extras.exif)
            jpeg_write_m_byte(&compressor.cinfo, byte);
    }
    if (!extras.icc.empty() && extras.icc.size() <= UINT32_MAX)
        jpeg_write_icc_profile(&compressor.cinfo, extras.icc.data(), static_cast<unsigned>(extras.icc.size()));
    WriteHeadersNow(compressor);
    compressor.bytes.nLastBytes = kBlockBytes - compressor.destination.free_in_buffer;
    jpeg_abort_compress(&compressor.cinfo);
    return true;
}

// One strip as a picture of its own; nDataStart is where its entropy-coded
// data begins, after its own headers.
bool EncodeStripSteps(CCompressor& compressor, const CEncodeSettings& settings, std::size_t strip,
                      std::uint64_t& nDataStart)
{
    if (setjmp(compressor.jump))
        return false;
    const std::uint32_t height = static_cast<std::uint32_t>(settings.pDib->GetSizeInPixels().cy);
    const std::uint32_t first = static_cast<std::uint32_t>(strip * settings.layout.nRowsPerStrip);
    const std::uint32_t rows = std::min(height - first, settings.layout.nRowsPerStrip);
    SetUpCompressor(compressor, settings, rows, 0);
    compressor.cinfo.write_JFIF_header = FALSE;
    jpeg_start_compress(&compressor.cinfo, TRUE);
    WriteHeadersNow(compressor);
    nDataStart = BytesWritten(compressor);
    jpeg_compress_struct& cinfo = compressor.cinfo;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW rowPointers[kRowsPerCall];
        const JDIMENSION count = std::min<JDIMENSION>(kRowsPerCall, cinfo.image_height - cinfo.next_scanline);
        for (JDIMENSION i = 0; i < count; ++i)
            rowPointers[i] = Plain24BitRowFromTop(*settings.pDib, first + cinfo.next_scanline + i);
        jpeg_write_scanlines(&cinfo, rowPointers, count);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

void InstallErrorHandlers(CCompressor& compressor)
{
    jpeg_std_error(&compressor.errorManager);
    compressor.errorManager.error_exit = OnCompressError;
    compressor.errorManager.emit_message = OnCompressMessage;
    compressor.cinfo.err = &compressor.errorManager;
    // jpeg_create_compress keeps it.
    compressor.cinfo.client_data = &compressor;
}

// A strip's entropy-coded data, between its own headers and its end marker.
struct CStripData {
    CCompressedBytes bytes;
    std::uint64_t nFirst = 0;
    std::uint64_t nEnd = 0;
};

// Hands the strips to the sink in their order, each as soon as it and all
// before it are done, by whichever worker finished the one that was waited
// for; the others go on encoding meanwhile.
class CStripsInOrder {
public:
    CStripsInOrder(CByteSink& sink, std::size_t nStrips) : m_sink(sink), m_done(nStrips) {}

    void Finished(std::size_t strip, CStripData data)
    {
        std::unique_lock lock(m_mutex);
        m_done[strip] = std::move(data);
        if (m_bWriting)
            return;
        m_bWriting = true;
        while (!m_bFailed && m_nNext < m_done.size() && m_done[m_nNext]) {
            CStripData next = std::move(*m_done[m_nNext]);
            m_done[m_nNext].reset();
            const std::size_t index = m_nNext++;
            lock.unlock();
            const bool written = WriteStrip(next, index);
            lock.lock();
            if (!written)
                FailLocked();
        }
        m_bWriting = false;
    }
    // Stops the writing: what is done from here on is dropped.
    void Fail()
    {
        std::lock_guard lock(m_mutex);
        FailLocked();
    }
    bool HasFailed() const { return m_bAnyFailed.load(std::memory_order_relaxed); }
    // Once every strip was finished or failed.
    bool WroteAll() const { return !m_bFailed && m_nNext == m_done.size(); }

private:
    void FailLocked()
    {
        m_bFailed = true;
        m_bAnyFailed.store(true, std::memory_order_relaxed);
    }
    bool WriteStrip(const CStripData& data, std::size_t index)
    {
        if (!data.bytes.WriteRange(m_sink, data.nFirst, data.nEnd))
            return false;
        // Each strip but the last ends its restart interval.
        if (index + 1 == m_done.size())
            return true;
        const std::uint8_t marker[2] = {kMarkerPrefix, static_cast<std::uint8_t>(JPEG_RST0 + index % 8)};
        return m_sink.Write(marker, sizeof(marker));
    }

    CByteSink& m_sink;
    std::mutex m_mutex;
    std::vector<std::optional<CStripData>> m_done;
    std::size_t m_nNext = 0;
    bool m_bWriting = false;
    bool m_bFailed = false;
    std::atomic<bool> m_bAnyFailed{false};
};

}  // namespace

bool CVectorByteSink::Write(const std::uint8_t* pBytes, std::size_t nCount)
{
    try {
        m_out.insert(m_out.end(), pBytes, pBytes + nCount);
    } catch (const std::bad_alloc&) {
        m_bFailed = true;
    } catch (const std::length_error&) {
        m_bFailed = true;
    }
    return !m_bFailed;
}

CJpegStripLayout JpegStripLayoutFor(std::uint32_t width, std::uint32_t height, JpegSampling sampling)
{
    CJpegStripLayout layout;
    const std::uint32_t mcuHeight = McuHeightOf(sampling);
    const std::uint64_t mcuRows = (std::uint64_t{height} + mcuHeight - 1) / mcuHeight;
    const std::uint64_t mcusPerRow =
        std::max<std::uint64_t>(1, (std::uint64_t{width} + McuWidthOf(sampling) - 1) / McuWidthOf(sampling));
    const std::uint64_t rowPixels = std::max<std::uint64_t>(1, std::uint64_t{width} * mcuHeight);
    std::uint64_t mcuRowsPerStrip = (kJpegPixelsPerStrip + rowPixels - 1) / rowPixels;
    mcuRowsPerStrip =
        std::clamp<std::uint64_t>(mcuRowsPerStrip, 1, std::max<std::uint64_t>(1, kMostRestartInterval / mcusPerRow));
    if (mcuRows <= mcuRowsPerStrip) {
        layout.nRowsPerStrip = height;
        layout.nStrips = height == 0 ? 0 : 1;
        return layout;
    }
    layout.nRowsPerStrip = static_cast<std::uint32_t>(mcuRowsPerStrip * mcuHeight);
    layout.nStrips = static_cast<std::size_t>((mcuRows + mcuRowsPerStrip - 1) / mcuRowsPerStrip);
    layout.nRestartInterval = static_cast<std::uint32_t>(mcuRowsPerStrip * mcusPerRow);
    return layout;
}

CCodecOutcome EncodeJpeg(const CDib& dib, const CPictureExtras& extras, int quality, JpegSampling sampling,
                         CByteSink& sink, const JpegStripRunner& runner)
{
    // The command line and the document hand only qualities of this range.
    CORVANE_VERIFY(quality >= 1 && quality <= 100);
    if (dib.GetPixelForm() != DibPixelForm::Plain24BitBottomUp)
        return CCodecOutcome::Failure(CCodecOutcome::notTwentyFourBit, PictureFormat::Jpeg);
    const CSize size = dib.GetSizeInPixels();
    CEncodeSettings settings;
    settings.pDib = &dib;
    settings.pExtras = &extras;
    settings.nQuality = quality;
    settings.sampling = sampling;
    settings.layout =
        JpegStripLayoutFor(static_cast<std::uint32_t>(size.cx), static_cast<std::uint32_t>(size.cy), sampling);
    // The sink keeps why it refused.
    const CCodecOutcome refusedBySink = CCodecOutcome::Failure(CCodecOutcome::notWritten, PictureFormat::Jpeg);
    {
        CCompressor header;
        InstallErrorHandlers(header);
        if (!EncodeHeaderSteps(header, settings))
            return header.outcome;
        if (settings.layout.nStrips == 0)
            return CCodecOutcome::Failure(CCodecOutcome::noPixels, PictureFormat::Jpeg);
        if (!header.bytes.WriteRange(sink, 0, header.bytes.Size()))
            return refusedBySink;
    }
    CStripsInOrder inOrder(sink, settings.layout.nStrips);
    std::mutex failureMutex;
    CCodecOutcome firstFailure = CCodecOutcome::Success();
    auto encodeStrip = [&](std::size_t strip) {
        if (inOrder.HasFailed())
            return;
        CCodecOutcome failure = CCodecOutcome::Failure(CCodecOutcome::noMemoryForFile, PictureFormat::Jpeg);
        try {
            CCompressor compressor;
            InstallErrorHandlers(compressor);
            std::uint64_t dataStart = 0;
            if (EncodeStripSteps(compressor, settings, strip, dataStart)) {
                const std::uint64_t end = compressor.bytes.Size();
                // libjpeg ends every file with its end marker; the joined
                // file has one, after the last strip.
                if (end >= dataStart + 2 && compressor.bytes.At(end - 2) == kMarkerPrefix &&
                    compressor.bytes.At(end - 1) == JPEG_EOI) {
                    inOrder.Finished(strip, CStripData{std::move(compressor.bytes), dataStart, end - 2});
                    return;
                }
                failure = CCodecOutcome::Failure(CCodecOutcome::notWritten, PictureFormat::Jpeg);
            } else {
                failure = compressor.outcome;
            }
        } catch (const std::bad_alloc&) {
        }
        std::lock_guard lock(failureMutex);
        if (firstFailure.Succeeded())
            firstFailure = failure;
        inOrder.Fail();
    };
    if (runner) {
        runner(settings.layout.nStrips, encodeStrip);
    } else {
        for (std::size_t strip = 0; strip < settings.layout.nStrips; ++strip)
            encodeStrip(strip);
    }
    if (!firstFailure.Succeeded())
        return firstFailure;
    if (!inOrder.WroteAll())
        return refusedBySink;
    const std::uint8_t end[2] = {kMarkerPrefix, JPEG_EOI};
    if (!sink.Write(end, sizeof(end)))
        return refusedBySink;
    return CCodecOutcome::Success();
}
