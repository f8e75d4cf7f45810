#include "dib/BmpHeaders.h"

#include "dib/ShortFile.h"

#include <algorithm>
#include <cstring>

namespace {

using Result = CDibReadOutcome::Result;

// A bits size that no reader allocates (it is 2^31 or more).
constexpr DWORD kUnreadableSize = UINT32_MAX;

// The checks in the reader's order; the first that fails is the result.
// Each field is set once its check has passed, so that a failure leaves the
// later ones at 0.
Result Inspect(const BYTE* pFirst, std::size_t nFirst, std::optional<std::uint64_t> nFileBytes, CBmpHeaders& headers)
{
    constexpr std::size_t fileHeaderBytes = sizeof(BITMAPFILEHEADER);
    // An empty file may come with no bytes at all to point at.
    if (nFirst > 0)
        std::memcpy(&headers.bmfHeader, pFirst, std::min(nFirst, fileHeaderBytes));
    const BITMAPFILEHEADER& fileHeader = headers.bmfHeader;
    // Two bytes tell a file of another kind, however short it is.
    if (nFirst >= sizeof(fileHeader.bfType) && fileHeader.bfType != kBitmapSignature)
        return CDibReadOutcome::notBitmap;
    if (nFirst < fileHeaderBytes)
        return nFileBytes ? CDibReadOutcome::tooShortForHeaders : CDibReadOutcome::read;
    headers.nBitsOffset = fileHeader.bfOffBits;

    // A bits offset inside the file header leaves no header block at all.
    if (fileHeader.bfOffBits < fileHeaderBytes)
        return CDibReadOutcome::bitsOffsetInsideHeaders;
    const DWORD headerBytes = fileHeader.bfOffBits - static_cast<DWORD>(fileHeaderBytes);
    if (headerBytes > kLargestBmpBlock)
        return CDibReadOutcome::blockTooLarge;
    headers.nHeaderBlockBytes = headerBytes;

    // The header block's first bytes, as far as the file holds them; a
    // reader that has not read them yet comes back with them.
    const std::size_t infoHeld = std::min(nFirst - fileHeaderBytes, sizeof(BITMAPINFOHEADER));
    if (!nFileBytes && infoHeld < std::min<std::size_t>(headerBytes, sizeof(BITMAPINFOHEADER)))
        return CDibReadOutcome::read;
    headers.bInfoHeaderSeen = true;
    // The metrics read the whole 40-byte info header from the block; a
    // block shorter than that has none.
    if (headerBytes < sizeof(BITMAPINFOHEADER))
        return CDibReadOutcome::bitsOffsetInsideHeaders;
    std::memcpy(&headers.bmiHeader, pFirst + fileHeaderBytes, infoHeld);
    BITMAPINFOHEADER& infoHeader = headers.bmiHeader;
    headers.nInfoHeaderBytes = infoHeader.biSize;
    // A size field that the file ended in reads partly as 0, which says
    // nothing about the header that was meant.
    if (infoHeader.biSize != sizeof(BITMAPINFOHEADER))
        return infoHeld < sizeof(DWORD) ? CDibReadOutcome::tooShortForHeaders : CDibReadOutcome::infoHeaderSizeNotRead;
    const DWORD sizeImage = GetBmpSizeImageAsHeld(infoHeader, &fileHeader);
    headers.bSizeImageFilledIn = sizeImage != infoHeader.biSizeImage;
    infoHeader.biSizeImage = sizeImage;
    const DWORD imageBytes = GetBmpImageBytes(infoHeader);
    if (imageBytes > kLargestBmpBlock)
        return CDibReadOutcome::blockTooLarge;
    headers.nImageBytes = imageBytes;

    // A file that ends early is read with zeros for what it lacks only where
    // the rule allows it, and refused before its blocks take their declared
    // length.
    headers.nFileBytesNeeded = fileHeaderBytes + std::uint64_t{headerBytes} + imageBytes;
    const bool endsInHeader = nFileBytes && *nFileBytes < fileHeader.bfOffBits;
    if (endsInHeader && !IsShortFileReadable(*nFileBytes, headers.nFileBytesNeeded))
        return CDibReadOutcome::bitsOffsetPastEnd;

    // The palette, Write and the clipboard copy all take the colour table
    // from behind the info header; a block shorter than that table would
    // make each of them read past its end.
    headers.nColorEntries = GetBmpColorEntries(infoHeader);
    const std::uint64_t colorTableEnd = sizeof(BITMAPINFOHEADER) + 4 * std::uint64_t{headers.nColorEntries};
    if (colorTableEnd > headerBytes)
        return CDibReadOutcome::colorTablePastBits;
    headers.nHeaderBytesToWrite =
        GetDibHeaderBytesToWrite(headers.nColorEntries, infoHeader.biCompression, headerBytes);

    // What the bits come to: the file's length says how many it holds.
    headers.nBitsHeld = imageBytes;
    if (nFileBytes) {
        const std::uint64_t held = std::min(*nFileBytes, headers.nFileBytesNeeded);
        headers.nBitsHeld = held > fileHeader.bfOffBits ? held - fileHeader.bfOffBits : 0;
        headers.bBitsComplete = headers.nBitsHeld == imageBytes;
    }
    headers.eHeldPixelForm = ClassifyDibPixels(&infoHeader, true, headers.nBitsHeld);
    if (nFileBytes && !headers.bBitsComplete &&
        !IsShortFileReadable(std::min(*nFileBytes, headers.nFileBytesNeeded), headers.nFileBytesNeeded))
        return CDibReadOutcome::fileCutShort;
    return CDibReadOutcome::read;
}

}  // namespace

CBmpHeaders InspectBmpHeaders(const BYTE* pFirst, std::size_t nFirst, std::optional<std::uint64_t> nFileBytes)
{
    CBmpHeaders headers;
    headers.nResult = Inspect(pFirst, nFirst, nFileBytes, headers);
    return headers;
}

DWORD GetBmpSizeImageAsHeld(const BITMAPINFOHEADER& header, const BITMAPFILEHEADER* pFileHeader)
{
    // A bfSize below bfOffBits leaves no room for any bits; the size it
    // would give by wrapping is replaced by one that the reader refuses.
    if (pFileHeader && header.biSizeImage == 0 && header.biCompression != BI_RGB)
        return pFileHeader->bfSize >= pFileHeader->bfOffBits ? pFileHeader->bfSize - pFileHeader->bfOffBits
                                                             : kUnreadableSize;
    return header.biSizeImage;
}

DWORD GetBmpImageBytes(const BITMAPINFOHEADER& header)
{
    if (header.biSizeImage != 0)
        return header.biSizeImage;
    // Taken in 64 bits: a product that wrapped in 32 could come out small and
    // let a huge picture pass with a tiny bits block. A top-down height gives
    // a negative size, which reads as 2^31 or more like every size too large
    // to hold; both are refused when the bits are allocated.
    // The row (up to 2^45 bytes) is compared before it is multiplied by the
    // height, so that not even 64 bits can wrap.
    const std::uint64_t rowBytes =
        GetDibRowBytes(header.biBitCount, static_cast<std::uint64_t>(static_cast<DWORD>(header.biWidth)));
    const std::int64_t height = header.biHeight;
    const auto rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    if (rowBytes == 0 || rows == 0)
        return 0;
    if (rows > UINT32_MAX / rowBytes)
        return kUnreadableSize;
    if (height > 0)
        return static_cast<DWORD>(rows * rowBytes);
    return rows * rowBytes <= 0x80000000u ? static_cast<DWORD>(0 - rows * rowBytes) : kUnreadableSize;
}

DWORD GetBmpColorEntries(const BITMAPINFOHEADER& header)
{
    if (header.biClrUsed != 0)
        return header.biClrUsed;
    return static_cast<DWORD>(std::max(GetDefaultColorEntries(header.biBitCount), 0));
}
