#pragma once
// What a picture file carries beside its 8-bit colours, kept from the input
// for the output: the alpha channel, the samples of a 16-bit picture, the
// resolution and the EXIF and ICC metadata.

#include <cstdint>
#include <string>
#include <vector>

// The pixels per unit length that a file declares, in the unit it declares
// them in, so that a file of the same format gets back exactly what it had.
// Formats that count in another unit convert on writing (PictureResolution.h).
struct CPictureResolution {
    enum Unit { unknown, perInch, perCentimetre };
    Unit eUnit = unknown;
    // Positive where the unit is known; a TIFF file may give fractions.
    double dX = 0;
    double dY = 0;

    bool IsKnown() const { return eUnit != unknown && dX > 0 && dY > 0; }
};

struct CPictureExtras {
    // One opacity per pixel, rows from the top; empty when the picture is
    // opaque. For a 16-bit picture these are the 8-bit values of alpha16.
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
    CPictureResolution resolution;
    // A picture of 16 bits per channel as it was read: blue, green and red
    // of each pixel, rows from the top, and its opacities where it has an
    // alpha channel. The 24-bit picture beside it holds the 8-bit values of
    // these samples (EightBitOfSixteen); a writer that can hold 16 bits
    // gives the change that the 24-bit picture has undergone since to these
    // samples (SixteenBitChange.h). Empty for an 8-bit picture.
    std::vector<std::uint16_t> samples16;
    std::vector<std::uint16_t> alpha16;
};
