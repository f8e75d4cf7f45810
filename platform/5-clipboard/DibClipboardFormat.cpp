#include "platform/5-clipboard/DibClipboardFormat.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint64_t kFileHeaderBytes = sizeof(BITMAPFILEHEADER);
constexpr std::uint64_t kInfoHeaderBytes = sizeof(BITMAPINFOHEADER);

// The entries the block's own header announces, counted as the picture
// reader counts them: biClrUsed when set, whatever the bit count.
std::uint64_t ColorEntries(const BITMAPINFOHEADER& header)
{
    if (header.biClrUsed != 0)
        return header.biClrUsed;
    return static_cast<std::uint64_t>(std::max(0, GetDefaultColorEntries(header.biBitCount)));
}

// TRUE when nBytes hold the bits as the header gives their length. Rows of
// up to 2^44 bytes, up to 2^31 of them, would wrap even 64 bits when
// multiplied, so the rows are compared by division.
bool HoldsTheBits(std::uint64_t nBytes, const BITMAPINFOHEADER& header)
{
    if (header.biSizeImage != 0)
        return nBytes >= header.biSizeImage;
    const std::uint64_t width = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(header.biWidth)));
    const std::uint64_t height = static_cast<std::uint64_t>(std::llabs(static_cast<long long>(header.biHeight)));
    const std::uint64_t rowBytes = GetDibRowBytes(header.biBitCount, width);
    return rowBytes == 0 || height <= nBytes / rowBytes;
}

}  // namespace

BITMAPFILEHEADER MakeBmpFileHeader(const BYTE* pBlock, std::size_t nLength)
{
    const std::uint64_t length = nLength;
    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = kBitmapSignature;
    fileHeader.bfSize = static_cast<DWORD>(std::min<std::uint64_t>(kFileHeaderBytes + length, UINT32_MAX));

    // A block too short for its info header has no colour table to point
    // behind: the offset then covers the whole block.
    if (!pBlock || length < kInfoHeaderBytes) {
        fileHeader.bfOffBits = static_cast<DWORD>(kFileHeaderBytes + length);
        return fileHeader;
    }
    BITMAPINFOHEADER header;
    std::memcpy(&header, pBlock, sizeof header);

    std::uint64_t headerBytes = kInfoHeaderBytes + 4 * ColorEntries(header);
    // The masks (three for BI_BITFIELDS, four for BI_ALPHABITFIELDS) sit
    // between a 40-byte info header and the colour table. A block may have
    // dropped them; it carries them exactly when the bytes behind the table
    // leave room for the masks and the whole bits.
    const std::uint64_t maskBytes = GetDibMaskBytes(header.biCompression);
    if (maskBytes != 0 && header.biSize == kInfoHeaderBytes && headerBytes + maskBytes <= length &&
        HoldsTheBits(length - headerBytes - maskBytes, header))
        headerBytes += maskBytes;

    // A colour count larger than the block would point the bits past its end.
    headerBytes = std::min(headerBytes, length);
    fileHeader.bfOffBits = static_cast<DWORD>(std::min<std::uint64_t>(kFileHeaderBytes + headerBytes, UINT32_MAX));
    return fileHeader;
}
