/*
 * Builds PNG and JPEG files in memory, several of which declare far more than they hold, and
 * returns them as byte vectors. The PNG functions append chunks behind PngStart: PngChunk frames a
 * complete one, while PngChunkDeclaring makes one with a false length and no checksum, which has
 * to end the file. The JPEG functions call StartEncoder, adjust its settings and pass them to
 * Encode, which runs libjpeg and releases it; WithJpegSize patches a finished file. Errors
 * reported by zlib or libjpeg are thrown as std::runtime_error.
 */
#include "tests/codecs/HostileFiles.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include <jpeglib.h>

namespace hostile {

namespace {

void AppendBigEndian(Bytes& bytes, std::uint32_t value)
{
    const std::size_t at = bytes.size();
    bytes.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<BYTE>(value >> (24 - 8 * i));
}

Bytes Deflated(const Bytes& raw)
{
    // Goes in as the worst case that zlib may need and comes back as the bytes written, hence the
    // resize after the call.
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(length);
    if (compress2(out.data(), &length, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(length);
    return out;
}

struct CPass {
    std::uint32_t x0, y0, dx, dy;
};
// The seven Adam7 passes in file order, as first column, first row and the steps between them: {4,
// 0, 8, 8} takes columns 4, 12, 20 of rows 0, 8, 16.
constexpr CPass kPasses[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Errors of the encoder end the test program: a generator that fails is a
// fault of the test.
void OnEncoderError(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX] = {};
    (*cinfo->err->format_message)(cinfo, text);
    // error_exit must not return to libjpeg, and the default handler would exit the process.
    throw std::runtime_error(text);
}

Bytes Encode(jpeg_compress_struct& cinfo, const std::vector<JSAMPLE>& samples, int components)
{
    // Left null, so that jpeg_mem_dest allocates the buffer and grows it as needed. Pointer and
    // length are final only after jpeg_finish_compress, and the buffer is the caller's to free.
    unsigned char* pOut = nullptr;
    unsigned long nOut = 0;
    jpeg_mem_dest(&cinfo, &pOut, &nOut);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = std::size_t{cinfo.image_width} * components;
    while (cinfo.next_scanline < cinfo.image_height) {
        // The samples must hold width * height * components bytes. libjpeg asks for a non-const
        // row but only reads it.
        JSAMPROW row = const_cast<JSAMPLE*>(samples.data() + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes bytes(pOut, pOut + nOut);
    std::free(pOut);
    jpeg_destroy_compress(&cinfo);
    return bytes;
}

void StartEncoder(jpeg_compress_struct& cinfo, jpeg_error_mgr& errors, std::uint32_t width, std::uint32_t height,
                  int components)
{
    // The error manager comes first because jpeg_create_compress already reports through it, and
    // it must outlive cinfo. The colour space has to be set before jpeg_set_defaults, which
    // derives the file's components from it; callers change settings afterwards, or the defaults
    // would overwrite them.
    cinfo.err = jpeg_std_error(&errors);
    errors.error_exit = OnEncoderError;
    jpeg_create_compress(&cinfo);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
}

// A smooth slope that compresses well, shifted by 40 per component. In a 256 x 256 picture, x =
// 128, y = 64, c = 1 gives 127 + 32 + 40 = 199; sums above 255 wrap.
std::vector<JSAMPLE> Gradient(std::uint32_t width, std::uint32_t height, int components)
{
    std::vector<JSAMPLE> samples(std::size_t{width} * height * components);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c)
                samples[(std::size_t{y} * width + x) * components + c] =
                    static_cast<JSAMPLE>((x * 255 / width + y * 128 / height + 40 * c) & 0xFF);
    return samples;
}

}  // namespace

Bytes PngChunk(const char* pszType, const Bytes& data)
{
    // Sized first and filled in place: GCC 12 takes appends to a fresh
    // vector for writes past its end.
    Bytes chunk(12 + data.size());
    const auto length = static_cast<std::uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) {
        chunk[i] = static_cast<BYTE>(length >> (24 - 8 * i));
        chunk[4 + i] = static_cast<BYTE>(pszType[i]);
    }
    if (!data.empty())
        std::memcpy(chunk.data() + 8, data.data(), data.size());
    // The checksum covers the type and the data but not the length, so it starts at byte 4.
    const auto crc = static_cast<std::uint32_t>(crc32(0, chunk.data() + 4, static_cast<uInt>(4 + data.size())));
    for (int i = 0; i < 4; ++i)
        chunk[8 + data.size() + i] = static_cast<BYTE>(crc >> (24 - 8 * i));
    return chunk;
}

Bytes PngStart(std::uint32_t width, std::uint32_t height, int bitDepth, int colorType, bool bInterlaced)
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    AppendBigEndian(header, width);
    AppendBigEndian(header, height);
    // Depth, colour type, compression, filter and interlace methods. The last lands at byte 28 of
    // the file: 8 of signature, 8 of chunk length and type, 8 of size, then four of these.
    header.insert(header.end(), {static_cast<BYTE>(bitDepth), static_cast<BYTE>(colorType), 0, 0,
                                 static_cast<BYTE>(bInterlaced ? 1 : 0)});
    const Bytes chunk = PngChunk("IHDR", header);
    png.insert(png.end(), chunk.begin(), chunk.end());
    return png;
}

Bytes PngChunkDeclaring(const char* pszType, std::uint32_t nDeclared, const Bytes& data)
{
    Bytes chunk = PngChunk(pszType, data);
    // Drops the checksum, so that the file can end within the chunk's declared data.
    chunk.resize(8 + data.size());
    for (int i = 0; i < 4; ++i)
        chunk[i] = static_cast<BYTE>(nDeclared >> (24 - 8 * i));
    return chunk;
}

Bytes PngZeroImageData(std::uint32_t width, std::uint32_t height, int bitsPerPixel, bool bInterlaced)
{
    Bytes raw;
    auto addRows = [&](std::uint64_t columns, std::uint64_t rows) {
        if (columns == 0 || rows == 0)
            return;
        // Bits rounded up to whole bytes, plus the filter byte in front of a row: 16384 columns at
        // 1 bit make 2048 + 1. A pass without columns or rows adds nothing, not even filter bytes.
        const std::uint64_t rowBytes = (columns * bitsPerPixel + 7) / 8 + 1;
        raw.resize(raw.size() + rowBytes * rows, 0);
    };
    if (!bInterlaced) {
        addRows(width, height);
    } else {
        // Rounds up the pixels left from the pass's start: 13 columns from 4 in steps of 8 give
        // (13 - 4 + 7) / 8 = 2, columns 4 and 12. The comparison keeps the unsigned subtraction
        // from wrapping in small pictures.
        for (const CPass& pass : kPasses)
            addRows(width > pass.x0 ? (width - pass.x0 + pass.dx - 1) / pass.dx : 0,
                    height > pass.y0 ? (height - pass.y0 + pass.dy - 1) / pass.dy : 0);
    }
    return PngChunk("IDAT", Deflated(raw));
}

Bytes PngEnd() { return PngChunk("IEND", {}); }

Bytes PngWithHugeChunk(const char* pszType)
{
    Bytes png = PngStart(1, 1, 8, 2, false);
    // The largest length PNG permits, with five bytes behind it: the whole file is 33 + 13 = 46
    // bytes.
    const Bytes chunk = PngChunkDeclaring(pszType, 0x7FFFFFFF, {'M', 'M', 0, '*', 0});
    png.insert(png.end(), chunk.begin(), chunk.end());
    return png;
}

Bytes InterlacedTransparentPalettePng(std::uint32_t side, bool bWithImageData, std::size_t nPadTo)
{
    Bytes png = PngStart(side, side, 1, 3, true);
    for (const Bytes& chunk : {PngChunk("PLTE", {0, 0, 0, 255, 255, 255}), PngChunk("tRNS", {0})})
        png.insert(png.end(), chunk.begin(), chunk.end());
    // Without its data, the file ends where the data's chunk starts.
    const Bytes data = bWithImageData ? PngZeroImageData(side, side, 1, true) : PngChunkDeclaring("IDAT", 1u << 20, {});
    // Without image data this is 33 + 18 + 13 + 8 = 72 bytes.
    const std::size_t fixed = png.size() + data.size() + (bWithImageData ? PngEnd().size() : 0);
    // An ancillary chunk that no reader knows, skipped by each.
    if (nPadTo > fixed + 12) {
        // The 12 bytes are the pad's own framing: 32768 asked for leaves 32684 zeros. It goes
        // before the image data, since a cut IDAT must stay last. A target too small for a pad
        // with data leaves the file as it is.
        const Bytes pad = PngChunk("paDd", Bytes(nPadTo - fixed - 12, 0));
        png.insert(png.end(), pad.begin(), pad.end());
    }
    png.insert(png.end(), data.begin(), data.end());
    if (bWithImageData) {
        const Bytes end = PngEnd();
        png.insert(png.end(), end.begin(), end.end());
    }
    return png;
}

Bytes PngWithExif(std::size_t nBytes)
{
    Bytes png = PngStart(1, 1, 8, 2, false);
    Bytes exif(nBytes, 0);
    // Writes four bytes whatever the size, so nBytes must be at least 4.
    std::memcpy(exif.data(), "MM\0*", 4);
    for (const Bytes& chunk : {PngChunk("eXIf", exif), PngZeroImageData(1, 1, 24, false), PngEnd()})
        png.insert(png.end(), chunk.begin(), chunk.end());
    return png;
}

Bytes PngUsingPaletteIndex(int nIndex)
{
    Bytes png = PngStart(4, 2, 8, 3, false);
    // Two rows, each a filter byte and four pixels; nIndex is the third pixel of the second row.
    // The palette has two colours, so 2 is the first index beyond it.
    const Bytes raw = {0, 0, 1, 0, 1, 0, 1, 0, static_cast<BYTE>(nIndex), 1};
    for (const Bytes& chunk : {PngChunk("PLTE", {200, 30, 30, 30, 200, 30}), PngChunk("IDAT", Deflated(raw)), PngEnd()})
        png.insert(png.end(), chunk.begin(), chunk.end());
    return png;
}

Bytes ProgressiveGreyJpeg(std::uint32_t width, std::uint32_t height, int nScans, bool bArithmetic)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    StartEncoder(cinfo, errors, width, height, 1);
    cinfo.arith_code = bArithmetic ? TRUE : FALSE;
    // Each of the 64 coefficients in a first scan and as many refinements,
    // a bit each and at most ten, as make up the count.
    std::vector<jpeg_scan_info> scans;
    // nScans must lie between 64 and 704, which is 64 first scans plus ten refinements each.
    int refinements = nScans - 64;
    for (int k = 0; k <= 63; ++k) {
        // Shares what is left over the coefficients still to come, rounded up: 100 scans leave 36
        // refinements, one each for coefficients 0 to 35 and none after.
        const int bits = std::min(10, (refinements + 63 - k) / (64 - k));
        refinements -= bits;
        // The first scan omits the lowest bits; the following ones supply them one at a time, down
        // to bit 0.
        scans.push_back({1, {0}, k, k, 0, bits});
        for (int b = bits; b > 0; --b)
            scans.push_back({1, {0}, k, k, b, b - 1});
    }
    // libjpeg keeps this pointer, so the vector must live until Encode returns.
    cinfo.scan_info = scans.data();
    cinfo.num_scans = static_cast<int>(scans.size());
    return Encode(cinfo, Gradient(width, height, 1), 1);
}

Bytes ProgressiveColourJpeg(std::uint32_t width, std::uint32_t height, bool bFullColour)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    StartEncoder(cinfo, errors, width, height, 3);
    if (bFullColour) {
        // The defaults store colour at half size both ways; equal factors keep all three
        // components at full size, so a decoder has more coefficients to hold.
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    jpeg_simple_progression(&cinfo);
    return Encode(cinfo, Gradient(width, height, 3), 3);
}

Bytes NoiseGreyJpeg(std::uint32_t width, std::uint32_t height)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    StartEncoder(cinfo, errors, width, height, 1);
    jpeg_set_quality(&cinfo, 100, TRUE);
    std::vector<JSAMPLE> samples(std::size_t{width} * height);
    // A fixed seed gives the same noise on each run.
    std::mt19937 random(7);
    for (JSAMPLE& sample : samples)
        sample = static_cast<JSAMPLE>(random());
    return Encode(cinfo, samples, 1);
}

// Changes the declared size alone: the scans still hold the data of the picture first encoded.
Bytes WithJpegSize(Bytes jpeg, std::uint16_t width, std::uint16_t height)
{
    // The frame header: FF Cn, its length, the precision, then height and
    // width; C4 and C8 and CC are other markers.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const BYTE marker = jpeg[i + 1];
        if (jpeg[i] == 0xFF && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            // Height precedes width, high byte first: 16384 becomes 40 00 in hexadecimal.
            jpeg[i + 5] = static_cast<BYTE>(height >> 8);
            jpeg[i + 6] = static_cast<BYTE>(height);
            jpeg[i + 7] = static_cast<BYTE>(width >> 8);
            jpeg[i + 8] = static_cast<BYTE>(width);
            return jpeg;
        }
    }
    throw std::runtime_error("no frame header");
}

}  // namespace hostile
