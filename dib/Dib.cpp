/*
 * Keeps one bitmap as two memory blocks, the header block with the colour table inside it and the
 * bits, plus a GDI palette built on request. Whoever fills the blocks then calls
 * ComputeImageMetrics, which sets the bits length and the colour table pointer that other methods
 * rely on. Pixel reads and writes go through PixelAddress, which lets ClassifyDibPixels decide
 * whether the rows can be addressed. The header-size functions at the end tell how much of the
 * header block belongs in a copy.
 */
#include "dib/Dib.h"

#include "dib/BmpHeaders.h"
#include "platform/2-gdi/Gdi.h"

#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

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
    // The colour table lies inside this block, so m_pColorTable is reset below but must not be
    // freed itself.
    std::free(m_pInfoHeader);
    if (!m_bBitsLent)
        std::free(m_pBits);
    // AllocateBits in PlainDib.cpp stores a block of its own without touching this flag; left
    // true, it would keep that block from being freed. The lender itself stays set for the next
    // image.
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

void CDib::ExchangeImage(CDib& other)
{
    std::swap(m_pColorTable, other.m_pColorTable);
    std::swap(m_pBits, other.m_pBits);
    std::swap(m_pInfoHeader, other.m_pInfoHeader);
    std::swap(m_nColorEntries, other.m_nColorEntries);
    std::swap(m_dwImageBytes, other.m_dwImageBytes);
    std::swap(m_hPalette, other.m_hPalette);
    std::swap(m_dwHeaderBytes, other.m_dwHeaderBytes);
    std::swap(m_bBitsLent, other.m_bBitsLent);
}

BYTE* CDib::TakeLentBits(std::size_t nBytes)
{
    BYTE* pLent = m_pBitsMemory ? m_pBitsMemory->LendBits(nBytes) : nullptr;
    if (pLent) {
        // Only a block of the image's own is freed before it is replaced. When nothing is lent,
        // m_pBits and the flag stay as they were.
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
    // The height keeps its sign, so a top-down image gives a negative cy.
    return CSize(m_pInfoHeader->biWidth, m_pInfoHeader->biHeight);
}

std::uint64_t CDib::GetRowStride() const
{
    if (!m_pInfoHeader || m_pInfoHeader->biWidth <= 0)
        return 0;
    // A row 5 pixels wide has 15 bytes of colour and a stride of 16.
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
    // Negative widths leave here and negative heights just below, before the casts to unsigned
    // could turn them into huge numbers.
    if (!uncompressed24 || !bHasBits || header.biWidth <= 0)
        return DibPixelForm::NotPlain24Bit;
    if (header.biHeight < 0)
        return DibPixelForm::TopDown;
    // The rows past the end of the bits block are not there to address at
    // all. Below 2^31 rows of below 2^33 bytes each, the product fits in 64
    // bits.
    const std::uint64_t rowsBytes =
        static_cast<std::uint64_t>(header.biHeight) * Get24BitRowStride(static_cast<std::uint64_t>(header.biWidth));
    // A 5 x 2 picture needs 2 x 16 = 32 bytes: with 32 it is plain, with 31 its rows count as cut
    // short.
    return rowsBytes <= nBitsBytes ? DibPixelForm::Plain24BitBottomUp : DibPixelForm::BitsShorterThanRows;
}

DibPixelForm CDib::GetPixelForm() const { return ClassifyDibPixels(m_pInfoHeader, m_pBits != nullptr, m_dwImageBytes); }

BYTE* CDib::PixelAddress(int x, int y) const
{
    // The form test has to come first, because it rules out a null header before biWidth and
    // biHeight are read.
    if (GetPixelForm() != DibPixelForm::Plain24BitBottomUp || x < 0 || y < 0 || x >= m_pInfoHeader->biWidth ||
        y >= m_pInfoHeader->biHeight)
        return nullptr;
    // The bottom row is stored first. In a 5 x 2 picture, pixel (1, 0) lies at (2 - 1 - 0) x 16 +
    // 3 = 19.
    return m_pBits + static_cast<std::size_t>(m_pInfoHeader->biHeight - 1 - y) * GetRowStride() +
           3 * static_cast<std::size_t>(x);
}

RGBTRIPLE CDib::GetPixelRGB(int x, int y) const
{
    const BYTE* pixel = PixelAddress(x, y);
    if (!pixel)
        return RGBTRIPLE{0, 0, 0};
    // RGBTRIPLE holds blue, green, red in that order, as the rows do, so the bytes go in
    // unswapped.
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
    // In this mode GDI drops the surplus rows and columns when shrinking instead of combining
    // their colours.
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
    // The old palette goes first, or its handle would be lost when m_hPalette is overwritten.
    if (m_hPalette) {
        DeleteObject(m_hPalette);
        m_hPalette = nullptr;
    }
    // A palette holds at most 65535 entries (its count is 16 bits wide), so
    // only that many colour-table entries are ever looked at; a header that
    // claims millions of colours costs no more than that.
    const WORD nEntries = static_cast<WORD>(m_nColorEntries & 0xFFFF);
    // LOGPALETTE already contains one entry, so the buffer has room for one more than is filled.
    std::vector<BYTE> storage(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY) * nEntries);
    auto* pLogPalette = reinterpret_cast<LOGPALETTE*>(storage.data());
    pLogPalette->palVersion = 0x300;
    pLogPalette->palNumEntries = nEntries;
    for (WORD i = 0; i < nEntries; ++i) {
        const RGBQUAD& color = m_pColorTable[i];
        // RGBQUAD starts with blue and PALETTEENTRY with red, so the colours are matched by name
        // rather than copied as a block.
        pLogPalette->palPalEntry[i] = PALETTEENTRY{color.rgbRed, color.rgbGreen, color.rgbBlue, 0};
    }
    m_hPalette = CreatePalette(pLogPalette);
    return TRUE;
}

void CDib::ComputeColorTableEntries(UINT nBitCount)
{
    // A count given by the header wins over the default for the bit count.
    if (m_pInfoHeader && m_pInfoHeader->biClrUsed != 0) {
        m_nColorEntries = static_cast<int>(m_pInfoHeader->biClrUsed);
        return;
    }
    const int nEntries = GetDefaultColorEntries(nBitCount);
    // A negative default leaves the previous count in place.
    if (nEntries >= 0)
        m_nColorEntries = nEntries;
}

void CDib::ComputeImageMetrics(const BITMAPFILEHEADER* pFileHeader)
{
    BITMAPINFOHEADER& header = *m_pInfoHeader;
    // The colour table is placed right behind a header of exactly this size, so any other size is
    // refused. The exception is allocated with new, and whoever catches it must delete it.
    // m_pInfoHeader must be set before the call.
    if (header.biSize != sizeof(BITMAPINFOHEADER))
        throw new CException;
    // The reader's inspection of the headers takes the sizes by the same
    // rules (BmpHeaders.h).
    header.biSizeImage = GetBmpSizeImageAsHeld(header, pFileHeader);
    m_dwImageBytes = GetBmpImageBytes(header);
    m_pColorTable = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(m_pInfoHeader) + sizeof(BITMAPINFOHEADER));
}

std::uint64_t GetDibHeaderBytesToWrite(DWORD nColorEntries, DWORD dwCompression, DWORD dwHeaderBytes)
{
    std::uint64_t bytes = sizeof(BITMAPINFOHEADER) + 4 * std::uint64_t{nColorEntries};
    // The colour masks of a BI_BITFIELDS or BI_ALPHABITFIELDS image sit right
    // behind the info header; without them the written file would name the
    // compression and hold no masks.
    const DWORD maskBytes = GetDibMaskBytes(dwCompression);
    // Masks count only when the block really holds them: with no colour entries, 12 mask bytes
    // give 52 for a block of 52 bytes or more, but a block of 40 stays at 40.
    if (maskBytes != 0 && bytes + maskBytes <= dwHeaderBytes)
        bytes += maskBytes;
    // Colour entries are not checked against dwHeaderBytes, so the result can exceed the block;
    // CCorvaneDoc::HoldsSomethingToCopy compares the two before copying.
    return bytes;
}

std::uint64_t GetDibHeaderBytesToWrite(const CDib& dib)
{
    // A biClrUsed of 2^31 or more was stored as a negative int; this cast restores the original
    // count.
    const auto colorEntries = static_cast<DWORD>(dib.m_nColorEntries);
    if (!dib.m_pInfoHeader)
        return sizeof(BITMAPINFOHEADER) + 4 * std::uint64_t{colorEntries};
    return GetDibHeaderBytesToWrite(colorEntries, dib.m_pInfoHeader->biCompression, dib.m_dwHeaderBytes);
}
