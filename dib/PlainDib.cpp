#include "dib/PlainDib.h"

#include <cstdlib>

namespace {

// The bits size field of the header is 32 bits wide, and the reader refuses
// blocks of 2^31 bytes or more; a written picture must be readable again.
constexpr std::uint64_t kLargestBits = 0x7FFFFFFF;

}  // namespace

bool AllocatePlain24BitDib(CDib& dib, std::uint32_t width, std::uint32_t height)
{
    dib.Clear();
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        return false;
    const std::uint64_t stride = Get24BitRowStride(width);
    if (stride > kLargestBits / height)
        return false;
    const std::uint64_t bitsBytes = stride * height;
    auto* pHeader = static_cast<BITMAPINFOHEADER*>(std::calloc(1, sizeof(BITMAPINFOHEADER)));
    auto* pBits = static_cast<BYTE*>(std::calloc(1, bitsBytes));
    if (!pHeader || !pBits) {
        std::free(pHeader);
        std::free(pBits);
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
    dib.ComputeImageMetrics(nullptr);
    dib.m_nColorEntries = 0;
    return true;
}

BYTE* Plain24BitRowFromTop(const CDib& dib, std::uint32_t y)
{
    const std::uint64_t rowsFromBottom = static_cast<std::uint64_t>(dib.m_pInfoHeader->biHeight) - 1 - y;
    return dib.m_pBits + rowsFromBottom * dib.GetRowStride();
}
