/*
 * Puts packed DIB blocks on the clipboard through a data source and reads them back through Qt's
 * mime data, as a pasting program would. The parameterised test compares the BMP and PNG forms of
 * each block with what the block was built to give. The replace tests then check what a later
 * copy, or a source without a picture, does to the content already there. The clipboard is shared
 * by the whole process, so a test that reads it first makes its own copy.
 */
#include "platform/5-clipboard/OleDataSource.h"
#include "platform/5-clipboard/private/DibMimeData.h"

#include "DibBlocks.h"
#include "tests/support/QtTestApp.h"

#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

using dibtest::CBlockCase;

QByteArray AsBytes(const std::vector<BYTE>& bytes)
{
    // The length is passed along because the bytes hold zeros, which would otherwise end the array
    // early.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

void CopyToClipboard(const std::vector<BYTE>& block)
{
    // Not deleted here: once SetClipboard has run, the source lives until other content replaces
    // it.
    auto* pSource = new COleDataSource;
    pSource->CacheGlobalData(CF_DIB, dibtest::ToGlobal(block));
    pSource->SetClipboard();
}

class ClipboardTest : public ::testing::TestWithParam<CBlockCase> {
protected:
    void SetUp() override { dibtest::TestApplication(); }
};

TEST_P(ClipboardTest, OffersTheBlockAsBmpFileAndPng)
{
    const CBlockCase& c = GetParam();
    CopyToClipboard(c.block);

    const QMimeData* pData = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pData->formats(), QStringList({"image/bmp", "image/png"}));
    EXPECT_EQ(pData->data("image/bmp"), AsBytes(dibtest::ExpectedBmpFile(c)));

    const QByteArray png = pData->data("image/png");
    // Blocks such as Truncated still offer image/png among their formats, but its data comes back
    // empty.
    if (c.pixels.empty()) {
        EXPECT_TRUE(png.isEmpty());
        return;
    }
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    const QImage image = QImage::fromData(png, "PNG");
    ASSERT_EQ(image.width(), c.width);
    ASSERT_EQ(image.height(), c.height);
    for (int y = 0; y < c.height; ++y) {
        // The mask drops the alpha byte. Pixels are listed row by row from the top: in Plain24, 3
        // wide, x 1 and y 1 give index 4, 0xABCDEF.
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(image.pixel(x, y) & 0xFFFFFF, c.pixels[std::size_t(y * c.width + x)]) << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Blocks, ClipboardTest, ::testing::ValuesIn(dibtest::AllCases()),
                         [](const auto& info) { return info.param.name; });

// The next copy replaces the clipboard's content; the earlier data source and
// its block are released then (the sanitizer build sees a leak or a double
// free otherwise).
TEST(ClipboardReplaceTest, SecondCopyReplacesTheFirst)
{
    dibtest::TestApplication();
    const CBlockCase first = dibtest::Plain24();
    CopyToClipboard(first.block);

    const CBlockCase second = dibtest::Palette8();
    CopyToClipboard(second.block);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("image/bmp"), AsBytes(dibtest::ExpectedBmpFile(second)));
}

// The PNG of a large copy is still being made when the next copy replaces
// it: the worker is told to stop and gives no PNG, and the new copy's PNG is
// made in full.
TEST(ClipboardReplaceTest, SecondCopyCancelsTheFirstPng)
{
    dibtest::TestApplication();
    // Rows of 18,000 bytes by 4,000 make 72 million bytes, which keeps the worker busy until the
    // second copy; a small block might be finished by then.
    CopyToClipboard(dibtest::Large24().block);
    const auto* pFirst = dynamic_cast<const CDibMimeData*>(QGuiApplication::clipboard()->mimeData());
    ASSERT_NE(pFirst, nullptr);
    // Held as a copy, since the second copy releases the mime data that pFirst points to.
    QFuture<QByteArray> firstPng = pFirst->PngFuture();

    const CBlockCase second = dibtest::Plain24();
    CopyToClipboard(second.block);
    firstPng.waitForFinished();
    EXPECT_TRUE(firstPng.isCanceled());
    EXPECT_EQ(firstPng.resultCount(), 0);
    const QImage image = QImage::fromData(QGuiApplication::clipboard()->mimeData()->data("image/png"), "PNG");
    EXPECT_EQ(image.size(), QSize(second.width, second.height));
}

TEST(ClipboardReplaceTest, SourceWithoutPictureLeavesTheClipboardAlone)
{
    dibtest::TestApplication();
    const CBlockCase c = dibtest::Plain24();
    CopyToClipboard(c.block);

    auto* pSource = new COleDataSource;
    pSource->CacheGlobalData(CF_DIB + 1, GlobalAlloc(GMEM_FIXED, 16));
    pSource->SetClipboard();
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("image/bmp"), AsBytes(dibtest::ExpectedBmpFile(c)));
}

// The handle check shows only that the second block took the first one's place; a first block left
// unfreed shows as a leak in the sanitizer build.
TEST(ClipboardReplaceTest, CachingAFormatAgainFreesTheEarlierBlock)
{
    COleDataSource source;
    source.CacheGlobalData(CF_DIB, GlobalAlloc(GMEM_FIXED, 8));
    HGLOBAL hSecond = GlobalAlloc(GMEM_FIXED, 8);
    source.CacheGlobalData(CF_DIB, hSecond);
    EXPECT_EQ(source.GetCachedData(CF_DIB), hSecond);
}

}  // namespace
