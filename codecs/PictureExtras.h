#pragma once
// What a PNG or JPEG file carries beside its colours, kept from the input for
// the output: the alpha channel and the EXIF and ICC metadata.

#include <cstdint>
#include <string>
#include <vector>

struct CPictureExtras {
    // One opacity per pixel, rows from the top; empty when the picture is
    // opaque.
    std::vector<std::uint8_t> alpha;
    // The EXIF block as TIFF data ("II*" or "MM*" first), without the
    // "Exif" prefix of a JPEG marker; empty when there is none.
    std::vector<std::uint8_t> exif;
    // The ICC profile and the name a PNG gives it; empty when there is none.
    std::vector<std::uint8_t> icc;
    std::string strIccName;
    // The quality a JPEG file was written at, as its tables tell it
    // (EstimateJpegQuality); 0 for any other file, or where they do not.
    int nJpegQuality = 0;
};
