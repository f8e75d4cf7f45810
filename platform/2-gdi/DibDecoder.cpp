#include "platform/2-gdi/DibDecoder.h"

#include "platform/1-core/Verify.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// A row whose bytes are all inside the bits block is read directly; the last
// rows of a block that a short file left incomplete go through the checked
// reader, which gives 0 for every byte past the end.
struct CWholeRow {
    const BYTE* p;
    BYTE operator[](std::uint64_t i) const { return p[i]; }
};

struct CPartialRow {
    const BYTE* p;
    std::uint64_t n;
    BYTE operator[](std::uint64_t i) const { return i < n ? p[i] : 0; }
};

template <class TRow>
void ConvertIndexed(const TRow& row, int nBitCount, const std::uint32_t* pPalette, const std::int32_t* pColumns,
                    std::size_t nCount, std::uint32_t* pOut)
{
    for (std::size_t i = 0; i < nCount; ++i) {
        const std::uint64_t x = static_cast<std::uint64_t>(pColumns[i]);
        unsigned index;
        if (nBitCount == 8) {
            index = row[x];
        } else if (nBitCount == 4) {
            index = (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
        } else {
            index = (row[x >> 3] >> (7 - (x & 7))) & 0x01;
        }
        pOut[i] = pPalette[index];
    }
}

template <class TRow>
void ConvertRgb24(const TRow& row, const std::int32_t* pColumns, std::size_t nCount, std::uint32_t* pOut)
{
    for (std::size_t i = 0; i < nCount; ++i) {
        const std::uint64_t at = 3 * static_cast<std::uint64_t>(pColumns[i]);
        pOut[i] = kOpaque | (std::uint32_t{row[at + 2]} << 16) | (std::uint32_t{row[at + 1]} << 8) | row[at];
    }
}

// The pixel value of a 16- or 32-bit image, little-endian.
template <class TRow>
DWORD ReadPixelValue(const TRow& row, int nBitCount, std::uint64_t x)
{
    if (nBitCount == 16) {
        const std::uint64_t at = 2 * x;
        return DWORD{row[at]} | (DWORD{row[at + 1]} << 8);
    }
    const std::uint64_t at = 4 * x;
    return DWORD{row[at]} | (DWORD{row[at + 1]} << 8) | (DWORD{row[at + 2]} << 16) | (DWORD{row[at + 3]} << 24);
}

DWORD ReadDword(const BYTE* p)
{
    DWORD value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// The masks of a 16- or 32-bit image that names none: 5-5-5 and 8-8-8.
void SetDefaultMasks(int nBitCount, DWORD masks[3])
{
    if (nBitCount == 16)
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    else
        masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
}

}  // namespace

void CDibDecoder::CChannel::SetMask(DWORD dwMask)
{
    mask = dwMask;
    shift = dwMask ? std::countr_zero(dwMask) : 0;
    width = dwMask ? 32 - std::countl_zero(dwMask) - shift : 0;
    // Channels narrower than 8 bits are widened so that their largest value
    // becomes 255, rounding to the nearest step.
    if (width > 0 && width < 8) {
        const unsigned max = (1u << width) - 1;
        for (unsigned v = 0; v <= max; ++v)
            widen[v] = static_cast<BYTE>((v * 255 + max / 2) / max);
    }
}

std::uint32_t CDibDecoder::CChannel::Extract(DWORD pixel) const
{
    const DWORD v = (pixel & mask) >> shift;
    if (width > 8)
        return v >> (width - 8);
    if (width == 8)
        return v;
    return width == 0 ? 0 : widen[v];
}

std::uint32_t CDibDecoder::MaskedColor(DWORD pixel) const
{
    return kOpaque | (m_red.Extract(pixel) << 16) | (m_green.Extract(pixel) << 8) | m_blue.Extract(pixel);
}

void CDibDecoder::LoadColorTable(const BYTE* pInfo, std::size_t cbInfo, DWORD dwTableOffset, DWORD dwEntries)
{
    // Indices that the table does not cover draw black, and so do entries
    // whose bytes lie past the end of the header block.
    const unsigned nIndices = 1u << m_nBitCount;
    const unsigned nEntries = static_cast<unsigned>(std::min<DWORD>(dwEntries, nIndices));
    for (unsigned i = 0; i < nIndices; ++i)
        m_palette[i] = kOpaque;
    for (unsigned i = 0; i < nEntries; ++i) {
        const std::uint64_t at = std::uint64_t{dwTableOffset} + 4 * std::uint64_t{i};
        BYTE quad[4] = {};
        for (std::uint64_t k = 0; k < 3; ++k) {
            if (at + k < cbInfo)
                quad[k] = pInfo[at + k];
        }
        m_palette[i] = kOpaque | (std::uint32_t{quad[2]} << 16) | (std::uint32_t{quad[1]} << 8) | quad[0];
    }
}

bool CDibDecoder::Open(const BITMAPINFO* pInfo, std::size_t cbInfo, const void* pBits, std::size_t cbBits)
{
    *this = CDibDecoder();
    if (!pInfo || cbInfo < sizeof(BITMAPINFOHEADER))
        return false;
    const BYTE* pInfoBytes = reinterpret_cast<const BYTE*>(pInfo);
    BITMAPINFOHEADER header;
    std::memcpy(&header, pInfoBytes, sizeof header);
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biWidth <= 0 || header.biHeight == 0)
        return false;

    m_nWidth = header.biWidth;
    m_bTopDown = header.biHeight < 0;
    m_nHeight = m_bTopDown ? -static_cast<std::int64_t>(header.biHeight) : header.biHeight;
    m_nBitCount = header.biBitCount;
    m_pBits = static_cast<const BYTE*>(pBits);
    m_cbBits = pBits ? cbBits : 0;

    DWORD masks[3] = {};
    switch (header.biCompression) {
    case BI_RGB:
        switch (m_nBitCount) {
        case 1:
        case 4:
        case 8:
            m_eForm = Form::Indexed;
            break;
        case 24:
            m_eForm = Form::Rgb24;
            break;
        case 16:
        case 32:
            m_eForm = Form::Masked;
            SetDefaultMasks(m_nBitCount, masks);
            break;
        default:
            return false;
        }
        break;
    case BI_RLE8:
    case BI_RLE4:
        // Run-length streams are stored bottom-up only; GDI refuses a
        // compressed image with a negative height, and so do we.
        if (m_bTopDown || m_nBitCount != (header.biCompression == BI_RLE8 ? 8 : 4))
            return false;
        m_eForm = header.biCompression == BI_RLE8 ? Form::Rle8 : Form::Rle4;
        break;
    case BI_BITFIELDS:
    case BI_ALPHABITFIELDS:
        if (m_nBitCount != 16 && m_nBitCount != 32)
            return false;
        m_eForm = Form::Masked;
        // The masks follow the 40-byte info header: red, green, blue, and
        // for BI_ALPHABITFIELDS alpha, which a device that shows every pixel
        // opaque, as GDI's SRCCOPY does, has no use for. A header block too
        // short to hold all of them gets the format's default masks rather
        // than a read past its end.
        if (cbInfo >= sizeof(BITMAPINFOHEADER) + GetDibMaskBytes(header.biCompression)) {
            for (int i = 0; i < 3; ++i)
                masks[i] = ReadDword(pInfoBytes + sizeof(BITMAPINFOHEADER) + 4 * i);
        } else {
            SetDefaultMasks(m_nBitCount, masks);
        }
        break;
    default:
        return false;
    }

    m_nStride = GetDibRowBytes(static_cast<std::uint64_t>(m_nBitCount), static_cast<std::uint64_t>(m_nWidth));
    if (m_eForm == Form::Masked) {
        m_red.SetMask(masks[0]);
        m_green.SetMask(masks[1]);
        m_blue.SetMask(masks[2]);
    } else if (m_eForm != Form::Rgb24) {
        LoadColorTable(pInfoBytes, cbInfo, header.biSize,
                       header.biClrUsed ? header.biClrUsed : DWORD{1} << m_nBitCount);
    }
    return true;
}

void CDibDecoder::FetchRow(std::int64_t nRow, const std::int32_t* pColumns, std::size_t nCount,
                           std::uint32_t* pOut) const
{
    CORVANE_VERIFY(!IsRunLengthEncoded());
    CORVANE_VERIFY(nRow >= 0 && nRow < m_nHeight);
    CORVANE_VERIFY(std::all_of(pColumns, pColumns + nCount,
                               [this](std::int32_t column) { return column >= 0 && column < m_nWidth; }));
    const std::uint64_t storedRow = static_cast<std::uint64_t>(m_bTopDown ? nRow : m_nHeight - 1 - nRow);
    // The row may start past the end of a block that the file cut short; its
    // missing bytes read as 0. The comparison by division keeps the offset
    // from overflowing for heights and strides near 2^31.
    const BYTE* pRow = m_pBits;
    std::uint64_t nAvailable = 0;
    if (m_pBits && storedRow <= m_cbBits / m_nStride) {
        const std::uint64_t offset = storedRow * m_nStride;
        pRow = m_pBits + offset;
        nAvailable = m_cbBits - offset;
    }

    auto convert = [&](const auto& row) {
        switch (m_eForm) {
        case Form::Indexed:
            ConvertIndexed(row, m_nBitCount, m_palette, pColumns, nCount, pOut);
            break;
        case Form::Rgb24:
            ConvertRgb24(row, pColumns, nCount, pOut);
            break;
        case Form::Masked:
            for (std::size_t i = 0; i < nCount; ++i)
                pOut[i] = MaskedColor(ReadPixelValue(row, m_nBitCount, static_cast<std::uint64_t>(pColumns[i])));
            break;
        case Form::Rle8:
        case Form::Rle4:
            break;
        }
    };
    if (nAvailable >= m_nStride)
        convert(CWholeRow{pRow});
    else
        convert(CPartialRow{pRow, nAvailable});
}

void CDibDecoder::DecodeRunLengths(const std::int64_t* pRowsFromBottom, std::size_t nRows, const std::int32_t* pColumns,
                                   std::size_t nColumns, std::uint32_t* pGrid) const
{
    if (!IsRunLengthEncoded() || nRows == 0 || nColumns == 0)
        return;
    const bool bFourBits = m_eForm == Form::Rle4;
    const BYTE* p = m_pBits;
    const std::size_t n = m_cbBits;
    std::size_t pos = 0;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::size_t rowIndex = 0;

    // Paints the wanted columns among count pixels from x on the current row.
    // Runs may reach past the right edge; those pixels fall on no wanted
    // column and are dropped rather than wrapped to the next row.
    auto paint = [&](std::int64_t nPixels, const auto& colorOf) {
        if (rowIndex >= nRows || pRowsFromBottom[rowIndex] != y || nPixels <= 0)
            return;
        std::uint32_t* pLine = pGrid + rowIndex * nColumns;
        const std::int32_t* pEnd = pColumns + nColumns;
        for (const std::int32_t* c = std::lower_bound(pColumns, pEnd, x); c != pEnd && *c < x + nPixels; ++c)
            pLine[c - pColumns] = colorOf(*c - x);
    };

    // Every step consumes at least two bytes, so the loop ends within the
    // stream however its commands move the position.
    while (pos + 2 <= n && y < m_nHeight) {
        while (rowIndex < nRows && pRowsFromBottom[rowIndex] < y)
            ++rowIndex;
        if (rowIndex >= nRows)
            return;
        const BYTE count = p[pos];
        const BYTE code = p[pos + 1];
        pos += 2;
        if (count > 0) {
            if (bFourBits) {
                const std::uint32_t colors[2] = {m_palette[code >> 4], m_palette[code & 0x0F]};
                paint(count, [&](std::int64_t i) { return colors[i & 1]; });
            } else {
                const std::uint32_t color = m_palette[code];
                paint(count, [&](std::int64_t) { return color; });
            }
            x += count;
        } else if (code == 0) {
            x = 0;
            ++y;
        } else if (code == 1) {
            return;
        } else if (code == 2) {
            if (pos + 2 > n)
                return;
            x += p[pos];
            y += p[pos + 1];
            pos += 2;
        } else {
            // An absolute run of code pixels, padded to a 16-bit boundary. A
            // run that the stream cuts short paints the pixels it holds.
            const std::size_t nBytes = bFourBits ? (code + 1u) / 2 : code;
            const std::size_t nHeld = std::min(nBytes, n - pos);
            const BYTE* pRun = p + pos;
            if (bFourBits) {
                paint(std::min<std::int64_t>(code, 2 * static_cast<std::int64_t>(nHeld)),
                      [&](std::int64_t i) { return m_palette[(pRun[i >> 1] >> ((i & 1) ? 0 : 4)) & 0x0F]; });
            } else {
                paint(static_cast<std::int64_t>(nHeld), [&](std::int64_t i) { return m_palette[pRun[i]]; });
            }
            if (nHeld < nBytes)
                return;
            x += code;
            pos += nBytes + (nBytes & 1);
        }
    }
}
