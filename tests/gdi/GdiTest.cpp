/*
 * Draws small pictures, encoded as packed DIBs in many pixel forms, through StretchDIBits onto
 * device contexts and compares the pixels that arrive. Some tests let EncodeDib make the block
 * from a Picture; others build header, masks, colour table and bits by hand to bend one detail.
 * The checks rely on a memory device that starts out white, so white outside the picture means
 * that nothing was painted there. The last tests leave drawing aside and check the palette
 * handles, on one thread and then on several at once.
 */
#include "platform/2-gdi/Gdi.h"
#include "platform/2-gdi/MemoryDC.h"
#include "platform/2-gdi/private/GdiQt.h"

#include "tests/support/DibEncoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <QImage>
#include <QPainter>

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;

Picture EightColors()
{
    // Five columns so that rows need padding in every form, three rows so
    // that the order of the rows shows.
    Picture picture{5, 3, {}};
    // Steps of 3 through 8 colours share no factor with 8, so all eight turn up and neighbours
    // differ: the top row takes entries 0, 3, 6, 1, 4 and the next goes on with 7, 2, 5, 0, 3.
    const std::uint32_t colors[] = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
    for (int i = 0; i < 15; ++i)
        picture.pixels.push_back(colors[(i * 3) % 8]);
    return picture;
}

Picture TwoColors()
{
    // Nine columns make a 1-bit row run one pixel into its second byte.
    Picture picture{9, 2, {}};
    for (int i = 0; i < 18; ++i)
        picture.pixels.push_back(i % 3 == 0 ? 0xFF00FF : 0x00FF00);
    return picture;
}

int Draw(CDC& dc, const PackedDib& dib, int x, int y, int width, int height)
{
    // The source rectangle is the whole picture in the header's own signed size, so a top-down DIB
    // passes a negative height here. The two block sizes at the end of the call tell how many
    // bytes the drawing may read.
    const BITMAPINFOHEADER& header = dib.Info()->bmiHeader;
    return dc.StretchDIBits(x, y, width, height, 0, 0, header.biWidth, header.biHeight, dib.bits.data(), dib.Info(),
                            DIB_RGB_COLORS, SRCCOPY, dib.info.size(), dib.bits.size());
}

// Draws as CDib::Draw does: at the DIB's own signed size.
int DrawAtOwnSize(CDC& dc, const PackedDib& dib, int x, int y)
{
    const BITMAPINFOHEADER& header = dib.Info()->bmiHeader;
    return Draw(dc, dib, x, y, header.biWidth, header.biHeight);
}

void ExpectShows(const CMemoryDC& dc, const Picture& picture, int left, int top)
{
    // Walks the whole device and not just the picture, so that paint spilled into the margin fails
    // too. ASSERT_EQ leaves this helper at the first wrong pixel, but the calling test goes on.
    for (int y = 0; y < dc.GetHeight(); ++y) {
        for (int x = 0; x < dc.GetWidth(); ++x) {
            const bool inside = x >= left && x < left + picture.width && y >= top && y < top + picture.height;
            const std::uint32_t expected = inside ? picture.At(x - left, y - top) : kWhite;
            ASSERT_EQ(dc.GetPixel(x, y), expected) << "at " << x << ", " << y;
        }
    }
}

struct FormCase {
    const char* name;
    DibForm form;
};

class DibFormTest : public testing::TestWithParam<FormCase> {};

TEST_P(DibFormTest, DrawsThePictureItHolds)
{
    // One bit per pixel can hold only two colours, so this form gets a picture of its own.
    const Picture picture = GetParam().form == DibForm::Pal1 ? TwoColors() : EightColors();
    const PackedDib dib = EncodeDib(picture, GetParam().form);
    // Three spare columns and rows with the origin at (1, 2) leave a margin on all four sides: 1
    // left, 2 right, 2 above and 1 below.
    CMemoryDC dc(picture.width + 3, picture.height + 3);
    // The result counts scan lines and is positive for top-down forms too, though their height is
    // negative.
    EXPECT_EQ(DrawAtOwnSize(dc, dib, 1, 2), picture.height);
    ExpectShows(dc, picture, 1, 2);
}

// The last argument turns each name into the test's suffix, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, DibFormTest,
    testing::Values(FormCase{"Pal1", DibForm::Pal1}, FormCase{"Pal4", DibForm::Pal4}, FormCase{"Pal8", DibForm::Pal8},
                    FormCase{"Pal8TopDown", DibForm::Pal8TopDown}, FormCase{"Rgb16", DibForm::Rgb16},
                    FormCase{"Rgb16Bf565", DibForm::Rgb16Bf565}, FormCase{"Rgb16BfNoMasks", DibForm::Rgb16BfNoMasks},
                    FormCase{"Rgb24", DibForm::Rgb24}, FormCase{"Rgb24TopDown", DibForm::Rgb24TopDown},
                    FormCase{"Rgb32", DibForm::Rgb32}, FormCase{"Rgb32BfXbgr", DibForm::Rgb32BfXbgr},
                    FormCase{"Rgb32AbfXbgr", DibForm::Rgb32AbfXbgr}, FormCase{"Rle8", DibForm::Rle8},
                    FormCase{"Rle4", DibForm::Rle4}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

TEST(DibDrawTest, NarrowChannelsWidenToTheFullRange)
{
    // 2-3-1 bits: every value of each channel, and the largest gives 255.
    PackedDib dib = MakeHeader(8, 1, 16, BI_BITFIELDS);
    // The masks follow the 40-byte header in the order red, green, blue. Pixel v = 5 has red 1,
    // green 5 and blue 1, which makes 0x10 | 0x0A | 0x01 = 0x1B.
    AppendLittleEndian(dib.info, 0x0030, 4), AppendLittleEndian(dib.info, 0x000E, 4),
        AppendLittleEndian(dib.info, 0x0001, 4);
    for (unsigned v = 0; v < 8; ++v)
        AppendLittleEndian(dib.bits, ((v & 3) << 4) | (v << 1) | (v & 1), 2);
    CMemoryDC dc(8, 1);
    DrawAtOwnSize(dc, dib, 0, 0);
    for (unsigned v = 0; v < 8; ++v) {
        // Adding half the divisor before dividing rounds to the nearest value. For v = 5, red is
        // 256 / 3 = 85 and green is 1278 / 7 = 182, so the pixel reads 0x55B6FF.
        const std::uint32_t red = ((v & 3) * 255 + 1) / 3;
        const std::uint32_t green = (v * 255 + 3) / 7;
        const std::uint32_t blue = (v & 1) * 255;
        EXPECT_EQ(dc.GetPixel(static_cast<int>(v), 0), red << 16 | green << 8 | blue) << v;
    }
}

TEST(DibDrawTest, WideChannelsKeepTheirTopBits)
{
    // 10-10-10 with the alpha bits set: alpha is ignored.
    PackedDib dib = MakeHeader(1, 1, 32, BI_BITFIELDS);
    AppendLittleEndian(dib.info, 0x3FF00000, 4), AppendLittleEndian(dib.info, 0x000FFC00, 4),
        AppendLittleEndian(dib.info, 0x000003FF, 4);
    // The two top bits lie outside all three masks. Dropping the low two bits of each channel
    // turns 0x3FF into 0xFF, 0x200 into 0x80 and 0x0FF into 0x3F; scaling with rounding would give
    // 0x40 for the last.
    AppendLittleEndian(dib.bits, 0xC0000000u | (0x3FFu << 20) | (0x200u << 10) | 0x0FF, 4);
    CMemoryDC dc(1, 1);
    DrawAtOwnSize(dc, dib, 0, 0);
    EXPECT_EQ(dc.GetPixel(0, 0), 0xFF803Fu);
}

TEST(DibDrawTest, MissingBytesReadAsZero)
{
    // The bits stop after the first pixel of the bottom row and a half: the
    // rest of the picture is black, not read from beyond the block.
    Picture picture{2, 2, {0x112233, 0x445566, 0x778899, 0xAABBCC}};
    PackedDib dib = EncodeDib(picture, DibForm::Rgb24);
    // Rows are stored bottom first and pixels blue first, so the four bytes left are 99 88 77 and
    // CC: one whole pixel, then only the blue of its neighbour.
    dib.bits.resize(4);
    CMemoryDC dc(2, 2);
    DrawAtOwnSize(dc, dib, 0, 0);
    EXPECT_EQ(dc.GetPixel(0, 1), 0x778899u);
    EXPECT_EQ(dc.GetPixel(1, 1), 0x0000CCu);
    EXPECT_EQ(dc.GetPixel(0, 0), 0u);
    EXPECT_EQ(dc.GetPixel(1, 0), 0u);
}

TEST(DibDrawTest, ColoursPastTheTableDrawBlack)
{
    // Two entries declared, and the second lies past the end of the header
    // block; index 2 is past the table.
    PackedDib dib = MakeHeader(3, 1, 8, BI_RGB);
    dib.Header().biClrUsed = 2;
    AppendLittleEndian(dib.info, 0x00A0B0C0, 4);
    // Stored low byte first, D0 becomes the blue of the second entry and 00 its green; its red is
    // past the end and counts as zero.
    AppendLittleEndian(dib.info, 0x00D0, 2);
    dib.bits = {0, 1, 2, 0};
    CMemoryDC dc(3, 1);
    DrawAtOwnSize(dc, dib, 0, 0);
    EXPECT_EQ(dc.GetPixel(0, 0), 0xA0B0C0u);
    EXPECT_EQ(dc.GetPixel(1, 0), 0x0000D0u);
    EXPECT_EQ(dc.GetPixel(2, 0), 0u);
}

TEST(DibDrawTest, RunLengthStreamsLeaveSkippedPixelsAlone)
{
    // RLE8, 4 x 3: the bottom row paints one pixel and jumps by a delta of
    // (2, 1) to the middle row, which paints one pixel and ends the line; the
    // stream then ends the bitmap. Everything else keeps the device's white.
    PackedDib dib = MakeHeader(4, 3, 8, BI_RLE8);
    dib.Header().biClrUsed = 2;
    AppendLittleEndian(dib.info, 0x000000FF, 4);
    AppendLittleEndian(dib.info, 0x00FF0000, 4);
    // In pairs: one pixel of index 0 at (0, 2), which moves x to 1; the delta, which leads to (3,
    // 1); one pixel of index 1 there; end of line; end of bitmap. The last pair would paint (0, 0)
    // if decoding went on after the end mark, so the white top row proves that it stops.
    dib.bits = {1, 0, 0, 2, 2, 1, 1, 1, 0, 0, 0, 1, 1, 0};
    CMemoryDC dc(4, 3);
    EXPECT_EQ(DrawAtOwnSize(dc, dib, 0, 0), 3);
    const std::uint32_t expected[3][4] = {
        {kWhite, kWhite, kWhite, kWhite}, {kWhite, kWhite, kWhite, 0xFF0000}, {0x0000FF, kWhite, kWhite, kWhite}};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dc.GetPixel(x, y), expected[y][x]) << x << ", " << y;
    }
}

TEST(DibDrawTest, RunLengthStreamsCutShortStopCleanly)
{
    // Every prefix of an RLE4 stream draws without reading past its end; an
    // absolute run cut in the middle paints the pixels it still holds.
    const Picture picture = EightColors();
    const PackedDib whole = EncodeDib(picture, DibForm::Rle4);
    // Both ends count: length 0 is an empty stream, and the last round draws the whole one.
    for (std::size_t length = 0; length <= whole.bits.size(); ++length) {
        PackedDib cut = whole;
        cut.bits.assign(whole.bits.begin(), whole.bits.begin() + static_cast<std::ptrdiff_t>(length));
        CMemoryDC dc(picture.width, picture.height);
        DrawAtOwnSize(dc, cut, 0, 0);
        // Three bytes hold the escape, the run's count and one byte with two 4-bit pixels, so the
        // third pixel of the bottom row must stay white.
        if (length == 3) {
            EXPECT_EQ(dc.GetPixel(0, 2), picture.At(0, 2));
            EXPECT_EQ(dc.GetPixel(1, 2), picture.At(1, 2));
            EXPECT_EQ(dc.GetPixel(2, 2), kWhite);
        }
    }
}

TEST(DibDrawTest, StretchesToNearestPixelAndMirrors)
{
    Picture picture{2, 2, {0x111111, 0x222222, 0x333333, 0x444444}};
    const PackedDib dib = EncodeDib(picture, DibForm::Rgb24);
    CMemoryDC enlarged(4, 4);
    // Twice the size each way, so each source pixel fills a 2 x 2 block of the device.
    Draw(enlarged, dib, 0, 0, 4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(enlarged.GetPixel(x, y), picture.At(x / 2, y / 2));
    }
    // A negative width reaches left from its origin and mirrors the picture.
    CMemoryDC mirrored(2, 2);
    // From x = 2 the picture covers columns 1 and 0, so device column 0 shows source column 1.
    Draw(mirrored, dib, 2, 0, -2, 2);
    EXPECT_EQ(mirrored.GetPixel(0, 0), 0x222222u);
    EXPECT_EQ(mirrored.GetPixel(1, 1), 0x333333u);
    // Halving keeps one pixel of each two.
    CMemoryDC reduced(1, 1);
    Draw(reduced, dib, 0, 0, 1, 1);
    // The pixel kept is the lower right one, with its colour unmixed.
    EXPECT_EQ(reduced.GetPixel(0, 0), 0x444444u);
}

TEST(DibDrawTest, SourceRectangleOutsideThePictureDrawsNothingThere)
{
    Picture picture{2, 1, {0x101010, 0x202020}};
    const PackedDib dib = EncodeDib(picture, DibForm::Rgb24);
    CMemoryDC dc(4, 1);
    // Device columns 0 to 3 stand for source columns -1 to 2, of which only 0 and 1 exist. The
    // outer two must stay white and must not repeat the edge pixels.
    dc.StretchDIBits(0, 0, 4, 1, -1, 0, 4, 1, dib.bits.data(), dib.Info(), DIB_RGB_COLORS, SRCCOPY, dib.info.size(),
                     dib.bits.size());
    EXPECT_EQ(dc.GetPixel(0, 0), kWhite);
    EXPECT_EQ(dc.GetPixel(1, 0), 0x101010u);
    EXPECT_EQ(dc.GetPixel(2, 0), 0x202020u);
    EXPECT_EQ(dc.GetPixel(3, 0), kWhite);
}

TEST(DibDrawTest, DrawsOnlyInsideTheClip)
{
    const Picture picture = EightColors();
    // One plain form and one run-length form, because an RLE stream has to be followed from its
    // start even when most of its pixels are clipped away.
    for (DibForm form : {DibForm::Rgb24, DibForm::Rle8}) {
        const PackedDib dib = EncodeDib(picture, form);
        CMemoryDC dc(picture.width, picture.height);
        // Right and bottom are exclusive, so just the pixels (1, 1) and (2, 1) may change.
        dc.SetClipRect(CRect(1, 1, 3, 2));
        const CRect box = dc.GetClipBox();
        EXPECT_EQ(box.left, 1);
        EXPECT_EQ(box.bottom, 2);
        DrawAtOwnSize(dc, dib, 0, 0);
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                const bool inside = x >= 1 && x < 3 && y == 1;
                EXPECT_EQ(dc.GetPixel(x, y), inside ? picture.At(x, y) : kWhite) << x << ", " << y;
            }
        }
    }
}

TEST(DibDrawTest, HugePictureWithTinyBitsDrawsOnlyTheDevice)
{
    // 3,000,000 x 2,000,000 pixels claimed, 24 bytes held: the visible corner
    // is converted, and nothing of the size of the picture is allocated.
    for (DibForm form : {DibForm::Rgb24, DibForm::Rle8, DibForm::Rgb32BfXbgr}) {
        PackedDib dib = EncodeDib(TwoColors(), form);
        // Only the header grows; the bits stay those of a 9 x 2 picture. At 24 bits the claimed
        // size is about 18 * 10^12 bytes, more than 32-bit arithmetic can hold.
        dib.Header().biWidth = 3000000;
        dib.Header().biHeight = IsTopDown(form) ? -2000000 : 2000000;
        CMemoryDC dc(16, 16);
        // The count is that of the source rows claimed, not of the 16 rows the device can show.
        EXPECT_EQ(DrawAtOwnSize(dc, dib, 0, 0), 2000000);
        CMemoryDC reduced(16, 16);
        // Here the whole claimed picture is squeezed into the device, so the sampled rows lie far
        // apart instead of in one corner.
        EXPECT_EQ(Draw(reduced, dib, 0, 0, 16, 16), 2000000);
    }
}

TEST(DibDrawTest, UnsupportedFormsDrawNothing)
{
    struct Case {
        const char* name;
        WORD bitCount;
        DWORD compression;
        LONG width;
        LONG height;
        // The header size told to StretchDIBits; the block itself stays as MakeHeader built it.
        std::size_t infoBytes;
    };
    const Case cases[] = {
        {"64-bit", 64, BI_RGB, 2, 2, 40},
        {"2-bit", 2, BI_RGB, 2, 2, 40},
        {"0-bit", 0, BI_RGB, 2, 2, 40},
        {"alpha bitfields at 24 bits", 24, 6, 2, 2, 40},
        {"JPEG", 24, 4, 2, 2, 40},
        {"PNG", 24, 5, 2, 2, 40},
        {"RLE8 at 4 bits", 4, BI_RLE8, 2, 2, 40},
        {"RLE4 at 8 bits", 8, BI_RLE4, 2, 2, 40},
        {"top-down RLE", 8, BI_RLE8, 2, -2, 40},
        {"bitfields at 24 bits", 24, BI_BITFIELDS, 2, 2, 40},
        {"negative width", 24, BI_RGB, -2, 2, 40},
        {"zero height", 24, BI_RGB, 2, 0, 40},
        {"short header", 24, BI_RGB, 2, 2, 39},
    };
    for (const Case& c : cases) {
        PackedDib dib = MakeHeader(c.width, c.height, c.bitCount, c.compression);
        // 64 bytes are enough for a 2 x 2 picture even at 64 bits, so a refusal can't come from
        // missing bits. Being zero, they would draw black, which the white check below would
        // catch.
        dib.bits.assign(64, 0);
        CMemoryDC dc(2, 2);
        EXPECT_EQ(dc.StretchDIBits(0, 0, 2, 2, 0, 0, c.width, c.height, dib.bits.data(), dib.Info(), DIB_RGB_COLORS,
                                   SRCCOPY, c.infoBytes, dib.bits.size()),
                  0)
            << c.name;
        EXPECT_EQ(dc.GetPixel(0, 0), kWhite) << c.name;
    }
    PackedDib core = MakeHeader(2, 2, 24, BI_RGB);
    // Here the header itself claims 12 bytes, less than a BITMAPINFOHEADER, while the size passed
    // to the call is the block's real one.
    core.Header().biSize = 12;
    CMemoryDC dc(2, 2);
    EXPECT_EQ(Draw(dc, core, 0, 0, 2, 2), 0);
}

TEST(DibDrawTest, PainterDeviceContextPaintsOnlyItsClip)
{
    const Picture picture = EightColors();
    const PackedDib dib = EncodeDib(picture, DibForm::Pal8);
    QImage target(8, 8, QImage::Format_RGB32);
    target.fill(Qt::white);
    {
        // The block ends the painter before the image is read. The device context is declared
        // after the painter it draws with, so it goes first.
        QPainter painter(&target);
        const std::unique_ptr<CDC> dc = CreatePainterDC(&painter, QRect(2, 0, 2, 8));
        // QRect takes a width where CRect holds an exclusive right edge: 2 + 2 = 4.
        const CRect box = dc->GetClipBox();
        EXPECT_EQ(box.left, 2);
        EXPECT_EQ(box.right, 4);
        DrawAtOwnSize(*dc, dib, 1, 1);
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x < 4 && y >= 1 && y < 1 + picture.height;
            const std::uint32_t expected = inside ? picture.At(x - 1, y - 1) : kWhite;
            // Masks off the alpha byte, which QImage sets to 0xFF for this format.
            EXPECT_EQ(target.pixel(x, y) & 0xFFFFFFu, expected) << x << ", " << y;
        }
    }
}

TEST(DibDrawTest, DeviceContextKeepsPaletteAndStretchMode)
{
    CMemoryDC dc(1, 1);
    // Setting a mode returns the one before it, 1 on a fresh device context. A mode of 0 is
    // refused with 0 and leaves the current one in place.
    EXPECT_EQ(dc.SetStretchBltMode(COLORONCOLOR), 1);
    EXPECT_EQ(dc.GetStretchBltMode(), COLORONCOLOR);
    EXPECT_EQ(dc.SetStretchBltMode(0), 0);
    EXPECT_EQ(dc.GetStretchBltMode(), COLORONCOLOR);

    // LOGPALETTE already contains one entry, so room for one more makes two.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY));
    auto* logPalette = reinterpret_cast<LOGPALETTE*>(storage.data());
    logPalette->palVersion = 0x300;
    logPalette->palNumEntries = 2;
    const PALETTEENTRY entries[2] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    // Copies by byte offset, since the array is declared with a single element.
    std::memcpy(storage.data() + offsetof(LOGPALETTE, palPalEntry), entries, sizeof entries);
    HPALETTE palette = CreatePalette(logPalette);
    ASSERT_NE(palette, nullptr);
    // Without an output buffer the call returns the number of entries.
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 2u);
    PALETTEENTRY copied[2] = {};
    // Five entries are asked for from index 1, but only one is left, so one is copied.
    EXPECT_EQ(GetPaletteEntries(palette, 1, 5, copied), 1u);
    EXPECT_EQ(copied[0].peBlue, 6);

    // Selecting returns the palette that was selected before. The second call takes this one out
    // of the device context again before it is deleted.
    EXPECT_EQ(dc.SelectPalette(palette, TRUE), nullptr);
    EXPECT_EQ(dc.SelectPalette(nullptr, TRUE), palette);
    EXPECT_EQ(DeleteObject(palette), TRUE);
    // A handle is good for one deletion; the second finds it no longer live.
    EXPECT_EQ(DeleteObject(palette), FALSE);
    EXPECT_EQ(DeleteObject(nullptr), FALSE);
    EXPECT_EQ(GetPaletteEntries(nullptr, 0, 0, nullptr), 0u);

    logPalette->palNumEntries = 0;
    EXPECT_EQ(CreatePalette(logPalette), nullptr);
}

}  // namespace

// Pictures read on several threads at once each make and free a palette;
// the table of live handles must stay whole.
TEST(PaletteTest, HandlesMadeAndFreedOnManyThreadsAtOnceStayValid)
{
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Every thread has its own storage and takes t by value, since the loop goes on changing
        // it. Only the failure counter is shared, which is why it is atomic.
        threads.emplace_back([&failures, t] {
            std::vector<BYTE> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * 2);
            auto* pLogPalette = reinterpret_cast<LOGPALETTE*>(storage.data());
            pLogPalette->palVersion = 0x300;
            pLogPalette->palNumEntries = 2;
            for (int round = 0; round < kRounds; ++round) {
                // Marks the palette with its thread and round, so that a handle leading to another
                // thread's palette shows. The round wraps at 256, and the comparison below wraps
                // it the same way.
                pLogPalette->palPalEntry[0] = PALETTEENTRY{static_cast<BYTE>(t), static_cast<BYTE>(round), 0, 0};
                HPALETTE hPalette = CreatePalette(pLogPalette);
                PALETTEENTRY entry{};
                // The checks run left to right and stop at the first failure. The last one expects
                // a second deletion to fail, which needs a freed handle not to be given out again
                // to another thread in between.
                if (GetPaletteEntries(hPalette, 0, 1, &entry) != 1 || entry.peRed != t ||
                    entry.peGreen != static_cast<BYTE>(round) || !DeleteObject(hPalette) || DeleteObject(hPalette))
                    ++failures;
            }
        });
    }
    // Joining comes before the count is read and before the counter, which the threads hold by
    // reference, goes out of scope.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
