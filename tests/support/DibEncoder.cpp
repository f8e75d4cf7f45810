/*
 * Turns a Picture into a DIB held in two buffers: header, masks and colour table go into info,
 * pixel rows into bits. EncodeDib first settles bit count, row direction and compression from the
 * form, because the header, the palette and the row length depend on them. Forms of 8 bits or less
 * turn a row into palette indices before packing it, while the others append pixel values
 * directly. Run-length rows vary in length and need a closing marker, so they take their own path.
 */
#include "tests/support/DibEncoder.h"

#include <cstddef>

PackedDib MakeHeader(LONG width, LONG height, WORD bitCount, DWORD compression)
{
    PackedDib dib;
    const BITMAPINFOHEADER header = MakeInfoHeader(width, height, bitCount, compression);
    // The struct goes in as raw bytes at offset 0, which is what lets Info() and Header() view the
    // start of info as a header.
    AppendBytes(dib.info, &header, sizeof header);
    return dib;
}

static int BitCountOf(DibForm form)
{
    switch (form) {
    case DibForm::Pal1:
        return 1;
    case DibForm::Pal4:
    case DibForm::Rle4:
        return 4;
    case DibForm::Pal8:
    case DibForm::Pal8TopDown:
    case DibForm::Rle8:
        return 8;
    case DibForm::Rgb16:
    case DibForm::Rgb16Bf565:
    case DibForm::Rgb16BfNoMasks:
        return 16;
    case DibForm::Rgb24:
    case DibForm::Rgb24TopDown:
        return 24;
    default:
        return 32;
    }
}

bool IsTopDown(DibForm form) { return form == DibForm::Pal8TopDown || form == DibForm::Rgb24TopDown; }

// Distinct colours in order of first appearance: red, blue, red gives red, blue. Nothing limits
// the count, so the picture must not hold more colours than the form's bit count can index.
static std::vector<std::uint32_t> PaletteOf(const Picture& picture)
{
    std::vector<std::uint32_t> palette;
    for (std::uint32_t color : picture.pixels) {
        bool known = false;
        for (std::uint32_t entry : palette)
            known = known || entry == color;
        if (!known)
            palette.push_back(color);
    }
    return palette;
}

// 0 also stands for a colour that is not found, which does not arise while the palette comes from
// the same picture.
static unsigned IndexIn(const std::vector<std::uint32_t>& palette, std::uint32_t color)
{
    for (unsigned i = 0; i < palette.size(); ++i) {
        if (palette[i] == color)
            return i;
    }
    return 0;
}

// Channels of 0 or 255 only, so that every form holds them exactly.
static std::uint32_t PackChannels(std::uint32_t color, int redShift, int redBits, int greenShift, int greenBits,
                                  int blueShift, int blueBits)
{
    // Scales 0..255 to the field's full range, rounding down: 255 becomes 31 in 5 bits and 63 in
    // 6, while 8 bits keep the value.
    auto channel = [](std::uint32_t value, int shift, int bits) { return (value * ((1u << bits) - 1) / 255) << shift; };
    return channel((color >> 16) & 0xFF, redShift, redBits) | channel((color >> 8) & 0xFF, greenShift, greenBits) |
           channel(color & 0xFF, blueShift, blueBits);
}

// Appends one row and its end-of-line marker 0 0. The 4-bit row 1, 2, 3, 4 becomes 00 03 12 30,
// then 01 44, then 00 00.
static void AppendRle(std::vector<BYTE>& bits, const std::vector<unsigned>& row, bool fourBits)
{
    // The first three pixels go as an absolute run and the rest as runs of
    // one, so that both kinds of command and the padding are exercised.
    std::size_t i = 0;
    if (row.size() >= 3) {
        bits.push_back(0);
        // Three is the shortest absolute run, since 0, 1 and 2 after a zero byte are the
        // end-of-line, end-of-bitmap and delta escapes.
        bits.push_back(3);
        if (fourBits) {
            bits.push_back(static_cast<BYTE>(row[0] << 4 | row[1]));
            bits.push_back(static_cast<BYTE>(row[2] << 4));
        } else {
            bits.push_back(static_cast<BYTE>(row[0]));
            bits.push_back(static_cast<BYTE>(row[1]));
            bits.push_back(static_cast<BYTE>(row[2]));
            // Absolute runs must fill whole 16-bit words, so three index bytes need a fourth. The
            // 4-bit run already takes two.
            bits.push_back(0);
        }
        i = 3;
    }
    for (; i < row.size(); ++i) {
        bits.push_back(1);
        bits.push_back(static_cast<BYTE>(fourBits ? row[i] << 4 | row[i] : row[i]));
    }
    bits.push_back(0);
    bits.push_back(0);
}

PackedDib EncodeDib(const Picture& picture, DibForm form)
{
    const int bitCount = BitCountOf(form);
    const bool topDown = IsTopDown(form);
    DWORD compression = BI_RGB;
    if (form == DibForm::Rle8)
        compression = BI_RLE8;
    else if (form == DibForm::Rle4)
        compression = BI_RLE4;
    else if (form == DibForm::Rgb16Bf565 || form == DibForm::Rgb16BfNoMasks || form == DibForm::Rgb32BfXbgr)
        compression = BI_BITFIELDS;
    else if (form == DibForm::Rgb32AbfXbgr)
        compression = BI_ALPHABITFIELDS;
    // A negative height marks the rows as stored from the top.
    PackedDib dib =
        MakeHeader(picture.width, topDown ? -picture.height : picture.height, static_cast<WORD>(bitCount), compression);

    // Masks follow the header directly, in the order red, green, blue. Rgb16BfNoMasks gets none
    // although its header says BI_BITFIELDS, and its pixels are packed 5-5-5.
    if (form == DibForm::Rgb16Bf565) {
        AppendLittleEndian(dib.info, 0xF800, 4), AppendLittleEndian(dib.info, 0x07E0, 4),
            AppendLittleEndian(dib.info, 0x001F, 4);
    } else if (form == DibForm::Rgb32BfXbgr || form == DibForm::Rgb32AbfXbgr) {
        // Red is the low byte here, matching the shifts 0, 8 and 16 used for the pixels below:
        // 0x00FF0000 is stored as 0x000000FF.
        AppendLittleEndian(dib.info, 0x000000FF, 4), AppendLittleEndian(dib.info, 0x0000FF00, 4),
            AppendLittleEndian(dib.info, 0x00FF0000, 4);
        if (form == DibForm::Rgb32AbfXbgr)
            AppendLittleEndian(dib.info, 0xFF000000, 4);
    }
    const std::vector<std::uint32_t> palette = bitCount <= 8 ? PaletteOf(picture) : std::vector<std::uint32_t>{};
    for (std::uint32_t color : palette)
        AppendLittleEndian(dib.info, color, 4);
    // Header() is called afresh after the appends, because growing info can move its storage.
    // Forms without a palette get 0.
    dib.Header().biClrUsed = static_cast<DWORD>(palette.size());

    const auto stride = static_cast<std::size_t>(GetDibRowBytes(bitCount, static_cast<std::uint64_t>(picture.width)));
    for (int stored = 0; stored < picture.height; ++stored) {
        // Bottom-up rows start with the picture's last: at height 3, stored row 0 is y = 2.
        const int y = topDown ? stored : picture.height - 1 - stored;
        std::vector<unsigned> indices;
        std::vector<BYTE> row;
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t color = picture.At(x, y);
            switch (form) {
            case DibForm::Rgb16:
            case DibForm::Rgb16BfNoMasks:
                AppendLittleEndian(row, PackChannels(color, 10, 5, 5, 5, 0, 5), 2);
                break;
            case DibForm::Rgb16Bf565:
                AppendLittleEndian(row, PackChannels(color, 11, 5, 5, 6, 0, 5), 2);
                break;
            case DibForm::Rgb24:
            case DibForm::Rgb24TopDown:
                AppendLittleEndian(row, color, 3);
                break;
            case DibForm::Rgb32:
                AppendLittleEndian(row, color | 0xAB000000u, 4);  // the fourth byte is not alpha and is ignored
                break;
            case DibForm::Rgb32BfXbgr:
                AppendLittleEndian(row, PackChannels(color, 0, 8, 8, 8, 16, 8), 4);
                break;
            // Alpha runs 0, 0x40, 0x80, 0xC0 for x from 0 to 3 and starts again at x = 4, where
            // the shift drops the carry.
            case DibForm::Rgb32AbfXbgr:
                // Alpha varies; the device shows every pixel opaque.
                AppendLittleEndian(
                    row, PackChannels(color, 0, 8, 8, 8, 16, 8) | (static_cast<std::uint32_t>(x) * 0x40u) << 24, 4);
                break;
            default:
                indices.push_back(IndexIn(palette, color));
                break;
            }
        }
        if (compression == BI_RLE8 || compression == BI_RLE4) {
            AppendRle(dib.bits, indices, compression == BI_RLE4);
            continue;
        }
        if (bitCount <= 8) {
            // Zeroed first, because the indices are ORed in.
            row.assign(stride, 0);
            for (std::size_t x = 0; x < indices.size(); ++x) {
                const std::size_t bit = x * bitCount;
                // The leftmost pixel takes the highest bits. With 4 bits, x = 3 starts at bit 12,
                // so it lands in byte 1 with shift 0, the low half.
                row[bit / 8] |= static_cast<BYTE>(indices[x] << (8 - bitCount - bit % 8));
            }
        }
        row.resize(stride, 0);
        dib.bits.insert(dib.bits.end(), row.begin(), row.end());
    }
    if (compression == BI_RLE8 || compression == BI_RLE4) {
        // End-of-bitmap marker, after the last row's end of line. It counts towards biSizeImage,
        // which is needed because a compressed size does not follow from the dimensions.
        dib.bits.push_back(0);
        dib.bits.push_back(1);
        dib.Header().biSizeImage = static_cast<DWORD>(dib.bits.size());
    }
    return dib;
}
