/*
 * Builds an uncompressed 24-bit, bottom-up picture in an existing CDib and finds its rows from the
 * top. Both allocators share AllocateBits and differ only in whether the bits may come from the
 * lender.
 */
#include "dib/PlainDib.h"

#include <cstddef>
#include <cstdlib>

namespace {

// The bits size field of the header is 32 bits wide, and the reader refuses
// blocks of 2^31 bytes or more; a written picture must be readable again.
constexpr std::uint64_t kLargestBits = 0x7FFFFFFF;

bool AllocateBits(CDib& dib, std::uint32_t width, std::uint32_t height, bool bToFill)
{
    // Clearing first means that each refusal below leaves the picture empty.
    dib.Clear();
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        return false;
    const std::uint64_t stride = Get24BitRowStride(width);
    // Dividing tests the size without forming the product. With a stride of 4, a height of
    // 536870911 passes and 536870912 is refused.
    if (stride > kLargestBits / height)
        return false;
    const std::uint64_t bitsBytes = stride * height;
    auto* pHeader = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER)));
    // Lent memory may hold old bytes, so it is used only for a caller that overwrites every row.
    BYTE* pLent = bToFill && pHeader ? dib.TakeLentBits(static_cast<std::size_t>(bitsBytes)) : nullptr;
    auto* pBits = pLent ? pLent : static_cast<BYTE*>(std::calloc(1, bitsBytes));
    if (!pHeader || !pBits) {
        std::free(pHeader);
        if (!pLent)
            std::free(pBits);
        dib.Clear();
        return false;
    }
    pHeader->biSize = sizeof(BITMAPINFOHEADER);
    pHeader->biWidth = static_cast<LONG>(width);
    pHeader->biHeight = static_cast<LONG>(height);
    pHeader->biPlanes = 1;
    pHeader->biBitCount = 24;
    pHeader->biCompression = BI_RGB;
    pHeader->biSizeImage = static_cast<DWORD>(bitsBytes);
    dib.m_pInfoHeader = pHeader;
    dib.m_dwHeaderBytes = sizeof(BITMAPINFOHEADER);
    dib.m_pBits = pBits;
    // This needs m_pInfoHeader in place and biSize filled in, or it would throw.
    dib.ComputeImageMetrics(nullptr);
    dib.m_nColorEntries = 0;
    return true;
}

}  // namespace

bool AllocatePlain24BitDib(CDib& dib, std::uint32_t width, std::uint32_t height)
{
    return AllocateBits(dib, width, height, false);
}

bool AllocatePlain24BitDibToFill(CDib& dib, std::uint32_t width, std::uint32_t height)
{
    return AllocateBits(dib, width, height, true);
}

BYTE* Plain24BitRowFromTop(const CDib& dib, std::uint32_t y)
{
    // y must be below the height, or the unsigned subtraction wraps. With height 2, row 0 lies one
    // stride into the bits.
    const std::uint64_t rowsFromBottom = static_cast<std::uint64_t>(dib.m_pInfoHeader->biHeight) - 1 - y;
    return dib.m_pBits + rowsFromBottom * dib.GetRowStride();
}
