/*
 * Builds small BMP files in memory from a recipe and gives tests a scratch file and a message box
 * recorder. The recipe makers fill in size, depth and counting pixel bytes; BuildBmp then lays out
 * the headers, palette, gap and pixels, so a test can alter any recipe field in between, even into
 * a malformed file.
 */
#include "tests/support/BmpBuilder.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

Bytes BuildBmp(const BmpRecipe& recipe)
{
    BITMAPINFOHEADER info =
        MakeInfoHeader(recipe.width, recipe.height, recipe.bitCount, recipe.compression, recipe.clrUsed);
    info.biSize = recipe.infoSize;
    info.biSizeImage = recipe.sizeImage;
    info.biXPelsPerMeter = 2835;  // 72 dots per inch
    info.biYPelsPerMeter = 2835;
    Bytes block;
    AppendBytes(block, &info, sizeof info);
    // A longer header is padded with zeros; a size below the structure's changes only biSize, as
    // the whole structure is still written.
    if (recipe.infoSize > sizeof info)
        block.resize(recipe.infoSize, 0);
    for (int i = 0; i < recipe.colorEntries; ++i) {
        // Channels wrap at 256: entry 100 has blue 100, green 44 and red 188.
        RGBQUAD color{static_cast<BYTE>(i), static_cast<BYTE>(i * 3), static_cast<BYTE>(i * 7), 0};
        AppendBytes(block, &color, sizeof color);
    }
    block.resize(block.size() + static_cast<std::size_t>(recipe.gapBytes), 0xEE);

    // Measured before the pixels join the block, as this is also the default pixel offset.
    const std::size_t headers = sizeof(BITMAPFILEHEADER) + block.size();
    const std::size_t length = headers + recipe.bits.size();
    // A negative override means the computed value; zero is written as given.
    BITMAPFILEHEADER file = MakeFileHeader(
        recipe.fileSizeOverride >= 0 ? static_cast<DWORD>(recipe.fileSizeOverride) : static_cast<DWORD>(length),
        recipe.offBitsOverride >= 0 ? static_cast<DWORD>(recipe.offBitsOverride) : static_cast<DWORD>(headers));
    file.bfReserved1 = 0x1234;
    file.bfReserved2 = 0x5678;
    AppendBytes(block, recipe.bits.data(), recipe.bits.size());
    return BmpFileOf(file, block);
}

Bytes CountingBytes(std::size_t count, BYTE first, BYTE step)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<BYTE>(first + i * step);
    return bytes;
}

namespace {

std::size_t RowsBytes(WORD bitCount, LONG width, LONG height)
{
    // A negative height counts its rows too, -2 as 2; widening before the negation keeps the
    // lowest LONG from overflowing.
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -std::int64_t{height} : height);
    return static_cast<std::size_t>(GetDibRowBytes(bitCount, static_cast<std::uint64_t>(width)) * rows);
}

// Counting bytes, first, first + step, ..., fill the padded rows.
BmpRecipe Counting(LONG width, LONG height, WORD bitCount, BYTE first = 1, BYTE step = 1)
{
    BmpRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.bitCount = bitCount;
    recipe.bits = CountingBytes(RowsBytes(bitCount, width, height), first, step);
    return recipe;
}

}  // namespace

BmpRecipe Plain24(LONG width, LONG height) { return Counting(width, height, 24); }

BmpRecipe Picture24(LONG width, LONG height, BYTE seed) { return Counting(width, height, 24, seed, 7); }

BmpRecipe Indexed8(LONG width, LONG height, int colorEntries, DWORD clrUsed)
{
    BmpRecipe recipe = Counting(width, height, 8);
    recipe.colorEntries = colorEntries;
    recipe.clrUsed = clrUsed;
    return recipe;
}

// The room for the masks holds the gap's 0xEE filler, not real masks.
BmpRecipe Masked32(LONG width, LONG height, DWORD compression, int maskBytes)
{
    BmpRecipe recipe = Counting(width, height, 32);
    recipe.compression = compression;
    recipe.gapBytes = maskBytes;
    return recipe;
}

TempFile::TempFile()
{
    // A writable array, because mkstemp puts the chosen name over the X's.
    char name[] = "/tmp/corvane-test-XXXXXX";
    int fd = ::mkstemp(name);
    if (fd >= 0)
        ::close(fd);
    m_strPath = name;
}

TempFile::~TempFile() { std::remove(m_strPath.c_str()); }

MessageBoxRecorder::MessageBoxRecorder()
{
    m_previous = SetMessageBoxSink([this](const CMessageBoxRequest& request) {
        m_boxes.push_back(request);
        return IDOK;
    });
}

// The sink captures this object, so the previous one must return before it dies; nested recorders
// must end in reverse order.
MessageBoxRecorder::~MessageBoxRecorder() { SetMessageBoxSink(m_previous); }
