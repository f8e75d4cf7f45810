#include "codecs/PngCodec.h"

#include "codecs/PictureResolution.h"
#include "codecs/PlainDib.h"
#include "codecs/SixteenBitChange.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

namespace {

// Deflate packs at most 1032 bytes into one; a PNG whose rows would take
// more than that against its length cannot be whole.
constexpr std::uint64_t kMaxInflation = 1032;
// The most that libpng may allocate at once while it reads the chunks before
// the image data: what the file's length can hold at the Deflate bound, at
// least 1 MiB and never more than 256 MiB (64 MiB from a pipe). libpng
// allocates a text or EXIF chunk whole as its header declares it, before
// its first byte is read, and heeds no limit of its own for them; so its
// allocator refuses larger blocks, and the chunk is dropped or the file
// refused. Once the picture's size is judged, its rows may take more.
constexpr std::uint64_t kChunkBytesAlwaysAllowed = std::uint64_t{1} << 20;
constexpr std::uint64_t kMostChunkBytes = std::uint64_t{256} << 20;
constexpr std::uint64_t kMostChunkBytesFromPipe = std::uint64_t{64} << 20;

std::uint64_t MostChunkBytes(const CDecodeLimits& limits)
{
    if (limits.nInputBytes == 0)
        return kMostChunkBytesFromPipe;
    const std::uint64_t held =
        limits.nInputBytes > kMostChunkBytes / kMaxInflation ? kMostChunkBytes : limits.nInputBytes * kMaxInflation;
    return held < kChunkBytesAlwaysAllowed ? kChunkBytesAlwaysAllowed : held;
}

// What the callbacks share with the steps that call libpng. The steps run
// between setjmp and libpng's longjmp, so nothing there may need a
// destructor: whatever does lives here, in the caller's frame.
struct CPngContext {
    CByteSource* pSource = nullptr;
    std::vector<std::uint8_t>* pOut = nullptr;
    std::string strReason;
    bool bWritingFailed = false;
    // Rows of the whole picture, for interlaced, transparent or 16-bit ones.
    std::vector<std::uint8_t> rows;
    std::vector<std::uint16_t> deepRow;
    std::vector<png_bytep> rowPointers;
    // The largest block libpng may allocate now; 0 for no bound (writing).
    std::uint64_t nMostAllocation = 0;
};

void OnPngError(png_structp png, png_const_charp message)
{
    auto* pContext = static_cast<CPngContext*>(png_get_error_ptr(png));
    if (pContext->strReason.empty())
        pContext->strReason = std::string(pContext->pOut ? "the PNG image could not be written ("
                                                         : "not a PNG image that can be read (") +
                              message + ")";
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void ReadPngData(png_structp png, png_bytep data, png_size_t length)
{
    auto* pContext = static_cast<CPngContext*>(png_get_io_ptr(png));
    if (pContext->pSource->Read(data, length) < length) {
        const int osError = pContext->pSource->GetOsError();
        // A chunk refused for its declared length says so rather than that
        // the file ends within it.
        if (pContext->strReason.empty())
            pContext->strReason = osError != 0 ? std::strerror(osError) : "the file ends before its image data does";
        png_error(png, "short read");
    }
}

void WritePngData(png_structp png, png_bytep data, png_size_t length)
{
    auto* pContext = static_cast<CPngContext*>(png_get_io_ptr(png));
    try {
        pContext->pOut->insert(pContext->pOut->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        pContext->strReason = "not enough memory for the PNG file";
        png_error(png, "out of memory");
    }
}

void FlushPngData(png_structp) {}

png_voidp AllocateForPng(png_structp png, png_alloc_size_t nBytes)
{
    auto* pContext = static_cast<CPngContext*>(png_get_mem_ptr(png));
    if (pContext && pContext->nMostAllocation != 0 && nBytes > pContext->nMostAllocation) {
        if (pContext->strReason.empty())
            pContext->strReason = "a chunk declares " + std::to_string(nBytes) + " bytes, more than the file can hold";
        return nullptr;
    }
    return std::malloc(nBytes);
}

void FreeForPng(png_structp, png_voidp pBlock) { std::free(pBlock); }

// Splits a row of blue, green, red and alpha into the picture's row and the
// alpha plane.
void SplitAlphaRow(const std::uint8_t* pBgra, std::uint32_t width, BYTE* pBgr, std::uint8_t* pAlpha)
{
    for (std::uint32_t x = 0; x < width; ++x) {
        pBgr[3 * x] = pBgra[4 * x];
        pBgr[3 * x + 1] = pBgra[4 * x + 1];
        pBgr[3 * x + 2] = pBgra[4 * x + 2];
        pAlpha[x] = pBgra[4 * x + 3];
    }
}

// Splits a row of 16-bit blue, green, red and, where transparent, alpha
// samples (in the machine's byte order) into the kept samples and the
// picture's 8-bit row and alpha plane.
void SplitDeepRow(const std::uint8_t* pRow, std::uint32_t width, bool transparent, std::uint32_t y, CDib& dib,
                  CPictureExtras& extras)
{
    const std::size_t channels = transparent ? 4 : 3;
    const std::size_t first = std::size_t{width} * y;
    BYTE* pBgr = Plain24BitRowFromTop(dib, y);
    std::uint16_t* pSamples = extras.samples16.data() + 3 * first;
    for (std::uint32_t x = 0; x < width; ++x) {
        std::uint16_t pixel[4] = {};
        std::memcpy(pixel, pRow + 2 * channels * x, 2 * channels);
        for (std::size_t c = 0; c < 3; ++c) {
            pSamples[3 * x + c] = pixel[c];
            pBgr[3 * x + c] = EightBitOfSixteen(pixel[c]);
        }
        if (transparent) {
            extras.alpha16[first + x] = pixel[3];
            extras.alpha[first + x] = EightBitOfSixteen(pixel[3]);
        }
    }
}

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

bool DecodePngSteps(png_structp png, png_infop info, const CDecodeLimits& limits, CPngContext& context, CDib& dib,
                    CPictureExtras& extras)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &context, ReadPngData);
    // A profile that libpng finds wrong is dropped, not the picture.
    png_set_benign_errors(png, 1);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    const std::uint64_t channels = png_get_channels(png, info);
    const std::uint64_t storedRowBytes = (std::uint64_t{width} * channels * static_cast<unsigned>(bitDepth) + 7) / 8;
    context.strReason =
        RefusalOfPictureSize(width, height, std::uint64_t{height} * (storedRowBytes + 1), kMaxInflation, limits);
    if (!context.strReason.empty())
        return false;
    // libpng's own rows: at most 8 bytes a pixel once expanded, twice over.
    context.nMostAllocation = std::max(context.nMostAllocation, 16 * std::uint64_t{width} + 4096);

    const bool transparent = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS) != 0)
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_bgr(png);
    const bool deep = bitDepth == 16;
    // 16-bit samples come in the machine's byte order.
    if (deep)
        png_set_swap(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != std::size_t{width} * (transparent ? 4 : 3) * (deep ? 2 : 1)) {
        context.strReason = "not a PNG image that can be read (unexpected row layout)";
        return false;
    }
    KeepPngMetadata(png, info, extras);

    if (!AllocatePlain24BitDib(dib, width, height)) {
        context.strReason = "not enough memory for the image it declares";
        return false;
    }
    if (transparent)
        extras.alpha.resize(std::size_t{width} * height);
    if (deep) {
        extras.samples16.resize(std::size_t{width} * height * 3);
        if (transparent)
            extras.alpha16.resize(std::size_t{width} * height);
    }
    if (deep && passes == 1) {
        context.rows.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, context.rows.data(), nullptr);
            SplitDeepRow(context.rows.data(), width, transparent, y, dib, extras);
        }
    } else if (passes == 1 && !transparent) {
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, Plain24BitRowFromTop(dib, y), nullptr);
    } else if (passes == 1) {
        context.rows.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, context.rows.data(), nullptr);
            SplitAlphaRow(context.rows.data(), width, Plain24BitRowFromTop(dib, y),
                          extras.alpha.data() + std::size_t{width} * y);
        }
    } else {
        // The passes of an interlaced picture fill every row several times.
        context.rows.resize(rowBytes * height);
        context.rowPointers.resize(height);
        for (png_uint_32 y = 0; y < height; ++y)
            context.rowPointers[y] = context.rows.data() + rowBytes * y;
        png_read_image(png, context.rowPointers.data());
        for (png_uint_32 y = 0; y < height; ++y) {
            if (deep)
                SplitDeepRow(context.rowPointers[y], width, transparent, y, dib, extras);
            else if (transparent)
                SplitAlphaRow(context.rowPointers[y], width, Plain24BitRowFromTop(dib, y),
                              extras.alpha.data() + std::size_t{width} * y);
            else
                std::memcpy(Plain24BitRowFromTop(dib, y), context.rowPointers[y], rowBytes);
        }
    }
    // The metadata may also follow the image data.
    png_read_end(png, info);
    KeepPngMetadata(png, info, extras);
    return true;
}

bool EncodePngSteps(png_structp png, png_infop info, const CDib& dib, const CPictureExtras& extras,
                    CPngContext& context)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, &context, WritePngData, FlushPngData);
    png_set_benign_errors(png, 1);
    const CSize size = dib.GetSizeInPixels();
    const auto width = static_cast<png_uint_32>(size.cx);
    const auto height = static_cast<png_uint_32>(size.cy);
    const bool transparent = !extras.alpha.empty();
    const std::size_t pixels = std::size_t{width} * height;
    const bool deep = extras.samples16.size() == 3 * pixels;
    png_set_IHDR(png, info, width, height, deep ? 16 : 8, transparent ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!extras.icc.empty())
        png_set_iCCP(png, info, extras.strIccName.empty() ? "ICC Profile" : extras.strIccName.c_str(),
                     PNG_COMPRESSION_TYPE_BASE, extras.icc.data(), static_cast<png_uint_32>(extras.icc.size()));
    if (!extras.exif.empty())
        png_set_eXIf_1(png, info, static_cast<png_uint_32>(extras.exif.size()),
                       const_cast<png_bytep>(extras.exif.data()));
    if (const CPixelsPerMetre perMetre = PixelsPerMetreOf(extras.resolution); perMetre.nX != 0)
        png_set_pHYs(png, info, perMetre.nX, perMetre.nY, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    png_set_bgr(png);
    if (deep) {
        png_set_swap(png);
        const bool deepAlpha = extras.alpha16.size() == pixels;
        const std::size_t channels = transparent ? 4 : 3;
        context.deepRow.resize(std::size_t{width} * channels);
        for (png_uint_32 y = 0; y < height; ++y) {
            const BYTE* pRow = Plain24BitRowFromTop(dib, y);
            const std::size_t first = std::size_t{width} * y;
            const std::uint16_t* pSamples = extras.samples16.data() + 3 * first;
            for (png_uint_32 x = 0; x < width; ++x) {
                for (std::size_t c = 0; c < 3; ++c)
                    context.deepRow[channels * x + c] = SixteenBitAfterChange(pSamples[3 * x + c], pRow[3 * x + c]);
                if (transparent)
                    context.deepRow[channels * x + 3] = deepAlpha
                                                            ? extras.alpha16[first + x]
                                                            : static_cast<std::uint16_t>(257 * extras.alpha[first + x]);
            }
            png_write_row(png, reinterpret_cast<png_bytep>(context.deepRow.data()));
        }
        png_write_end(png, nullptr);
        return true;
    }
    if (transparent)
        context.rows.resize(std::size_t{width} * 4);
    for (png_uint_32 y = 0; y < height; ++y) {
        const BYTE* pRow = Plain24BitRowFromTop(dib, y);
        if (!transparent) {
            png_write_row(png, pRow);
            continue;
        }
        const std::uint8_t* pAlpha = extras.alpha.data() + std::size_t{width} * y;
        for (png_uint_32 x = 0; x < width; ++x) {
            context.rows[4 * x] = pRow[3 * x];
            context.rows[4 * x + 1] = pRow[3 * x + 1];
            context.rows[4 * x + 2] = pRow[3 * x + 2];
            context.rows[4 * x + 3] = pAlpha[x];
        }
        png_write_row(png, context.rows.data());
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

CCodecOutcome DecodePng(CByteSource& source, const CDecodeLimits& limits, CDib& dib, CPictureExtras& extras)
{
    dib.Clear();
    extras = CPictureExtras();
    CPngContext context;
    context.pSource = &source;
    context.nMostAllocation = MostChunkBytes(limits);
    png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning, &context,
                                               AllocateForPng, FreeForPng);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return CCodecOutcome::Failure("not enough memory to read a PNG image");
    }
    bool decoded = false;
    try {
        decoded = DecodePngSteps(png, info, limits, context, dib, extras);
    } catch (const std::bad_alloc&) {
        context.strReason = "not enough memory for the image it declares";
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (decoded)
        return CCodecOutcome::Success();
    dib.Clear();
    extras = CPictureExtras();
    return CCodecOutcome::Failure(context.strReason);
}

CCodecOutcome EncodePng(const CDib& dib, const CPictureExtras& extras, std::vector<std::uint8_t>& out)
{
    if (dib.GetPixelForm() != DibPixelForm::Plain24BitBottomUp)
        return CCodecOutcome::Failure("only 24-bit images can be written as PNG");
    const CSize size = dib.GetSizeInPixels();
    if (!extras.alpha.empty() &&
        extras.alpha.size() != static_cast<std::uint64_t>(size.cx) * static_cast<std::uint64_t>(size.cy))
        return CCodecOutcome::Failure("the alpha channel does not match the image");
    if (!extras.samples16.empty() &&
        extras.samples16.size() != 3 * static_cast<std::uint64_t>(size.cx) * static_cast<std::uint64_t>(size.cy))
        return CCodecOutcome::Failure("the 16-bit samples do not match the image");
    CPngContext context;
    context.pOut = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &context, OnPngError, OnPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return CCodecOutcome::Failure("not enough memory to write a PNG image");
    }
    bool encoded = false;
    try {
        encoded = EncodePngSteps(png, info, dib, extras, context);
    } catch (const std::bad_alloc&) {
        context.strReason = "not enough memory for the PNG file";
    }
    png_destroy_write_struct(&png, &info);
    if (encoded)
        return CCodecOutcome::Success();
    return CCodecOutcome::Failure(context.strReason.empty() ? "the PNG image could not be written" : context.strReason);
}
