#pragma once
// TIFF files through libtiff: RGB and grey pictures of 8 or 16 bits per
// sample, with or without an alpha channel, uncompressed or compressed with
// LZW, Deflate or PackBits, in strips or tiles, read into 24-bit rows (grey
// expanded to RGB, alpha and 16-bit samples kept aside as a PNG's are), and
// written as Deflate-compressed RGB or RGBA of 8 or 16 bits. The ICC profile,
// the resolution and the EXIF metadata go with the picture (the EXIF and GPS
// directories as the EXIF block that JPEG and PNG carry, TiffDirectories.h),
// which is read upright whatever the file's orientation tag says (the
// output's rows run from the top left). A file of more than one page, or of
// any other kind (CMYK, palette, YCbCr, floating-point samples, another
// compression), is refused with the reason; reduced-resolution copies and
// masks after the picture are passed over.

#include "codecs/CodecOutcome.h"
#include "codecs/PictureExtras.h"
#include "codecs/PictureLimits.h"

#include <cstdint>
#include <vector>

class CDib;

// Reads the whole file from the source into memory, since a TIFF file's
// parts lie anywhere in it. On failure the picture is empty.
CCodecOutcome DecodeTiff(CByteSource& source, const CDecodeLimits& limits, CDib& dib, CPictureExtras& extras);

// Appends the file to out. The picture must have plain 24-bit rows; alpha
// and 16-bit samples as EncodePng takes them.
CCodecOutcome EncodeTiff(const CDib& dib, const CPictureExtras& extras, std::vector<std::uint8_t>& out);
