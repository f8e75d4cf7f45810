#pragma once
// The one PNG writer of the program, for the clipboard and for files alike:
// the rows are cut into bands, each band filtered and deflated on a thread of
// its own, and the bands joined into the one zlib stream that PNG holds. The
// bands are handed to the caller's sink in order as they are done, so that no
// copy of the whole file is ever held.
//
// The bands are laid out by the picture alone, and each band starts from the
// same dictionary (the last 32 KiB of the band before it, filtered), so the
// bytes written are the same whatever number of threads did the work.

#include <cstdint>
#include <functional>
#include <string>

enum class PngRowFilters {
    // Each row takes the filter of the five that leaves it the smallest sum
    // of absolute differences, as libpng chooses by default.
    adaptive,
    // Every row takes the Sub filter: the quickest to choose and apply.
    sub,
};

struct CPngImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // 3 for red, green, blue; 4 for red, green, blue, alpha.
    unsigned channels = 3;
    // 8 or 16 bits a sample; 16-bit samples are filled high byte first, as
    // PNG stores them.
    unsigned bitDepth = 8;
    // Fills one row, counted from the top, with width * channels * bitDepth
    // / 8 bytes. Called from several threads at once, and possibly more than
    // once for a row (the rows at a band's start are filled again by the band
    // after it), so it must give the same bytes each time.
    std::function<void(std::uint32_t y, std::uint8_t* pRow)> fill;
};

struct CPngStreamSettings {
    // zlib's level, 0 to 9.
    int level = 6;
    PngRowFilters filters = PngRowFilters::adaptive;
    // Whole chunks (length, type, data, CRC) written as they are between
    // the header chunk and the image data: the profile, EXIF block,
    // resolution and the like.
    std::string chunksBeforeImage;
    // Threads besides the caller's that may take bands; negative for the
    // program's thread budget. The bytes do not depend on it.
    int nHelpers = -1;
};

enum class PngStreamResult {
    written,
    // 0 in either direction, above 2^31 - 1, or not 3 or 4 channels of 8
    // or 16 bits.
    notAPngSize,
    outOfMemory,
    compressionFailed,
    // The sink said so; nothing more was handed to it.
    sinkFailed,
    cancelled,
};

// Writes the whole file, signature to IEND, through sink, which takes the
// bytes in order and returns false when it could not keep them; it is called
// from one thread at a time, not always the caller's. isCancelled, when set,
// is asked between rows from several threads.
PngStreamResult WritePngStream(const CPngImage& image, const CPngStreamSettings& settings,
                               const std::function<bool(const std::uint8_t* pData, std::size_t nBytes)>& sink,
                               const std::function<bool()>& isCancelled = {});

// The rows of a band of a picture whose filtered rows (filter byte included)
// are nFilteredRowBytes long: as many as make about 1 MiB, at least one.
// Picked by the picture alone. For tests and benchmarks.
std::uint32_t PngRowsPerBand(std::uint64_t nFilteredRowBytes);
