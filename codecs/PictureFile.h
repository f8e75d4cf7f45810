#pragma once
// Whole picture files of the formats beside BMP, for both programs: read
// through the format's codec and turned upright as their EXIF block says,
// and written with what the picture keeps. BMP files go through the BMP
// reader and writer of dib/, which tell the numbers behind a refusal.

#include "codecs/CodecOutcome.h"
#include "codecs/JpegCodec.h"
#include "codecs/PictureExtras.h"
#include "codecs/PictureFormat.h"
#include "codecs/PictureLimits.h"

#include <cstdint>
#include <string>
#include <vector>

class CDib;

// True for the formats that DecodePictureFile and EncodePictureFile treat,
// in both programs: PNG, JPEG and TIFF.
bool IsPictureFileFormat(PictureFormat format);

// Reads a file of a codec format from the source, upright (as its EXIF
// block, or a TIFF file's orientation tag, says), with its EXIF block marked
// upright; a 16-bit picture keeps its samples in the extras. On failure the
// picture and the extras are empty.
CCodecOutcome DecodePictureFile(PictureFormat format, CByteSource& source, const CDecodeLimits& limits, CDib& dib,
                                CPictureExtras& extras);
// The same, telling onSize the upright size before the pixels are read
// where the format gives it first (JPEG); for the others it is not called.
CCodecOutcome DecodePictureFile(PictureFormat format, CByteSource& source, const CDecodeLimits& limits, CDib& dib,
                                CPictureExtras& extras, const UprightSizeKnown& onSize);

// Appends a file of a codec format to out; nJpegQuality lies in 1..100. A
// PNG or TIFF file keeps 16-bit samples the extras hold, changed as the
// picture was (SixteenBitChange.h).
CCodecOutcome EncodePictureFile(PictureFormat format, const CDib& dib, const CPictureExtras& extras, int nJpegQuality,
                                JpegSampling sampling, std::vector<std::uint8_t>& out);
// With the sampling that DefaultJpegSampling gives the quality.
CCodecOutcome EncodePictureFile(PictureFormat format, const CDib& dib, const CPictureExtras& extras, int nJpegQuality,
                                std::vector<std::uint8_t>& out);

// Succeeded when a file of the format can hold all the picture has;
// otherwise transparencyNotKept.
CCodecOutcome RefusalOfFormatFor(PictureFormat format, const CPictureExtras& extras);
