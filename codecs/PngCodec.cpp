#include "codecs/PngCodec.h"

#include "codecs/BufferedInput.h"
#include "codecs/PictureResolution.h"
#include "codecs/SixteenBitChange.h"
#include "dib/PlainDib.h"
#include "platform/1-core/PngStream.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Deflate packs at most 1032 bytes into one; a PNG whose rows would take
// more than that against its length cannot be whole.
constexpr std::uint64_t kMaxInflation = 1032;
// A chunk may always declare this much: an ICC profile, once inflated, is
// often larger than the file that carries it. Beyond it, no chunk may be
// longer than the input, which libpng otherwise allocates before reading.
constexpr std::uint64_t kChunkBytesAlwaysAllowed = 8u << 20;
// Text, palette suggestions and the like are kept by libpng, one block each;
// this program keeps only the profile, the EXIF block and the resolution,
// and skips the rest unread, so a few kept chunks are all a file can need.
constexpr int kMaxCachedChunks = 32;
// The ancillary chunks that take blocks of their declared length and that
// nothing here uses: skipped as they are read.
constexpr png_byte kSkippedChunks[] = {
    't', 'E', 'X', 't', 0,   'z', 'T', 'X', 't', 0,   'i', 'T', 'X', 't', 0,   's', 'C', 'A', 'L',
    0,   's', 'P', 'L', 'T', 0,   'p', 'C', 'A', 'L', 0,   'h', 'I', 'S', 'T', 0,   't', 'I', 'M',
    'E', 0,   'o', 'F', 'F', 's', 0,   'b', 'K', 'G', 'D', 0,   's', 'B', 'I', 'T', 0,
};
// The signature, then each chunk's length and type ahead of its data.
constexpr std::uint64_t kSignatureBytes = 8;
constexpr std::uint64_t kChunkHeadBytes = 8;
constexpr std::uint64_t kChunkCrcBytes = 4;
// The one rule for the blocks libpng takes for itself (TakeLibpngBlock).
// It takes the whole of a chunk it keeps at once, as large as the chunk's
// header or an inflated profile's own header says, before reading a byte of
// it. Until the picture's size has been judged no block may be larger than
// what the file's length can hold at the Deflate bound, at least 1 MiB, and
// never more than 32 MiB, whatever the file's length or from a pipe; a chunk
// it cannot have is skipped as a benign error, and the colour profiles worth
// keeping stay far below. Only its row buffers may be larger, for a picture
// whose size has been accepted.
constexpr std::uint64_t kBlockBytesAlwaysAllowed = std::uint64_t{1} << 20;
constexpr std::uint64_t kLargestLibpngBlock = std::uint64_t{32} << 20;

std::uint64_t LargestChunkBlock(const CDecodeLimits& limits)
{
    if (limits.nInputBytes == 0 || limits.nInputBytes > kLargestLibpngBlock / kMaxInflation)
        return kLargestLibpngBlock;
    return std::max(limits.nInputBytes * kMaxInflation, kBlockBytesAlwaysAllowed);
}

// What the callbacks share with the steps that call libpng. The steps run
// between setjmp and libpng's longjmp, so nothing there may need a
// destructor: whatever does lives here, in the caller's frame.
struct CPngContext {
    CBufferedInput* pInput = nullptr;
    const CDecodeLimits* pLimits = nullptr;
    std::vector<std::uint8_t>* pOut = nullptr;
    // What went wrong first; succeeded until something does.
    CCodecOutcome outcome = CCodecOutcome::Success();
    bool bWritingFailed = false;
    // Where the next chunk starts in the input.
    std::uint64_t nNextChunk = kSignatureBytes;
    // One row as libpng gives it, for transparent, palette, interlaced or
    // 16-bit pictures: blue, green, red (and alpha), or palette indices.
    std::vector<std::uint8_t> row;
    // A palette picture's colours as blue, green, red and alpha for each
    // of the 256 indices, the row expanded from them, how many the palette
    // has and the largest index used.
    std::uint8_t palette[256][4] = {};
    std::vector<std::uint8_t> expanded;
    int nPaletteEntries = 0;
    int nLargestIndex = -1;
    // The largest block libpng may take now, and the one it may take for a
    // chunk (TakeLibpngBlock).
    std::uint64_t nLargestBlock = kLargestLibpngBlock;
    std::uint64_t nLargestChunkBlock = kLargestLibpngBlock;

    bool Failed() const { return !outcome.Succeeded(); }
    void Fail(CCodecOutcome::Result nResult)
    {
        outcome.nResult = nResult;
        outcome.eFormat = PictureFormat::Png;
    }
};

void OnPngError(png_structp png, png_const_charp message)
{
    auto* pContext = static_cast<CPngContext*>(png_get_error_ptr(png));
    if (!pContext->Failed()) {
        pContext->Fail(pContext->pOut ? CCodecOutcome::notWritten : CCodecOutcome::refusedByLibrary);
        pContext->outcome.strLibraryText = message;
    }
    png_longjmp(png, 1);
}

// Warnings are dropped, among them the benign errors that png_set_benign_errors turns into
// warnings.
void OnPngWarning(png_structp, png_const_charp) {}

void KeepChunkType(const png_byte* pType, char (&type)[4])
{
    for (int i = 0; i < 4; ++i)
        type[i] = std::isalpha(pType[i]) ? static_cast<char>(pType[i]) : '?';
}

// libpng reads each chunk's length and type in one piece, then checks the
// length against the chunk limit and allocates it. The input is checked
// first: a chunk must lie within the file, and through a pipe its bytes are
// read ahead, so that the limit follows what has arrived.
void CheckChunkAhead(png_structp png, CPngContext& context, const png_byte* pHead)
{
    const std::uint64_t length = png_get_uint_32(pHead);
    const std::uint64_t end = context.nNextChunk + kChunkHeadBytes + length + kChunkCrcBytes;
    context.nNextChunk = end;
    // Image data is read piece by piece, never as one block.
    if (std::memcmp(pHead + 4, "IDAT", 4) == 0 || length > PNG_UINT_31_MAX)
        return;
    const std::uint64_t known = context.pLimits->nInputBytes;
    const std::uint64_t held = known != 0 ? known : context.pInput->HoldFromStart(end);
    if (held < end) {
        context.Fail(CCodecOutcome::chunkPastEnd);
        KeepChunkType(pHead + 4, context.outcome.achChunkType);
        context.outcome.nDeclared = length;
        png_error(png, "chunk past the end");
    }
    if (known == 0)
        png_set_chunk_malloc_max(png, std::max<std::uint64_t>(held, kChunkBytesAlwaysAllowed));
}

void ReadPngData(png_structp png, png_bytep data, png_size_t length)
{
    auto* pContext = static_cast<CPngContext*>(png_get_io_ptr(png));
    const std::uint64_t position = pContext->pInput->GetPosition();
    std::size_t got = 0;
    try {
        got = pContext->pInput->Read(data, length);
        if (got == length && position == pContext->nNextChunk && length == kChunkHeadBytes)
            CheckChunkAhead(png, *pContext, data);
    } catch (const std::bad_alloc&) {
        pContext->Fail(CCodecOutcome::noMemoryToRead);
        png_error(png, "out of memory");
    }
    if (got < length) {
        const int osError = pContext->pInput->GetOsError();
        // A chunk refused for its declared length says so rather than that
        // the file ends within it.
        if (!pContext->Failed()) {
            pContext->Fail(osError != 0 ? CCodecOutcome::readFailed : CCodecOutcome::endsEarly);
            pContext->outcome.nOsError = osError;
        }
        png_error(png, "short read");
    }
}

void WritePngData(png_structp png, png_bytep data, png_size_t length)
{
    auto* pContext = static_cast<CPngContext*>(png_get_io_ptr(png));
    try {
        pContext->pOut->insert(pContext->pOut->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        pContext->Fail(CCodecOutcome::noMemoryForFile);
        png_error(png, "out of memory");
    }
}

void FlushPngData(png_structp) {}

png_voidp TakeLibpngBlock(png_structp png, png_alloc_size_t size)
{
    auto* pContext = static_cast<CPngContext*>(png_get_mem_ptr(png));
    const std::uint64_t largest = pContext ? pContext->nLargestBlock : kLargestLibpngBlock;
    if (size <= largest)
        return std::malloc(size);
    // Only a chunk can ask for more while the rows' buffers are not taken.
    if (pContext && !pContext->Failed() && largest == pContext->nLargestChunkBlock) {
        pContext->Fail(CCodecOutcome::chunkTooLarge);
        pContext->outcome.nDeclared = size;
    }
    return nullptr;
}

void GiveLibpngBlock(png_structp, png_voidp pBlock) { std::free(pBlock); }

void KeepPngMetadata(png_structp png, png_infop info, CPictureExtras& extras)
{
    png_uint_32 perMetreX = 0;
    png_uint_32 perMetreY = 0;
    int unit = 0;
    if (!extras.resolution.IsKnown() && png_get_pHYs(png, info, &perMetreX, &perMetreY, &unit) != 0 &&
        unit == PNG_RESOLUTION_METER)
        extras.resolution = ResolutionOfPixelsPerMetre(perMetreX, perMetreY);

    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileBytes = 0;
    if (extras.icc.empty() && png_get_iCCP(png, info, &name, &compression, &profile, &profileBytes) != 0 &&
        profileBytes > 0) {
        extras.icc.assign(profile, profile + profileBytes);
        extras.strIccName = name ? name : "";
    }
    png_bytep exif = nullptr;
    png_uint_32 exifBytes = 0;
    if (extras.exif.empty() && png_get_eXIf_1(png, info, &exifBytes, &exif) != 0 && exifBytes > 0)
        extras.exif.assign(exif, exif + exifBytes);
}

// The limits libpng itself applies, from the input's length where it is
// known, and from what has arrived where it is not (CheckChunkAhead).
void SetPngLimits(png_structp png, const CDecodeLimits& limits)
{
    // A side longer than the pixel limit is refused by libpng as it reads
    // the header.
    const std::uint64_t side =
        limits.bBounded ? std::min<std::uint64_t>(kMaxPicturePixels, PNG_UINT_31_MAX) : std::uint64_t{PNG_UINT_31_MAX};
    png_set_user_limits(png, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side));
    png_set_chunk_malloc_max(png, std::max(limits.nInputBytes, kChunkBytesAlwaysAllowed));
    png_set_chunk_cache_max(png, kMaxCachedChunks);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                                static_cast<int>(sizeof(kSkippedChunks) / 5));
}

// Where the rows of the picture and of its alpha plane are written. The
// picture's block is allocated whole but zero until written (calloc); the
// alpha plane grows as rows reach it, so that a file whose data stops early
// costs no more than the rows it filled.
struct CPngTarget {
    CDib* pDib;
    std::vector<std::uint8_t>* pAlpha;
    // The 16-bit samples (and opacities where there is alpha) of a 16-bit
    // picture, grown as the alpha plane is; null for an 8-bit one.
    CPictureExtras* pDeep;
    std::uint32_t width;

    BYTE* Row(std::uint32_t y) const
    {
        const std::size_t pixels = std::size_t{width} * (y + 1);
        if (pAlpha && pAlpha->size() < pixels)
            pAlpha->resize(pixels);
        if (pDeep && pDeep->samples16.size() < 3 * pixels) {
            pDeep->samples16.resize(3 * pixels);
            if (pAlpha)
                pDeep->alpha16.resize(pixels);
        }
        return Plain24BitRowFromTop(*pDib, y);
    }
    std::uint8_t* AlphaRow(std::uint32_t y) const { return pAlpha->data() + std::size_t{width} * y; }
};

// Copies count pixels of blue, green, red (and alpha when the source has it)
// to every step-th pixel of a row from column x0.
void ScatterPixels(const std::uint8_t* pSource, std::uint32_t count, bool bAlpha, BYTE* pBgr, std::uint8_t* pAlpha,
                   std::uint32_t x0, std::uint32_t step)
{
    const std::uint32_t pixelBytes = bAlpha ? 4 : 3;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* pPixel = pSource + pixelBytes * i;
        const std::size_t x = x0 + std::size_t{step} * i;
        pBgr[3 * x] = pPixel[0];
        pBgr[3 * x + 1] = pPixel[1];
        pBgr[3 * x + 2] = pPixel[2];
        if (bAlpha)
            pAlpha[x] = pPixel[3];
    }
}

// Copies count pixels of 16-bit blue, green, red (and alpha when the source
// has it), in the machine's byte order, to every step-th pixel of row y from
// column x0: the samples as they are, and their 8-bit values into the
// picture and its alpha plane.
void ScatterDeepPixels(const std::uint8_t* pSource, std::uint32_t count, bool bAlpha, const CPngTarget& target,
                       std::uint32_t y, std::uint32_t x0, std::uint32_t step)
{
    const std::size_t channels = bAlpha ? 4 : 3;
    const std::size_t first = std::size_t{target.width} * y;
    BYTE* pBgr = target.Row(y);
    std::uint16_t* pSamples = target.pDeep->samples16.data() + 3 * first;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t x = x0 + std::size_t{step} * i;
        std::uint16_t pixel[4] = {};
        std::memcpy(pixel, pSource + 2 * channels * i, 2 * channels);
        for (std::size_t c = 0; c < 3; ++c) {
            pSamples[3 * x + c] = pixel[c];
            pBgr[3 * x + c] = EightBitOfSixteen(pixel[c]);
        }
        if (bAlpha) {
            target.pDeep->alpha16[first + x] = pixel[3];
            target.AlphaRow(y)[x] = EightBitOfSixteen(pixel[3]);
        }
    }
}

// Expands palette indices here rather than in libpng, which paints an index
// beyond the palette black and says so only in a warning: such a file is
// damaged, and refused.
void KeepPalette(png_structp png, png_infop info, bool bAlpha, CPngContext& context)
{
    png_colorp colours = nullptr;
    int entries = 0;
    png_get_PLTE(png, info, &colours, &entries);
    png_bytep opacities = nullptr;
    int opacityEntries = 0;
    if (bAlpha)
        png_get_tRNS(png, info, &opacities, &opacityEntries, nullptr);
    context.nPaletteEntries = entries;
    for (int i = 0; i < entries && i < 256; ++i) {
        context.palette[i][0] = colours[i].blue;
        context.palette[i][1] = colours[i].green;
        context.palette[i][2] = colours[i].red;
        context.palette[i][3] = i < opacityEntries ? opacities[i] : 255;
    }
}

// The row libpng gave, count pixels of it, as blue, green, red (and alpha).
const std::uint8_t* PixelsOfRow(CPngContext& context, std::uint32_t count, bool bAlpha)
{
    if (context.nPaletteEntries == 0)
        return context.row.data();
    const std::size_t pixelBytes = bAlpha ? 4 : 3;
    for (std::uint32_t x = 0; x < count; ++x) {
        const int index = context.row[x];
        context.nLargestIndex = std::max(context.nLargestIndex, index);
        std::memcpy(&context.expanded[pixelBytes * x], context.palette[index], pixelBytes);
    }
    return context.expanded.data();
}

// The seven passes of an interlaced picture, each read as the small picture
// it is and spread over the rows it belongs to: no copy of the whole
// picture is held beside it.
void ReadInterlacedRows(png_structp png, CPngContext& context, const CPngTarget& target, std::uint32_t height,
                        bool bAlpha)
{
    for (int pass = 0; pass < 7; ++pass) {
        const std::uint32_t columns = PNG_PASS_COLS(target.width, pass);
        const std::uint32_t rows = PNG_PASS_ROWS(height, pass);
        // libpng skips the passes that hold no pixel.
        if (columns == 0 || rows == 0)
            continue;
        for (std::uint32_t r = 0; r < rows; ++r) {
            png_read_row(png, context.row.data(), nullptr);
            const std::uint32_t y = (r << PNG_PASS_ROW_SHIFT(pass)) + PNG_PASS_START_ROW(pass);
            if (target.pDeep) {
                ScatterDeepPixels(context.row.data(), columns, bAlpha, target, y, PNG_PASS_START_COL(pass),
                                  1u << PNG_PASS_COL_SHIFT(pass));
                continue;
            }
            BYTE* pBgr = target.Row(y);
            ScatterPixels(PixelsOfRow(context, columns, bAlpha), columns, bAlpha, pBgr,
                          bAlpha ? target.AlphaRow(y) : nullptr, PNG_PASS_START_COL(pass),
                          1u << PNG_PASS_COL_SHIFT(pass));
        }
    }
}

bool DecodePngSteps(png_structp png, png_infop info, const CDecodeLimits& limits, CPngContext& context, CDib& dib,
                    CPictureExtras& extras)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &context, ReadPngData);
    // A profile that libpng finds wrong is dropped, not the picture; so is
    // a chunk too large to take (TakeLibpngBlock).
    png_set_benign_errors(png, 1);
    SetPngLimits(png, limits);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    const std::uint64_t channels = png_get_channels(png, info);
    const std::uint64_t storedRowBytes = (std::uint64_t{width} * channels * static_cast<unsigned>(bitDepth) + 7) / 8;
    const std::uint64_t storedBytes = std::uint64_t{height} * (storedRowBytes + 1);
    // A file whose image data could not inflate to its rows cannot be
    // whole, whatever the bounds; through a pipe, the bytes that decide it
    // are read ahead.
    const std::uint64_t needed =
        std::max(InputBytesNeededFor(std::uint64_t{width} * height, limits), storedBytes / kMaxInflation);
    const bool lengthKnown = limits.nInputBytes != 0;
    const std::uint64_t held = lengthKnown ? limits.nInputBytes : context.pInput->HoldFromStart(needed);
    context.outcome = RefusalOfPictureSize(PictureFormat::Png, width, height, held, lengthKnown, limits);
    if (context.Failed())
        return false;
    if (storedBytes / kMaxInflation > held) {
        context.outcome.nResult = CCodecOutcome::farMoreThanCompressed;
        return false;
    }

    const bool transparent = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool indexed = colorType == PNG_COLOR_TYPE_PALETTE;
    // Palette pictures have at most 8 bits an index.
    const bool deep = bitDepth == 16;
    if (indexed) {
        // One index a byte, expanded below.
        png_set_packing(png);
        KeepPalette(png, info, transparent, context);
    } else {
        if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
            png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
            png_set_tRNS_to_alpha(png);
        if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb(png);
        png_set_bgr(png);
        // 16-bit samples come in the machine's byte order.
        if (deep)
            png_set_swap(png);
    }
    // libpng's two row buffers (this row and the one before), sized for
    // up to eight bytes a pixel with a few bytes of alignment, may pass the
    // block limit for a very wide picture; the picture's size was accepted
    // above. Taken as the rows start, and the limit is back before the
    // chunks after the image data are read.
    context.nLargestBlock = std::max(context.nLargestChunkBlock, (std::uint64_t{width} + 8) * 8 + 128);
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != std::size_t{width} *
                        (indexed       ? 1
                         : transparent ? 4
                                       : 3) *
                        (deep ? 2 : 1) ||
        (indexed && context.nPaletteEntries == 0)) {
        context.Fail(CCodecOutcome::unexpectedLayout);
        return false;
    }
    KeepPngMetadata(png, info, extras);

    if (!AllocatePlain24BitDib(dib, width, height)) {
        context.Fail(CCodecOutcome::noMemoryForImage);
        return false;
    }
    if (transparent)
        extras.alpha.reserve(std::size_t{width} * height);
    if (deep) {
        extras.samples16.reserve(std::size_t{width} * height * 3);
        if (transparent)
            extras.alpha16.reserve(std::size_t{width} * height);
    }
    const CPngTarget target{&dib, transparent ? &extras.alpha : nullptr, deep ? &extras : nullptr, width};
    if (indexed)
        context.expanded.resize(std::size_t{width} * (transparent ? 4 : 3));
    if (interlace != PNG_INTERLACE_NONE) {
        context.row.resize(rowBytes);
        ReadInterlacedRows(png, context, target, height, transparent);
    } else if (!transparent && !indexed && !deep) {
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, target.Row(y), nullptr);
    } else {
        context.row.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, context.row.data(), nullptr);
            if (deep) {
                ScatterDeepPixels(context.row.data(), width, transparent, target, y, 0, 1);
                continue;
            }
            BYTE* pBgr = target.Row(y);
            ScatterPixels(PixelsOfRow(context, width, transparent), width, transparent, pBgr,
                          transparent ? target.AlphaRow(y) : nullptr, 0, 1);
        }
    }
    if (context.nLargestIndex >= context.nPaletteEntries && indexed) {
        context.Fail(CCodecOutcome::paletteIndexBeyond);
        context.outcome.nIndex = context.nLargestIndex;
        context.outcome.nColours = context.nPaletteEntries;
        return false;
    }
    // The metadata may also follow the image data.
    context.nLargestBlock = context.nLargestChunkBlock;
    png_read_end(png, info);
    KeepPngMetadata(png, info, extras);
    return true;
}

// The chunks libpng writes ahead of the image data for the picture: the
// signature and header, then the profile, EXIF block and resolution in the
// places and forms libpng gives them.
bool WriteHeadSteps(png_structp png, png_infop info, const CDib& dib, const CPictureExtras& extras, bool deep)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, png_get_io_ptr(png), WritePngData, FlushPngData);
    png_set_benign_errors(png, 1);
    const CSize size = dib.GetSizeInPixels();
    const bool transparent = !extras.alpha.empty();
    png_set_IHDR(png, info, static_cast<png_uint_32>(size.cx), static_cast<png_uint_32>(size.cy), deep ? 16 : 8,
                 transparent ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!extras.icc.empty())
        png_set_iCCP(png, info, extras.strIccName.empty() ? "ICC Profile" : extras.strIccName.c_str(),
                     PNG_COMPRESSION_TYPE_BASE, extras.icc.data(), static_cast<png_uint_32>(extras.icc.size()));
    if (!extras.exif.empty())
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(extras.exif.size()),
                       const_cast<png_bytep>(extras.exif.data()));
    if (const CPixelsPerMetre perMetre = PixelsPerMetreOf(extras.resolution); perMetre.nX != 0)
        png_set_pHYs(png, info, perMetre.nX, perMetre.nY, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    return true;
}

// The chunks that go between the header and the image data, as libpng
// writes them; false with the outcome in context where it could not.
bool ChunksBeforeImage(const CDib& dib, const CPictureExtras& extras, bool deep, CPngContext& context,
                       std::string& chunks)
{
    std::vector<std::uint8_t> head;
    context.pOut = &head;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        context.Fail(CCodecOutcome::noMemoryForWriter);
        return false;
    }
    png_set_write_fn(png, &context, WritePngData, FlushPngData);
    const bool written = WriteHeadSteps(png, info, dib, extras, deep);
    png_destroy_write_struct(&png, &info);
    context.pOut = nullptr;
    // The signature and the header chunk, which the writer makes itself.
    constexpr std::size_t kSignatureAndHeader = 8 + 8 + 13 + 4;
    if (!written || head.size() < kSignatureAndHeader || std::memcmp(head.data() + 12, "IHDR", 4) != 0) {
        if (!context.Failed())
            context.Fail(CCodecOutcome::notWritten);
        return false;
    }
    chunks.assign(head.begin() + kSignatureAndHeader, head.end());
    return true;
}

}  // namespace

CCodecOutcome DecodePng(CByteSource& source, const CDecodeLimits& limits, CDib& dib, CPictureExtras& extras)
{
    dib.Clear();
    extras = CPictureExtras();
    CPngContext context;
    CBufferedInput input(source);
    context.pInput = &input;
    context.pLimits = &limits;
    context.nLargestChunkBlock = LargestChunkBlock(limits);
    context.nLargestBlock = context.nLargestChunkBlock;
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning, &context,
                                               TakeLibpngBlock, GiveLibpngBlock);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return CCodecOutcome::Failure(CCodecOutcome::noMemoryForReader, PictureFormat::Png);
    }
    bool decoded = false;
    try {
        decoded = DecodePngSteps(png, info, limits, context, dib, extras);
    } catch (const std::bad_alloc&) {
        context.Fail(CCodecOutcome::noMemoryForImage);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (decoded)
        return CCodecOutcome::Success();
    dib.Clear();
    extras = CPictureExtras();
    if (!context.Failed())
        context.Fail(CCodecOutcome::refusedByLibrary);
    return context.outcome;
}

CCodecOutcome WritePngTo(const CDib& dib, const CPictureExtras& extras, const CPngSink& sink, int nThreads)
{
    if (dib.GetPixelForm() != DibPixelForm::Plain24BitBottomUp)
        return CCodecOutcome::Failure(CCodecOutcome::notTwentyFourBit, PictureFormat::Png);
    const CSize size = dib.GetSizeInPixels();
    const std::uint64_t pixels = static_cast<std::uint64_t>(size.cx) * static_cast<std::uint64_t>(size.cy);
    if (!extras.alpha.empty() && extras.alpha.size() != pixels)
        return CCodecOutcome::Failure(CCodecOutcome::alphaMismatch, PictureFormat::Png);
    if (!extras.samples16.empty() && extras.samples16.size() != 3 * pixels)
        return CCodecOutcome::Failure(CCodecOutcome::samples16Mismatch, PictureFormat::Png);
    const bool transparent = !extras.alpha.empty();
    const bool deep = !extras.samples16.empty() && pixels != 0;
    const bool deepAlpha = deep && extras.alpha16.size() == pixels;

    CPngContext context;
    CPngStreamSettings settings;
    settings.level = 6;
    settings.filters = PngRowFilters::adaptive;
    settings.nHelpers = nThreads > 0 ? nThreads - 1 : -1;
    try {
        if (!ChunksBeforeImage(dib, extras, deep, context, settings.chunksBeforeImage))
            return context.outcome;
    } catch (const std::bad_alloc&) {
        return CCodecOutcome::Failure(CCodecOutcome::noMemoryForFile, PictureFormat::Png);
    }

    CPngImage image;
    image.width = static_cast<std::uint32_t>(size.cx);
    image.height = static_cast<std::uint32_t>(size.cy);
    image.channels = transparent ? 4 : 3;
    image.bitDepth = deep ? 16 : 8;
    const std::size_t width = image.width;
    const unsigned channels = image.channels;
    // The picture's rows are blue, green, red; PNG's red, green, blue, with
    // 16-bit samples high byte first.
    image.fill = [&, width, channels](std::uint32_t y, std::uint8_t* pOut) {
        const BYTE* pRow = Plain24BitRowFromTop(dib, y);
        const std::size_t first = width * y;
        if (deep) {
            const std::uint16_t* pSamples = extras.samples16.data() + 3 * first;
            auto put = [&pOut](std::uint16_t value) {
                *pOut++ = static_cast<std::uint8_t>(value >> 8);
                *pOut++ = static_cast<std::uint8_t>(value);
            };
            for (std::size_t x = 0; x < width; ++x) {
                for (int c = 2; c >= 0; --c)
                    put(SixteenBitAfterChange(pSamples[3 * x + c], pRow[3 * x + c]));
                if (channels == 4)
                    put(deepAlpha ? extras.alpha16[first + x]
                                  : static_cast<std::uint16_t>(257 * extras.alpha[first + x]));
            }
            return;
        }
        for (std::size_t x = 0; x < width; ++x) {
            *pOut++ = pRow[3 * x + 2];
            *pOut++ = pRow[3 * x + 1];
            *pOut++ = pRow[3 * x];
            if (channels == 4)
                *pOut++ = extras.alpha[first + x];
        }
    };
    CCodecOutcome outcome = CCodecOutcome::Success();
    switch (WritePngStream(image, settings, sink)) {
    case PngStreamResult::written:
        return outcome;
    case PngStreamResult::outOfMemory:
        return CCodecOutcome::Failure(CCodecOutcome::noMemoryForFile, PictureFormat::Png);
    case PngStreamResult::notAPngSize:
        outcome = CCodecOutcome::Failure(CCodecOutcome::notWritten, PictureFormat::Png);
        outcome.strLibraryText = "a PNG file cannot hold its size";
        return outcome;
    case PngStreamResult::sinkFailed:
        // The sink knows why.
        return CCodecOutcome::Failure(CCodecOutcome::notWritten, PictureFormat::Png);
    case PngStreamResult::compressionFailed:
    case PngStreamResult::cancelled:
        break;
    }
    outcome = CCodecOutcome::Failure(CCodecOutcome::notWritten, PictureFormat::Png);
    outcome.strLibraryText = "compression failed";
    return outcome;
}

CCodecOutcome EncodePng(const CDib& dib, const CPictureExtras& extras, std::vector<std::uint8_t>& out)
{
    bool bNoRoom = false;
    const auto keep = [&](const std::uint8_t* pData, std::size_t nBytes) {
        try {
            out.insert(out.end(), pData, pData + nBytes);
            return true;
        } catch (const std::bad_alloc&) {
            bNoRoom = true;
            return false;
        }
    };
    const CCodecOutcome outcome = WritePngTo(dib, extras, keep);
    return bNoRoom ? CCodecOutcome::Failure(CCodecOutcome::noMemoryForFile, PictureFormat::Png) : outcome;
}
