// The public BMP suite read, written back, drawn and handed to ImageMagick.
// Each test loops over the suite's files and names the file in every failure.

#include "BmpSuite.h"

#include "dib/Dib.h"
#include "platform/1-core/File.h"
#include "platform/2-gdi/Gdi.h"
#include "platform/2-gdi/MemoryDC.h"
#include "tests/support/BmpBuilder.h"

#include <gtest/gtest.h>

#include <QImage>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Images bigger than this are written to /dev/null only: the damaged files
// that declare gigabytes of bits must still write, but their bytes are not
// worth keeping.
constexpr DWORD kLargestKeptImage = 64u << 20;

const std::set<DWORD> kRefusedHeaderSizes = {12, 16, 52, 56, 64, 108, 124};

#define SKIP_WITHOUT_SUITE() \
    if (!SuitePresent())     \
    GTEST_SKIP() << "The BMP suite is not in " << SuiteDir() << "; the suite's checks are skipped"

BOOL ReadDib(const fs::path& path, CDib& dib)
{
    CFile file;
    if (!file.Open(path.c_str(), CFile::modeRead))
        return FALSE;
    return dib.Read(&file);
}

BOOL WriteDib(const char* path, CDib& dib)
{
    CFile file;
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite))
        return FALSE;
    const BOOL written = dib.Write(&file);
    file.Close();
    return written;
}

bool InFolder(const SuiteFile& file, const char* folder) { return file.name.rfind(folder, 0) == 0; }

std::vector<SuiteFile> ClassicHeaderFiles()
{
    std::vector<SuiteFile> files;
    for (const SuiteFile& file : SuiteFiles()) {
        if ((InFolder(file, "g/") || InFolder(file, "q/")) && ParseBmp(SuiteDir() / file.name).info.biSize == 40)
            files.push_back(file);
    }
    return files;
}

void ExpectEmpty(const CDib& dib)
{
    EXPECT_EQ(dib.GetSizeInPixels(), CSize(0, 0));
    EXPECT_EQ(dib.m_pInfoHeader, nullptr);
    EXPECT_EQ(dib.m_pBits, nullptr);
    EXPECT_EQ(dib.m_dwImageBytes, 0u);
    EXPECT_EQ(dib.m_nColorEntries, 0);
}

void ExpectOneReadError(const MessageBoxRecorder& boxes)
{
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    // A file that holds too little of what it declares says how much.
    const CString& text = boxes.Boxes()[0].text;
    if (text != "Error in reading DIB") {
        EXPECT_EQ(text.rfind("Error in reading DIB: the file holds ", 0), 0u) << text;
    }
    EXPECT_EQ(boxes.Boxes()[0].caption, "CDib::Read");
    EXPECT_EQ(boxes.Boxes()[0].type, MB_OK);
}

// How far a drawn channel may be from the reference: a channel of fewer
// than 8 bits may be widened by rounding or by repeating its bits, and one
// of more than 8 may be rounded or cut.
int ChannelTolerance(DWORD mask)
{
    if (mask == 0)
        return 0;
    const int width = 32 - std::countl_zero(mask) - std::countr_zero(mask);
    if (width < 8)
        return (1 << (8 - width)) - 1;
    return width > 8 ? 1 : 0;
}

std::vector<int> TolerancesOf(const RawBmp& bmp)
{
    DWORD masks[3] = {0xFF0000, 0xFF00, 0xFF};
    if (bmp.info.biBitCount == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    if (GetDibMaskBytes(bmp.info.biCompression) != 0 &&
        bmp.HeaderBlockBytes() >= 40 + GetDibMaskBytes(bmp.info.biCompression)) {
        for (int i = 0; i < 3; ++i)
            masks[i] = bmp.ReadDword(54 + 4 * i);
    }
    if (bmp.info.biBitCount <= 8 || bmp.info.biBitCount == 24)
        return {0, 0, 0};
    return {ChannelTolerance(masks[0]), ChannelTolerance(masks[1]), ChannelTolerance(masks[2])};
}

// Empty when the device shows the reference. Pixels that the reference
// leaves fully transparent are the ones a run-length stream leaves
// undefined; the device keeps its white there. In a picture with an alpha
// mask they are pixels whose colour the reference did not keep, and the
// device shows whatever colour the bits hold.
std::string CompareWithReference(const CMemoryDC& dc, const QImage& reference, const std::vector<int>& tolerance,
                                 bool runLengths, bool alphaMask)
{
    if (reference.width() != dc.GetWidth() || reference.height() != dc.GetHeight())
        return "size differs";
    int mismatches = 0;
    std::ostringstream first;
    for (int y = 0; y < dc.GetHeight(); ++y) {
        for (int x = 0; x < dc.GetWidth(); ++x) {
            const QRgb wanted = reference.pixel(x, y);
            const DWORD drawn = dc.GetPixel(x, y);
            bool same;
            if (runLengths && qAlpha(wanted) == 0) {
                same = drawn == 0xFFFFFF;
            } else if (alphaMask && qAlpha(wanted) == 0) {
                same = true;
            } else {
                const int deltas[3] = {std::abs(qRed(wanted) - static_cast<int>((drawn >> 16) & 0xFF)),
                                       std::abs(qGreen(wanted) - static_cast<int>((drawn >> 8) & 0xFF)),
                                       std::abs(qBlue(wanted) - static_cast<int>(drawn & 0xFF))};
                same = deltas[0] <= tolerance[0] && deltas[1] <= tolerance[1] && deltas[2] <= tolerance[2];
            }
            if (!same && mismatches++ == 0)
                first << "first at (" << x << ", " << y << "): drawn " << std::hex << drawn << ", reference "
                      << (wanted & 0xFFFFFF) << std::dec;
        }
    }
    if (mismatches == 0)
        return "";
    return std::to_string(mismatches) + " pixels differ, " + first.str();
}

// Runs a command and returns its standard output and exit status.
std::vector<BYTE> RunCommand(const std::string& command, int& status)
{
    std::vector<BYTE> output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    BYTE buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.insert(output.end(), buffer, buffer + got);
    status = ::pclose(pipe);
    return output;
}

struct ConvertResult {
    int status = 0;
    std::string errors;
    QImage image;
};

ConvertResult ConvertWithImageMagick(const std::string& path)
{
    ConvertResult result;
    TempFile errors;
    const std::vector<BYTE> png = RunCommand("convert '" + path + "' png:- 2>'" + errors.Path() + "'", result.status);
    const std::vector<BYTE> text = errors.Load();
    result.errors.assign(text.begin(), text.end());
    result.image =
        QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG").convertToFormat(QImage::Format_ARGB32);
    return result;
}

bool ImageMagickPresent()
{
    int status = 0;
    RunCommand("convert -version >/dev/null 2>&1", status);
    return status == 0;
}

TEST(BmpSuiteTest, ClassicHeaderFilesLoadWithTheirCounts)
{
    SKIP_WITHOUT_SUITE();
    const std::vector<SuiteFile> files = ClassicHeaderFiles();
    ASSERT_FALSE(files.empty());
    for (const SuiteFile& file : files) {
        SCOPED_TRACE(file.name);
        const RawBmp bmp = ParseBmp(SuiteDir() / file.name);
        MessageBoxRecorder boxes;
        CDibSkin dib;
        ASSERT_TRUE(ReadDib(SuiteDir() / file.name, dib));
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(dib.GetSizeInPixels(), CSize(bmp.info.biWidth, bmp.info.biHeight));
        EXPECT_EQ(dib.m_nColorEntries, ExpectedColorEntries(bmp));
        EXPECT_EQ(dib.m_dwImageBytes, ExpectedImageBytes(bmp));
        EXPECT_EQ(dib.m_dwHeaderBytes, bmp.HeaderBlockBytes());
        EXPECT_EQ(dib.m_hPalette != nullptr, dib.m_nColorEntries != 0);
        // The bits are the file's bytes from bfOffBits on, as many as it holds.
        const std::size_t held = std::min<std::size_t>(dib.m_dwImageBytes, bmp.bytes.size() - bmp.file.bfOffBits);
        EXPECT_EQ(std::memcmp(dib.m_pBits, bmp.bytes.data() + bmp.file.bfOffBits, held), 0);
    }
}

TEST(BmpSuiteTest, WrittenFilesHaveThePlainLayoutAndReadBack)
{
    SKIP_WITHOUT_SUITE();
    for (const SuiteFile& file : ClassicHeaderFiles()) {
        SCOPED_TRACE(file.name);
        MessageBoxRecorder boxes;
        CDibSkin dib;
        ASSERT_TRUE(ReadDib(SuiteDir() / file.name, dib));
        TempFile written;
        ASSERT_TRUE(WriteDib(written.Path(), dib));
        EXPECT_TRUE(boxes.Boxes().empty());

        const RawBmp out = ParseBmp(written.Path());
        const DWORD tableEnd = 40 + 4 * static_cast<DWORD>(dib.m_nColorEntries);
        const DWORD maskBytes = GetDibMaskBytes(dib.m_pInfoHeader->biCompression);
        const bool masks = maskBytes != 0 && tableEnd + maskBytes <= dib.m_dwHeaderBytes;
        const DWORD headerBytes = tableEnd + (masks ? maskBytes : 0);
        ASSERT_EQ(out.bytes.size(), 14 + headerBytes + dib.m_dwImageBytes);
        // Copied out of the packed record, whose fields are not aligned.
        const WORD type = out.file.bfType;
        const DWORD fileSize = out.file.bfSize;
        const WORD reserved1 = out.file.bfReserved1;
        const WORD reserved2 = out.file.bfReserved2;
        const DWORD offBits = out.file.bfOffBits;
        EXPECT_EQ(type, kBitmapSignature);
        EXPECT_EQ(fileSize, out.bytes.size());
        EXPECT_EQ(reserved1, 0);
        EXPECT_EQ(reserved2, 0);
        EXPECT_EQ(offBits, 14 + headerBytes);
        EXPECT_EQ(std::memcmp(out.bytes.data() + 14, dib.m_pInfoHeader, headerBytes), 0);
        EXPECT_EQ(std::memcmp(out.bytes.data() + 14 + headerBytes, dib.m_pBits, dib.m_dwImageBytes), 0);

        CDibSkin again;
        ASSERT_TRUE(ReadDib(written.Path(), again));
        EXPECT_EQ(again.m_nColorEntries, dib.m_nColorEntries);
        EXPECT_EQ(again.m_dwImageBytes, dib.m_dwImageBytes);
        EXPECT_EQ(again.m_dwHeaderBytes, headerBytes);
        EXPECT_EQ(std::memcmp(again.m_pInfoHeader, dib.m_pInfoHeader, tableEnd), 0);
        EXPECT_EQ(std::memcmp(again.m_pBits, dib.m_pBits, dib.m_dwImageBytes), 0);
        EXPECT_TRUE(boxes.Boxes().empty());
    }
}

TEST(BmpSuiteTest, OtherInfoHeaderSizesAreRefused)
{
    SKIP_WITHOUT_SUITE();
    int refused = 0;
    for (const SuiteFile& file : SuiteFiles()) {
        const RawBmp bmp = ParseBmp(SuiteDir() / file.name);
        if (!kRefusedHeaderSizes.count(bmp.info.biSize))
            continue;
        SCOPED_TRACE(file.name);
        // An image loaded before is gone after the failed read, too.
        CDibSkin dib;
        ASSERT_TRUE(ReadDib(SuiteDir() / "g/rgb24.bmp", dib));
        MessageBoxRecorder boxes;
        EXPECT_FALSE(ReadDib(SuiteDir() / file.name, dib));
        ExpectOneReadError(boxes);
        ExpectEmpty(dib);
        ++refused;
    }
    EXPECT_GT(refused, 20);
}

TEST(BmpSuiteTest, LoadedFilesDrawAsTheirReferences)
{
    SKIP_WITHOUT_SUITE();
    int compared = 0;
    for (const SuiteFile& file : ClassicHeaderFiles()) {
        SCOPED_TRACE(file.name);
        const RawBmp bmp = ParseBmp(SuiteDir() / file.name);
        MessageBoxRecorder boxes;
        CDibSkin dib;
        ASSERT_TRUE(ReadDib(SuiteDir() / file.name, dib));
        const CSize size = dib.GetSizeInPixels();
        CMemoryDC dc(size.cx, std::abs(size.cy));
        EXPECT_TRUE(dib.Draw(&dc, CPoint(0, 0), size));

        if (!IsDrawableForm(bmp.info)) {
            // 2- and 64-bit pixels and the compressions beyond bit fields are
            // not drawn at all: the device keeps its white.
            EXPECT_TRUE(InFolder(file, "q/"));
            for (int y = 0; y < dc.GetHeight(); ++y) {
                for (int x = 0; x < dc.GetWidth(); ++x)
                    ASSERT_EQ(dc.GetPixel(x, y), 0xFFFFFFu);
            }
            continue;
        }
        std::vector<std::string> differences;
        bool matched = false;
        for (const std::string& name : file.references) {
            const QImage reference = QImage(QString::fromStdString((SuiteDir() / "reference" / name).string()))
                                         .convertToFormat(QImage::Format_ARGB32);
            const std::string difference =
                CompareWithReference(dc, reference, TolerancesOf(bmp),
                                     bmp.info.biCompression == BI_RLE8 || bmp.info.biCompression == BI_RLE4,
                                     bmp.info.biCompression == BI_ALPHABITFIELDS);
            matched = matched || difference.empty();
            differences.push_back(name + ": " + difference);
        }
        std::string all;
        for (const std::string& difference : differences)
            all += difference + "; ";
        EXPECT_TRUE(matched) << all;
        ++compared;
    }
    EXPECT_GT(compared, 30);
}

TEST(BmpSuiteTest, BadFilesLoadOrFailCleanly)
{
    SKIP_WITHOUT_SUITE();
    for (const SuiteFile& file : SuiteFiles()) {
        if (!InFolder(file, "b/"))
            continue;
        SCOPED_TRACE(file.name);
        MessageBoxRecorder boxes;
        CDibSkin dib;
        if (!ReadDib(SuiteDir() / file.name, dib)) {
            ExpectOneReadError(boxes);
            ExpectEmpty(dib);
            continue;
        }
        EXPECT_TRUE(boxes.Boxes().empty());
        // Drawn at its own size, shrunk, and through a small clip: only the
        // device's pixels are ever converted.
        CMemoryDC dc(64, 64);
        EXPECT_TRUE(dib.Draw(&dc, CPoint(0, 0), dib.GetSizeInPixels()));
        EXPECT_TRUE(dib.Draw(&dc, CPoint(0, 0), CSize(64, 64)));
        dc.SetClipRect(CRect(10, 10, 12, 12));
        EXPECT_TRUE(dib.Draw(&dc, CPoint(-5, -5), dib.GetSizeInPixels()));
        for (int y = 0; y < 64; ++y)
            (void)dc.GetPixel(63, y);

        TempFile written;
        const bool keep = dib.m_dwImageBytes <= kLargestKeptImage;
        EXPECT_TRUE(WriteDib(keep ? written.Path() : "/dev/null", dib));
        EXPECT_TRUE(boxes.Boxes().empty());
        if (keep) {
            CDibSkin again;
            if (ReadDib(written.Path(), again)) {
                EXPECT_EQ(again.m_dwImageBytes, dib.m_dwImageBytes);
                EXPECT_EQ(std::memcmp(again.m_pBits, dib.m_pBits, dib.m_dwImageBytes), 0);
            }
        }
    }
}

// TRUE when a run-length stream gives every pixel of the picture a value:
// each line full, every line there, and no move over pixels. What a stream
// leaves undefined (the suite's "trns" and "cut" files) other programs fill
// as they like, or they refuse the file.
bool RunLengthsGiveEveryPixel(const BYTE* pBits, std::size_t size, bool fourBit, LONG width, LONG height)
{
    std::size_t at = 0;
    std::int64_t x = 0;
    std::int64_t lines = 0;
    while (at + 2 <= size) {
        const BYTE count = pBits[at];
        const BYTE code = pBits[at + 1];
        at += 2;
        if (count != 0) {
            x += count;
        } else if (code == 0) {  // the end of a line
            if (x < width)
                return false;
            x = 0;
            ++lines;
        } else if (code == 1) {  // the end of the picture
            return lines == height || (lines == height - 1 && x >= width);
        } else if (code == 2) {  // a move right and down
            return false;
        } else {
            // As many pixels as the code says, one by one, padded to a word.
            x += code;
            const std::size_t bytes = fourBit ? (code + 1u) / 2 : code;
            at += (bytes + 1) & ~std::size_t{1};
        }
    }
    return false;
}

// The forms that every BMP reader takes: 1-, 4-, 8- and 24-bit pixels, 16-
// and 32-bit ones plain or with bit fields, run-length streams of 8- and
// 4-bit pixels that give every pixel, and a table of no more colours than the
// bit count can index (256 at most, also beside pixels that need none). A
// copy we wrote in one of them must open in another program as we read it.
bool IsCommonForm(const CDib& dib)
{
    const BITMAPINFOHEADER& info = *dib.m_pInfoHeader;
    if (!IsDrawableForm(info) || info.biCompression == BI_ALPHABITFIELDS)
        return false;
    if ((info.biCompression == BI_RLE8 || info.biCompression == BI_RLE4) &&
        !RunLengthsGiveEveryPixel(dib.m_pBits, dib.m_dwImageBytes, info.biCompression == BI_RLE4, info.biWidth,
                                  info.biHeight))
        return false;
    return dib.m_nColorEntries <= (info.biBitCount > 8 ? 256 : 1 << info.biBitCount);
}

// Empty when another program's picture shows what the device shows. A
// channel of other than 8 bits may be widened or cut by the program's own
// rule, up to one step of the channel either way.
std::string CompareWithPeer(const CMemoryDC& dc, const QImage& picture, const std::vector<int>& tolerance)
{
    if (picture.width() != dc.GetWidth() || picture.height() != dc.GetHeight())
        return "size differs";
    int mismatches = 0;
    std::ostringstream first;
    for (int y = 0; y < dc.GetHeight(); ++y) {
        for (int x = 0; x < dc.GetWidth(); ++x) {
            const QRgb shown = picture.pixel(x, y);
            const DWORD drawn = dc.GetPixel(x, y);
            const int deltas[3] = {std::abs(qRed(shown) - static_cast<int>((drawn >> 16) & 0xFF)),
                                   std::abs(qGreen(shown) - static_cast<int>((drawn >> 8) & 0xFF)),
                                   std::abs(qBlue(shown) - static_cast<int>(drawn & 0xFF))};
            bool same = true;
            for (int i = 0; i < 3; ++i)
                same = same && deltas[i] <= (tolerance[i] == 0 ? 0 : 2 * tolerance[i] + 1);
            if (!same && mismatches++ == 0)
                first << "first at (" << x << ", " << y << "): drawn " << std::hex << drawn << ", shown "
                      << (shown & 0xFFFFFF) << std::dec;
        }
    }
    if (mismatches == 0)
        return "";
    return std::to_string(mismatches) + " pixels differ, " + first.str();
}

// Our written copy of each file in a common form opens in ImageMagick
// without a complaint and shows what our own reader draws, whatever
// ImageMagick makes of the original (a file whose bfSize is not its length,
// for one, is refused by some versions and read with a warning by others).
TEST(BmpSuiteTest, WrittenFilesOpenInImageMagick)
{
    SKIP_WITHOUT_SUITE();
    if (!ImageMagickPresent())
        GTEST_SKIP() << "ImageMagick's convert is not installed; the check of written files is skipped";
    int checked = 0;
    int wrongLengths = 0;
    for (const SuiteFile& file : ClassicHeaderFiles()) {
        SCOPED_TRACE(file.name);
        MessageBoxRecorder boxes;
        CDibSkin dib;
        ASSERT_TRUE(ReadDib(SuiteDir() / file.name, dib));
        if (!IsCommonForm(dib))
            continue;
        TempFile written;
        ASSERT_TRUE(WriteDib(written.Path(), dib));
        const RawBmp out = ParseBmp(written.Path());

        const ConvertResult converted = ConvertWithImageMagick(written.Path());
        EXPECT_EQ(converted.status, 0);
        EXPECT_EQ(converted.errors, "");
        const CSize size = dib.GetSizeInPixels();
        CMemoryDC dc(size.cx, std::abs(size.cy));
        ASSERT_TRUE(dib.Draw(&dc, CPoint(0, 0), size));
        EXPECT_EQ(CompareWithPeer(dc, converted.image, TolerancesOf(out)), "");
        ++checked;
        const RawBmp original = ParseBmp(SuiteDir() / file.name);
        const DWORD declaredSize = original.file.bfSize;
        wrongLengths += declaredSize != original.bytes.size() ? 1 : 0;
    }
    EXPECT_GT(checked, 30);
    // The copies checked include some of files whose bfSize is wrong.
    EXPECT_GE(wrongLengths, 1);
}

}  // namespace
