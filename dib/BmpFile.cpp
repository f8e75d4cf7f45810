#include "dib/Dib.h"

#include "platform/1-core/MessageBox.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Blocks of 2^31 bytes or more are never allocated: every size that the
// reader derives from a header is below that for any picture it can hold, and
// a size near 2^32 is the sign of a wrapped subtraction.
constexpr DWORD kLargestBlock = 0x7FFFFFFF;

// Zero-filled on demand: a short file that declares a huge picture costs
// memory only for the bytes it delivers, while the missing bytes read as 0.
BYTE* AllocateZeroedBlock(DWORD nBytes)
{
    // A refusal of the header, not a lack of memory.
    if (nBytes > kLargestBlock)
        throw new CException;
    void* block = std::calloc(1, nBytes == 0 ? 1 : nBytes);
    if (!block)
        AfxThrowMemoryException();
    return static_cast<BYTE*>(block);
}

}  // namespace

BOOL CDib::Read(CFile* pFile)
{
    Clear();
    m_nReadFailure = readSucceeded;
    m_lReadOsError = 0;
    try {
        BITMAPFILEHEADER fileHeader{};
        if (pFile->Read(&fileHeader, sizeof(fileHeader)) < sizeof(fileHeader))
            throw new CException;
        if (fileHeader.bfType != kBitmapSignature)
            throw new CException;

        // A bits offset inside the file header leaves no header block; it is
        // refused like every block too large to allocate.
        const DWORD headerBytes = fileHeader.bfOffBits >= sizeof(BITMAPFILEHEADER)
                                      ? static_cast<DWORD>(fileHeader.bfOffBits - sizeof(BITMAPFILEHEADER))
                                      : UINT32_MAX;
        m_pInfoHeader = reinterpret_cast<BITMAPINFOHEADER*>(AllocateZeroedBlock(headerBytes));
        m_dwHeaderBytes = headerBytes;
        pFile->Read(m_pInfoHeader, headerBytes);

        // The metrics read the whole 40-byte info header from the block; a
        // block shorter than that would make them read past its end.
        if (headerBytes < sizeof(BITMAPINFOHEADER))
            throw new CException;
        ComputeImageMetrics(&fileHeader);
        ComputeColorTableEntries(m_pInfoHeader->biBitCount);

        // The palette, Write and the clipboard copy all take the colour table
        // from behind the info header; a block shorter than that table would
        // make each of them read past its end.
        const std::uint64_t colorTableEnd =
            sizeof(BITMAPINFOHEADER) + 4 * static_cast<std::uint64_t>(static_cast<DWORD>(m_nColorEntries));
        if (colorTableEnd > headerBytes)
            throw new CException;
        CreateLogicalPalette();

        m_pBits = AllocateZeroedBlock(m_dwImageBytes);
        pFile->Read(m_pBits, m_dwImageBytes);
        return TRUE;
    } catch (CException* pException) {
        Clear();
        if (pException->IsKindOf(RUNTIME_CLASS(CMemoryException))) {
            m_nReadFailure = readOutOfMemory;
        } else if (pException->IsKindOf(RUNTIME_CLASS(CFileException))) {
            m_nReadFailure = readFileError;
            m_lReadOsError = static_cast<CFileException*>(pException)->m_lOsError;
        } else {
            m_nReadFailure = readNotReadable;
        }
        MessageBox(nullptr, "Error in reading DIB", "CDib::Read", MB_OK);
        pException->Delete();
        return FALSE;
    }
}

BOOL CDib::Write(CFile* pFile)
{
    const std::uint64_t headerBytes = GetDibHeaderBytesToWrite(*this);
    const std::uint64_t offBits = sizeof(BITMAPFILEHEADER) + headerBytes;
    const std::uint64_t fileBytes = offBits + m_dwImageBytes;
    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = kBitmapSignature;
    fileHeader.bfOffBits = static_cast<DWORD>(offBits);
    // Readers check the length against the file; 0 would make them take the
    // file for a damaged one.
    fileHeader.bfSize = m_pInfoHeader ? static_cast<DWORD>(fileBytes) : static_cast<DWORD>(sizeof(BITMAPFILEHEADER));
    try {
        // A file of 4 GB or more has no length or bits offset that its header
        // could hold; rather than write one whose header has wrapped, write
        // nothing.
        if (m_pInfoHeader && fileBytes > UINT32_MAX)
            AfxThrowFileException(CFileException::genericException);
        pFile->Write(&fileHeader, sizeof(fileHeader));
        // An empty image has no header block to write, which is a failed write
        // like any other.
        if (!m_pInfoHeader)
            AfxThrowFileException(CFileException::genericException);
        pFile->Write(m_pInfoHeader, static_cast<UINT>(headerBytes));
        pFile->Write(m_pBits, m_dwImageBytes);
    } catch (CFileException* pException) {
        ReportDibWriteFailure(pException->m_cause);
        pException->Delete();
        return FALSE;
    }
    return TRUE;
}

void ReportDibWriteFailure(int nCause)
{
    AfxMessageBox(nCause == CFileException::diskFull ? "Unable to write file, disk is full!" : "Write error", MB_OK);
}

void CDib::Serialize(CArchive& ar)
{
    ar.Flush();
    if (ar.IsLoading())
        Read(ar.GetFile());
    else
        Write(ar.GetFile());
}
