#pragma once
// Reads the pixels of a packed DIB (a header block and a bits block, each with
// its length) without ever reading outside either block. Bytes that a block
// does not hold read as 0. Colours come out as 0xFFRRGGBB, the layout of a
// 32-bit Qt image; no Qt type is needed here.

#include "platform/1-core/Bitmap.h"

#include <cstddef>
#include <cstdint>

class CDibDecoder {
public:
    // Colour of a pixel that a run-length stream leaves undefined: fully
    // transparent, so that the device shows through as it does under GDI.
    static constexpr std::uint32_t kUndefined = 0;

    // FALSE for any form that the drawing does not support: an info header
    // shorter than 40 bytes, a width of 0 or less, a height of 0, and every
    // pairing of bit count and compression other than 1, 4, 8, 16, 24, 32 bits
    // uncompressed, RLE8 at 8 bits, RLE4 at 4 bits (both bottom-up only) and
    // BI_BITFIELDS and BI_ALPHABITFIELDS at 16 and 32 bits.
    bool Open(const BITMAPINFO* pInfo, std::size_t cbInfo, const void* pBits, std::size_t cbBits);

    std::int64_t GetWidth() const { return m_nWidth; }
    // Number of rows, whatever the order they are stored in.
    std::int64_t GetHeight() const { return m_nHeight; }
    bool IsRunLengthEncoded() const { return m_eForm == Form::Rle8 || m_eForm == Form::Rle4; }

    // Converts the pixels at the given columns of one row of an uncompressed
    // image. Rows count from the top of the picture; columns and row must lie
    // inside it.
    void FetchRow(std::int64_t nRow, const std::int32_t* pColumns, std::size_t nCount, std::uint32_t* pOut) const;

    // Decodes a run-length stream into a grid that holds only the wanted
    // pixels: pRowsFromBottom (ascending, counted from the bottom row) by
    // pColumns (ascending). Cells the stream does not paint are left as they
    // are. The work is bounded by the length of the stream, and nothing is
    // allocated.
    void DecodeRunLengths(const std::int64_t* pRowsFromBottom, std::size_t nRows, const std::int32_t* pColumns,
                          std::size_t nColumns, std::uint32_t* pGrid) const;

private:
    enum class Form { Indexed, Rgb24, Masked, Rle8, Rle4 };

    struct CChannel {
        DWORD mask = 0;
        int shift = 0;
        int width = 0;
        BYTE widen[256] = {};

        void SetMask(DWORD dwMask);
        std::uint32_t Extract(DWORD pixel) const;
    };

    void LoadColorTable(const BYTE* pInfo, std::size_t cbInfo, DWORD dwTableOffset, DWORD dwEntries);
    std::uint32_t MaskedColor(DWORD pixel) const;

    Form m_eForm = Form::Indexed;
    std::int64_t m_nWidth = 0;
    std::int64_t m_nHeight = 0;
    bool m_bTopDown = false;
    int m_nBitCount = 0;
    std::uint64_t m_nStride = 0;
    const BYTE* m_pBits = nullptr;
    std::size_t m_cbBits = 0;
    std::uint32_t m_palette[256] = {};
    CChannel m_red;
    CChannel m_green;
    CChannel m_blue;
};
