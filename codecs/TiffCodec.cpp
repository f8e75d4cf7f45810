#include "codecs/TiffCodec.h"

#include "codecs/ExifOrientation.h"
#include "codecs/PictureResolution.h"
#include "codecs/SixteenBitChange.h"
#include "codecs/TiffDirectories.h"
#include "dib/PlainDib.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

namespace {

// A classic TIFF file addresses at most 4 GiB; a larger input is not read
// into memory on the chance that it is a BigTIFF one.
constexpr std::uint64_t kMostTiffFileBytes = std::uint64_t{1} << 32;
constexpr std::size_t kReadPieceBytes = std::size_t{1} << 20;
// The most that libtiff allocates at once for a directory's arrays or a
// strip of its own: far more than the tags of any real picture need.
constexpr tmsize_t kMostLibraryAllocation = tmsize_t{256} << 20;
// A strip or tile larger than the whole picture's data is allowed up to
// this size, for small pictures in the usual 256 x 256 tiles.
constexpr std::uint64_t kChunkBytesAlwaysAllowed = std::uint64_t{64} << 20;
// Headers, tables and the first rows of any picture fit in this much even
// where the file is shorter than its data could be.
constexpr std::uint64_t kDecodedBytesAlwaysAllowed = std::uint64_t{1} << 20;

// How many decoded bytes each compression can make of one byte of the
// file: PackBits two bytes into 128, Deflate 1032, LZW a 12-bit code into
// a string of up to 4096 bytes.
std::uint64_t MaxInflation(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_PACKBITS:
        return 64;
    case COMPRESSION_LZW:
        return 2731;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
        return 1032;
    default:
        return 1;
    }
}

// The file in memory, read or being written, as libtiff's callbacks see it.
struct CTiffStream {
    const std::uint8_t* pData = nullptr;
    std::uint64_t nSize = 0;
    std::vector<std::uint8_t>* pOut = nullptr;
    std::uint64_t nPosition = 0;
    // What libtiff said of the first failure, as "module: message".
    std::string strLibraryText;
    bool bWriting = false;
};

CCodecOutcome Failure(CCodecOutcome::Result nResult) { return CCodecOutcome::Failure(nResult, PictureFormat::Tiff); }

CCodecOutcome FailureWithValue(CCodecOutcome::Result nResult, std::uint64_t nValue)
{
    CCodecOutcome outcome = Failure(nResult);
    outcome.nValue = nValue;
    return outcome;
}

// libtiff's words for what it refused, if it said anything.
CCodecOutcome FailureOfLibrary(const CTiffStream& stream)
{
    CCodecOutcome outcome = Failure(stream.bWriting ? CCodecOutcome::notWritten : CCodecOutcome::refusedByLibrary);
    outcome.strLibraryText = stream.strLibraryText;
    return outcome;
}

int OnTiffError(TIFF*, void* pUser, const char* module, const char* format, va_list arguments)
{
    auto* pStream = static_cast<CTiffStream*>(pUser);
    if (pStream->strLibraryText.empty()) {
        char text[512] = {};
        std::vsnprintf(text, sizeof(text), format, arguments);
        const std::string where = module && *module ? std::string(module) + ": " : std::string();
        pStream->strLibraryText = where + text;
    }
    return 1;
}

// Warnings (an unknown tag, a field of an odd type) leave the picture as
// libtiff reads it.
int OnTiffWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

tmsize_t ReadTiff(thandle_t handle, void* pBuffer, tmsize_t nCount)
{
    auto* pStream = static_cast<CTiffStream*>(handle);
    if (nCount <= 0 || pStream->nPosition >= pStream->nSize)
        return 0;
    const std::uint64_t count =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(nCount), pStream->nSize - pStream->nPosition);
    const std::uint8_t* pFrom = pStream->pOut ? pStream->pOut->data() : pStream->pData;
    std::memcpy(pBuffer, pFrom + pStream->nPosition, count);
    pStream->nPosition += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t WriteTiff(thandle_t handle, void* pBuffer, tmsize_t nCount)
{
    auto* pStream = static_cast<CTiffStream*>(handle);
    if (!pStream->pOut || nCount < 0)
        return -1;
    const std::uint64_t end = pStream->nPosition + static_cast<std::uint64_t>(nCount);
    if (end > kMostTiffFileBytes)
        return -1;
    try {
        if (end > pStream->pOut->size())
            pStream->pOut->resize(end);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    std::memcpy(pStream->pOut->data() + pStream->nPosition, pBuffer, static_cast<std::size_t>(nCount));
    pStream->nPosition = end;
    pStream->nSize = std::max(pStream->nSize, end);
    return nCount;
}

toff_t SeekTiff(thandle_t handle, toff_t offset, int whence)
{
    auto* pStream = static_cast<CTiffStream*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = pStream->nPosition;
    else if (whence == SEEK_END)
        base = pStream->nSize;
    const std::uint64_t position = base + offset;
    if (position < base || position > kMostTiffFileBytes)
        return static_cast<toff_t>(-1);
    pStream->nPosition = position;
    return position;
}

int CloseTiff(thandle_t) { return 0; }

toff_t SizeOfTiff(thandle_t handle) { return static_cast<CTiffStream*>(handle)->nSize; }

// The file being read is already in memory: libtiff decodes from it in
// place instead of copying each strip into a buffer of its own.
int MapTiff(thandle_t handle, void** ppBase, toff_t* pSize)
{
    auto* pStream = static_cast<CTiffStream*>(handle);
    if (pStream->pOut)
        return 0;
    *ppBase = const_cast<std::uint8_t*>(pStream->pData);
    *pSize = pStream->nSize;
    return 1;
}

void UnmapTiff(thandle_t, void*, toff_t) {}

// Frees libtiff's handle and options however a step ends.
class CTiffHandle {
public:
    explicit CTiffHandle(CTiffStream& stream, const char* mode) : m_pOptions(TIFFOpenOptionsAlloc())
    {
        if (!m_pOptions)
            return;
        TIFFOpenOptionsSetMaxSingleMemAlloc(m_pOptions, kMostLibraryAllocation);
        TIFFOpenOptionsSetErrorHandlerExtR(m_pOptions, OnTiffError, &stream);
        TIFFOpenOptionsSetWarningHandlerExtR(m_pOptions, OnTiffWarning, &stream);
        m_pTiff = TIFFClientOpenExt(stream.bWriting ? "output" : "input", mode, &stream, ReadTiff, WriteTiff, SeekTiff,
                                    CloseTiff, SizeOfTiff, MapTiff, UnmapTiff, m_pOptions);
    }
    ~CTiffHandle()
    {
        if (m_pTiff)
            TIFFClose(m_pTiff);
        if (m_pOptions)
            TIFFOpenOptionsFree(m_pOptions);
    }
    CTiffHandle(const CTiffHandle&) = delete;
    CTiffHandle& operator=(const CTiffHandle&) = delete;
    TIFF* Get() const { return m_pTiff; }

private:
    TIFFOpenOptions* m_pOptions = nullptr;
    TIFF* m_pTiff = nullptr;
};

// The whole source, or the reason it could not be had.
CCodecOutcome ReadWholeSource(CByteSource& source, std::uint64_t nExpected, std::vector<std::uint8_t>& file)
{
    if (nExpected > 0 && nExpected <= kMostTiffFileBytes)
        file.reserve(static_cast<std::size_t>(nExpected));
    for (;;) {
        const std::size_t done = file.size();
        if (done >= kMostTiffFileBytes) {
            CCodecOutcome outcome = Failure(CCodecOutcome::fileTooLarge);
            outcome.nLimit = kMostTiffFileBytes;
            return outcome;
        }
        file.resize(done + kReadPieceBytes);
        const std::size_t got = source.Read(file.data() + done, kReadPieceBytes);
        file.resize(done + got);
        if (got < kReadPieceBytes) {
            if (const int osError = source.GetOsError(); osError != 0) {
                CCodecOutcome outcome = Failure(CCodecOutcome::readFailed);
                outcome.nOsError = osError;
                return outcome;
            }
            return CCodecOutcome::Success();
        }
    }
}

// The layout of the picture in the file, as its first directory gives it.
struct CTiffLayout {
    std::uint32_t nWidth = 0;
    std::uint32_t nHeight = 0;
    std::uint16_t nBitsPerSample = 0;
    std::uint16_t nSamplesPerPixel = 0;
    std::uint16_t nPhotometric = 0;
    std::uint16_t nPlanarConfig = PLANARCONFIG_CONTIG;
    std::uint16_t nCompression = COMPRESSION_NONE;
    std::uint16_t nOrientation = ORIENTATION_TOPLEFT;
    bool bGrey = false;
    bool bAlpha = false;

    std::uint64_t BytesPerSample() const { return nBitsPerSample / 8; }
    std::uint64_t SamplesPerChunkPixel() const { return nPlanarConfig == PLANARCONFIG_CONTIG ? nSamplesPerPixel : 1; }
};

CCodecOutcome RefusalOfLayout(TIFF* pTiff, CTiffLayout& layout)
{
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    if (TIFFGetField(pTiff, TIFFTAG_IMAGEWIDTH, &layout.nWidth) != 1 ||
        TIFFGetField(pTiff, TIFFTAG_IMAGELENGTH, &layout.nHeight) != 1)
        return Failure(CCodecOutcome::noWidthOrHeight);
    if (TIFFGetField(pTiff, TIFFTAG_PHOTOMETRIC, &layout.nPhotometric) != 1)
        return Failure(CCodecOutcome::noPhotometric);
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_BITSPERSAMPLE, &layout.nBitsPerSample);
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLESPERPIXEL, &layout.nSamplesPerPixel);
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_SAMPLEFORMAT, &sampleFormat);
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_PLANARCONFIG, &layout.nPlanarConfig);
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_COMPRESSION, &layout.nCompression);
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_ORIENTATION, &layout.nOrientation);
    if (layout.nOrientation < ORIENTATION_TOPLEFT || layout.nOrientation > ORIENTATION_LEFTBOT)
        layout.nOrientation = ORIENTATION_TOPLEFT;

    switch (layout.nPhotometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        layout.bGrey = true;
        break;
    case PHOTOMETRIC_RGB:
        break;
    case PHOTOMETRIC_SEPARATED:
        return Failure(CCodecOutcome::cmyk);
    case PHOTOMETRIC_PALETTE:
        return Failure(CCodecOutcome::paletteColours);
    case PHOTOMETRIC_YCBCR:
        return Failure(CCodecOutcome::yCbCr);
    default:
        return FailureWithValue(CCodecOutcome::photometricInterpretation, layout.nPhotometric);
    }
    if (sampleFormat == SAMPLEFORMAT_IEEEFP)
        return Failure(CCodecOutcome::floatingPointSamples);
    if (sampleFormat != SAMPLEFORMAT_UINT)
        return Failure(CCodecOutcome::signedOrComplexSamples);
    if (layout.nBitsPerSample != 8 && layout.nBitsPerSample != 16)
        return FailureWithValue(CCodecOutcome::bitsPerSample, layout.nBitsPerSample);
    switch (layout.nCompression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
        break;
    default: {
        const TIFFCodec* pCodec = TIFFFindCODEC(layout.nCompression);
        CCodecOutcome outcome = FailureWithValue(CCodecOutcome::compression, layout.nCompression);
        if (pCodec)
            outcome.strLibraryText = pCodec->name;
        return outcome;
    }
    }
    if (layout.nPlanarConfig != PLANARCONFIG_CONTIG && layout.nPlanarConfig != PLANARCONFIG_SEPARATE)
        return Failure(CCodecOutcome::unknownPlanarConfig);

    const std::uint16_t colours = layout.bGrey ? 1 : 3;
    if (layout.nSamplesPerPixel == colours + 1) {
        std::uint16_t extraCount = 0;
        std::uint16_t* pExtraTypes = nullptr;
        TIFFGetFieldDefaulted(pTiff, TIFFTAG_EXTRASAMPLES, &extraCount, &pExtraTypes);
        // An alpha channel that is not premultiplied; a sample of no stated
        // meaning is taken as one, as other readers do.
        if (extraCount == 1 && pExtraTypes && pExtraTypes[0] == EXTRASAMPLE_ASSOCALPHA)
            return Failure(CCodecOutcome::premultipliedAlpha);
        layout.bAlpha = true;
    } else if (layout.nSamplesPerPixel != colours) {
        CCodecOutcome outcome = FailureWithValue(CCodecOutcome::samplesPerPixel, layout.nSamplesPerPixel);
        outcome.bGrey = layout.bGrey;
        return outcome;
    }
    return CCodecOutcome::Success();
}

// Every sample of the picture, rows from the top, pixels as the file orders
// their samples: the strips or tiles, and in a planar file each plane, put
// together.
class CTiffSamples {
public:
    // stream: what libtiff said of the last failure, if anything.
    CTiffSamples(TIFF* pTiff, const CTiffLayout& layout, const CTiffStream& stream, std::vector<std::uint8_t>& whole)
        : m_pTiff(pTiff), m_layout(layout), m_stream(stream), m_whole(whole),
          m_nPixelBytes(layout.nSamplesPerPixel * layout.BytesPerSample())
    {
    }

    CCodecOutcome Read(std::uint64_t nPictureBytes)
    {
        if (TIFFIsTiled(m_pTiff))
            return ReadTiles(nPictureBytes);
        return ReadStrips(nPictureBytes);
    }

private:
    // Copies a decoded block of w x h pixels (chunkWidth pixels a row) of
    // plane p to x0, y0.
    void Place(const std::uint8_t* pChunk, std::uint32_t chunkWidth, std::uint32_t x0, std::uint32_t y0,
               std::uint32_t w, std::uint32_t h, std::uint16_t plane)
    {
        const std::uint64_t sampleBytes = m_layout.BytesPerSample();
        const std::uint64_t chunkPixelBytes = m_layout.SamplesPerChunkPixel() * sampleBytes;
        for (std::uint32_t y = 0; y < h; ++y) {
            const std::uint8_t* pFrom = pChunk + std::uint64_t{chunkWidth} * chunkPixelBytes * y;
            std::uint8_t* pTo = m_whole.data() + (std::uint64_t{m_layout.nWidth} * (y0 + y) + x0) * m_nPixelBytes;
            if (m_layout.nPlanarConfig == PLANARCONFIG_CONTIG) {
                std::memcpy(pTo, pFrom, std::uint64_t{w} * m_nPixelBytes);
                continue;
            }
            for (std::uint32_t x = 0; x < w; ++x)
                std::memcpy(pTo + m_nPixelBytes * x + sampleBytes * plane, pFrom + sampleBytes * x, sampleBytes);
        }
    }

    std::uint16_t Planes() const
    {
        return m_layout.nPlanarConfig == PLANARCONFIG_CONTIG ? 1 : m_layout.nSamplesPerPixel;
    }

    // libtiff's own words say best what is wrong with a strip or tile.
    CCodecOutcome FailureOfChunk(bool bTiles) const
    {
        if (!m_stream.strLibraryText.empty())
            return FailureOfLibrary(m_stream);
        CCodecOutcome outcome = Failure(CCodecOutcome::chunkDamaged);
        outcome.bTiles = bTiles;
        return outcome;
    }

    static CCodecOutcome RefusalOfChunk(std::uint64_t chunkBytes, std::uint64_t nPictureBytes)
    {
        if (chunkBytes > kChunkBytesAlwaysAllowed && chunkBytes > nPictureBytes)
            return Failure(CCodecOutcome::chunksFarLarger);
        return CCodecOutcome::Success();
    }

    CCodecOutcome ReadStrips(std::uint64_t nPictureBytes)
    {
        std::uint32_t rowsPerStrip = 0;
        TIFFGetFieldDefaulted(m_pTiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        rowsPerStrip = std::clamp<std::uint32_t>(rowsPerStrip, 1, m_layout.nHeight);
        const std::uint64_t rowBytes =
            std::uint64_t{m_layout.nWidth} * m_layout.SamplesPerChunkPixel() * m_layout.BytesPerSample();
        const std::uint64_t stripBytes = rowBytes * rowsPerStrip;
        if (CCodecOutcome refusal = RefusalOfChunk(stripBytes, nPictureBytes); !refusal.Succeeded())
            return refusal;
        const std::uint32_t stripsPerPlane = (m_layout.nHeight - 1) / rowsPerStrip + 1;
        if (std::uint64_t{stripsPerPlane} * Planes() > TIFFNumberOfStrips(m_pTiff))
            return Failure(CCodecOutcome::fewerStripsThanRows);
        m_chunk.resize(stripBytes);
        for (std::uint16_t plane = 0; plane < Planes(); ++plane) {
            for (std::uint32_t strip = 0; strip < stripsPerPlane; ++strip) {
                const std::uint32_t y0 = strip * rowsPerStrip;
                const std::uint32_t rows = std::min(rowsPerStrip, m_layout.nHeight - y0);
                const auto wanted = static_cast<tmsize_t>(rowBytes * rows);
                if (TIFFReadEncodedStrip(m_pTiff, plane * stripsPerPlane + strip, m_chunk.data(), wanted) != wanted)
                    return FailureOfChunk(false);
                Place(m_chunk.data(), m_layout.nWidth, 0, y0, m_layout.nWidth, rows, plane);
            }
        }
        return CCodecOutcome::Success();
    }

    CCodecOutcome ReadTiles(std::uint64_t nPictureBytes)
    {
        std::uint32_t tileWidth = 0;
        std::uint32_t tileHeight = 0;
        if (TIFFGetField(m_pTiff, TIFFTAG_TILEWIDTH, &tileWidth) != 1 ||
            TIFFGetField(m_pTiff, TIFFTAG_TILELENGTH, &tileHeight) != 1 || tileWidth == 0 || tileHeight == 0)
            return Failure(CCodecOutcome::tilesWithoutSize);
        const std::uint64_t tileBytes =
            std::uint64_t{tileWidth} * tileHeight * m_layout.SamplesPerChunkPixel() * m_layout.BytesPerSample();
        if (CCodecOutcome refusal = RefusalOfChunk(tileBytes, nPictureBytes); !refusal.Succeeded())
            return refusal;
        m_chunk.resize(tileBytes);
        for (std::uint16_t plane = 0; plane < Planes(); ++plane) {
            for (std::uint32_t y0 = 0; y0 < m_layout.nHeight; y0 += std::min(tileHeight, m_layout.nHeight - y0)) {
                for (std::uint32_t x0 = 0; x0 < m_layout.nWidth; x0 += std::min(tileWidth, m_layout.nWidth - x0)) {
                    const std::uint32_t tile = TIFFComputeTile(m_pTiff, x0, y0, 0, plane);
                    if (tile >= TIFFNumberOfTiles(m_pTiff) ||
                        TIFFReadEncodedTile(m_pTiff, tile, m_chunk.data(), static_cast<tmsize_t>(tileBytes)) !=
                            static_cast<tmsize_t>(tileBytes))
                        return FailureOfChunk(true);
                    Place(m_chunk.data(), tileWidth, x0, y0, std::min(tileWidth, m_layout.nWidth - x0),
                          std::min(tileHeight, m_layout.nHeight - y0), plane);
                }
            }
        }
        return CCodecOutcome::Success();
    }

    TIFF* m_pTiff;
    const CTiffLayout& m_layout;
    const CTiffStream& m_stream;
    std::vector<std::uint8_t>& m_whole;
    std::uint64_t m_nPixelBytes;
    std::vector<std::uint8_t> m_chunk;
};

void KeepTiffMetadata(TIFF* pTiff, CPictureExtras& extras)
{
    std::uint32_t profileBytes = 0;
    void* pProfile = nullptr;
    if (TIFFGetField(pTiff, TIFFTAG_ICCPROFILE, &profileBytes, &pProfile) == 1 && pProfile && profileBytes > 0) {
        const auto* pBytes = static_cast<const std::uint8_t*>(pProfile);
        extras.icc.assign(pBytes, pBytes + profileBytes);
    }
    float x = 0;
    float y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(pTiff, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(pTiff, TIFFTAG_XRESOLUTION, &x) == 1 && TIFFGetField(pTiff, TIFFTAG_YRESOLUTION, &y) == 1 &&
        x > 0 && y > 0 && (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
        extras.resolution.eUnit =
            unit == RESUNIT_INCH ? CPictureResolution::perInch : CPictureResolution::perCentimetre;
        extras.resolution.dX = x;
        extras.resolution.dY = y;
    }
}

// The picture as the file stores it and what goes beside it from the
// samples put together; it is turned upright after.
void SplitSamples(const std::vector<std::uint8_t>& whole, const CTiffLayout& layout, CDib& dib, CPictureExtras& extras)
{
    const std::uint32_t width = layout.nWidth;
    const std::uint32_t height = layout.nHeight;
    const std::size_t pixels = std::size_t{width} * height;
    const bool deep = layout.nBitsPerSample == 16;
    const unsigned most = deep ? 65535u : 255u;
    const bool inverted = layout.nPhotometric == PHOTOMETRIC_MINISWHITE;
    if (layout.bAlpha)
        extras.alpha.resize(pixels);
    if (deep) {
        extras.samples16.resize(3 * pixels);
        if (layout.bAlpha)
            extras.alpha16.resize(pixels);
    }
    const std::size_t channels = layout.nSamplesPerPixel;
    for (std::uint32_t y = 0; y < height; ++y) {
        BYTE* pBgr = Plain24BitRowFromTop(dib, y);
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t pixel = std::size_t{width} * y + x;
            unsigned samples[4] = {};
            for (std::size_t c = 0; c < channels; ++c) {
                if (deep) {
                    std::uint16_t value = 0;
                    std::memcpy(&value, whole.data() + 2 * (channels * pixel + c), 2);
                    samples[c] = value;
                } else {
                    samples[c] = whole[channels * pixel + c];
                }
            }
            if (inverted)
                samples[0] = most - samples[0];
            // Grey repeats in red, green and blue; the file's red, green and
            // blue become the picture's blue, green and red.
            const unsigned bgr[3] = {layout.bGrey ? samples[0] : samples[2], layout.bGrey ? samples[0] : samples[1],
                                     samples[0]};
            const unsigned alpha = layout.bAlpha ? samples[channels - 1] : most;
            for (std::size_t c = 0; c < 3; ++c) {
                if (deep) {
                    extras.samples16[3 * pixel + c] = static_cast<std::uint16_t>(bgr[c]);
                    pBgr[3 * x + c] = EightBitOfSixteen(static_cast<std::uint16_t>(bgr[c]));
                } else {
                    pBgr[3 * x + c] = static_cast<BYTE>(bgr[c]);
                }
            }
            if (layout.bAlpha) {
                extras.alpha[pixel] =
                    deep ? EightBitOfSixteen(static_cast<std::uint16_t>(alpha)) : static_cast<std::uint8_t>(alpha);
                if (deep)
                    extras.alpha16[pixel] = static_cast<std::uint16_t>(alpha);
            }
        }
    }
}

CCodecOutcome DecodeTiffSteps(const std::vector<std::uint8_t>& file, const CDecodeLimits& limits, CTiffStream& stream,
                              CDib& dib, CPictureExtras& extras)
{
    stream.pData = file.data();
    stream.nSize = file.size();
    CTiffHandle handle(stream, "r");
    TIFF* pTiff = handle.Get();
    if (!pTiff)
        return FailureOfLibrary(stream);
    // A second page would be lost without a word in the output, which holds
    // one; reduced-resolution copies and masks of the first image are not
    // needed to show it.
    switch (FurtherImagesOfTiffFile(file)) {
    case TiffFurtherImages::pages:
        return Failure(CCodecOutcome::moreThanOneImage);
    case TiffFurtherImages::tooMany:
        return Failure(CCodecOutcome::tooManyDirectories);
    case TiffFurtherImages::none:
    case TiffFurtherImages::previewsOnly:
        break;
    }
    CTiffLayout layout;
    if (CCodecOutcome refusal = RefusalOfLayout(pTiff, layout); !refusal.Succeeded())
        return refusal;
    // The file's whole length is known once it is read, even from a pipe.
    const std::uint64_t held = file.size();
    CCodecOutcome size = RefusalOfPictureSize(PictureFormat::Tiff, layout.nWidth, layout.nHeight, held, true, limits);
    if (!size.Succeeded())
        return size;
    // A file whose strips could not decode to its samples cannot be whole,
    // whatever the bounds; headers and the first rows of any picture fit in
    // the first MiB.
    const std::uint64_t pictureBytes =
        std::uint64_t{layout.nWidth} * layout.nHeight * layout.nSamplesPerPixel * layout.BytesPerSample();
    if (pictureBytes > kDecodedBytesAlwaysAllowed && pictureBytes / MaxInflation(layout.nCompression) > held) {
        size.nResult = CCodecOutcome::farMoreThanCompressed;
        return size;
    }
    KeepTiffMetadata(pTiff, extras);
    extras.exif = ExifBlockOfTiffFile(file);
    if (!AllocatePlain24BitDib(dib, layout.nWidth, layout.nHeight))
        return Failure(CCodecOutcome::noMemoryForImage);
    std::vector<std::uint8_t> whole(pictureBytes);
    CTiffSamples samples(pTiff, layout, stream, whole);
    if (CCodecOutcome failure = samples.Read(pictureBytes); !failure.Succeeded())
        return failure;
    SplitSamples(whole, layout, dib, extras);
    // The orientation tag's values are those of EXIF's, which took them
    // over: the picture is turned upright by the same rule as a PNG's or a
    // JPEG's.
    whole = std::vector<std::uint8_t>();
    if (!TurnPictureUprightAs(dib, extras, layout.nOrientation))
        return Failure(CCodecOutcome::noMemoryToTurn);
    return CCodecOutcome::Success();
}

bool EncodeTiffSteps(TIFF* pTiff, const CDib& dib, const CPictureExtras& extras, const CTiffExifParts& exifParts)
{
    const CSize size = dib.GetSizeInPixels();
    const auto width = static_cast<std::uint32_t>(size.cx);
    const auto height = static_cast<std::uint32_t>(size.cy);
    const std::size_t pixels = std::size_t{width} * height;
    const bool transparent = !extras.alpha.empty();
    const bool deep = extras.samples16.size() == 3 * pixels;
    const bool deepAlpha = extras.alpha16.size() == pixels;
    const std::uint16_t channels = transparent ? 4 : 3;
    TIFFSetField(pTiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(pTiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(pTiff, TIFFTAG_BITSPERSAMPLE, deep ? 16 : 8);
    TIFFSetField(pTiff, TIFFTAG_SAMPLESPERPIXEL, channels);
    TIFFSetField(pTiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(pTiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(pTiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(pTiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    // Each sample as the difference from its left neighbour, which Deflate
    // packs far better in a photograph.
    TIFFSetField(pTiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (transparent) {
        const std::uint16_t extraTypes[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(pTiff, TIFFTAG_EXTRASAMPLES, 1, extraTypes);
    }
    // Strips of about 8 KiB, none longer than the picture.
    TIFFSetField(pTiff, TIFFTAG_ROWSPERSTRIP, std::min(TIFFDefaultStripSize(pTiff, 0), height));
    if (!extras.icc.empty() && extras.icc.size() <= UINT32_MAX)
        TIFFSetField(pTiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(extras.icc.size()), extras.icc.data());
    if (extras.resolution.IsKnown()) {
        TIFFSetField(pTiff, TIFFTAG_RESOLUTIONUNIT,
                     extras.resolution.eUnit == CPictureResolution::perInch ? RESUNIT_INCH : RESUNIT_CENTIMETER);
        TIFFSetField(pTiff, TIFFTAG_XRESOLUTION, static_cast<float>(extras.resolution.dX));
        TIFFSetField(pTiff, TIFFTAG_YRESOLUTION, static_cast<float>(extras.resolution.dY));
    }
    // The EXIF block's description of the picture goes where TIFF keeps
    // it, and its EXIF and GPS directories after the file that libtiff
    // writes, which points at them once they are in place.
    for (const auto& [tag, text] : exifParts.descriptions)
        TIFFSetField(pTiff, tag, text.c_str());
    if (exifParts.nExifOffset != 0)
        TIFFSetField(pTiff, TIFFTAG_EXIFIFD, std::uint64_t{0});
    if (exifParts.nGpsOffset != 0)
        TIFFSetField(pTiff, TIFFTAG_GPSIFD, std::uint64_t{0});
    std::vector<std::uint8_t> row8;
    std::vector<std::uint16_t> row16;
    if (deep)
        row16.resize(std::size_t{width} * channels);
    else
        row8.resize(std::size_t{width} * channels);
    for (std::uint32_t y = 0; y < height; ++y) {
        const BYTE* pBgr = Plain24BitRowFromTop(dib, y);
        const std::size_t first = std::size_t{width} * y;
        for (std::uint32_t x = 0; x < width; ++x) {
            for (std::size_t c = 0; c < 3; ++c) {
                // The file holds red first, the picture blue.
                const std::size_t from = 3 * x + 2 - c;
                if (deep)
                    row16[channels * x + c] = SixteenBitAfterChange(extras.samples16[3 * first + from], pBgr[from]);
                else
                    row8[channels * x + c] = pBgr[from];
            }
            if (transparent && deep)
                row16[channels * x + 3] =
                    deepAlpha ? extras.alpha16[first + x] : static_cast<std::uint16_t>(257 * extras.alpha[first + x]);
            else if (transparent)
                row8[channels * x + 3] = extras.alpha[first + x];
        }
        void* pRow = deep ? static_cast<void*>(row16.data()) : static_cast<void*>(row8.data());
        if (TIFFWriteScanline(pTiff, pRow, y, 0) != 1)
            return false;
    }
    return TIFFWriteDirectory(pTiff) == 1;
}

// Puts the EXIF block's directories at the end of the file, on a word
// boundary as TIFF wants its directories, in the file's byte order, and
// points the first directory at them.
CCodecOutcome AppendExif(const std::vector<std::uint8_t>& exif, std::vector<std::uint8_t>& file)
{
    if (file.size() & 1)
        file.push_back(0);
    const bool little = file.size() >= 2 && file[0] == 'I';
    CTiffExifParts exifParts;
    if (!TiffExifPartsOfBlock(exif, little, file.size(), exifParts))
        return Failure(CCodecOutcome::exifBeyondReach);
    file.insert(file.end(), exifParts.directories.begin(), exifParts.directories.end());
    if (!PointTiffFileAtExif(file, exifParts.nExifOffset, exifParts.nGpsOffset))
        return Failure(CCodecOutcome::exifNotPointedAt);
    return CCodecOutcome::Success();
}

}  // namespace

CCodecOutcome DecodeTiff(CByteSource& source, const CDecodeLimits& limits, CDib& dib, CPictureExtras& extras)
{
    dib.Clear();
    extras = CPictureExtras();
    CTiffStream stream;
    CCodecOutcome outcome;
    try {
        std::vector<std::uint8_t> file;
        outcome = ReadWholeSource(source, limits.nInputBytes, file);
        if (outcome.Succeeded())
            outcome = DecodeTiffSteps(file, limits, stream, dib, extras);
    } catch (const std::bad_alloc&) {
        outcome = Failure(CCodecOutcome::noMemoryForImage);
    }
    if (outcome.Succeeded())
        return outcome;
    dib.Clear();
    extras = CPictureExtras();
    return outcome;
}

CCodecOutcome EncodeTiff(const CDib& dib, const CPictureExtras& extras, std::vector<std::uint8_t>& out)
{
    if (dib.GetPixelForm() != DibPixelForm::Plain24BitBottomUp)
        return Failure(CCodecOutcome::notTwentyFourBit);
    const CSize size = dib.GetSizeInPixels();
    const std::uint64_t pixels = static_cast<std::uint64_t>(size.cx) * static_cast<std::uint64_t>(size.cy);
    if (!extras.alpha.empty() && extras.alpha.size() != pixels)
        return Failure(CCodecOutcome::alphaMismatch);
    if (!extras.samples16.empty() && extras.samples16.size() != 3 * pixels)
        return Failure(CCodecOutcome::samples16Mismatch);
    CTiffStream stream;
    stream.bWriting = true;
    std::vector<std::uint8_t> file;
    stream.pOut = &file;
    bool encoded = false;
    CCodecOutcome exifPlaced = CCodecOutcome::Success();
    try {
        // Which tags the EXIF block gives the file; where its directories
        // go is known once libtiff has written the rest.
        CTiffExifParts exifParts;
        if (!extras.exif.empty() && !TiffExifPartsOfBlock(extras.exif, true, 8, exifParts))
            exifParts = CTiffExifParts();
        {
            CTiffHandle handle(stream, "w");
            encoded = handle.Get() && EncodeTiffSteps(handle.Get(), dib, extras, exifParts);
        }
        // The handle is closed now, and every byte of the file written.
        if (encoded && stream.strLibraryText.empty() && (exifParts.nExifOffset != 0 || exifParts.nGpsOffset != 0))
            exifPlaced = AppendExif(extras.exif, file);
    } catch (const std::bad_alloc&) {
        return Failure(CCodecOutcome::noMemoryForFile);
    }
    if (!exifPlaced.Succeeded())
        return exifPlaced;
    if (encoded && stream.strLibraryText.empty()) {
        try {
            out.insert(out.end(), file.begin(), file.end());
            return CCodecOutcome::Success();
        } catch (const std::bad_alloc&) {
            return Failure(CCodecOutcome::noMemoryForFile);
        }
    }
    return FailureOfLibrary(stream);
}
