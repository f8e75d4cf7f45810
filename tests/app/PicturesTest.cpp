// The toolbar bitmap and the icon as they are built into the program, read
// back by Qt's own BMP and ICO readers and held pixel by pixel against the
// grids they are drawn from, with the colours of the standard palette named
// here once more: a swapped channel, a mirrored row or a lost mask shows.

#include "res/CorvaneResources.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

// What each letter of the grids stands for, red, green, blue.
const std::map<char, QRgb>& LetterColours()
{
    static const std::map<char, QRgb> colours = {
        {'k', qRgb(0, 0, 0)},       {'m', qRgb(128, 0, 0)},   {'G', qRgb(0, 128, 0)},   {'o', qRgb(128, 128, 0)},
        {'n', qRgb(0, 0, 128)},     {'p', qRgb(128, 0, 128)}, {'t', qRgb(0, 128, 128)}, {'s', qRgb(192, 192, 192)},
        {'g', qRgb(128, 128, 128)}, {'r', qRgb(255, 0, 0)},   {'l', qRgb(0, 255, 0)},   {'y', qRgb(255, 255, 0)},
        {'b', qRgb(0, 0, 255)},     {'f', qRgb(255, 0, 255)}, {'c', qRgb(0, 255, 255)}, {'w', qRgb(255, 255, 255)},
    };
    return colours;
}

constexpr QRgb kButtonFace = qRgb(192, 192, 192);

QByteArray AsByteArray(const std::vector<BYTE>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

std::string Hex(QRgb rgba)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(rgba));
    return text;
}

// Every pixel of the picture from (nLeft, 0) against the grid; '.' stands for
// background, which is opaque button face or transparent.
void ExpectPictureOfGrid(const QImage& image, int nLeft, std::span<const std::string_view> grid, bool bTransparentBack)
{
    int nWrong = 0;
    for (int y = 0; y < static_cast<int>(grid.size()); ++y) {
        for (int x = 0; x < static_cast<int>(grid[y].size()); ++x) {
            const char letter = grid[y][x];
            const QRgb got = image.pixel(nLeft + x, y);
            bool bRight = false;
            std::string expected;
            if (letter == '.' && bTransparentBack) {
                bRight = qAlpha(got) == 0;
                expected = "transparent";
            } else {
                const auto found = LetterColours().find(letter);
                ASSERT_TRUE(letter == '.' || found != LetterColours().end()) << "letter '" << letter << "'";
                const QRgb want = letter == '.' ? kButtonFace : found->second;
                bRight = qAlpha(got) == 255 && (got & 0xFFFFFFu) == (want & 0xFFFFFFu);
                expected = Hex(want | 0xFF000000u);
            }
            if (!bRight && ++nWrong <= 5)
                ADD_FAILURE() << "pixel " << x << ", " << y << " ('" << letter << "') is " << Hex(got) << ", not "
                              << expected;
        }
    }
    EXPECT_EQ(nWrong, 0);
}

TEST(PicturesTest, ToolbarBitmapShowsItsButtonGrids)
{
    const auto grids = GetToolbarButtonGrids();
    ASSERT_FALSE(grids.empty());
    QImage image;
    ASSERT_TRUE(image.loadFromData(AsByteArray(GetToolbarBitmapFile()), "BMP"));
    const int nButtonWidth = static_cast<int>(grids[0][0].size());
    ASSERT_EQ(image.width(), nButtonWidth * static_cast<int>(grids.size()));
    ASSERT_EQ(image.height(), static_cast<int>(grids[0].size()));
    for (std::size_t i = 0; i < grids.size(); ++i) {
        SCOPED_TRACE("button " + std::to_string(i));
        ExpectPictureOfGrid(image.convertToFormat(QImage::Format_ARGB32), nButtonWidth * static_cast<int>(i), grids[i],
                            false);
    }
}

TEST(PicturesTest, IconImagesShowTheirGridsWithTheBackgroundTransparent)
{
    const auto grids = GetIconGrids();
    ASSERT_EQ(grids.size(), 2u);
    QByteArray bytes = AsByteArray(GetIconFile());
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "ICO");
    ASSERT_EQ(reader.imageCount(), static_cast<int>(grids.size())) << reader.errorString().toStdString();
    for (std::size_t i = 0; i < grids.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i));
        ASSERT_TRUE(reader.jumpToImage(static_cast<int>(i)));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
        ASSERT_EQ(image.width(), static_cast<int>(grids[i].size()));
        ASSERT_EQ(image.height(), static_cast<int>(grids[i].size()));
        ExpectPictureOfGrid(image.convertToFormat(QImage::Format_ARGB32), 0, grids[i], true);
    }
}

}  // namespace
