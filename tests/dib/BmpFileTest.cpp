// Reading and writing BMP files: the layouts that load, the ones refused, the
// files cut short, and what Write puts on disk.

#include "dib/BmpFile.h"
#include "dib/Dib.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/DibImage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// What a user would notice of a read: whether it succeeded and which message boxes came up.
struct ReadResult {
    bool loaded;
    std::vector<CMessageBoxRequest> boxes;
};

// What reading the bytes comes to, without a word to the user.
CDibReadOutcome ReadOutcome(CDib& dib, const std::vector<BYTE>& bytes)
{
    // Created before the read so that it catches any box; ReadBmpFile must report through its
    // return value alone.
    MessageBoxRecorder recorder;
    TempFile file(bytes);
    CFile input;
    input.Open(file.Path(), CFile::modeRead);
    const CDibReadOutcome outcome = ReadBmpFile(dib, input);
    EXPECT_TRUE(recorder.Boxes().empty());
    return outcome;
}

// Goes through CDib::Read, the route that also tells the user, while ReadOutcome calls the reader
// beneath it directly. The image passed in may already hold something, which some tests use.
ReadResult ReadBytes(CDib& dib, const std::vector<BYTE>& bytes)
{
    MessageBoxRecorder recorder;
    TempFile file(bytes);
    CFile input;
    input.Open(file.Path(), CFile::modeRead);
    bool loaded = dib.Read(&input) == TRUE;
    return ReadResult{loaded, recorder.Boxes()};
}

// Writes the image to a fresh file and returns the file's bytes.
std::vector<BYTE> WriteBytes(CDib& dib, bool* pWritten = nullptr)
{
    TempFile file;
    CFile output;
    output.Open(file.Path(), CFile::modeCreate | CFile::modeWrite);
    BOOL written = dib.Write(&output);
    // Closed before the file is loaded again, so that everything written is there to be read.
    output.Close();
    if (pWritten)
        *pWritten = written == TRUE;
    return file.Load();
}

// Reads a header field at a byte offset. The copy is needed because fields such as bfSize at
// offset 2 are not aligned for a direct access.
template <typename T>
T FieldAt(const std::vector<BYTE>& bytes, std::size_t offset)
{
    T value{};
    // A field beyond the end reads as 0, so output that is too short fails a comparison and is not
    // read past its end.
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

BmpRecipe Palette8(int entries, DWORD clrUsed) { return Indexed8(4, 2, entries, clrUsed); }

// The state that a refused read must leave behind: no size, no blocks and no counts, so nothing of
// an earlier image remains.
void ExpectEmpty(const CDib& dib)
{
    EXPECT_EQ(dib.GetSizeInPixels(), CSize(0, 0));
    EXPECT_EQ(dib.m_dwImageBytes, 0u);
    EXPECT_EQ(dib.m_pInfoHeader, nullptr);
    EXPECT_EQ(dib.m_pBits, nullptr);
    EXPECT_EQ(dib.m_nColorEntries, 0);
}

TEST(BmpFile, Plain24BitFileRoundTripsWithTheRealLength)
{
    // Three pixels of 3 bytes make 9, padded to 12 a row; two rows give 24 bytes of bits, and with
    // 54 bytes of headers a file of 78.
    const std::vector<BYTE> input = BuildBmp(Plain24(3, 2));
    CDibSkin dib;
    ASSERT_TRUE(ReadBytes(dib, input).loaded);
    EXPECT_EQ(dib.m_nColorEntries, 0);
    EXPECT_EQ(dib.m_dwImageBytes, 24u);
    EXPECT_EQ(dib.m_hPalette, nullptr);

    bool written = false;
    std::vector<BYTE> output = WriteBytes(dib, &written);
    EXPECT_TRUE(written);
    ASSERT_EQ(output.size(), 78u);
    EXPECT_EQ(FieldAt<DWORD>(output, 2), 78u) << "bfSize is the file's length";
    EXPECT_EQ(FieldAt<WORD>(output, 6), 0u);
    EXPECT_EQ(FieldAt<WORD>(output, 8), 0u);
    EXPECT_EQ(FieldAt<DWORD>(output, 10), 54u);
    // Compared from offset 14, since the file header was checked field by field above.
    EXPECT_TRUE(std::equal(output.begin() + 14, output.end(), input.begin() + 14));
}

// One file layout that must load, with what the reader should count in it and where the writer
// should put the bits.
struct LayoutCase {
    const char* name;
    BmpRecipe recipe;
    int expectedEntries;
    DWORD expectedOffBits;  // in the written file
};

class BmpLayout : public testing::TestWithParam<LayoutCase> {};

// Whatever lay between the colour table and the bits, the written file has
// the plain layout, and reading it back gives the same header, counts and bits.
TEST_P(BmpLayout, IsWrittenPlainAndReadsBack)
{
    const LayoutCase& c = GetParam();
    const std::vector<BYTE> input = BuildBmp(c.recipe);
    CDibSkin dib;
    ASSERT_TRUE(ReadBytes(dib, input).loaded);
    EXPECT_EQ(dib.m_nColorEntries, c.expectedEntries);
    const std::vector<BYTE> bits(dib.m_pBits, dib.m_pBits + dib.m_dwImageBytes);
    // The builder puts the bits last in the file, so they are found by counting back from its end,
    // whatever gap lies before them.
    EXPECT_TRUE(std::equal(bits.begin(), bits.end(), input.end() - static_cast<long>(c.recipe.bits.size())));

    std::vector<BYTE> output = WriteBytes(dib);
    EXPECT_EQ(FieldAt<DWORD>(output, 10), c.expectedOffBits);
    EXPECT_EQ(FieldAt<DWORD>(output, 2), output.size());
    EXPECT_EQ(output.size(), c.expectedOffBits + dib.m_dwImageBytes);
    // Offset 16 within the info header is biCompression; writing must not change the format.
    EXPECT_EQ(FieldAt<DWORD>(output, 14 + 16), dib.m_pInfoHeader->biCompression);

    CDibSkin again;
    ASSERT_TRUE(ReadBytes(again, output).loaded);
    EXPECT_EQ(again.m_nColorEntries, dib.m_nColorEntries);
    EXPECT_EQ(again.m_dwImageBytes, dib.m_dwImageBytes);
    // The part of the header block that was written: for 256 colours 1078 - 14 = 1064 bytes, the
    // info header and its colour table.
    const std::size_t compared = c.expectedOffBits - 14;
    // Stops here when the block is smaller, as the comparison below would otherwise read past its
    // end.
    ASSERT_GE(again.m_dwHeaderBytes, compared);
    EXPECT_EQ(std::memcmp(again.m_pInfoHeader, dib.m_pInfoHeader, compared), 0);
    EXPECT_EQ(std::memcmp(again.m_pBits, dib.m_pBits, dib.m_dwImageBytes), 0);
}

BmpRecipe WithGap(BmpRecipe recipe, int gap)
{
    recipe.gapBytes = gap;
    return recipe;
}

// The masks are three DWORDs, 12 bytes between the info header and the bits, and the builder
// treats them as a gap of that size.
BmpRecipe Bitfields32(bool withMasks) { return Masked32(2, 2, BI_BITFIELDS, withMasks ? 12 : 0); }

// Four masks, one more for alpha, so the gap is 16 bytes.
BmpRecipe AlphaBitfields32()
{
    BmpRecipe recipe = Bitfields32(false);
    recipe.compression = BI_ALPHABITFIELDS;
    recipe.gapBytes = 16;
    return recipe;
}

// Compressed rows have no length that follows from width and height. As the header gives no size
// either, the reader has to take the 500 bytes from the lengths in the file header.
BmpRecipe Rle8WithoutSize()
{
    BmpRecipe recipe = Palette8(256, 0);
    recipe.compression = BI_RLE8;
    recipe.bits = CountingBytes(500);
    return recipe;
}

// The offsets are 54 bytes of headers plus what must be kept: 4 x 256 gives 1078, 4 x 16 gives
// 118, three masks give 66 and four give 70. GapBeforeBits also expects 118, because its 12 spare
// bytes are not masks and are dropped.
INSTANTIATE_TEST_SUITE_P(Table, BmpLayout,
                         testing::Values(LayoutCase{"Plain24", Plain24(5, 3), 0, 54},
                                         LayoutCase{"FullPalette8", Palette8(256, 0), 256, 1078},
                                         LayoutCase{"SixteenColours8", Palette8(16, 16), 16, 118},
                                         LayoutCase{"GapBeforeBits", WithGap(Palette8(16, 16), 12), 16, 118},
                                         LayoutCase{"BitfieldsKeepTheirMasks", Bitfields32(true), 0, 66},
                                         LayoutCase{"BitfieldsWithoutMasks", Bitfields32(false), 0, 54},
                                         LayoutCase{"AlphaBitfieldsKeepTheirMasks", AlphaBitfields32(), 0, 70},
                                         LayoutCase{"Rle8SizeFromFileLength", Rle8WithoutSize(), 256, 1078}),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

TEST(BmpFile, BitfieldsMasksAreWrittenBehindTheInfoHeader)
{
    const DWORD masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    for (const BmpRecipe& recipe : {Bitfields32(true), AlphaBitfields32()}) {
        const int maskCount = recipe.compression == BI_ALPHABITFIELDS ? 4 : 3;
        std::vector<BYTE> input = BuildBmp(recipe);
        // Written over the gap at offset 54, directly behind the info header. With three masks
        // only the first 12 bytes of the array are copied.
        std::memcpy(input.data() + 54, masks, 4 * maskCount);
        CDibSkin dib;
        ASSERT_TRUE(ReadBytes(dib, input).loaded);
        std::vector<BYTE> output = WriteBytes(dib);
        for (int i = 0; i < maskCount; ++i)
            EXPECT_EQ(FieldAt<DWORD>(output, 54 + 4 * i), masks[i]) << "mask " << i << " of " << maskCount;
        // The bits must follow the last mask at once, at offset 66 or 70.
        EXPECT_EQ(std::vector<BYTE>(output.begin() + 54 + 4 * maskCount, output.end()), recipe.bits);
    }
}

TEST(BmpFile, CompressedImageGetsItsSizeWrittenIntoTheHeader)
{
    CDibSkin dib;
    ASSERT_TRUE(ReadBytes(dib, BuildBmp(Rle8WithoutSize())).loaded);
    EXPECT_EQ(dib.m_dwImageBytes, 500u);
    std::vector<BYTE> output = WriteBytes(dib);
    // Offset 20 in the info header is biSizeImage. The input left it unset, and the writer must
    // fill in the 500 bytes that the reader worked out.
    EXPECT_EQ(FieldAt<DWORD>(output, 14 + 20), 500u);
    EXPECT_EQ(FieldAt<DWORD>(output, 2), 1078u + 500u);
}

TEST(BmpFile, TopDownImageNeedsItsSizeImage)
{
    CDibSkin dib;
    // A negative height marks an image stored top row first. Without a size in the header it is
    // refused.
    ReadResult withoutSize = ReadBytes(dib, BuildBmp(Plain24(3, -2)));
    EXPECT_FALSE(withoutSize.loaded);
    ExpectEmpty(dib);

    BmpRecipe sized = Plain24(3, -2);
    // Two rows of 12 bytes. With the size stated the file loads, and the height keeps its sign.
    sized.sizeImage = 24;
    EXPECT_TRUE(ReadBytes(dib, BuildBmp(sized)).loaded);
    EXPECT_EQ(dib.GetSizeInPixels(), CSize(3, -2));
}

// One file that must not load and the check expected to stop it.
struct RefusedCase {
    const char* name;
    std::vector<BYTE> bytes;
    CDibReadOutcome::Result result;
    // The number that explains the result: the bytes held, the first two
    // bytes, the info header's size, the bits offset or the colour entries.
    std::uint64_t detail = 0;
};

// Overwrites the lowest bytes of the value at the offset, as many as the width says. The offset
// plus the width must lie within the bytes and the width must not exceed 4; neither is checked.
// Working on a copy leaves the caller's file unchanged.
std::vector<BYTE> Patched(std::vector<BYTE> bytes, std::size_t offset, DWORD value, std::size_t width = 4)
{
    std::memcpy(bytes.data() + offset, &value, width);
    return bytes;
}

// Cuts the copy to its first bytes; a length beyond the end would add zeros.
std::vector<BYTE> Prefix(std::vector<BYTE> bytes, std::size_t length)
{
    bytes.resize(length);
    return bytes;
}

// A plain file whose info header claims another size, to try header versions that the reader does
// not take.
std::vector<BYTE> InfoSize(DWORD size)
{
    BmpRecipe recipe = Plain24(3, 2);
    recipe.infoSize = size;
    return BuildBmp(recipe);
}

// A file whose header places the bits at the given offset, whatever the builder would have written
// there.
std::vector<BYTE> OffBits(long offBits, BmpRecipe recipe = Plain24(3, 2))
{
    recipe.offBitsOverride = offBits;
    return BuildBmp(recipe);
}

std::vector<RefusedCase> RefusedFiles()
{
    const std::vector<BYTE> good = BuildBmp(Plain24(3, 2));
    BmpRecipe rleShortFileSize = Rle8WithoutSize();
    // The bits begin at 1078, so a file size of 100 gives them a negative length.
    rleShortFileSize.fileSizeOverride = 100;
    // A bfSize that far below bfOffBits would wrap to a size just below
    // 2^31 and be allocated.
    BmpRecipe rleFileSizeFarBelow = Rle8WithoutSize();
    // Less the 14 bytes of file header this leaves a header block of 0x7FFFFFFF, one byte under
    // the size refused below as two gigabytes, so the size of the bits is what has to fail. In 32
    // bits 0 - 0x8000000D would wrap to 0x7FFFFFF3.
    rleFileSizeFarBelow.offBitsOverride = 0x8000000D;
    rleFileSizeFarBelow.fileSizeOverride = 0;
    // No colour table in the file, yet the header claims 2^32 - 1 entries; multiplied by 4 in 32
    // bits that count would wrap.
    BmpRecipe hugeClrUsed = Palette8(0, 0xFFFFFFFF);
    BmpRecipe manyColours = Palette8(0, 100000);
    using R = CDibReadOutcome;
    // Many rows sit one step outside a limit: an offset of 53 where the headers take 54, or 1023
    // bytes for a table that needs 1024. The patches at 14 + 4, 14 + 8, 14 + 14 and 14 + 20 change
    // the width, height, bit count and image size. Rows with blockTooLarge give no detail and keep
    // the default 0.
    return {
        {"NotBM", Patched(good, 0, 0x4D43, 2), R::notBitmap, 0x4D43},
        {"TenBytes", std::vector<BYTE>(good.begin(), good.begin() + 10), R::tooShortForHeaders, 10},
        {"EmptyFile", {}, R::tooShortForHeaders, 0},
        // The file ends inside the size field of its info header.
        {"FifteenBytes", Prefix(InfoSize(124), 15), R::tooShortForHeaders, 15},
        {"CoreHeader12", InfoSize(12), R::infoHeaderSizeNotRead, 12},
        {"V4Header108", InfoSize(108), R::infoHeaderSizeNotRead, 108},
        {"V5Header124", InfoSize(124), R::infoHeaderSizeNotRead, 124},
        {"OffBitsBelow14", OffBits(10), R::bitsOffsetInsideHeaders, 10},
        {"HeaderBlockShorterThanInfoHeader", OffBits(40), R::bitsOffsetInsideHeaders, 40},
        {"HeaderBlockAByteShorterThanInfoHeader", OffBits(53), R::bitsOffsetInsideHeaders, 53},
        {"HeaderBlockShorterThanColorTable", OffBits(54 + 100, Palette8(256, 0)), R::colorTablePastBits, 256},
        {"HeaderBlockAByteShorterThanColorTable", OffBits(54 + 1023, Palette8(256, 0)), R::colorTablePastBits, 256},
        {"ClrUsedNearTwoToThe32", BuildBmp(hugeClrUsed), R::colorTablePastBits, 0xFFFFFFFF},
        {"ClrUsedBeyondTheHeaderBlock", BuildBmp(manyColours), R::colorTablePastBits, 100000},
        {"CompressedWithFileSizeBelowOffBits", BuildBmp(rleShortFileSize), R::blockTooLarge},
        {"CompressedWithFileSizeFarBelowOffBits", BuildBmp(rleFileSizeFarBelow), R::blockTooLarge},
        {"HeaderBlockOfTwoGigabytes", OffBits(0x8000000E), R::blockTooLarge},
        {"BitsOfTwoGigabytes", Patched(good, 14 + 20, 0x80000000u), R::blockTooLarge},
        // 3 x 0x55555555 + 1 bytes a row: 4 GB, which wraps to 512 MB when the
        // row is counted in 32 bits.
        {"RowOfFourGigabytes", Patched(good, 14 + 4, 0x55555555u), R::blockTooLarge},
        {"NegativeWidthWithoutSizeImage", Patched(good, 14 + 4, 0xFFFFFFFFu), R::blockTooLarge},
        // Rows of 2^45 bytes, 2^31 - 1 of them: a size beyond even 64 bits.
        {"SizeBeyondSixtyFourBits",
         Patched(Patched(Patched(good, 14 + 4, 0x7FFFFFFFu), 14 + 8, 0x7FFFFFFFu), 14 + 14, 0xFFFF, 2),
         R::blockTooLarge},
    };
}

// Each refused file goes through two tests, one for what the user sees and one for the outcome
// that the reader returns.
class BmpRefused : public testing::TestWithParam<RefusedCase> {};

TEST_P(BmpRefused, FailsWithTheReadErrorAndLeavesTheImageEmpty)
{
    CDibSkin dib;
    // Loads a good image first, so that the emptiness checked at the end shows that the old image
    // was dropped too.
    ASSERT_TRUE(ReadBytes(dib, BuildBmp(Plain24(2, 2))).loaded);

    ReadResult result = ReadBytes(dib, GetParam().bytes);
    EXPECT_FALSE(result.loaded);
    ASSERT_EQ(result.boxes.size(), 1u);
    EXPECT_EQ(result.boxes[0].text, "Error in reading DIB");
    EXPECT_EQ(result.boxes[0].caption, "CDib::Read");
    EXPECT_EQ(result.boxes[0].type, MB_OK);
    ExpectEmpty(dib);
}

// The outcome names the check that failed and carries the number behind it.
TEST_P(BmpRefused, SaysWhichCheckFailed)
{
    const RefusedCase& c = GetParam();
    CDibSkin dib;
    const CDibReadOutcome outcome = ReadOutcome(dib, c.bytes);
    ASSERT_EQ(outcome.nResult, c.result);
    ExpectEmpty(dib);
    std::uint64_t detail = 0;
    switch (c.result) {
    case CDibReadOutcome::tooShortForHeaders:
        detail = outcome.nFileBytesHeld;
        break;
    case CDibReadOutcome::notBitmap:
        ASSERT_EQ(outcome.nFirstBytes, 14u);
        detail = outcome.byFirstBytes[0] | outcome.byFirstBytes[1] << 8;
        EXPECT_EQ(std::memcmp(outcome.byFirstBytes, c.bytes.data(), 14), 0);
        break;
    case CDibReadOutcome::infoHeaderSizeNotRead:
        detail = outcome.nInfoHeaderBytes;
        break;
    case CDibReadOutcome::bitsOffsetInsideHeaders:
        detail = outcome.nBitsOffset;
        break;
    case CDibReadOutcome::colorTablePastBits:
        detail = outcome.nColorEntries;
        break;
    default:
        break;
    }
    EXPECT_EQ(detail, c.detail);
}

// The case names become parts of the test names, so each must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, BmpRefused, testing::ValuesIn(RefusedFiles()),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

TEST(BmpFile, FileThatCouldNotBeOpenedFailsToRead)
{
    MessageBoxRecorder recorder;
    CFile input;
    EXPECT_FALSE(input.Open("/nonexistent/corvane.bmp", CFile::modeRead));
    CDibSkin dib;
    // Reading from a file that did not open must fail with the usual box, without any check by the
    // caller.
    EXPECT_FALSE(dib.Read(&input));
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_EQ(recorder.Boxes()[0].text, "Error in reading DIB");
    ExpectEmpty(dib);

    // The same unopened file given to the reader itself: the system's error for a bad descriptor
    // comes through in the outcome.
    const CDibReadOutcome outcome = ReadBmpFile(dib, input);
    EXPECT_EQ(outcome.nResult, CDibReadOutcome::systemError);
    EXPECT_EQ(outcome.nOsError, EBADF);
}

// A file cut short still loads: the bytes it does not deliver read as 0.
TEST(BmpFile, FileCutShortLoadsWithZeros)
{
    std::vector<BYTE> inBits = BuildBmp(Plain24(3, 2));
    // Keeps the headers and 10 of the 24 bytes of bits.
    inBits.resize(54 + 10);
    CDibSkin dib;
    ReadResult result = ReadBytes(dib, inBits);
    EXPECT_TRUE(result.loaded);
    EXPECT_TRUE(result.boxes.empty());
    ASSERT_EQ(dib.m_dwImageBytes, 24u);
    // The builder's bits count up from 1, so the tenth byte is 10 and is the last one that the
    // file delivers.
    EXPECT_EQ(dib.m_pBits[9], 10);
    for (DWORD i = 10; i < 24; ++i)
        EXPECT_EQ(dib.m_pBits[i], 0) << i;

    std::vector<BYTE> inColorTable = BuildBmp(Palette8(256, 0));
    // Ends after two of the 256 colour entries. The rest of the table reads as 0, and so do the
    // bits, while the count of entries stays as declared.
    inColorTable.resize(54 + 8);
    ASSERT_TRUE(ReadBytes(dib, inColorTable).loaded);
    EXPECT_EQ(dib.m_nColorEntries, 256);
    EXPECT_EQ(dib.m_pColorTable[255].rgbRed, 0);
}

// Memory lent for the bits block, in a buffer of the test's own and at an
// offset that free() would refuse, filled with a pattern that the reader must
// overwrite.
class CLentBits final : public CDibBitsMemory {
public:
    // With false the lender is asked but has nothing to give.
    explicit CLentBits(bool bGives) : m_bGives(bGives) {}
    BYTE* LendBits(std::size_t nBytes) override
    {
        // Noted before the decision, so a refused request is counted as well.
        m_asked.push_back(nBytes);
        if (!m_bGives)
            return nullptr;
        // The pattern is not 0, so a byte that the reader neither fills nor clears differs from
        // what its own block would hold. Assigning may move the buffer, which makes earlier
        // pointers invalid.
        m_buffer.assign(kOffset + nBytes, 0xEE);
        return Block();
    }
    BYTE* Block() { return m_buffer.data() + kOffset; }

    // Keeps the block away from the start of the allocation, so freeing it by mistake would fail
    // visibly.
    static constexpr std::size_t kOffset = 16;
    bool m_bGives;
    std::vector<std::size_t> m_asked;
    std::vector<BYTE> m_buffer;
};

// A whole file and one cut short in its bits read the same into lent memory
// as into the reader's own; where the lender has none, the reader takes its
// own. Clearing the image leaves the lent block to its owner.
TEST(BmpFile, LentBitsBlockHoldsWhatTheReadersOwnWould)
{
    const std::vector<BYTE> whole = BuildBmp(Plain24(3, 2));
    // All 78 bytes, and 64, which ends after 10 bytes of bits.
    for (const std::size_t kept : {whole.size(), std::size_t{54 + 10}}) {
        for (const bool bGives : {true, false}) {
            SCOPED_TRACE(std::to_string(kept) + (bGives ? " bytes, lent" : " bytes, not lent"));
            const std::vector<BYTE> input(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(kept));
            CDibSkin own;
            ASSERT_TRUE(ReadBytes(own, input).loaded);
            // Declared before the image, so it is destroyed after it and the lent block outlives
            // its user.
            CLentBits lent(bGives);
            CDibSkin dib;
            dib.SetBitsMemory(&lent);
            ASSERT_TRUE(ReadBytes(dib, input).loaded);
            // Asked exactly once and for the full 24 bytes, even when the file holds fewer.
            EXPECT_EQ(lent.m_asked, std::vector<std::size_t>{24});
            EXPECT_EQ(dib.m_pBits == lent.Block(), bGives);
            ASSERT_EQ(dib.m_dwImageBytes, 24u);
            EXPECT_EQ(std::memcmp(dib.m_pBits, own.m_pBits, 24), 0);
            // Clearing only drops the pointer to a lent block; the buffer stays with the lender
            // and is released there.
            dib.Clear();
            EXPECT_EQ(dib.m_pBits, nullptr);
        }
    }
}

// An image in lent memory exchanged with one of its own's: each frees only
// what is its own, and the lent block stays its lender's (the sanitizer build
// sees a free of the lender's block).
TEST(BmpFile, ExchangedImagesKeepWhetherTheirBitsAreLent)
{
    const std::vector<BYTE> input = BuildBmp(Plain24(3, 2));
    CLentBits lent(true);
    CDibSkin inLent;
    inLent.SetBitsMemory(&lent);
    ASSERT_TRUE(ReadBytes(inLent, input).loaded);
    CDibSkin own;
    ASSERT_TRUE(ReadBytes(own, BuildBmp(Plain24(5, 1))).loaded);
    ASSERT_EQ(inLent.m_pBits, lent.Block());

    inLent.ExchangeImage(own);
    EXPECT_EQ(own.m_pBits, lent.Block());
    EXPECT_EQ(inLent.GetSizeInPixels(), CSize(5, 1));
    EXPECT_EQ(own.GetSizeInPixels(), CSize(3, 2));
    own.Clear();
    inLent.Clear();
    EXPECT_EQ(lent.m_buffer.size(), CLentBits::kOffset + 24);
}

// The peak resident set size since the last call, in kilobytes: writing 5
// to clear_refs starts the peak afresh at what is resident now.
long PeakResidentKilobytesSinceLastCall()
{
    long peak = 0;
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line)) {
            // The label is six characters long; stol skips the blanks behind it and stops at the
            // unit.
            if (line.rfind("VmHWM:", 0) == 0)
                peak = std::stol(line.substr(6));
        }
    }
    // Done after the old peak has been read. The temporary stream closes at the end of the
    // statement, which sends the "5" to the kernel.
    std::ofstream("/proc/self/clear_refs") << "5";
    return peak;
}

// What is resident now, in kilobytes, the base from which the peak is measured; 0 if the line is
// not found.
long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// A file that ends early is read with zeros only while it holds at least
// half of what its headers declare, or lacks at most 64 KiB; each bound is
// tried on both sides, in the bits and in the header block.
TEST(BmpFile, ShortFileIsReadOnlyWhenMostOfItIsThere)
{
    struct Case {
        const char* name;
        std::size_t held;  // bytes of bits the file holds
        DWORD declared;    // biSizeImage
        long offBits;      // bfOffBits, or -1 for 54
        CDibReadOutcome::Result result;
    };
    using R = CDibReadOutcome;
    // With 54 bytes of headers the first file holds 100054 bytes and needs 200108, exactly twice
    // as many; one more declared byte tips it over. In the third, 64 bytes are held of 65600, a
    // lack of exactly 65536. Both bounds count the whole file, headers included, and passing
    // either one is enough.
    const Case cases[] = {
        {"holds exactly half", 100000, 2 * 100054 - 54, -1, R::read},
        {"one byte under half", 100000, 2 * 100054 - 54 + 1, -1, R::fileCutShort},
        {"lacks exactly 64 KiB", 10, 10 + 65536, -1, R::read},
        {"lacks 64 KiB and a byte", 10, 10 + 65537, -1, R::fileCutShort},
        {"declares two gigabytes", 6, 0x7FFFFFFF, -1, R::fileCutShort},
        {"ends in a header block of two gigabytes", 6, 24, 0x7FFFFFF0, R::bitsOffsetPastEnd},
        {"complete", 24, 24, -1, R::read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpRecipe recipe = Plain24(3, 2);
        recipe.sizeImage = c.declared;
        recipe.bits = CountingBytes(c.held);
        recipe.offBitsOverride = c.offBits;
        const Bytes file = BuildBmp(recipe);
        // The block between the file header and the bits: 40 bytes for a plain file, otherwise the
        // offset less the 14 bytes of file header.
        const std::uint64_t headerBytes = c.offBits < 0 ? 40 : static_cast<std::uint64_t>(c.offBits) - 14;
        const std::uint64_t needed = 14 + headerBytes + c.declared;

        // Called only to start the peak afresh; the value it returns belongs to earlier work.
        PeakResidentKilobytesSinceLastCall();
        const long before = ResidentKilobytes();
        CDibSkin dib;
        const ReadResult result = ReadBytes(dib, file);
        // Two rows declare about two gigabytes. Staying under 4 MiB shows that the reader compares
        // the sizes before it fills memory of the declared size.
        EXPECT_LT(PeakResidentKilobytesSinceLastCall() - before, 4 * 1024) << "kilobytes resident at the peak";
        // The outcome counts what the file holds against what its headers
        // need, for a file read with zeros as for one refused.
        CDibSkin again;
        const CDibReadOutcome outcome = ReadOutcome(again, file);
        EXPECT_EQ(outcome.nResult, c.result);
        EXPECT_EQ(outcome.nFileBytesHeld, file.size());
        EXPECT_EQ(outcome.nFileBytesNeeded, needed);
        const bool loads = c.result == R::read;
        ASSERT_EQ(result.loaded, loads);
        if (loads) {
            EXPECT_TRUE(result.boxes.empty());
            ASSERT_EQ(dib.m_dwImageBytes, c.declared);
            // The bits count up from 1 and wrap at 256, so the last byte held is the low byte of
            // the count: 160 for 100000.
            EXPECT_EQ(dib.m_pBits[c.held - 1], static_cast<BYTE>(c.held));
            // Where the file falls short, the last declared byte must be a zero filled in by the
            // reader.
            EXPECT_EQ(dib.m_pBits[c.declared - 1], c.held == c.declared ? static_cast<BYTE>(c.held) : 0);
            continue;
        }
        ASSERT_EQ(result.boxes.size(), 1u);
        // Only files cut short get the two numbers in their message; the refused layouts above
        // show the plain text.
        EXPECT_EQ(result.boxes[0].text, "Error in reading DIB: the file holds " + std::to_string(file.size()) +
                                            " bytes, but its header needs " + std::to_string(needed));
        EXPECT_EQ(result.boxes[0].caption, "CDib::Read");
        ExpectEmpty(dib);
    }
}

TEST(BmpFile, WriteReportsAFullDisk)
{
    CDibSkin dib;
    ASSERT_TRUE(ReadBytes(dib, BuildBmp(Plain24(3, 2))).loaded);
    MessageBoxRecorder recorder;
    CFile full;
    // This device opens normally and fails each write for lack of space, so the error appears in
    // Write and not in Open.
    ASSERT_TRUE(full.Open("/dev/full", CFile::modeWrite));
    EXPECT_FALSE(dib.Write(&full));
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_EQ(recorder.Boxes()[0].text, "Unable to write file, disk is full!");
    EXPECT_EQ(recorder.Boxes()[0].type, MB_OK);
}

TEST(BmpFile, WriteReportsAFileThatWasNotCreated)
{
    CDibSkin dib;
    ASSERT_TRUE(ReadBytes(dib, BuildBmp(Plain24(3, 2))).loaded);
    MessageBoxRecorder recorder;
    CFile output;
    EXPECT_FALSE(output.Open("/nonexistent/dir/out.bmp", CFile::modeCreate | CFile::modeWrite));
    // The failed Open is ignored on purpose, so that Write has to notice the unusable file itself.
    EXPECT_FALSE(dib.Write(&output));
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_EQ(recorder.Boxes()[0].text, "Write error");
}

// Keeps the file header that Write hands over and counts the rest.
class CCountingFile : public CFile {
public:
    void Write(const void* lpBuf, UINT nCount) override
    {
        const auto* bytes = static_cast<const BYTE*>(lpBuf);
        // The header may arrive in several pieces; the loop goes on collecting until it has all 14
        // bytes, then ignores the contents.
        for (UINT i = 0; i < nCount && m_head.size() < sizeof(BITMAPFILEHEADER); ++i)
            m_head.push_back(bytes[i]);
        // Counted in 64 bits, since the file sizes tried here reach the limit of 32.
        m_nBytes += nCount;
    }

    std::vector<BYTE> m_head;
    std::uint64_t m_nBytes = 0;
};

// The largest header block and bits that an image may hold make a file of
// 2^32 + 9 bytes, whose length no BMP header can hold. A file of 2^32 - 1
// bytes is the largest that Write may produce. The blocks are never touched
// by the test, so they cost no memory.
TEST(BmpFile, WriteRefusesAFileLargerThanItsHeaderCanSay)
{
    // The most entries that keep the header block within 2^31 - 1 bytes: 536870901, which makes a
    // block of 0x7FFFFFFC.
    constexpr DWORD kEntries = (0x7FFFFFFF - 40) / 4;
    constexpr DWORD kHeaderBytes = 40 + 4 * kEntries;
    // What is left of 2^32 - 1 after both headers: 0x7FFFFFF5 bytes.
    constexpr DWORD kLargestBits = 0xFFFFFFFFu - 14 - kHeaderBytes;
    // The largest size that fits, one byte more, and the largest bits block that an image may
    // hold.
    for (DWORD bits : {kLargestBits, kLargestBits + 1, 0x7FFFFFFFu}) {
        SCOPED_TRACE(bits);
        std::unique_ptr<CDibSkin> pDib = MakeDib(3, 2, 24, bits);
        CDibSkin& dib = *pDib;
        // The allocation must match the free below. Zeroed memory of this size is normally mapped
        // only when touched, and the test touches just the info header.
        auto* pHeader = static_cast<BITMAPINFOHEADER*>(std::calloc(1, kHeaderBytes));
        ASSERT_NE(pHeader, nullptr);
        *pHeader = *dib.m_pInfoHeader;
        pHeader->biClrUsed = kEntries;
        pHeader->biSizeImage = bits;
        // Only after the header has been copied out of it; the new block then takes its place and
        // belongs to the image.
        std::free(dib.m_pInfoHeader);
        dib.m_pInfoHeader = pHeader;
        // The table begins directly behind the info header, so its pointer has to move with the
        // block.
        dib.m_pColorTable = reinterpret_cast<RGBQUAD*>(pHeader + 1);
        dib.m_dwHeaderBytes = kHeaderBytes;
        dib.m_nColorEntries = static_cast<int>(kEntries);

        MessageBoxRecorder recorder;
        CCountingFile output;
        const bool fits = bits == kLargestBits;
        EXPECT_EQ(dib.Write(&output) == TRUE, fits);
        if (fits) {
            EXPECT_EQ(output.m_nBytes, 0xFFFFFFFFu);
            EXPECT_EQ(FieldAt<DWORD>(output.m_head, 2), 0xFFFFFFFFu);
            EXPECT_EQ(FieldAt<DWORD>(output.m_head, 10), 14 + kHeaderBytes);
            EXPECT_TRUE(recorder.Boxes().empty());
        } else {
            // The size is checked before anything is written, so a refusal leaves no partial file.
            EXPECT_EQ(output.m_nBytes, 0u);
            ASSERT_EQ(recorder.Boxes().size(), 1u);
            EXPECT_EQ(recorder.Boxes()[0].text, "Write error");
        }
    }
}

TEST(BmpFile, WritingAnEmptyImageWritesTheFileHeaderAndFails)
{
    CDibSkin dib;
    MessageBoxRecorder recorder;
    // Starts as true, so the check below fails unless Write's result really came through.
    bool written = true;
    std::vector<BYTE> output = WriteBytes(dib, &written);
    EXPECT_FALSE(written);
    // The 14 bytes of file header go out before the missing image is noticed.
    EXPECT_EQ(output.size(), 14u);
    ASSERT_EQ(recorder.Boxes().size(), 1u);
    EXPECT_EQ(recorder.Boxes()[0].text, "Write error");
}

// The write's outcome says what failed, with the file exception's cause and
// errno, and shows nothing.
TEST(BmpFile, WriteOutcomeSaysWhatFailed)
{
    MessageBoxRecorder recorder;
    CDibSkin empty;
    CFile output;
    // Accepts whatever is written, so the failure can only come from the image being empty.
    ASSERT_TRUE(output.Open("/dev/null", CFile::modeWrite));
    EXPECT_EQ(WriteBmpFile(empty, output).nResult, CDibWriteOutcome::emptyImage);

    // Bits of 2^31 - 1 bytes behind a colour table of 2^31 bytes: more than a
    // header can say. Neither block is touched.
    std::unique_ptr<CDibSkin> pTooLarge = MakeDib(3, 2, 24, 0x7FFFFFFF);
    // Only the count is changed: 0x20000000 entries of 4 bytes claim 2^31 bytes that are not
    // there, so the writer must refuse before it reads the table.
    pTooLarge->m_nColorEntries = 0x20000000;
    CCountingFile counting;
    EXPECT_EQ(WriteBmpFile(*pTooLarge, counting).nResult, CDibWriteOutcome::tooLargeForHeader);
    EXPECT_EQ(counting.m_nBytes, 0u);

    CDibSkin dib;
    ASSERT_TRUE(ReadBytes(dib, BuildBmp(Plain24(3, 2))).loaded);
    CFile full;
    ASSERT_TRUE(full.Open("/dev/full", CFile::modeWrite));
    const CDibWriteOutcome outcome = WriteBmpFile(dib, full);
    EXPECT_EQ(outcome.nResult, CDibWriteOutcome::fileError);
    EXPECT_EQ(outcome.nCause, CFileException::diskFull);
    // The system's own error code is kept beside the library's cause, so a caller can report
    // either.
    EXPECT_EQ(outcome.nOsError, ENOSPC);
    EXPECT_TRUE(recorder.Boxes().empty());
}

TEST(BmpFile, SerializeReadsWhenLoadingAndWritesWhenStoring)
{
    const std::vector<BYTE> input = BuildBmp(Palette8(16, 16));
    TempFile source(input);
    CDibSkin dib;
    {
        CFile file;
        ASSERT_TRUE(file.Open(source.Path(), CFile::modeRead));
        CArchive ar(&file, CArchive::load);
        dib.Serialize(ar);
    }
    EXPECT_EQ(dib.m_nColorEntries, 16);

    TempFile target;
    {
        CFile file;
        ASSERT_TRUE(file.Open(target.Path(), CFile::modeCreate | CFile::modeWrite));
        CArchive ar(&file, CArchive::store);
        dib.Serialize(ar);
    }
    std::vector<BYTE> output = target.Load();
    // Checked first, because the comparison below walks the input by the output's length.
    ASSERT_EQ(output.size(), input.size());
    EXPECT_TRUE(std::equal(output.begin() + 14, output.end(), input.begin() + 14));
}

}  // namespace

namespace {

// A run-length picture of 8193 x 4096 pixels, one more row of pixels than
// the floor of 2^25, in a file of nFileBytes: end-of-line codes fill it.
Bytes RunLengthsBeyondTheFloor(std::size_t nFileBytes)
{
    BmpRecipe recipe = Indexed8(8193, 4096, 2, 2);
    recipe.compression = BI_RLE8;
    recipe.bits.clear();
    const std::size_t headers = BuildBmp(recipe).size();
    recipe.bits.assign(nFileBytes - headers, 0);
    return BuildBmp(recipe);
}

}  // namespace

// Beyond 2^25 pixels a BMP file, like every other, needs a byte past its
// first mebibyte for each 128 of them: the bound itself is read, a byte less refused with the numbers,
// in the window program's words too; lifted, it is read. Beyond 2^28 pixels
// nothing is read, however long the file.
TEST(BmpFile, PictureIsBoundedByTheBytesThatHoldIt)
{
    // 2^20 bytes and 4096 / 128 more.
    const std::size_t bound = 1048608;
    {
        TempFile file(RunLengthsBeyondTheFloor(bound));
        CFile input(file.Path(), CFile::modeRead);
        CDibSkin dib;
        EXPECT_TRUE(ReadBmpFile(dib, input).Succeeded());
        EXPECT_EQ(dib.GetSizeInPixels(), CSize(8193, 4096));
    }
    TempFile file(RunLengthsBeyondTheFloor(bound - 1));
    {
        CFile input(file.Path(), CFile::modeRead);
        CDibSkin dib;
        const CDibReadOutcome outcome = ReadBmpFile(dib, input);
        EXPECT_EQ(outcome.nResult, CDibReadOutcome::beyondPictureBounds);
        EXPECT_EQ(dib.m_pBits, nullptr);
        EXPECT_EQ(DescribePictureBounds(outcome),
                  "the image declares 8193 x 4096 pixels, far more than a file of 1048607 bytes can hold: beyond "
                  "33554432 pixels, each byte past the first 1048576 holds at most 128");
    }
    {
        CFile input(file.Path(), CFile::modeRead);
        CDibSkin dib;
        EXPECT_TRUE(ReadBmpFile(dib, input, false).Succeeded());
    }
    {
        MessageBoxRecorder boxes;
        CFile input(file.Path(), CFile::modeRead);
        CDibSkin dib;
        EXPECT_FALSE(dib.Read(&input));
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text.rfind("Error in reading DIB: the image declares 8193 x 4096 pixels", 0), 0u)
            << boxes.Boxes()[0].text;
    }
    // 16384 x 16385 in a file of 9 MB, more than the other bound needs.
    BmpRecipe tall = Indexed8(16384, 16385, 2, 2);
    tall.compression = BI_RLE8;
    tall.bits.assign(9u << 20, 0);
    TempFile tallFile(BuildBmp(tall));
    CFile input(tallFile.Path(), CFile::modeRead);
    CDibSkin dib;
    const CDibReadOutcome outcome = ReadBmpFile(dib, input);
    EXPECT_EQ(outcome.nResult, CDibReadOutcome::beyondPictureBounds);
    EXPECT_NE(DescribePictureBounds(outcome).find("more than the 268435456 this program treats"), std::string::npos);
}
