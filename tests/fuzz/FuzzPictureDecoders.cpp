// Fuzz target for corvane-apply's PNG, JPEG and TIFF readers: the input is a
// file, read by the format its first bytes show through the entry point both
// programs use (DecodePictureFile, which turns it upright). Whatever it
// holds, the reader must refuse it with a reason and an empty picture, or
// give a 24-bit picture whose alpha and 16-bit samples match its size; a
// picture that is read is written again as PNG and TIFF. Built for libFuzzer with
// clang (see CMakeLists.txt in this folder), or with CorpusDriver.cpp as a
// plain program that runs a corpus once.

#include "FuzzPictureCodec.h"

#include "codecs/CodecOutcomeText.h"
#include "codecs/PictureFile.h"
#include "codecs/PictureFormat.h"
#include "dib/Dib.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

using fuzzcodec::CBytesSource;
using fuzzcodec::kMostPixelsWritten;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    const std::optional<PictureFormat> format = FormatOfContent(pData, nSize);
    if (!format || format == PictureFormat::Bmp)
        return 0;
    CBytesSource source(pData, nSize);
    CDecodeLimits limits;
    limits.nInputBytes = nSize;
    CDibSkin dib;
    CPictureExtras extras;
    const CCodecOutcome outcome = DecodePictureFile(*format, source, limits, dib, extras);
    if (!outcome.Succeeded()) {
        if (DescribeCodecOutcome(outcome).empty() || dib.m_pBits != nullptr || !extras.samples16.empty())
            std::abort();
        return 0;
    }
    const CSize size = dib.GetSizeInPixels();
    const std::uint64_t pixels = static_cast<std::uint64_t>(size.cx) * static_cast<std::uint64_t>(size.cy);
    if (dib.GetPixelForm() != DibPixelForm::Plain24BitBottomUp || pixels == 0 || pixels > kMaxPicturePixels ||
        (!extras.alpha.empty() && extras.alpha.size() != pixels) ||
        (!extras.samples16.empty() && extras.samples16.size() != 3 * pixels) ||
        (!extras.alpha16.empty() && extras.alpha16.size() != pixels))
        std::abort();
    if (pixels > kMostPixelsWritten)
        return 0;
    std::vector<std::uint8_t> png;
    std::vector<std::uint8_t> tiff;
    if (!EncodePictureFile(PictureFormat::Png, dib, extras, 92, png).Succeeded() ||
        !EncodePictureFile(PictureFormat::Tiff, dib, extras, 92, tiff).Succeeded())
        std::abort();
    return 0;
}
