#pragma once
// The directories of a TIFF file read and laid out here rather than through
// libtiff, where libtiff would change them: the chain of images after the
// first, and the EXIF metadata, which a TIFF file keeps in directories of
// its own (EXIF, GPS and interoperability) and a JPEG or PNG file as a block
// of TIFF data whose first directory points at them. Every value is copied
// byte for byte, in the byte order of where it goes; libtiff's own EXIF
// calls would turn fractions into floating point and drop the tags it does
// not know.
//
// Damaged parts are left out, never followed past the end of their bytes:
// an entry whose value lies outside them, a directory whose table does, and
// any value beyond as many bytes in all as the file itself holds, so that
// entries pointing at the same bytes again and again cost no more than the
// file. The directories nest no deeper than EXIF's own layout (the first
// directory, its EXIF and GPS directories, the EXIF one's
// interoperability directory), so no loop of pointers is followed.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What follows the first image in the file held whole in memory (classic or
// BigTIFF). A further directory that is a reduced-resolution copy or a mask
// (NewSubfileType bit 0 or 2, or the old SubfileType 2) belongs to the
// first image; any other is a page of its own.
enum class TiffFurtherImages {
    none,
    previewsOnly,
    pages,
    // A chain of more directories than are looked through.
    tooMany,
};
TiffFurtherImages FurtherImagesOfTiffFile(const std::vector<std::uint8_t>& file);

// The EXIF block of a TIFF file held whole in memory (classic or BigTIFF),
// in the file's byte order: the first directory's description of the
// picture (make, model, software, date, artist, copyright, description),
// orientation 1, since the picture is turned upright as it is read, and
// its EXIF directory with the interoperability one, and its GPS directory.
// Empty where the first directory points at neither an EXIF nor a GPS
// directory that can be read.
std::vector<std::uint8_t> ExifBlockOfTiffFile(const std::vector<std::uint8_t>& file);

// What of an EXIF block goes into a TIFF file of its own: the description
// tags of its first directory as text, and its EXIF and GPS directories
// laid out to stand at a given place in a classic file.
struct CTiffExifParts {
    // Tag and text (up to its first zero byte) of each description tag.
    std::vector<std::pair<std::uint16_t, std::string>> descriptions;
    // The directories and their values, to be placed at nAt.
    std::vector<std::uint8_t> directories;
    std::uint64_t nAt = 0;
    // Where each lies in the file; 0 where the block has none.
    std::uint32_t nExifOffset = 0;
    std::uint32_t nGpsOffset = 0;
};

// The parts of the block (TIFF data, "II*" or "MM*" first); nAt must be
// even. False where the block is no TIFF data or its directories would end
// beyond 4 GiB; a damaged directory is left out as above.
bool TiffExifPartsOfBlock(const std::vector<std::uint8_t>& block, bool bLittleEndian, std::uint64_t nAt,
                          CTiffExifParts& parts);

// The offsets of the EXIF and GPS directories (tags 34665 and 34853, where
// the first directory has them) rewritten in place in a classic TIFF file,
// once the directories stand at those offsets. False where the file is no
// classic TIFF file or its first directory lacks the entry.
bool PointTiffFileAtExif(std::vector<std::uint8_t>& file, std::uint32_t nExifOffset, std::uint32_t nGpsOffset);
