#include "codecs/JpegCodec.h"

#include "codecs/BufferedInput.h"
#include "codecs/ExifOrientation.h"
#include "codecs/JpegQuality.h"
#include "codecs/PictureResolution.h"
#include "dib/PlainDib.h"
#include "platform/1-core/Verify.h"

#include <algorithm>
#include <array>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// Each scan of a progressive file passes over the whole picture again; an
// encoder writes about ten (libjpeg's own progression ten, its optimised ones
// a few more), and a file of a few bytes a scan could make thousands.
constexpr int kMaxScans = 100;
// What libjpeg may take for its own blocks beside the rows of the picture:
// the coefficients of a progressive file, three components of 8 x 8 blocks
// of 16-bit values at full resolution, and some room for tables and rows.
constexpr std::uint64_t kDecoderBytesPerPixel = 6;
constexpr std::uint64_t kDecoderBytesAlwaysAllowed = 16u << 20;
// An input of up to a mebibyte, which the bounds allow the floor's pixels
// whatever it holds, may make libjpeg's blocks and the picture's rows take
// this much together: a progressive file of 24 megapixels in full colour
// fits, one of 33.5 does not.
constexpr std::uint64_t kSmallInputBudget = 240u << 20;
constexpr std::size_t kExifPrefixBytes = 6;
constexpr char kExifPrefix[kExifPrefixBytes] = {'E', 'x', 'i', 'f', 0, 0};
constexpr int kRowsPerCall = 16;

// What the callbacks share with the steps that call libjpeg. The steps run
// between setjmp and the error handler's longjmp, so nothing there may need
// a destructor: whatever does lives here, in the caller's frame.
struct CJpegContext {
    jpeg_error_mgr errorManager{};
    std::jmp_buf jump{};
    // What went wrong first; succeeded until something does.
    CCodecOutcome outcome = CCodecOutcome::Success();
    CBufferedInput* pInput = nullptr;
    const UprightSizeKnown* pOnSize = nullptr;
    bool bBounded = true;
    bool bRowsComplete = false;
    bool bDamaged = false;

    bool Failed() const { return !outcome.Succeeded(); }
    void Fail(CCodecOutcome::Result nResult)
    {
        outcome.nResult = nResult;
        outcome.eFormat = PictureFormat::Jpeg;
    }
};

CJpegContext& ContextOf(j_common_ptr cinfo) { return *reinterpret_cast<CJpegContext*>(cinfo->err); }

std::string MessageOf(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    return text;
}

[[noreturn]] void OnJpegError(j_common_ptr cinfo)
{
    CJpegContext& context = ContextOf(cinfo);
    // libjpeg asks for a file on disk when its blocks would pass the
    // memory it may take.
    if (!context.Failed() && cinfo->err->msg_code == JERR_NO_BACKING_STORE) {
        context.Fail(CCodecOutcome::decoderMemoryBound);
        context.outcome.nLimit = static_cast<std::uint64_t>(cinfo->mem->max_memory_to_use) >> 20;
        context.outcome.bBeyondBounds = true;
    }
    if (!context.Failed()) {
        context.Fail(CCodecOutcome::refusedByLibrary);
        context.outcome.strLibraryText = MessageOf(cinfo);
    }
    std::longjmp(context.jump, 1);
}

// Warnings about damaged data would otherwise let a picture through with
// grey or garbled blocks; the first one is kept and the file refused.
void OnJpegMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    CJpegContext& context = ContextOf(cinfo);
    switch (cinfo->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
        if (!context.bDamaged) {
            context.Fail(CCodecOutcome::damagedData);
            context.outcome.strLibraryText = MessageOf(cinfo);
        }
        context.bDamaged = true;
        break;
    default:
        break;
    }
}

// Nothing to prepare: the source manager starts zeroed, with no bytes in its buffer, so the first
// read goes to FillInputBuffer.
void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo)
{
    CJpegContext& context = ContextOf(reinterpret_cast<j_common_ptr>(cinfo));
    const std::uint8_t* pBytes = nullptr;
    std::size_t got = 0;
    try {
        got = context.pInput->Next(pBytes);
    } catch (const std::bad_alloc&) {
        context.Fail(CCodecOutcome::noMemoryToRead);
        std::longjmp(context.jump, 1);
    }
    if (got == 0) {
        const int osError = context.pInput->GetOsError();
        // A file cut short after its last row lacks only its end marker.
        if (osError != 0 || !context.bRowsComplete) {
            context.Fail(osError != 0 ? CCodecOutcome::readFailed : CCodecOutcome::endsEarly);
            context.outcome.nOsError = osError;
            std::longjmp(context.jump, 1);
        }
        static const JOCTET kEndOfImage[] = {0xFF, JPEG_EOI};
        cinfo->src->next_input_byte = kEndOfImage;
        cinfo->src->bytes_in_buffer = sizeof(kEndOfImage);
        return TRUE;
    }
    cinfo->src->next_input_byte = pBytes;
    cinfo->src->bytes_in_buffer = got;
    return TRUE;
}

// Called as each scan is read: a file with far more scans than an encoder
// writes is refused before they cost minutes.
void OnJpegProgress(j_common_ptr cinfo)
{
    CJpegContext& context = ContextOf(cinfo);
    const auto* pDecompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (context.bBounded && pDecompress->input_scan_number > kMaxScans) {
        context.Fail(CCodecOutcome::tooManyScans);
        context.outcome.nLimit = kMaxScans;
        context.outcome.bBeyondBounds = true;
        std::longjmp(context.jump, 1);
    }
}

// How many bytes the input holds from its start, at least nBytes where it
// has them: a pipe is read ahead, the bytes libjpeg has not taken yet given
// back first so that the block they lie in may move.
std::uint64_t InputHeld(j_decompress_ptr cinfo, CJpegContext& context, const CDecodeLimits& limits,
                        std::uint64_t nBytes)
{
    if (limits.nInputBytes != 0)
        return limits.nInputBytes;
    context.pInput->GiveBack(cinfo->src->bytes_in_buffer);
    cinfo->src->bytes_in_buffer = 0;
    return context.pInput->HoldFromStart(nBytes);
}

// A skip may reach past the buffer: with 65536 bytes in it and a count of 100000, the loop drops
// all of them, refills and drops 34464 more. A count of zero or less does nothing.
void SkipInputData(j_decompress_ptr cinfo, long count)
{
    while (count > 0) {
        if (cinfo->src->bytes_in_buffer == 0)
            FillInputBuffer(cinfo);
        const std::size_t skipped = std::min<std::size_t>(static_cast<std::size_t>(count), cinfo->src->bytes_in_buffer);
        cinfo->src->next_input_byte += skipped;
        cinfo->src->bytes_in_buffer -= skipped;
        count -= static_cast<long>(skipped);
    }
}

void TermSource(j_decompress_ptr) {}

void KeepJpegMetadata(j_decompress_ptr cinfo, CPictureExtras& extras)
{
    std::array<const std::uint16_t*, 4> tables{};
    for (std::size_t i = 0; i < tables.size() && i < NUM_QUANT_TBLS; ++i)
        tables[i] = cinfo->quant_tbl_ptrs[i] ? cinfo->quant_tbl_ptrs[i]->quantval : nullptr;
    extras.nJpegQuality = EstimateJpegQuality(tables);
    for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && extras.exif.empty() && marker->data_length > kExifPrefixBytes &&
            std::memcmp(marker->data, kExifPrefix, kExifPrefixBytes) == 0)
            extras.exif.assign(marker->data + kExifPrefixBytes, marker->data + marker->data_length);
    }
    JOCTET* pProfile = nullptr;
    unsigned int profileBytes = 0;
    if (jpeg_read_icc_profile(cinfo, &pProfile, &profileBytes)) {
        try {
            extras.icc.assign(pProfile, pProfile + profileBytes);
        } catch (const std::bad_alloc&) {
            std::free(pProfile);
            throw;
        }
        std::free(pProfile);
    }
}

bool DecodeJpegSteps(jpeg_decompress_struct& cinfo, jpeg_source_mgr& sourceManager, jpeg_progress_mgr& progress,
                     const CDecodeLimits& limits, CJpegContext& context, CDib& dib, CPictureExtras& extras)
{
    if (setjmp(context.jump))
        return false;
    jpeg_create_decompress(&cinfo);
    sourceManager.init_source = InitSource;
    sourceManager.fill_input_buffer = FillInputBuffer;
    sourceManager.skip_input_data = SkipInputData;
    sourceManager.resync_to_restart = jpeg_resync_to_restart;
    sourceManager.term_source = TermSource;
    cinfo.src = &sourceManager;
    progress.progress_monitor = OnJpegProgress;
    cinfo.progress = &progress;
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_save_markers(&cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        context.Fail(CCodecOutcome::cmyk);
        return false;
    }
    // Only colour and grey pictures are read; checked before libjpeg sizes
    // its blocks for up to ten components.
    if (cinfo.num_components != 1 && cinfo.num_components != 3) {
        context.Fail(CCodecOutcome::colourComponents);
        context.outcome.nValue = static_cast<std::uint64_t>(cinfo.num_components);
        return false;
    }
    const std::uint64_t pixels = std::uint64_t{cinfo.image_width} * cinfo.image_height;
    const std::uint64_t held = InputHeld(&cinfo, context, limits, InputBytesNeededFor(pixels, limits));
    context.outcome = RefusalOfPictureSize(PictureFormat::Jpeg, cinfo.image_width, cinfo.image_height, held,
                                           limits.nInputBytes != 0, limits);
    if (context.Failed())
        return false;
    if (limits.bBounded) {
        std::uint64_t memory = kDecoderBytesAlwaysAllowed + kDecoderBytesPerPixel * pixels;
        const std::uint64_t rowBytes = 3 * pixels;
        if (memory + rowBytes > kSmallInputBudget &&
            InputHeld(&cinfo, context, limits, kInputBytesOfTheFloor + 1) <= kInputBytesOfTheFloor)
            memory = std::min(memory, kSmallInputBudget - std::min(rowBytes, kSmallInputBudget - (1u << 20)));
        cinfo.mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(memory, LONG_MAX));
    }
    KeepJpegMetadata(&cinfo, extras);
    if (cinfo.saw_JFIF_marker)
        extras.resolution = ResolutionOfJfifDensity(cinfo.density_unit, cinfo.X_density, cinfo.Y_density);
    const int orientation = ExifOrientationOf(extras.exif);
    if (context.pOnSize && *context.pOnSize) {
        // Orientations 5 to 8 turn the picture a quarter: its rows become
        // columns.
        const bool bQuarterTurn = orientation >= 5;
        (*context.pOnSize)(bQuarterTurn ? cinfo.image_height : cinfo.image_width,
                           bQuarterTurn ? cinfo.image_width : cinfo.image_height);
    }

    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3 || context.bDamaged) {
        if (!context.Failed())
            context.Fail(CCodecOutcome::unexpectedLayout);
        return false;
    }
    // Every row is written below, so the bits may be lent and uncleared. A
    // picture to be turned upright goes to a block of its own: the turn
    // moves it into a new block and gives the old one back as its own.
    const bool bToBeTurned = orientation > 1;
    if (!(bToBeTurned ? AllocatePlain24BitDib(dib, cinfo.output_width, cinfo.output_height)
                      : AllocatePlain24BitDibToFill(dib, cinfo.output_width, cinfo.output_height))) {
        context.Fail(CCodecOutcome::noMemoryForImage);
        return false;
    }
    // The bytes after the last pixel of each row, up to its 4-byte end.
    const std::size_t padStart = std::size_t{cinfo.output_width} * 3;
    const std::size_t padBytes = static_cast<std::size_t>(dib.GetRowStride()) - padStart;
    while (cinfo.output_scanline < cinfo.output_height && !context.bDamaged) {
        JSAMPROW rows[kRowsPerCall];
        const JDIMENSION count = std::min<JDIMENSION>(kRowsPerCall, cinfo.output_height - cinfo.output_scanline);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = Plain24BitRowFromTop(dib, cinfo.output_scanline + i);
        const JDIMENSION read = jpeg_read_scanlines(&cinfo, rows, count);
        for (JDIMENSION i = 0; i < read; ++i)
            std::memset(rows[i] + padStart, 0, padBytes);
    }
    if (context.bDamaged)
        return false;
    context.bRowsComplete = true;
    jpeg_finish_decompress(&cinfo);
    return !context.bDamaged;
}

// jpeg_std_error fills in every handler, so the two replacements have to follow it.
void InstallErrorHandlers(CJpegContext& context)
{
    jpeg_std_error(&context.errorManager);
    context.errorManager.error_exit = OnJpegError;
    context.errorManager.emit_message = OnJpegMessage;
}

}  // namespace

CCodecOutcome DecodeJpeg(CByteSource& source, const CDecodeLimits& limits, CDib& dib, CPictureExtras& extras)
{
    return DecodeJpeg(source, limits, dib, extras, UprightSizeKnown());
}

CCodecOutcome DecodeJpeg(CByteSource& source, const CDecodeLimits& limits, CDib& dib, CPictureExtras& extras,
                         const UprightSizeKnown& onSize)
{
    dib.Clear();
    extras = CPictureExtras();
    CJpegContext context;
    jpeg_decompress_struct cinfo{};
    jpeg_source_mgr sourceManager{};
    jpeg_progress_mgr progress{};
    CBufferedInput input(source);
    bool decoded = false;
    try {
        context.pInput = &input;
        context.pOnSize = &onSize;
        context.bBounded = limits.bBounded;
        InstallErrorHandlers(context);
        cinfo.err = &context.errorManager;
        decoded = DecodeJpegSteps(cinfo, sourceManager, progress, limits, context, dib, extras);
    } catch (const std::bad_alloc&) {
        context.Fail(CCodecOutcome::noMemoryForImage);
    }
    jpeg_destroy_decompress(&cinfo);
    if (decoded)
        return CCodecOutcome::Success();
    dib.Clear();
    extras = CPictureExtras();
    if (!context.Failed())
        context.Fail(CCodecOutcome::refusedByLibrary);
    return context.outcome;
}

CCodecOutcome EncodeJpeg(const CDib& dib, const CPictureExtras& extras, int quality, std::vector<std::uint8_t>& out)
{
    return EncodeJpeg(dib, extras, quality, DefaultJpegSampling(quality), out);
}

CCodecOutcome EncodeJpeg(const CDib& dib, const CPictureExtras& extras, int quality, JpegSampling sampling,
                         std::vector<std::uint8_t>& out)
{
    CVectorByteSink sink(out);
    const std::size_t before = out.size();
    CCodecOutcome outcome = EncodeJpeg(dib, extras, quality, sampling, sink, JpegStripRunner());
    if (!outcome.Succeeded()) {
        if (sink.HasFailed())
            outcome = CCodecOutcome::Failure(CCodecOutcome::noMemoryForFile, PictureFormat::Jpeg);
        out.resize(before);
    }
    return outcome;
}
