#include "dib/Dib.h"

#include "platform/2-gdi/Gdi.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A bits size that no reader allocates (it is 2^31 or more).
constexpr DWORD kUnreadableSize = UINT32_MAX;

}  // namespace

IMPLEMENT_SERIAL(CDib, CObject, 0)
IMPLEMENT_SERIAL(CDibSkin, CDib, 0)

CDib::CDib()
    : m_pColorTable(nullptr), m_pBits(nullptr), m_pInfoHeader(nullptr), m_nColorEntries(0), m_dwImageBytes(0),
      m_hPalette(nullptr), m_dwHeaderBytes(0)
{
}

CDib::~CDib() { Clear(); }

void CDib::Clear()
{
    std::free(m_pInfoHeader);
    if (!m_bBitsLent)
        std::free(m_pBits);
    m_bBitsLent = false;
    if (m_hPalette)
        DeleteObject(m_hPalette);
    m_pColorTable = nullptr;
    m_pBits = nullptr;
    m_pInfoHeader = nullptr;
    m_nColorEntries = 0;
    m_dwImageBytes = 0;
    m_hPalette = nullptr;
    m_dwHeaderBytes = 0;
}

BYTE* CDib::TakeLentBits(std::size_t nBytes)
{
    BYTE* pLent = m_pBitsMemory ? m_pBitsMemory->LendBits(nBytes) : nullptr;
    if (pLent) {
        if (!m_bBitsLent)
            std::free(m_pBits);
        m_pBits = pLent;
        m_bBitsLent = true;
    }
    return pLent;
}

CSize CDib::GetSizeInPixels() const
{
    if (!m_pInfoHeader)
        return CSize(0, 0);
    return CSize(m_pInfoHeader->biWidth, m_pInfoHeader->biHeight);
}

std::uint64_t CDib::GetRowStride() const
{
    if (!m_pInfoHeader || m_pInfoHeader->biWidth <= 0)
        return 0;
    return Get24BitRowStride(static_cast<std::uint64_t>(m_pInfoHeader->biWidth));
}

DibPixelForm ClassifyDibPixels(const BITMAPINFOHEADER* pHeader, bool bHasBits, std::uint64_t nBitsBytes)
{
    if (!pHeader)
        return DibPixelForm::NoImage;
    const BITMAPINFOHEADER& header = *pHeader;
    const bool uncompressed24 = header.biBitCount == 24 && header.biCompression == BI_RGB;
    // A picture without pixels needs no bits, whichever way its rows run.
    if (uncompressed24 && (header.biWidth == 0 || header.biHeight == 0))
        return DibPixelForm::Empty;
    if (!uncompressed24 || !bHasBits || header.biWidth <= 0)
        return DibPixelForm::NotPlain24Bit;
    if (header.biHeight < 0)
        return DibPixelForm::TopDown;
    // The rows past the end of the bits block are not there to address at
    // all. Below 2^31 rows of below 2^33 bytes each, the product fits in 64
    // bits.
    const std::uint64_t rowsBytes =
        static_cast<std::uint64_t>(header.biHeight) * Get24BitRowStride(static_cast<std::uint64_t>(header.biWidth));
    return rowsBytes <= nBitsBytes ? DibPixelForm::Plain24BitBottomUp : DibPixelForm::BitsShorterThanRows;
}

DibPixelForm CDib::GetPixelForm() const { return ClassifyDibPixels(m_pInfoHeader, m_pBits != nullptr, m_dwImageBytes); }

BYTE* CDib::PixelAddress(int x, int y) const
{
    if (GetPixelForm() != DibPixelForm::Plain24BitBottomUp || x < 0 || y < 0 || x >= m_pInfoHeader->biWidth ||
        y >= m_pInfoHeader->biHeight)
        return nullptr;
    return m_pBits + static_cast<std::size_t>(m_pInfoHeader->biHeight - 1 - y) * GetRowStride() +
           3 * static_cast<std::size_t>(x);
}

RGBTRIPLE CDib::GetPixelRGB(int x, int y) const
{
    const BYTE* pixel = PixelAddress(x, y);
    if (!pixel)
        return RGBTRIPLE{0, 0, 0};
    return RGBTRIPLE{pixel[0], pixel[1], pixel[2]};
}

void CDib::SetPixelRGB(int x, int y, RGBTRIPLE value)
{
    BYTE* pixel = PixelAddress(x, y);
    if (!pixel)
        return;
    pixel[0] = value.rgbtBlue;
    pixel[1] = value.rgbtGreen;
    pixel[2] = value.rgbtRed;
}

BOOL CDib::Draw(CDC* pDC, CPoint origin, CSize size)
{
    if (!m_pInfoHeader)
        return FALSE;
    if (m_hPalette)
        pDC->SelectPalette(m_hPalette, TRUE);
    pDC->SetStretchBltMode(COLORONCOLOR);
    pDC->StretchDIBits(origin.x, origin.y, size.cx, size.cy, 0, 0, m_pInfoHeader->biWidth, m_pInfoHeader->biHeight,
                       m_pBits, reinterpret_cast<const BITMAPINFO*>(m_pInfoHeader), DIB_RGB_COLORS, SRCCOPY,
                       m_dwHeaderBytes, m_dwImageBytes);
    return TRUE;
}

BOOL CDib::CreateLogicalPalette()
{
    if (m_nColorEntries == 0)
        return FALSE;
    if (m_hPalette) {
        DeleteObject(m_hPalette);
        m_hPalette = nullptr;
    }
    // A palette holds at most 65535 entries (its count is 16 bits wide), so
    // only that many colour-table entries are ever looked at; a header that
    // claims millions of colours costs no more than that.
    const WORD nEntries = static_cast<WORD>(m_nColorEntries & 0xFFFF);
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * nEntries);
    auto* pLogPalette = reinterpret_cast<LOGPALETTE*>(storage.data());
    pLogPalette->palVersion = 0x300;
    pLogPalette->palNumEntries = nEntries;
    for (WORD i = 0; i < nEntries; ++i) {
        const RGBQUAD& color = m_pColorTable[i];
        pLogPalette->palPalEntry[i] = PALETTEENTRY{color.rgbRed, color.rgbGreen, color.rgbBlue, 0};
    }
    m_hPalette = CreatePalette(pLogPalette);
    return TRUE;
}

void CDib::ComputeColorTableEntries(UINT nBitCount)
{
    if (m_pInfoHeader && m_pInfoHeader->biClrUsed != 0) {
        m_nColorEntries = static_cast<int>(m_pInfoHeader->biClrUsed);
        return;
    }
    const int nEntries = GetDefaultColorEntries(nBitCount);
    if (nEntries >= 0)
        m_nColorEntries = nEntries;
}

void CDib::ComputeImageMetrics(const BITMAPFILEHEADER* pFileHeader)
{
    BITMAPINFOHEADER& header = *m_pInfoHeader;
    if (header.biSize != sizeof(BITMAPINFOHEADER))
        throw new CException;
    // A bfSize below bfOffBits leaves no room for any bits; the size it
    // would give by wrapping is replaced by one that the reader refuses.
    if (pFileHeader && header.biSizeImage == 0 && header.biCompression != BI_RGB)
        header.biSizeImage = pFileHeader->bfSize >= pFileHeader->bfOffBits
                                 ? pFileHeader->bfSize - pFileHeader->bfOffBits
                                 : kUnreadableSize;
    m_dwImageBytes = header.biSizeImage;
    if (m_dwImageBytes == 0) {
        // Taken in 64 bits: a product that wrapped in 32 could come out small
        // and let a huge picture pass with a tiny bits block. A top-down
        // height gives a negative size, which reads as 2^31 or more like
        // every size too large to hold; both are refused when the bits are
        // allocated.
        // The row (up to 2^45 bytes) is compared before it is multiplied by
        // the height, so that not even 64 bits can wrap.
        const std::uint64_t rowBytes =
            GetDibRowBytes(header.biBitCount, static_cast<std::uint64_t>(static_cast<DWORD>(header.biWidth)));
        const std::int64_t height = header.biHeight;
        const auto rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
        if (rowBytes == 0 || rows == 0)
            m_dwImageBytes = 0;
        else if (rows > UINT32_MAX / rowBytes)
            m_dwImageBytes = kUnreadableSize;
        else if (height > 0)
            m_dwImageBytes = static_cast<DWORD>(rows * rowBytes);
        else
            m_dwImageBytes = rows * rowBytes <= 0x80000000u ? static_cast<DWORD>(0 - rows * rowBytes) : kUnreadableSize;
    }
    m_pColorTable = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(m_pInfoHeader) + sizeof(BITMAPINFOHEADER));
}

std::uint64_t GetDibHeaderBytesToWrite(const CDib& dib)
{
    const std::uint64_t colorTableBytes = 4 * static_cast<std::uint64_t>(static_cast<DWORD>(dib.m_nColorEntries));
    std::uint64_t bytes = sizeof(BITMAPINFOHEADER) + colorTableBytes;
    // The colour masks of a BI_BITFIELDS or BI_ALPHABITFIELDS image sit right
    // behind the info header; without them the written file would name the
    // compression and hold no masks.
    if (dib.m_pInfoHeader) {
        const DWORD maskBytes = GetDibMaskBytes(dib.m_pInfoHeader->biCompression);
        if (maskBytes != 0 && bytes + maskBytes <= dib.m_dwHeaderBytes)
            bytes += maskBytes;
    }
    return bytes;
}
