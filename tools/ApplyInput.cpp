#include "tools/ApplyInput.h"

#include "tools/FileCalls.h"
#include "tools/JobFiles.h"

#include "codecs/FileByteSource.h"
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

CFileOutcome ReadImage(const CApplyOptions& options, const std::string& path, CDibSkin& dib, CPictureExtras& extras,
                       const CDrawAhead* pAhead, CLargeBlock& bitsBlock, int nReadHelpers)
{
    CPieceReadFile file;
    CFileException error;
    if (path == kStandardStream)
        file.UseStandardInput();
    else if (!file.Open(path.c_str(), CFile::modeRead, &error))
        return CFileOutcome::Failure(CFileOutcome::inputNotOpened, static_cast<int>(error.m_lOsError));
    if (const int osError = PeekFile(file, kHeadBytes); osError != 0)
        return CFileOutcome::Failure(CFileOutcome::inputNotRead, osError);
    // Whatever is neither PNG, JPEG nor TIFF goes to the BMP reader, which
    // says why it is not a BMP image either.
    const std::optional<PictureFormat> format = FormatOfContent(file.GetPeeked().data(), file.GetPeeked().size());
    if (format && format != PictureFormat::Bmp) {
        CFileByteSource source(file);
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
        if (outcome.Succeeded())
            drawing.Join();
        else
            drawing.Stop();
        if (!outcome.Succeeded()) {
            CFileOutcome refused = CFileOutcome::Failure(CFileOutcome::pictureRefused);
            refused.codec = outcome;
            return refused;
        }
        // A BMP output carries the resolution in its header.
        const CPixelsPerMetre perMetre = PixelsPerMetreOf(extras.resolution);
        dib.m_pInfoHeader->biXPelsPerMeter = static_cast<LONG>(perMetre.nX);
        dib.m_pInfoHeader->biYPelsPerMeter = static_cast<LONG>(perMetre.nY);
    } else if (CFileOutcome read = ReadBmp(options, file, dib, pAhead, bitsBlock, nReadHelpers); !read.Succeeded()) {
        return read;
    }
    const CSize size = dib.GetSizeInPixels();
    if (size.cx == 0 || size.cy == 0)
        return CFileOutcome::Failure(CFileOutcome::noPixels);
    if (!format || format == PictureFormat::Bmp) {
        const LONG perMetreX = dib.m_pInfoHeader->biXPelsPerMeter;
        const LONG perMetreY = dib.m_pInfoHeader->biYPelsPerMeter;
        if (perMetreX > 0 && perMetreY > 0)
            extras.resolution = ResolutionOfPixelsPerMetre(static_cast<std::uint32_t>(perMetreX),
                                                           static_cast<std::uint32_t>(perMetreY));
    }
    return CFileOutcome();
}
