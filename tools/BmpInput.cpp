#include "tools/BmpInput.h"

#include "tools/JobFiles.h"

#include "dib/BmpHeaders.h"
#include "effect/LargeBlock.h"
#include "effect/SkinEffectRun.h"
#include "platform/1-core/TaskRunner.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// The size of a plain, bottom-up 24-bit picture from a BMP file's first
// bytes, where the reader takes the file and it holds every row: only then is
// drawing ahead for it worth its memory. Nothing for any other file, nor for
// one whose length is not known (0).
std::optional<CSize> PlainPictureAhead(const std::vector<unsigned char>& head, std::uint64_t fileBytes)
{
    if (fileBytes < head.size())
        return std::nullopt;
    const CBmpHeaders headers = InspectBmpHeaders(head.data(), head.size(), fileBytes);
    if (!headers.Succeeded() || headers.eHeldPixelForm != DibPixelForm::Plain24BitBottomUp)
        return std::nullopt;
    return CSize(headers.bmiHeader.biWidth, headers.bmiHeader.biHeight);
}

// The bits block in huge pages, kept from one file to the
// next. It is lent only where the file holds every byte that the header
// asks for: a header that claims more would otherwise have a block mapped
// for bytes that never come.
class CWorkspaceBits final : public CDibBitsMemory {
public:
    CWorkspaceBits(CLargeBlock& block, std::uint64_t fileBytes) : m_block(block), m_nFileBytes(fileBytes) {}
    BYTE* LendBits(std::size_t nBytes) override
    {
        if (nBytes > m_nFileBytes)
            return nullptr;
        return static_cast<BYTE*>(m_block.Reserve(nBytes));
    }

private:
    CLargeBlock& m_block;
    std::uint64_t m_nFileBytes;
};

}  // namespace

CFileOutcome ReadBmp(const CApplyOptions& options, CPieceReadFile& file, CDibSkin& dib, const CDrawAhead* pAhead,
                     CLargeBlock& bitsBlock, int nReadHelpers)
{
    // Waited for however the reading ends. Without a thread the run draws
    // for itself.
    CBackgroundTask drawing;
    if (pAhead) {
        if (const std::optional<CSize> size = PlainPictureAhead(file.GetPeeked(), file.GetRegularLength()))
            drawing.Start(
                [pAhead, size](std::stop_token) { pAhead->pRun->DrawAhead(size->cx, size->cy, pAhead->state); });
    }
    CWorkspaceBits bits(bitsBlock, file.GetRegularLength());
    dib.SetBitsMemory(&bits);
    file.SetHelpers(nReadHelpers);
    const CDibReadOutcome outcome = ReadBmpFile(dib, file, options.bSizeLimits);
    file.SetHelpers(0);
    dib.SetBitsMemory(nullptr);
    drawing.Join();
    CFileOutcome read;
    read.bmpRead = outcome;
    if (!outcome.Succeeded())
        read.nResult = CFileOutcome::bmpRefused;
    // The window program reads the missing bytes as 0; a batch would turn a
    // damaged file into a plausible picture without a word.
    else if (outcome.nFileBytesHeld < outcome.nFileBytesNeeded && !options.bAcceptShortInput)
        read.nResult = CFileOutcome::inputCutShort;
    return read;
}
