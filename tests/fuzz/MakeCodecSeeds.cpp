// Writes the PNG and JPEG fuzz targets' seeds into png/ and jpeg/ under the
// folder named on the command line: small pictures of the kinds that the
// readers take (colour types, bit depths, interlacing, transparency,
// progressive and arithmetic coding, restart markers, EXIF and ICC) and
// small files that declare far more than they hold: chunks of 2 GB, a
// 16384 x 16384 picture with no image data, 704 scans over 16384 x 16384
// pixels, a progressive file cut short. Made here rather than kept, so that
// no large file sits in the tree.
//
// usage: corvane_make_codec_seeds FOLDER

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <zlib.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

void AppendBe32(Bytes& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendText(Bytes& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

// --- PNG, chunk by chunk.

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

void AppendChunk(Bytes& out, const char* type, const Bytes& data)
{
    AppendBe32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    AppendText(out, type);
    out.insert(out.end(), data.begin(), data.end());
    AppendBe32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

Bytes Ihdr(std::uint32_t width, std::uint32_t height, int depth, int colorType, int interlace)
{
    Bytes data;
    AppendBe32(data, width);
    AppendBe32(data, height);
    data.insert(data.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colorType), 0, 0,
                             static_cast<std::uint8_t>(interlace)});
    return data;
}

Bytes Deflated(const Bytes& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

// The image data of a picture of width x height whose samples run through
// a pattern, each row led by filter byte 0: one pass of rows, or the seven
// passes of an interlaced picture, each over the pixels it holds (a pass
// that holds none has no rows).
Bytes PatternRows(std::uint32_t width, std::uint32_t height, int depth, int channels, bool interlaced)
{
    struct Pass {
        std::uint32_t x0, y0, dx, dy;
    };
    constexpr Pass kWhole[] = {{0, 0, 1, 1}};
    constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                               {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    Bytes raw;
    std::uint32_t n = 0;
    for (const Pass& pass : interlaced ? std::vector<Pass>(std::begin(kAdam7), std::end(kAdam7))
                                       : std::vector<Pass>(std::begin(kWhole), std::end(kWhole))) {
        const std::uint32_t passWidth = width > pass.x0 ? (width - pass.x0 + pass.dx - 1) / pass.dx : 0;
        const std::uint32_t passHeight = height > pass.y0 ? (height - pass.y0 + pass.dy - 1) / pass.dy : 0;
        if (passWidth == 0 || passHeight == 0)
            continue;
        const std::size_t rowBytes = (std::size_t{passWidth} * channels * depth + 7) / 8;
        for (std::uint32_t y = 0; y < passHeight; ++y) {
            raw.push_back(0);
            for (std::size_t i = 0; i < rowBytes; ++i)
                raw.push_back(static_cast<std::uint8_t>(37 * n++ + 11 * i));
        }
    }
    return raw;
}

struct PngPicture {
    std::uint32_t width = 7;
    std::uint32_t height = 5;
    int depth = 8;
    int colorType = 2;
    bool interlaced = false;
};

int ChannelsOf(int colorType)
{
    switch (colorType) {
    case 0:
    case 3:
        return 1;
    case 4:
        return 2;
    case 2:
        return 3;
    default:
        return 4;
    }
}

// A whole PNG: the header, the chunks given before the image data, the
// data, the chunks given after it and the end.
Bytes Png(const PngPicture& picture, const std::vector<std::pair<const char*, Bytes>>& before,
          const std::vector<std::pair<const char*, Bytes>>& after = {})
{
    Bytes out(std::begin(kPngSignature), std::end(kPngSignature));
    AppendChunk(out, "IHDR", Ihdr(picture.width, picture.height, picture.depth, picture.colorType, picture.interlaced));
    for (const auto& [type, data] : before)
        AppendChunk(out, type, data);
    AppendChunk(out, "IDAT",
                Deflated(PatternRows(picture.width, picture.height, picture.depth, ChannelsOf(picture.colorType),
                                     picture.interlaced)));
    for (const auto& [type, data] : after)
        AppendChunk(out, type, data);
    AppendChunk(out, "IEND", {});
    return out;
}

Bytes Palette(int entries)
{
    Bytes data;
    for (int i = 0; i < entries; ++i)
        data.insert(data.end(), {static_cast<std::uint8_t>(40 * i), static_cast<std::uint8_t>(255 - 30 * i),
                                 static_cast<std::uint8_t>(90 + 10 * i)});
    return data;
}

Bytes TiffExif(std::size_t bytes)
{
    Bytes data = {'M', 'M', 0, 42, 0, 0, 0, 8};
    data.resize(bytes, 0);
    return data;
}

// A compressed chunk's keyword, its zero, the method and the deflated text.
Bytes CompressedText(const char* keyword, const Bytes& text)
{
    Bytes data;
    AppendText(data, keyword);
    data.insert(data.end(), {0, 0});
    const Bytes deflated = Deflated(text);
    data.insert(data.end(), deflated.begin(), deflated.end());
    return data;
}

// The signature, a 1 x 1 header and a chunk that declares 2^31 - 1 bytes,
// of which four follow: 45 bytes in all.
Bytes PngWithHugeChunk(const char* type)
{
    Bytes out(std::begin(kPngSignature), std::end(kPngSignature));
    AppendChunk(out, "IHDR", Ihdr(1, 1, 8, 2, 0));
    AppendBe32(out, 0x7FFFFFFF);
    AppendText(out, type);
    AppendText(out, "abcd");
    return out;
}

// A 16384 x 16384 interlaced 1-bit palette picture with transparency and
// an image data chunk that holds nothing, then the end of the file;
// padding of nPadding bytes in a private chunk before it, so that a file
// read from disk may be long enough for the size it declares.
Bytes PngWithoutData(std::size_t nPadding)
{
    Bytes out(std::begin(kPngSignature), std::end(kPngSignature));
    AppendChunk(out, "IHDR", Ihdr(16384, 16384, 1, 3, 1));
    AppendChunk(out, "PLTE", Palette(2));
    AppendChunk(out, "tRNS", {0x80});
    if (nPadding)
        AppendChunk(out, "prVt", Bytes(nPadding, 0x55));
    AppendBe32(out, 0);
    AppendText(out, "IDAT");
    return out;
}

// --- JPEG, through libjpeg.

struct JpegPicture {
    int width = 7;
    int height = 5;
    int components = 3;
    J_COLOR_SPACE colorSpace = JCS_RGB;
    int quality = 90;
    bool progressive = false;
    bool arithmetic = false;
    bool fullChroma = false;
    unsigned restartRows = 0;
    const jpeg_scan_info* pScans = nullptr;
    int nScans = 0;
    Bytes exif;
    Bytes icc;
    std::size_t nCommentBytes = 0;
};

// What each of the small pictures below sets.
enum : unsigned { kProgressive = 1, kArithmetic = 2, kFullChroma = 4 };

JpegPicture Picture(int width, int height, int components, J_COLOR_SPACE colorSpace, int quality, unsigned flags = 0,
                    unsigned restartRows = 0)
{
    JpegPicture picture;
    picture.width = width;
    picture.height = height;
    picture.components = components;
    picture.colorSpace = colorSpace;
    picture.quality = quality;
    picture.progressive = (flags & kProgressive) != 0;
    picture.arithmetic = (flags & kArithmetic) != 0;
    picture.fullChroma = (flags & kFullChroma) != 0;
    picture.restartRows = restartRows;
    return picture;
}

Bytes Jpeg(const JpegPicture& picture)
{
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* pOut = nullptr;
    unsigned long nOut = 0;
    jpeg_mem_dest(&cinfo, &pOut, &nOut);
    cinfo.image_width = static_cast<JDIMENSION>(picture.width);
    cinfo.image_height = static_cast<JDIMENSION>(picture.height);
    cinfo.input_components = picture.components;
    cinfo.in_color_space = picture.colorSpace;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, picture.quality, TRUE);
    if (picture.progressive)
        jpeg_simple_progression(&cinfo);
    if (picture.pScans) {
        cinfo.scan_info = picture.pScans;
        cinfo.num_scans = picture.nScans;
    }
    cinfo.arith_code = picture.arithmetic ? TRUE : FALSE;
    cinfo.restart_in_rows = static_cast<int>(picture.restartRows);
    if (picture.fullChroma && picture.components == 3) {
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    if (!picture.exif.empty()) {
        Bytes marker = {'E', 'x', 'i', 'f', 0, 0};
        marker.insert(marker.end(), picture.exif.begin(), picture.exif.end());
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, marker.data(), static_cast<unsigned>(marker.size()));
    }
    if (!picture.icc.empty())
        jpeg_write_icc_profile(&cinfo, picture.icc.data(), static_cast<unsigned>(picture.icc.size()));
    for (std::size_t left = picture.nCommentBytes; left > 0;) {
        const std::size_t piece = std::min<std::size_t>(left, 65533);
        const Bytes comment(piece, 'c');
        jpeg_write_marker(&cinfo, JPEG_COM, comment.data(), static_cast<unsigned>(piece));
        left -= piece;
    }
    std::vector<JSAMPLE> row(static_cast<std::size_t>(picture.width) * picture.components);
    while (cinfo.next_scanline < cinfo.image_height) {
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<JSAMPLE>(29 * cinfo.next_scanline + 13 * i + (i * i) % 7);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes out(pOut, pOut + nOut);
    std::free(pOut);
    return out;
}

// Sets the height and width of the frame header (any SOF marker) to those
// given, leaving the data for the smaller picture it was made for.
void SetFrameSize(Bytes& jpeg, std::uint16_t width, std::uint16_t height)
{
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
        const std::uint8_t marker = jpeg[i + 1];
        if (jpeg[i] == 0xFF && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[i + 6] = static_cast<std::uint8_t>(height);
            jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[i + 8] = static_cast<std::uint8_t>(width);
            return;
        }
    }
}

// Every coefficient of a grey picture in a scan of its own, its bits sent
// from the tenth down, each in a scan of its own: 64 x 11 = 704 scans, as
// many as libjpeg's writer lets one grey component have.
std::vector<jpeg_scan_info> EveryBitScans()
{
    std::vector<jpeg_scan_info> scans;
    for (int k = 0; k < 64; ++k) {
        for (int al = 10; al >= 0; --al) {
            jpeg_scan_info scan{};
            scan.comps_in_scan = 1;
            scan.component_index[0] = 0;
            scan.Ss = k;
            scan.Se = k;
            scan.Ah = al == 10 ? 0 : al + 1;
            scan.Al = al;
            scans.push_back(scan);
        }
    }
    return scans;
}

bool Write(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path png = fs::path(argv[1]) / "png";
    const fs::path jpeg = fs::path(argv[1]) / "jpeg";
    std::error_code error;
    fs::create_directories(png, error);
    fs::create_directories(jpeg, error);
    bool ok = true;
    auto write = [&ok](const fs::path& path, const Bytes& bytes) { ok = Write(path, bytes) && ok; };

    // PNG pictures of the kinds the reader takes, and two it refuses.
    write(png / "rgb-7x5.png", Png({}, {}));
    write(png / "rgba-7x5-interlaced.png", Png({7, 5, 8, 6, true}, {}));
    write(png / "grey-2bit-11x3.png", Png({11, 3, 2, 0, false}, {}));
    write(png / "grey-alpha-5x4-interlaced.png", Png({5, 4, 8, 4, true}, {}));
    write(png / "grey-trns-1bit-9x9.png", Png({9, 9, 1, 0, false}, {{"tRNS", {0, 1}}}));
    write(png / "palette-4bit-trns-6x6.png", Png({6, 6, 4, 3, false}, {{"PLTE", Palette(5)}, {"tRNS", {0, 128, 255}}}));
    write(png / "palette-8bit-interlaced-9x7.png", Png({9, 7, 8, 3, true}, {{"PLTE", Palette(256)}}));
    write(png / "rgb-16bit-3x3.png", Png({3, 3, 16, 2, false}, {}));
    write(png / "rgb-exif-iccp-text.png",
          Png({}, {{"iCCP", CompressedText("ICC Profile", Bytes(132, 0))}, {"eXIf", TiffExif(40)}},
              {{"tEXt", {'K', 0, 'v'}}, {"zTXt", CompressedText("Z", Bytes(20, 'z'))}}));
    // An eXIf chunk of 64 KB, which a reader of one byte at a time takes
    // long over.
    write(png / "rgb-exif-64k.png", Png({}, {{"eXIf", TiffExif(64 * 1024)}}));
    // Chunks that declare 2 GB in a 45-byte file.
    for (const char* type : {"tEXt", "zTXt", "iTXt", "sCAL", "sPLT", "pCAL", "eXIf", "iCCP"})
        write(png / (std::string("declares-2gb-") + type + ".png"), PngWithHugeChunk(type));
    // 16384 x 16384 with no image data: as a pipe gives it, and long enough
    // on disk for the stored bits of its size.
    write(png / "interlaced-palette-1bit-trns-16384-no-data.png", PngWithoutData(0));
    write(png / "interlaced-palette-1bit-trns-16384-no-data-padded.png", PngWithoutData(33 * 1024));

    // JPEG pictures of the kinds the reader takes, and one it refuses.
    write(jpeg / "colour-420-7x5.jpg", Jpeg({}));
    write(jpeg / "grey-9x6.jpg", Jpeg(Picture(9, 6, 1, JCS_GRAYSCALE, 90)));
    write(jpeg / "colour-progressive-17x9.jpg", Jpeg(Picture(17, 9, 3, JCS_RGB, 75, kProgressive)));
    write(jpeg / "colour-arithmetic-444-8x8.jpg", Jpeg(Picture(8, 8, 3, JCS_RGB, 50, kArithmetic | kFullChroma)));
    write(jpeg / "grey-arithmetic-progressive-13x13.jpg",
          Jpeg(Picture(13, 13, 1, JCS_GRAYSCALE, 80, kProgressive | kArithmetic)));
    write(jpeg / "colour-restarts-444-20x18.jpg", Jpeg(Picture(20, 18, 3, JCS_RGB, 95, kFullChroma, 1)));
    write(jpeg / "cmyk-4x4.jpg", Jpeg(Picture(4, 4, 4, JCS_CMYK, 90)));
    {
        JpegPicture picture;
        picture.exif = TiffExif(60);
        picture.icc = Bytes(300, 7);
        write(jpeg / "colour-exif-icc-7x5.jpg", Jpeg(picture));
    }
    // 704 arithmetic-coded scans over 16384 x 16384 grey pixels, each
    // holding the data of a 16 x 16 picture, which the decoder extends with
    // zeros: as a pipe gives it, and padded with comments to a length that a
    // file of that size may have.
    const std::vector<jpeg_scan_info> scans = EveryBitScans();
    for (const std::size_t nComment : {std::size_t{0}, std::size_t{64 * 1024}}) {
        JpegPicture picture = Picture(16, 16, 1, JCS_GRAYSCALE, 90, kArithmetic);
        picture.pScans = scans.data();
        picture.nScans = static_cast<int>(scans.size());
        picture.nCommentBytes = nComment;
        Bytes bytes = Jpeg(picture);
        SetFrameSize(bytes, 16384, 16384);
        write(jpeg / (nComment ? "grey-arithmetic-704-scans-16384-padded.jpg" : "grey-arithmetic-704-scans-16384.jpg"),
              bytes);
    }
    // A progressive colour file whose frame says 16384 x 16384, cut to 700
    // bytes.
    {
        Bytes bytes = Jpeg(Picture(64, 64, 3, JCS_RGB, 90, kProgressive));
        SetFrameSize(bytes, 16384, 16384);
        bytes.resize(std::min<std::size_t>(bytes.size(), 700));
        write(jpeg / "colour-progressive-16384-cut-700.jpg", bytes);
    }
    if (!ok) {
        std::fprintf(stderr, "%s: cannot write the seeds into %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
