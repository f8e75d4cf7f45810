#pragma once
// One device-independent bitmap in memory: its header block (info header,
// colour table and whatever else the file held before its bits), its bits,
// and the logical palette built from the colour table.

#include "platform/1-core/Bitmap.h"
#include "platform/1-core/File.h"
#include "platform/1-core/Object.h"

#include <cstddef>
#include <cstdint>

class CDC;

enum class DibPixelForm {
    // Uncompressed, bottom-up 24-bit rows, all of them in the bits block.
    Plain24BitBottomUp,
    // Uncompressed 24-bit, but 0 pixels wide or high: nothing to address.
    Empty,
    // Uncompressed 24-bit rows of positive width, stored top-down.
    TopDown,
    // Uncompressed, bottom-up 24-bit rows, more of them than the bits block
    // holds: a file may declare a biSizeImage smaller than its rows.
    BitsShorterThanRows,
    // Another bit count, a compression, a negative width or no bits block.
    NotPlain24Bit,
    // No image at all.
    NoImage,
};

// The form of the pixels that an info header describes over a bits block of
// nBitsBytes bytes (none when bHasBits is false).
DibPixelForm ClassifyDibPixels(const BITMAPINFOHEADER* pHeader, bool bHasBits, std::uint64_t nBitsBytes);

// Memory that a caller lends the reader for the bits block, so that the
// bits sit where the caller wants them (corvane-apply keeps them in huge
// pages from one file to the next).
class CDibBitsMemory {
public:
    // A block of nBytes, the caller's and left in place until the image is
    // cleared; null to let the reader allocate the block itself.
    virtual BYTE* LendBits(std::size_t nBytes) = 0;

protected:
    ~CDibBitsMemory() = default;
};

class CDib : public CObject {
    DECLARE_SERIAL(CDib)
public:
    CDib();
    ~CDib() override;
    CDib(const CDib&) = delete;
    CDib& operator=(const CDib&) = delete;

    void Serialize(CArchive& ar) override;

    void Clear();
    CSize GetSizeInPixels() const;
    RGBTRIPLE GetPixelRGB(int x, int y) const;
    void SetPixelRGB(int x, int y, RGBTRIPLE value);
    BOOL Draw(CDC* pDC, CPoint origin, CSize size);
    BOOL CreateLogicalPalette();
    void ComputeColorTableEntries(UINT nBitCount);
    void ComputeImageMetrics(const BITMAPFILEHEADER* pFileHeader);

    BOOL Read(CFile* pFile);
    BOOL Write(CFile* pFile);
    // Where later Reads take the bits block from; null, as at first, for a
    // block of the image's own. The image never frees lent memory.
    void SetBitsMemory(CDibBitsMemory* pMemory) { m_pBitsMemory = pMemory; }

    // The form that the pixels take; only plain bottom-up rows
    // are addressed by the pixel operations and treated by the skin effect.
    // Everything else reads as black and ignores writes.
    DibPixelForm GetPixelForm() const;
    // Bytes from one 24-bit row to the next: 3 x width rounded up to 4, 0
    // when empty or the width is not positive. A width near 2^31 makes rows
    // of more than 4 GB, so the stride is never cut to 32 bits.
    std::uint64_t GetRowStride() const;

    RGBQUAD* m_pColorTable;
    BYTE* m_pBits;
    BITMAPINFOHEADER* m_pInfoHeader;
    int m_nColorEntries;
    DWORD m_dwImageBytes;
    HPALETTE m_hPalette;
    // Length of the header block as read from the file, so that nothing reads
    // past its end however short the file made it.
    DWORD m_dwHeaderBytes;

    // Swaps the two images whole, each block with whether it is lent, so
    // that neither frees memory that a lender owns; the lenders for later
    // Reads stay where they were.
    void ExchangeImage(CDib& other);

    // The lender's block of nBytes for the bits, which becomes m_pBits; null
    // where no memory is lent, and the reader allocates the block itself.
    BYTE* TakeLentBits(std::size_t nBytes);

private:
    CDibBitsMemory* m_pBitsMemory = nullptr;
    // True while m_pBits is lent memory, which Clear leaves to its owner.
    bool m_bBitsLent = false;

    // The first byte of pixel (x, y), counted from the top row; null outside
    // the image and for every image that is not plain 24-bit rows.
    BYTE* PixelAddress(int x, int y) const;
};

// The header bytes that belong in a written file or a packed DIB:
// 40 + 4 x entries, and the masks of a BI_BITFIELDS (12 bytes) or
// BI_ALPHABITFIELDS (16 bytes) image whose header block holds them. In 64
// bits: with the bits added, the total may not fit in 32.
std::uint64_t GetDibHeaderBytesToWrite(const CDib& dib);
// The same for a header block of dwHeaderBytes bytes whose info header names
// the compression and implies the colour-table entries.
std::uint64_t GetDibHeaderBytesToWrite(DWORD nColorEntries, DWORD dwCompression, DWORD dwHeaderBytes);

// Tells the user that writing an image failed with a file error of this
// cause, in the words Write uses; for callers whose own last step (a flush,
// a rename) fails after Write succeeded.
void ReportDibWriteFailure(int nCause);

class CDibSkin : public CDib {
    DECLARE_SERIAL(CDibSkin)
public:
    CDibSkin() = default;
    ~CDibSkin() override = default;
};
