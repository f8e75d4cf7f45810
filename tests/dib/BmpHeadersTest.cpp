// The inspection of a BMP file's headers: crafted headers at the bounds of
// every size the reader derives, and the reader, given the same files, coming
// to the same outcome with the same numbers.

#include "dib/BmpHeaders.h"
#include "dib/BmpFile.h"
#include "tests/support/BmpBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using Result = CDibReadOutcome::Result;

struct Headers {
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
};

// The two headers of a picture whose bits start right behind them.
Headers Picture(LONG width, LONG height, WORD bitCount = 24, DWORD offBits = 54)
{
    return Headers{MakeFileHeader(0, offBits), MakeInfoHeader(width, height, bitCount)};
}

template <class Change>
Headers With(Headers headers, Change change)
{
    change(headers);
    return headers;
}

// A bit-fields picture of 2 x 2 pixels that gives its bits' size.
void Masked(Headers& headers, DWORD compression)
{
    headers.info.biCompression = compression;
    headers.info.biSizeImage = 16;
}

struct HeadCase {
    const char* name;
    Headers headers;
    // The first bytes the inspection is given, and the file's length where
    // it is known; a file of that length holds these bytes, then zeros.
    std::size_t nGiven;
    std::optional<std::uint64_t> nLength;
    Result result;
    bool infoHeaderSeen;
    DWORD imageBytes;
    std::uint64_t fileBytesNeeded;
    DWORD colorEntries;
    // Where the result is read: the form of the held pixels, and whether
    // the file holds all its bits.
    DibPixelForm form = DibPixelForm::NoImage;
    bool bitsComplete = false;
};

std::vector<BYTE> HeadBytes(const Headers& headers)
{
    std::vector<BYTE> bytes(kBmpHeadBytes);
    std::memcpy(bytes.data(), &headers.file, sizeof headers.file);
    std::memcpy(bytes.data() + sizeof headers.file, &headers.info, sizeof headers.info);
    return bytes;
}

constexpr std::uint64_t kMiB = 1024 * 1024;
// A 24-bit row 0x15555556 pixels wide takes 0x40000004 bytes: four of them
// come to 0x100000010, 16 bytes once cut to 32 bits.
constexpr LONG kWrappingWidth = 0x15555556;

std::vector<HeadCase> HeadCases()
{
    using R = CDibReadOutcome;
    using F = DibPixelForm;
    const Headers plain = Picture(3, 2);  // rows of 12 bytes, 24 bytes of bits
    return {
        {"WholeFile", plain, 54, 78, R::read, true, 24, 78, 0, F::Plain24BitBottomUp, true},
        {"BytesAfterTheBits", plain, 54, 178, R::read, true, 24, 78, 0, F::Plain24BitBottomUp, true},
        {"BitsAFewBytesShort", plain, 54, 77, R::read, true, 24, 78, 0, F::BitsShorterThanRows, false},
        {"FileHeaderOnlyOfAFileThatGoesOn", plain, 14, std::nullopt, R::read, false, 0, 0, 0},
        {"LengthNotKnown", plain, 54, std::nullopt, R::read, true, 24, 78, 0, F::Plain24BitBottomUp, false},
        {"OneByte", plain, 1, 1, R::tooShortForHeaders, false, 0, 0, 0},
        {"TwoBytesOfAnotherKind", With(plain, [](Headers& h) { h.file.bfType = 0x4B50; }), 2, 2, R::notBitmap, false, 0,
         0, 0},
        {"FileHeaderCutShort", plain, 13, 13, R::tooShortForHeaders, false, 0, 0, 0},
        {"BitsOffsetInsideTheFileHeader", Picture(3, 2, 24, 13), 54, 100, R::bitsOffsetInsideHeaders, false, 0, 0, 0},
        {"BitsOffsetInsideTheInfoHeader", Picture(3, 2, 24, 53), 54, 100, R::bitsOffsetInsideHeaders, true, 0, 0, 0},
        {"HeaderBlockJustBelow2To31", Picture(3, 2, 24, 0x8000000D), 54, std::nullopt, R::read, true, 24,
         14 + 0x7FFFFFFFull + 24, 0, F::Plain24BitBottomUp, false},
        {"HeaderBlockOf2To31", Picture(3, 2, 24, 0x8000000E), 54, std::nullopt, R::blockTooLarge, false, 0, 0, 0},
        {"BitsOffsetNear2To32", Picture(3, 2, 24, 0xFFFFFFFF), 54, 100, R::blockTooLarge, false, 0, 0, 0},
        {"InfoHeaderOf12Bytes", With(plain, [](Headers& h) { h.info.biSize = 12; }), 54, 100, R::infoHeaderSizeNotRead,
         true, 0, 0, 0},
        {"FileEndsInTheInfoHeaderSize", With(plain, [](Headers& h) { h.info.biSize = 124; }), 16, 16,
         R::tooShortForHeaders, true, 0, 0, 0},
        {"InfoHeaderSizeHeldWhole", With(plain, [](Headers& h) { h.info.biSize = 124; }), 18, 18,
         R::infoHeaderSizeNotRead, true, 0, 0, 0},
        {"RowsJustBelow2To31", Picture(65536, 32767, 8, 54 + 1024), 54, std::nullopt, R::read, true, 0x7FFF0000,
         54 + 1024 + 0x7FFF0000ull, 256, F::NotPlain24Bit, false},
        {"RowsOf2To31", Picture(65536, 32768, 8, 54 + 1024), 54, std::nullopt, R::blockTooLarge, true, 0, 0, 0},
        {"RowsWrapping32Bits", Picture(kWrappingWidth, 4), 54, 100, R::blockTooLarge, true, 0, 0, 0},
        {"SizeImageJustBelow2To31", With(plain, [](Headers& h) { h.info.biSizeImage = 0x7FFFFFFF; }), 54, std::nullopt,
         R::read, true, 0x7FFFFFFF, 54 + 0x7FFFFFFFull, 0, F::Plain24BitBottomUp, false},
        {"SizeImageOf2To31", With(plain, [](Headers& h) { h.info.biSizeImage = 0x80000000; }), 54, std::nullopt,
         R::blockTooLarge, true, 0, 0, 0},
        {"TopDownWithoutSizeImage", Picture(3, -2), 54, 78, R::blockTooLarge, true, 0, 0, 0},
        {"TopDownWithSizeImage", With(Picture(3, -2), [](Headers& h) { h.info.biSizeImage = 24; }), 54, 78, R::read,
         true, 24, 78, 0, F::TopDown, true},
        {"CompressedSizeFromTheFileLength",
         With(Picture(4, 2, 8, 54 + 1024),
              [](Headers& h) {
                  h.info.biCompression = BI_RLE8;
                  h.file.bfSize = 54 + 1024 + 12;
              }),
         54, 54 + 1024 + 12, R::read, true, 12, 54 + 1024 + 12, 256, F::NotPlain24Bit, true},
        {"CompressedWithFileLengthBelowTheBitsOffset",
         With(Picture(4, 2, 8, 54 + 1024),
              [](Headers& h) {
                  h.info.biCompression = BI_RLE8;
                  h.file.bfSize = 100;
              }),
         54, 2000, R::blockTooLarge, true, 0, 0, 0},
        {"BitsOffsetFarPastTheEnd", Picture(3, 2, 24, 54 + kMiB), 54, 54, R::bitsOffsetPastEnd, true, 24, 78 + kMiB, 0},
        {"BitsOffsetJustPastTheEnd", Picture(3, 2, 24, 154), 54, 100, R::read, true, 24, 178, 0, F::BitsShorterThanRows,
         false},
        {"ColorTablePastTheBits", Picture(4, 2, 8, 58), 54, 100, R::colorTablePastBits, true, 8, 66, 256},
        {"ColorCountWrapping32Bits", With(plain, [](Headers& h) { h.info.biClrUsed = 0xFFFFFFFF; }), 54, 78,
         R::colorTablePastBits, true, 24, 78, 0xFFFFFFFF},
        {"BitsFarShort", Picture(1000, 1000), 54, 54 + 1000, R::fileCutShort, true, 3000000, 3000054, 0},
    };
}

class BmpHeadersTable : public testing::TestWithParam<HeadCase> {};

TEST_P(BmpHeadersTable, SayWhatTheReaderTakes)
{
    const HeadCase& c = GetParam();
    const std::vector<BYTE> head = HeadBytes(c.headers);
    const CBmpHeaders headers = InspectBmpHeaders(head.data(), c.nGiven, c.nLength);
    EXPECT_EQ(headers.nResult, c.result);
    EXPECT_EQ(headers.bInfoHeaderSeen, c.infoHeaderSeen);
    EXPECT_EQ(headers.nImageBytes, c.imageBytes);
    EXPECT_EQ(headers.nFileBytesNeeded, c.fileBytesNeeded);
    EXPECT_EQ(headers.nColorEntries, c.colorEntries);
    if (c.result == CDibReadOutcome::read && c.infoHeaderSeen) {
        EXPECT_EQ(headers.eHeldPixelForm, c.form);
        EXPECT_EQ(headers.bBitsComplete, c.bitsComplete);
    }
    if (c.nGiven >= sizeof(BITMAPFILEHEADER) && c.result != CDibReadOutcome::notBitmap) {
        // Copied out of the packed file header, which binds no reference.
        const DWORD offBits = c.headers.file.bfOffBits;
        EXPECT_EQ(headers.nBitsOffset, offBits);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BmpHeadersTable, testing::ValuesIn(HeadCases()),
                         [](const testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

// The cases of a file that a test can write: those of a known length.
std::vector<HeadCase> FileCases()
{
    std::vector<HeadCase> cases;
    for (const HeadCase& c : HeadCases())
        if (c.nLength)
            cases.push_back(c);
    return cases;
}

class BmpHeadersOfAFile : public testing::TestWithParam<HeadCase> {};

// The reader goes by the inspection; given a file of the case's length, it
// refuses or takes it for the same reason and with the same numbers.
TEST_P(BmpHeadersOfAFile, ReaderComesToTheSameOutcome)
{
    const HeadCase& c = GetParam();
    std::vector<BYTE> bytes = HeadBytes(c.headers);
    bytes.resize(*c.nLength);
    const CBmpHeaders headers = InspectBmpHeaders(bytes.data(), std::min(bytes.size(), kBmpHeadBytes), *c.nLength);
    TempFile file(bytes);
    CFile input;
    ASSERT_TRUE(input.Open(file.Path(), CFile::modeRead));
    CDib dib;
    const CDibReadOutcome outcome = ReadBmpFile(dib, input, false);
    EXPECT_EQ(outcome.nResult, headers.nResult);
    EXPECT_EQ(outcome.nBitsOffset, headers.nBitsOffset);
    EXPECT_EQ(outcome.nInfoHeaderBytes, headers.nInfoHeaderBytes);
    EXPECT_EQ(outcome.nFileBytesNeeded, headers.nFileBytesNeeded);
    EXPECT_EQ(outcome.nColorEntries, headers.nColorEntries);
    if (outcome.Succeeded()) {
        EXPECT_EQ(dib.m_dwImageBytes, headers.nImageBytes);
        EXPECT_EQ(dib.m_pInfoHeader->biSizeImage, headers.bmiHeader.biSizeImage);
        EXPECT_EQ(dib.m_nColorEntries, static_cast<int>(headers.nColorEntries));
        EXPECT_EQ(dib.m_dwHeaderBytes, headers.nHeaderBlockBytes);
        EXPECT_EQ(GetDibHeaderBytesToWrite(dib), headers.nHeaderBytesToWrite);
        // The reader holds the bits the file lacks as 0: all rows are there.
        if (headers.eHeldPixelForm == DibPixelForm::Plain24BitBottomUp) {
            EXPECT_EQ(dib.GetPixelForm(), DibPixelForm::Plain24BitBottomUp);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BmpHeadersOfAFile, testing::ValuesIn(FileCases()),
                         [](const testing::TestParamInfo<HeadCase>& info) { return std::string(info.param.name); });

// An empty file, whose bytes may be no more than a null pointer.
TEST(BmpHeaders, EmptyFileIsTooShort)
{
    const CBmpHeaders headers = InspectBmpHeaders(nullptr, 0, 0);
    EXPECT_EQ(headers.nResult, CDibReadOutcome::tooShortForHeaders);
    EXPECT_FALSE(headers.bInfoHeaderSeen);
}

// What the writer would put behind the file header, and whether the reader
// changes the info header it was given: the two things that tell a file
// written back as it is.
TEST(BmpHeaders, TellWhatTheWriterKeepsOfTheHeaderBlock)
{
    struct Case {
        const char* name;
        Headers headers;
        std::uint64_t headerBytesToWrite;
        bool sizeImageFilledIn;
    };
    const Case cases[] = {
        {"NoColorTable", Picture(3, 2, 24, 54 + 8), 40, false},
        {"DefaultPalette", Picture(4, 2, 8, 54 + 1024), 40 + 1024, false},
        {"ColorsUsed", With(Picture(4, 2, 8, 54 + 12), [](Headers& h) { h.info.biClrUsed = 3; }), 52, false},
        {"MasksInTheBlock", With(Picture(2, 2, 32, 54 + 12), [](Headers& h) { Masked(h, BI_BITFIELDS); }), 52, false},
        {"MasksWithoutRoom", With(Picture(2, 2, 32, 54 + 8), [](Headers& h) { Masked(h, BI_BITFIELDS); }), 40, false},
        {"AlphaMasksInTheBlock", With(Picture(2, 2, 32, 54 + 16), [](Headers& h) { Masked(h, BI_ALPHABITFIELDS); }), 56,
         false},
        {"CompressedWithoutSizeImage",
         With(Picture(4, 2, 8, 54 + 1024),
              [](Headers& h) {
                  h.info.biCompression = BI_RLE8;
                  h.file.bfSize = 54 + 1024 + 12;
              }),
         40 + 1024, true},
        // bfSize at the bits offset leaves a size of 0, which is the file's.
        {"CompressedWithNoBits",
         With(Picture(4, 2, 8, 54 + 1024),
              [](Headers& h) {
                  h.info.biCompression = BI_RLE8;
                  h.file.bfSize = 54 + 1024;
              }),
         40 + 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<BYTE> head = HeadBytes(c.headers);
        const CBmpHeaders headers = InspectBmpHeaders(head.data(), head.size(), std::nullopt);
        ASSERT_TRUE(headers.Succeeded());
        EXPECT_EQ(headers.nHeaderBytesToWrite, c.headerBytesToWrite);
        EXPECT_EQ(headers.bSizeImageFilledIn, c.sizeImageFilledIn);
    }
}

}  // namespace
