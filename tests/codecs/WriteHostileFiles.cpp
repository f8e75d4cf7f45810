// Writes the hostile files of the tests into a folder, for
// bench/hostile_inputs.sh to measure what each costs corvane-apply.

#include "tests/codecs/HostileFiles.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

// Builds all the files in memory first, then writes them one by one into the folder named by the
// only argument. The exit status tells a wrong call (2) from a failed write (1) and from success
// (0).
int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    // Only the first 700 bytes go into a file below, so the JPEG built here must be at least that
    // long for begin() + 700 to stay in range.
    const Bytes cut = hostile::WithJpegSize(hostile::ProgressiveColourJpeg(256, 256), 16384, 16384);
    // Built once for two entries below, which differ only in the size given to WithJpegSize.
    const Bytes scans = hostile::ProgressiveGreyJpeg(512, 512, 704, true);
    // The 5792 in the "8192x4096-floor" entry is the largest whole number whose square fits in
    // that area: 5792 * 5792 = 33547264, against 8192 * 4096 = 33554432.
    const std::vector<std::pair<std::string, Bytes>> files = {
        {"text-2GB.png", hostile::PngWithHugeChunk("tEXt")},
        {"ztxt-2GB.png", hostile::PngWithHugeChunk("zTXt")},
        {"exif-2GB.png", hostile::PngWithHugeChunk("eXIf")},
        {"interlaced-16384-no-data-32KB.png", hostile::InterlacedTransparentPalettePng(16384, false, 32768)},
        {"interlaced-16384-no-data.png", hostile::InterlacedTransparentPalettePng(16384, false)},
        {"interlaced-16384-all-data.png", hostile::InterlacedTransparentPalettePng(16384, true)},
        {"interlaced-8192x4096-floor.png", hostile::InterlacedTransparentPalettePng(5792, true)},
        {"exif-10MB.png", hostile::PngWithExif(10u << 20)},
        {"palette-index-beyond.png", hostile::PngUsingPaletteIndex(7)},
        {"progressive-16384-cut-700.jpg", Bytes(cut.begin(), cut.begin() + 700)},
        {"arithmetic-704-scans-16384.jpg", hostile::WithJpegSize(scans, 16384, 16384)},
        {"arithmetic-704-scans-4096.jpg", hostile::WithJpegSize(scans, 4096, 4096)},
        {"progressive-colour-256-as-8192x4096.jpg",
         hostile::WithJpegSize(hostile::ProgressiveColourJpeg(256, 256), 8192, 4096)},
        {"progressive-full-colour-256-as-8192x4096.jpg",
         hostile::WithJpegSize(hostile::ProgressiveColourJpeg(256, 256, true), 8192, 4096)},
        {"arithmetic-100-scans-8192x4096.jpg",
         hostile::WithJpegSize(hostile::ProgressiveGreyJpeg(512, 512, 100, true), 8192, 4096)},
    };
    // The first failure ends the run, and files written before it stay in the folder.
    for (const auto& [name, bytes] : files) {
        if (!WriteFileBytes(dir + "/" + name, bytes)) {
            std::fprintf(stderr, "cannot write %s/%s\n", dir.c_str(), name.c_str());
            return 1;
        }
    }
    return 0;
}
