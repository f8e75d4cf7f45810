#include "tools/ApplyInput.h"

#include "tools/FailureText.h"
#include "tools/InputSource.h"
#include "tools/JobFiles.h"

#include "codecs/PictureFile.h"
#include "codecs/PictureResolution.h"
#include "effect/LargeBlock.h"
#include "effect/SkinEffectRun.h"
#include "platform/1-core/File.h"
#include "platform/1-core/PeekedFile.h"
#include "platform/1-core/TaskRunner.h"

#include <cstdint>
#include <cstring>
#include <optional>

static_assert(kHeadBytes >= kFormatSignatureBytes);

namespace {

// The bits of a JPEG picture in the block kept from one file to the next,
// in huge pages: the decoder writes every row, and lent only once the
// picture's size has passed the bounds against the file's length.
class CDecodedBits final : public CDibBitsMemory {
public:
    explicit CDecodedBits(CLargeBlock& block) : m_block(block) {}
    BYTE* LendBits(std::size_t nBytes) override { return static_cast<BYTE*>(m_block.Reserve(nBytes)); }

private:
    CLargeBlock& m_block;
};

}  // namespace

std::string ReadImage(const CApplyOptions& options, const std::string& path, CDibSkin& dib, CPictureExtras& extras,
                      const CDrawAhead* pAhead, CLargeBlock& bitsBlock)
{
    CPeekedFile file;
    CFileException error;
    if (path == kStandardStream)
        file.UseStandardInput();
    else if (!file.Open(path.c_str(), CFile::modeRead, &error))
        return "cannot open " + InputName(path) + ": " + std::strerror(error.m_lOsError);
    try {
        file.Peek(kHeadBytes);
    } catch (CFileException* pException) {
        const int osError = static_cast<int>(pException->m_lOsError);
        pException->Delete();
        return "cannot read " + InputName(path) + ": " + OsErrorText(osError);
    }
    // Whatever is neither PNG, JPEG nor TIFF goes to the BMP reader, which
    // says why it is not a BMP image either.
    const std::optional<PictureFormat> format = FormatOfContent(file.GetPeeked().data(), file.GetPeeked().size());
    if (format && format != PictureFormat::Bmp) {
        CInputSource source(file);
        CDecodeLimits limits;
        limits.nInputBytes = file.GetRegularLength();
        limits.bBounded = options.bSizeLimits;
        // The first run's draw goes beside the decoding once the headers
        // tell the size; waited for however the reading ends. Without a
        // thread the run draws for itself.
        CBackgroundTask drawing;
        UprightSizeKnown onSize;
        if (pAhead) {
            onSize = [pAhead, &drawing](std::uint32_t width, std::uint32_t height) {
                drawing.Start([pAhead, width, height](std::stop_token stop) {
                    pAhead->pRun->DrawAhead(static_cast<int>(width), static_cast<int>(height), pAhead->state, stop);
                });
            };
        }
        CDecodedBits bits(bitsBlock);
        if (format == PictureFormat::Jpeg)
            dib.SetBitsMemory(&bits);
        // Upright, as the picture is shown, and with its EXIF saying so.
        const CCodecOutcome outcome = DecodePictureFile(*format, source, limits, dib, extras, onSize);
        dib.SetBitsMemory(nullptr);
        if (outcome.bSucceeded)
            drawing.Join();
        else
            drawing.Stop();
        if (!outcome.bSucceeded)
            return "cannot read " + InputName(path) + ": " + outcome.strReason +
                   (outcome.bBeyondBounds ? kLiftedBy : "");
        // A BMP output carries the resolution in its header.
        const CPixelsPerMetre perMetre = PixelsPerMetreOf(extras.resolution);
        dib.m_pInfoHeader->biXPelsPerMeter = static_cast<LONG>(perMetre.nX);
        dib.m_pInfoHeader->biYPelsPerMeter = static_cast<LONG>(perMetre.nY);
    } else if (std::string failure = ReadBmp(options, path, file, dib, pAhead, bitsBlock); !failure.empty()) {
        return failure;
    }
    const CSize size = dib.GetSizeInPixels();
    if (size.cx == 0 || size.cy == 0)
        return "cannot read " + InputName(path) + ": the image has no pixels";
    if (!format || format == PictureFormat::Bmp) {
        const LONG perMetreX = dib.m_pInfoHeader->biXPelsPerMeter;
        const LONG perMetreY = dib.m_pInfoHeader->biYPelsPerMeter;
        if (perMetreX > 0 && perMetreY > 0)
            extras.resolution = ResolutionOfPixelsPerMetre(static_cast<std::uint32_t>(perMetreX),
                                                           static_cast<std::uint32_t>(perMetreY));
    }
    return std::string();
}
