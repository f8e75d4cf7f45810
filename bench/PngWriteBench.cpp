// PNG writing side by side: libpng on one thread at a level (the floor a
// one-thread encoder sets) and the program's writer at the same level on a
// growing number of threads, then with the clipboard's settings. Times are
// medians of the rounds, the file kept in memory; sizes are the files'.
//
//   corvane_png_write_bench [--level N] [--rounds N] INPUT.bmp [THREADS...]
//
// INPUT is a plain 24-bit BMP (bottom-up rows), such as ImageMagick writes
// with BMP3:.

#include "platform/1-core/PngStream.h"
#include "platform/1-core/ProcessorCount.h"

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The pixels are packed with no padding, so row y starts at byte width * 3 * y. Both encoders
// index the buffer by that rule.
struct CPicture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Red, green, blue, rows from the top.
    Bytes rgb;
};

// Reads four bytes, lowest first: 36 00 00 00 in hexadecimal gives 54. It does not check the range
// itself, so the caller must know that at + 3 lies inside the file.
std::uint32_t Little(const Bytes& b, std::size_t at)
{
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// False leaves the picture unusable, though its width or height may already be set. A file that
// cannot be opened reads as empty and fails the first size test.
bool ReadBmp(const char* pszPath, CPicture& picture)
{
    std::ifstream in(pszPath, std::ios::binary);
    const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size test must stand first: it keeps every header read below inside the 54 bytes of the
    // two BMP headers. Byte 28 is the low byte of the bit count, and a compression field of 0
    // means plain pixels.
    if (file.size() < 54 || file[0] != 'B' || file[1] != 'M' || file[28] != 24 || Little(file, 30) != 0)
        return false;
    const std::uint32_t offset = Little(file, 10);
    picture.width = Little(file, 18);
    // The height is signed in a BMP, and a negative one means rows stored from the top. Those are
    // refused, because the copy below assumes that the bottom row comes first.
    const auto height = static_cast<std::int32_t>(Little(file, 22));
    if (height <= 0 || picture.width == 0)
        return false;
    picture.height = static_cast<std::uint32_t>(height);
    // BMP rows are padded to a multiple of four bytes: a width of 5 takes 15 bytes, and (15 + 3)
    // with its two low bits cleared gives 16.
    const std::size_t stride = (std::size_t{picture.width} * 3 + 3) & ~std::size_t{3};
    if (offset + stride * picture.height > file.size())
        return false;
    picture.rgb.resize(std::size_t{picture.width} * 3 * picture.height);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        // Row 0 of the result is the last row in the file. With 4 rows, y = 0 reads stored row 3
        // and y = 3 reads stored row 0.
        const std::uint8_t* pSource = file.data() + offset + stride * (picture.height - 1 - y);
        std::uint8_t* pRow = picture.rgb.data() + std::size_t{picture.width} * 3 * y;
        for (std::uint32_t x = 0; x < picture.width; ++x) {
            // The file holds blue, green, red; PNG wants red first, so the outer two change
            // places.
            pRow[3 * x] = pSource[3 * x + 2];
            pRow[3 * x + 1] = pSource[3 * x + 1];
            pRow[3 * x + 2] = pSource[3 * x];
        }
    }
    return true;
}

// The steady clock never jumps when the system time is set, so a difference of two readings is a
// true duration.
double Seconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes its own copy, so sorting leaves the caller's list alone. The list must not be empty. An
// even count gives the upper of the two middle values: of 4 times, the third smallest.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// libpng calls this for each piece of output; the I/O pointer is the byte vector given to
// png_set_write_fn, so the file grows in memory and no disk time is counted.
void PutBytes(png_structp png, png_bytep pData, png_size_t n)
{
    auto* pFile = static_cast<Bytes*>(png_get_io_ptr(png));
    pFile->insert(pFile->end(), pData, pData + n);
}

// libpng's encoder with its default filter choice, as one program would
// write the picture on one thread.
Bytes LibpngFile(const CPicture& picture, int level)
{
    Bytes file;
    // Half the raw size is reserved so that the vector seldom has to grow and copy itself within
    // the timed work. OurFile does the same, which keeps the comparison even.
    file.reserve(picture.rgb.size() / 2);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handler was given, so libpng reports an error by jumping back here, and the caller
    // gets an empty file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &file, PutBytes, nullptr);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        png_write_row(png, picture.rgb.data() + std::size_t{picture.width} * 3 * y);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return file;
}

// Gives an empty file unless the writer reports that the whole stream was written.
Bytes OurFile(const CPicture& picture, int level, PngRowFilters filters, int threads)
{
    CPngImage image;
    image.width = picture.width;
    image.height = picture.height;
    // The writer asks for its rows through this function. It depends on y alone, so the order of
    // the requests does not matter, but the picture must outlive the WritePngStream call because
    // it is held by reference.
    image.fill = [&picture](std::uint32_t y, std::uint8_t* pRow) {
        const std::size_t rowBytes = std::size_t{picture.width} * 3;
        std::memcpy(pRow, picture.rgb.data() + rowBytes * y, rowBytes);
    };
    CPngStreamSettings settings;
    settings.level = level;
    settings.filters = filters;
    // The calling thread counts as one of the threads: 1 thread means no helpers, 8 threads mean
    // 7.
    settings.nHelpers = threads - 1;
    Bytes file;
    file.reserve(picture.rgb.size() / 2);
    const PngStreamResult result = WritePngStream(image, settings, [&](const std::uint8_t* pData, std::size_t n) {
        file.insert(file.end(), pData, pData + n);
        return true;
    });
    return result == PngStreamResult::written ? file : Bytes();
}

}  // namespace

int main(int argc, char** argv)
{
    int level = 6;
    int rounds = 3;
    int arg = 1;
    // Options come in pairs of name and value, before the input. With "--level 9 in.bmp 4", arg
    // moves from 1 to 3, the input is argv[3] and the thread counts start at argv[4]. An unknown
    // option is skipped together with its value.
    for (; arg + 1 < argc && argv[arg][0] == '-'; arg += 2) {
        if (std::strcmp(argv[arg], "--level") == 0)
            level = std::atoi(argv[arg + 1]);
        else if (std::strcmp(argv[arg], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[arg + 1]));
    }
    CPicture picture;
    if (arg >= argc || !ReadBmp(argv[arg], picture)) {
        std::fprintf(stderr, "usage: %s [--level N] [--rounds N] INPUT.bmp [THREADS...] (a 24-bit BMP)\n", argv[0]);
        return 2;
    }
    std::vector<int> threadCounts;
    // Text that is not a number reads as 0 and is raised to 1, so the helper count never falls
    // below zero.
    for (int i = arg + 1; i < argc; ++i)
        threadCounts.push_back(std::max(1, std::atoi(argv[i])));
    if (threadCounts.empty())
        threadCounts = {1, 2, 4, 8, ThreadBudget(0)};

    std::printf("picture %u x %u, zlib level %d, median of %d rounds, file in memory\n", picture.width, picture.height,
                level, rounds);
    // The libpng floor is timed first because every later line is printed as a multiple of its
    // time and size. Each round overwrites the file; only the last one's size is shown.
    Bytes floorFile;
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r)
        times.push_back(Seconds([&] { floorFile = LibpngFile(picture, level); }));
    const double floorTime = Median(times);
    std::printf("%-40s %9.3f s %12zu bytes\n", "libpng, one thread", floorTime, floorFile.size());

    // Times one configuration of the writer over the same number of rounds as the floor and prints
    // its ratios: 0.5 s against a floor of 2 s shows as 0.250.
    auto measure = [&](const char* pszName, PngRowFilters filters, int fileLevel, int threads) {
        Bytes file;
        std::vector<double> t;
        for (int r = 0; r < rounds; ++r)
            t.push_back(Seconds([&] { file = OurFile(picture, fileLevel, filters, threads); }));
        const double time = Median(t);
        char name[64];
        std::snprintf(name, sizeof name, "%s, %d thread%s", pszName, threads, threads == 1 ? "" : "s");
        std::printf("%-40s %9.3f s %12zu bytes   time x libpng %.3f   size x libpng %.4f\n", name, time, file.size(),
                    time / floorTime, double(file.size()) / double(floorFile.size()));
    };
    for (int threads : threadCounts)
        measure("writer", PngRowFilters::adaptive, level, threads);
    // Only one thread and the last count in the list are tried. These files are written at level
    // 1, yet their ratios still refer to libpng at the level chosen on the command line.
    for (int threads : {1, threadCounts.back()})
        measure("writer, clipboard's settings", PngRowFilters::sub, 1, threads);
    return 0;
}
