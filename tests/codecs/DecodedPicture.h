#pragma once
// A picture file decoded in memory by the codec its first bytes name (JPEG
// for any they do not), as it is stored: nothing turned upright.

#include "tests/support/Files.h"
#include "tests/support/MemoryByteSource.h"

#include "codecs/CodecOutcome.h"
#include "codecs/JpegCodec.h"
#include "codecs/PictureExtras.h"
#include "codecs/PictureFormat.h"
#include "codecs/PictureLimits.h"
#include "codecs/PngCodec.h"
#include "codecs/TiffCodec.h"
#include "dib/Dib.h"

#include <optional>

struct Decoded {
    CCodecOutcome outcome;
    CDibSkin dib;
    CPictureExtras extras;
};

inline void Decode(const Bytes& bytes, Decoded& decoded)
{
    CMemorySource source(bytes);
    CDecodeLimits limits;
    limits.nInputBytes = bytes.size();
    const std::optional<PictureFormat> format = FormatOfContent(bytes.data(), bytes.size());
    decoded.outcome = format == PictureFormat::Png    ? DecodePng(source, limits, decoded.dib, decoded.extras)
                      : format == PictureFormat::Tiff ? DecodeTiff(source, limits, decoded.dib, decoded.extras)
                                                      : DecodeJpeg(source, limits, decoded.dib, decoded.extras);
}
