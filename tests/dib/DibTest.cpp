// The in-memory image: counts derived from the header, pixel addressing, the
// palette, and the forms whose bits the pixel operations must leave alone.

#include "dib/Dib.h"
#include "dib/BmpFile.h"
#include "platform/2-gdi/Gdi.h"
#include "platform/2-gdi/MemoryDC.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/BmpBytes.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Loads a file built from the recipe. The bounds on a picture's size are
// lifted, as corvane-apply --no-size-limits does, so that rows of any width
// can be tried.
bool LoadDib(CDib& dib, const BmpRecipe& recipe)
{
    // The locals are destroyed in reverse order, so input goes before the file on disk that it
    // reads.
    TempFile file(BuildBmp(recipe));
    CFile input;
    input.Open(file.Path(), CFile::modeRead);
    return ReadBmpFile(dib, input, false).Succeeded();
}

// RGBTRIPLE is a plain Win32 struct with no operator==, so the three channels are compared one by
// one.
bool SameTriple(RGBTRIPLE a, RGBTRIPLE b)
{
    return a.rgbtBlue == b.rgbtBlue && a.rgbtGreen == b.rgbtGreen && a.rgbtRed == b.rgbtRed;
}

// What GetPixelRGB is expected to return wherever it has no pixel to read: without an image,
// outside the picture, or in a form it does not address.
const RGBTRIPLE kBlack{0, 0, 0};

TEST(Dib, NewObjectIsEmptyAndClearIsHarmless)
{
    CDibSkin dib;
    EXPECT_EQ(dib.GetSizeInPixels(), CSize(0, 0));
    EXPECT_TRUE(SameTriple(dib.GetPixelRGB(0, 0), kBlack));
    dib.SetPixelRGB(0, 0, RGBTRIPLE{1, 2, 3});
    CMemoryDC dc(4, 4);
    // Without an image Draw has to report failure and also leave the surface alone: the pixel
    // checked next is still white.
    EXPECT_FALSE(dib.Draw(&dc, CPoint(0, 0), CSize(4, 4)));
    EXPECT_EQ(dc.GetPixel(0, 0), 0xFFFFFFu);

    // The second call meets members that the first has already reset; a Clear that released a
    // block but kept its pointer would release it twice here.
    dib.Clear();
    dib.Clear();
    EXPECT_EQ(dib.m_pInfoHeader, nullptr);
    EXPECT_EQ(dib.m_pBits, nullptr);
    EXPECT_EQ(dib.m_pColorTable, nullptr);
    EXPECT_EQ(dib.m_hPalette, nullptr);
    EXPECT_EQ(dib.m_nColorEntries, 0);
    EXPECT_EQ(dib.m_dwImageBytes, 0u);
}

TEST(Dib, RuntimeClassesAreRegisteredByName)
{
    const CRuntimeClass* pSkinClass = CRuntimeClass::FromName("CDibSkin");
    ASSERT_EQ(pSkinClass, RUNTIME_CLASS(CDibSkin));
    ASSERT_EQ(CRuntimeClass::FromName("CDib"), RUNTIME_CLASS(CDib));
    EXPECT_EQ(pSkinClass->m_wSchema, 0u);

    // CreateObject builds the object on the heap and hands it over, so the test deletes it,
    // through the CObject base pointer.
    CObject* pObject = pSkinClass->CreateObject();
    ASSERT_NE(pObject, nullptr);
    EXPECT_TRUE(pObject->IsKindOf(RUNTIME_CLASS(CDib)));
    EXPECT_TRUE(pObject->IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_EQ(pObject->GetRuntimeClass(), RUNTIME_CLASS(CDibSkin));
    delete pObject;

    // IsKindOf looks from a class up to its bases only: a CDibSkin is a CDib, but a CDib is not a
    // CDibSkin.
    CDib plain;
    EXPECT_FALSE(plain.IsKindOf(RUNTIME_CLASS(CDibSkin)));
}

struct ColorEntriesCase {
    DWORD clrUsed;
    WORD bitCount;
    int tableEntries;  // entries the file holds
    int expectedEntries;
    bool expectPalette;
};

class DibColorEntries : public testing::TestWithParam<ColorEntriesCase> {};

// A nonzero clrUsed is the entry count whatever the bit depth; at 0 the depth decides: 2, 16 or
// 256 entries for 1, 4 or 8 bits, and none for the other depths in the table.
TEST_P(DibColorEntries, FollowClrUsedThenBitCount)
{
    const ColorEntriesCase& c = GetParam();
    BmpRecipe recipe;
    recipe.width = 4;
    recipe.height = 1;
    recipe.bitCount = c.bitCount;
    recipe.clrUsed = c.clrUsed;
    recipe.colorEntries = c.tableEntries;
    // 16 bytes hold the single row at the greatest depth in the table: 4 pixels of 32 bits.
    recipe.bits = CountingBytes(16);
    CDibSkin dib;
    ASSERT_TRUE(LoadDib(dib, recipe));
    EXPECT_EQ(dib.m_nColorEntries, c.expectedEntries);
    EXPECT_EQ(dib.m_hPalette != nullptr, c.expectPalette);
    if (c.expectPalette) {
        // With a null buffer GetPaletteEntries copies nothing and returns the number of entries in
        // the palette.
        EXPECT_EQ(GetPaletteEntries(dib.m_hPalette, 0, 0, nullptr), static_cast<UINT>(c.expectedEntries));
    }
    // The color table pointer is not a block of its own: it points into the header block, 40 bytes
    // in, right behind the info header. This holds even for the cases with no entries.
    EXPECT_EQ(reinterpret_cast<BYTE*>(dib.m_pColorTable), reinterpret_cast<BYTE*>(dib.m_pInfoHeader) + 40);
}

// The last case asks for 3 entries at 1 bit, more than such a pixel can select; the count is still
// taken as given. The first shows that a 24-bit picture gets a palette too if it brings colors.
INSTANTIATE_TEST_SUITE_P(Table, DibColorEntries,
                         testing::Values(ColorEntriesCase{5, 24, 5, 5, true}, ColorEntriesCase{0, 8, 256, 256, true},
                                         ColorEntriesCase{0, 24, 0, 0, false}, ColorEntriesCase{0, 2, 0, 0, false},
                                         ColorEntriesCase{0, 1, 2, 2, true}, ColorEntriesCase{0, 4, 16, 16, true},
                                         ColorEntriesCase{0, 16, 0, 0, false}, ColorEntriesCase{0, 32, 0, 0, false},
                                         ColorEntriesCase{3, 1, 3, 3, true}));

struct StrideCase {
    LONG width;
    WORD bitCount;
    LONG height;
    DWORD expectedBytes;
};

class DibImageBytes : public testing::TestWithParam<StrideCase> {};

// Each row is rounded up to a multiple of 32 bits before it is multiplied by the height. 33 pixels
// of 1 bit take 64 bits, or 8 bytes; 3 pixels of 16 bits take 6 bytes, padded to 8, so two rows
// make 16. A width of 0 gives 0 bytes and still loads.
TEST_P(DibImageBytes, AreComputedFromDwordRows)
{
    const StrideCase& c = GetParam();
    BmpRecipe recipe;
    recipe.width = c.width;
    recipe.height = c.height;
    recipe.bitCount = c.bitCount;
    // Of the depths tried here only 1 bit implies a color table, so the file has to carry its two
    // entries.
    recipe.colorEntries = c.bitCount == 1 ? 2 : 0;
    CDibSkin dib;
    ASSERT_TRUE(LoadDib(dib, recipe));
    EXPECT_EQ(dib.m_dwImageBytes, c.expectedBytes);
    // The computed size is kept in m_dwImageBytes alone; the header of an uncompressed picture
    // keeps the 0 it came with.
    EXPECT_EQ(dib.m_pInfoHeader->biSizeImage, 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, DibImageBytes,
                         testing::Values(StrideCase{1, 24, 2, 8}, StrideCase{2, 24, 2, 16}, StrideCase{3, 24, 2, 24},
                                         StrideCase{4, 24, 2, 24}, StrideCase{33, 1, 1, 8}, StrideCase{0, 24, 5, 0},
                                         StrideCase{5, 32, 3, 60}, StrideCase{3, 16, 2, 16}));

TEST(Dib, RowStrideIsThreeBytesAPixelRoundedToFour)
{
    for (auto [width, stride] : {std::pair{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}}) {
        CDibSkin dib;
        ASSERT_TRUE(LoadDib(dib, Plain24(width, 1)));
        EXPECT_EQ(dib.GetRowStride(), static_cast<DWORD>(stride)) << "width " << width;
    }
    // Rows of 4 GB and more, whose stride does not fit in 32 bits.
    for (auto [width, stride] :
         {std::pair{0x55555555L, 0x100000000ULL}, {1431655766L, 0x100000004ULL}, {0x7FFFFFFFL, 0x180000000ULL}}) {
        // 0x55555555 pixels take 0xFFFFFFFF bytes, which rounds up to 0x100000000. One pixel more
        // takes 0x100000002, rounded to 0x100000004.
        BmpRecipe recipe = Plain24(1, 1);
        recipe.width = width;
        // A stated size keeps the reader from deriving one from these rows, which would pass its 2
        // GiB bound and have the file refused.
        recipe.sizeImage = 16;
        CDibSkin dib;
        ASSERT_TRUE(LoadDib(dib, recipe));
        EXPECT_EQ(dib.GetRowStride(), stride) << "width " << width;
    }
}

TEST(Dib, MissingSizeOfCompressedImageComesFromFileSize)
{
    // The size of compressed bits cannot be worked out from width and height, so a missing one is
    // the file size in the file header less the bits offset, here 500. It is also filled into the
    // info header.
    BmpRecipe recipe = Indexed8(10, 10, 256);
    recipe.compression = BI_RLE8;
    recipe.bits = CountingBytes(500);
    CDibSkin rle;
    ASSERT_TRUE(LoadDib(rle, recipe));
    EXPECT_EQ(rle.m_pInfoHeader->biSizeImage, 500u);
    EXPECT_EQ(rle.m_dwImageBytes, 500u);

    // The same 500 bytes, now uncompressed: rows of 10 bytes are padded to 12, and ten of them
    // make 120. The bytes beyond are not counted.
    recipe.compression = BI_RGB;
    CDibSkin plain;
    ASSERT_TRUE(LoadDib(plain, recipe));
    EXPECT_EQ(plain.m_pInfoHeader->biSizeImage, 0u);
    EXPECT_EQ(plain.m_dwImageBytes, 120u);
}

TEST(Dib, NonZeroSizeImageIsUsedAsItStands)
{
    BmpRecipe recipe = Plain24(3, 2);
    // Two rows of 12 bytes need only 24, but the larger stated size is not cut down to that.
    recipe.sizeImage = 100;
    CDibSkin dib;
    ASSERT_TRUE(LoadDib(dib, recipe));
    EXPECT_EQ(dib.m_dwImageBytes, 100u);
}

TEST(Dib, InfoHeaderOfAnotherSizeMakesMetricsThrow)
{
    for (DWORD size : {12u, 108u, 124u}) {
        CDibSkin dib;
        // The header is put straight into the member so that ComputeImageMetrics can be called
        // without a file. 256 zeroed bytes leave room for the largest size tried, 124.
        dib.m_pInfoHeader = static_cast<BITMAPINFOHEADER*>(std::calloc(1, 256));
        dib.m_dwHeaderBytes = 256;
        dib.m_pInfoHeader->biSize = size;
        bool thrown = false;
        try {
            dib.ComputeImageMetrics(nullptr);
        } catch (CException* pException) {
            thrown = true;
            // MFC throws its exceptions as pointers, and whoever catches one without rethrowing it
            // has to release it with Delete.
            pException->Delete();
        }
        EXPECT_TRUE(thrown) << "biSize " << size;
        EXPECT_EQ(dib.m_dwImageBytes, 0u);
    }
}

TEST(Dib, PixelsAreAddressedBottomUpInBlueGreenRedOrder)
{
    CDibSkin dib;
    ASSERT_TRUE(LoadDib(dib, Plain24(3, 2)));
    // Rows are 12 bytes, 9 of pixels and 3 of padding, and the lower row is stored first. Pixel
    // (x, y) therefore starts at (1 - y) * 12 + x * 3: (0, 1) at byte 0, (0, 0) at 12, (2, 0) at
    // 18.
    const std::vector<BYTE> before(dib.m_pBits, dib.m_pBits + dib.m_dwImageBytes);

    RGBTRIPLE topLeft = dib.GetPixelRGB(0, 1);
    EXPECT_EQ(topLeft.rgbtBlue, before[0]);
    EXPECT_EQ(topLeft.rgbtGreen, before[1]);
    EXPECT_EQ(topLeft.rgbtRed, before[2]);
    EXPECT_EQ(dib.GetPixelRGB(0, 0).rgbtBlue, before[12]);
    EXPECT_EQ(dib.GetPixelRGB(2, 0).rgbtRed, before[20]);

    dib.SetPixelRGB(0, 0, RGBTRIPLE{0xA1, 0xA2, 0xA3});
    dib.SetPixelRGB(2, 0, RGBTRIPLE{0xB1, 0xB2, 0xB3});
    dib.SetPixelRGB(2, 1, RGBTRIPLE{0xC1, 0xC2, 0xC3});
    EXPECT_TRUE(SameTriple(dib.GetPixelRGB(0, 0), RGBTRIPLE{0xA1, 0xA2, 0xA3}));
    EXPECT_EQ(dib.m_pBits[12], 0xA1);
    EXPECT_EQ(dib.m_pBits[14], 0xA3);
    EXPECT_EQ(dib.m_pBits[18], 0xB1);
    EXPECT_EQ(dib.m_pBits[6], 0xC1);

    // One step past each edge. Unchecked, (3, 0) would land on the padding at 21 and (-1, 0) on
    // that at 9, while (0, 2) would start 12 bytes before the bits and (0, -1) right behind them.
    for (auto [x, y] : {std::pair{3, 0}, {0, 2}, {-1, 0}, {0, -1}}) {
        EXPECT_TRUE(SameTriple(dib.GetPixelRGB(x, y), kBlack)) << x << "," << y;
        dib.SetPixelRGB(x, y, RGBTRIPLE{9, 9, 9});
    }
    // Padding bytes and everything outside the written pixels keep their bytes.
    for (std::size_t i : {9u, 10u, 11u, 21u, 22u, 23u})
        EXPECT_EQ(dib.m_pBits[i], before[i]) << "byte " << i;
    EXPECT_EQ(dib.m_pBits[0], before[0]);
}

TEST(Dib, PaletteSwapsRedAndBlueOfColorTable)
{
    const BmpRecipe recipe = Indexed8(1, 1, 1, 1);
    std::vector<BYTE> bytes = BuildBmp(recipe);
    // The first color table entry starts at byte 54, behind the file header of 14 bytes and the
    // info header of 40. Files store blue first, whereas PALETTEENTRY starts with red.
    bytes[54] = 0x10;  // blue
    bytes[55] = 0x20;  // green
    bytes[56] = 0x30;  // red
    bytes[57] = 0x77;  // reserved: not a flag
    TempFile file(bytes);
    CFile input;
    input.Open(file.Path(), CFile::modeRead);
    CDibSkin dib;
    ASSERT_TRUE(dib.Read(&input));
    PALETTEENTRY entry{};
    ASSERT_EQ(GetPaletteEntries(dib.m_hPalette, 0, 1, &entry), 1u);
    EXPECT_EQ(entry.peRed, 0x30);
    EXPECT_EQ(entry.peGreen, 0x20);
    EXPECT_EQ(entry.peBlue, 0x10);
    EXPECT_EQ(entry.peFlags, 0);
}

TEST(Dib, PaletteWithoutEntriesIsRefusedAndKeepsTheOldOne)
{
    const BmpRecipe recipe = Indexed8(2, 1, 2, 2);
    CDibSkin dib;
    ASSERT_TRUE(LoadDib(dib, recipe));
    HPALETTE before = dib.m_hPalette;
    ASSERT_NE(before, nullptr);
    // The count is cleared by hand, leaving the table and palette in place, to reach the refusal.
    // It is put back at the end so that it matches them again.
    dib.m_nColorEntries = 0;
    EXPECT_FALSE(dib.CreateLogicalPalette());
    EXPECT_EQ(dib.m_hPalette, before);
    dib.m_nColorEntries = 2;
}

// Images whose bits are not plain bottom-up 24-bit rows read as black and
// ignore writes, so that nothing addresses bytes the rows do not have.
TEST(Dib, PixelOperationsLeaveOtherFormsAlone)
{
    // A top-down picture has to state its size, as the reader refuses one that leaves it at 0.
    BmpRecipe topDown = Plain24(3, -2);
    topDown.sizeImage = 24;
    const BmpRecipe eightBit = Indexed8(3, 2, 256);
    BmpRecipe shortBits = Plain24(3, 2);
    // Two rows of 12 bytes need 24, so the last 4 are missing.
    shortBits.sizeImage = 20;
    BmpRecipe rle = Plain24(3, 2);
    rle.compression = BI_RLE8;
    rle.bitCount = 24;
    // Rows of 4 GB and 4 GB + 4 bytes, which a stride cut to 32 bits would
    // take for rows of 0 and 4 bytes, inside the 16 bytes of bits.
    BmpRecipe wideRows = Plain24(3, 2);
    wideRows.width = 1431655766;
    wideRows.sizeImage = 16;
    wideRows.bits = CountingBytes(16);
    BmpRecipe wideRow = wideRows;
    wideRow.width = 0x55555555;
    wideRow.height = 1;

    const struct {
        BmpRecipe recipe;
        DibPixelForm form;
    } cases[] = {
        {topDown, DibPixelForm::TopDown},
        {eightBit, DibPixelForm::NotPlain24Bit},
        {shortBits, DibPixelForm::BitsShorterThanRows},
        {rle, DibPixelForm::NotPlain24Bit},
        {wideRows, DibPixelForm::BitsShorterThanRows},
        {wideRow, DibPixelForm::BitsShorterThanRows},
    };
    for (const auto& [recipe, form] : cases) {
        CDibSkin dib;
        ASSERT_TRUE(LoadDib(dib, recipe));
        const std::vector<BYTE> before(dib.m_pBits, dib.m_pBits + dib.m_dwImageBytes);
        EXPECT_EQ(dib.GetPixelForm(), form);
        // The loops run one step past the 3 x 2 picture on every side, so positions inside and
        // outside are both tried.
        for (int y = -1; y <= 2; ++y) {
            for (int x = -1; x <= 3; ++x) {
                EXPECT_TRUE(SameTriple(dib.GetPixelRGB(x, y), kBlack));
                dib.SetPixelRGB(x, y, RGBTRIPLE{7, 7, 7});
            }
        }
        EXPECT_EQ(std::vector<BYTE>(dib.m_pBits, dib.m_pBits + dib.m_dwImageBytes), before);
    }

    CDibSkin dib;
    ASSERT_TRUE(LoadDib(dib, topDown));
    EXPECT_EQ(dib.GetSizeInPixels(), CSize(3, -2));
}

// One classification answers for the pixel operations, the skin effect, the
// preview and the encoders; each bound is tried on both sides.
TEST(Dib, PixelFormsAreToldApart)
{
    const auto header = [](LONG width, LONG height, WORD bitCount = 24, DWORD compression = BI_RGB) {
        return MakeInfoHeader(width, height, bitCount, compression);
    };
    // The cases also fix the order of the tests. Depth and compression come before emptiness, so a
    // zero-wide 8-bit picture is NotPlain24Bit; emptiness comes before a negative size or a
    // missing block, so zero by -2 is Empty and not TopDown.
    const struct {
        const char* name;
        BITMAPINFOHEADER info;
        // Whether there are bits and how many are passed as plain values, so sizes near 4 GB can
        // be classified without allocating them.
        bool hasBits;
        std::uint64_t bitsBytes;
        DibPixelForm form;
    } cases[] = {
        // 3 pixels take 9 bytes, padded to a row of 12.
        {"rows exactly held", header(3, 2), true, 24, DibPixelForm::Plain24BitBottomUp},
        {"a byte short of the rows", header(3, 2), true, 23, DibPixelForm::BitsShorterThanRows},
        {"zero wide", header(0, 2), false, 0, DibPixelForm::Empty},
        {"zero high", header(3, 0), false, 0, DibPixelForm::Empty},
        {"zero high, negative width", header(-3, 0), true, 0, DibPixelForm::Empty},
        {"zero wide, top-down", header(0, -2), true, 0, DibPixelForm::Empty},
        {"top-down", header(3, -2), true, 24, DibPixelForm::TopDown},
        {"negative width", header(-3, 2), true, 24, DibPixelForm::NotPlain24Bit},
        {"no bits block", header(3, 2), false, 24, DibPixelForm::NotPlain24Bit},
        {"32-bit", header(3, 2, 32), true, 24, DibPixelForm::NotPlain24Bit},
        {"zero wide 8-bit", header(0, 2, 8), true, 0, DibPixelForm::NotPlain24Bit},
        {"bit fields", header(3, 2, 24, BI_BITFIELDS), true, 24, DibPixelForm::NotPlain24Bit},
        // Rows of 2^31 - 1 pixels, 2^31 - 1 of them: beyond 32 bits, inside 64.
        {"largest rows", header(0x7FFFFFFF, 0x7FFFFFFF), true, 0xFFFFFFFF, DibPixelForm::BitsShorterThanRows},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For the largest rows the bytes needed are 0x180000000 * 0x7FFFFFFF, about 1.5 times
        // 2^63, which fits in 64 bits only if they are unsigned.
        EXPECT_EQ(ClassifyDibPixels(&c.info, c.hasBits, c.bitsBytes), c.form);
    }
    EXPECT_EQ(ClassifyDibPixels(nullptr, false, 0), DibPixelForm::NoImage);
    CDibSkin cleared;
    EXPECT_EQ(cleared.GetPixelForm(), DibPixelForm::NoImage);
}

}  // namespace
