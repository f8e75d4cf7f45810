#include "dib/Dib.h"

#include "dib/ShortFile.h"
#include "platform/1-core/MessageBox.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Blocks of 2^31 bytes or more are never allocated: every size that the
// reader derives from a header is below that for any picture it can hold, and
// a size near 2^32 is the sign of a wrapped subtraction.
constexpr DWORD kLargestBlock = 0x7FFFFFFF;

// A block is read into memory that starts at this size and doubles while the
// file keeps delivering, so that what is allocated follows what the file
// holds, not what its header claims.
constexpr DWORD kFirstReadBytes = 64 * 1024;

// Gives the block a new length, keeping its bytes. The block stays with its
// owner when memory runs out, so that Clear frees it.
template <class T>
void ResizeBlock(T*& pBlock, std::size_t nBytes)
{
    void* pResized = std::realloc(pBlock, nBytes == 0 ? 1 : nBytes);
    if (!pResized)
        AfxThrowMemoryException();
    pBlock = static_cast<T*>(pResized);
}

// Reads up to nDeclared bytes into the block, which grows only while the file
// delivers; past what the file held, the block holds zeros up to its length.
// Returns the number of bytes the file delivered.
template <class T>
DWORD ReadGrowing(CFile* pFile, DWORD nDeclared, T*& pBlock)
{
    // A refusal of the header, not a lack of memory.
    if (nDeclared > kLargestBlock)
        throw new CException;
    DWORD nLength = std::min(nDeclared, kFirstReadBytes);
    ResizeBlock(pBlock, nLength);
    auto* pBytes = reinterpret_cast<BYTE*>(pBlock);
    DWORD nHeld = 0;
    for (;;) {
        nHeld += pFile->Read(pBytes + nHeld, nLength - nHeld);
        if (nHeld < nLength || nLength == nDeclared)
            break;
        nLength = static_cast<DWORD>(std::min<std::uint64_t>(nDeclared, 2 * std::uint64_t{nLength}));
        ResizeBlock(pBlock, nLength);
        pBytes = reinterpret_cast<BYTE*>(pBlock);
    }
    std::memset(pBytes + nHeld, 0, nLength - nHeld);
    return nHeld;
}

// Gives the block its declared length, with zeros for the bytes that the
// file did not deliver.
template <class T>
void CompleteWithZeros(T*& pBlock, DWORD nHeld, DWORD nDeclared)
{
    ResizeBlock(pBlock, nDeclared);
    if (nDeclared > nHeld)
        std::memset(reinterpret_cast<BYTE*>(pBlock) + nHeld, 0, nDeclared - nHeld);
}

}  // namespace

BOOL CDib::Read(CFile* pFile)
{
    Clear();
    m_nReadFailure = readSucceeded;
    m_lReadOsError = 0;
    m_nFileBytesHeld = 0;
    m_nFileBytesNeeded = 0;
    bool bTooShort = false;
    // A file that ends early is read with zeros for what it lacks only where
    // the rule allows it, and refused before its blocks take their declared
    // length.
    auto requireReadable = [&] {
        if (!IsShortFileReadable(m_nFileBytesHeld, m_nFileBytesNeeded)) {
            bTooShort = true;
            throw new CException;
        }
    };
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
        const DWORD headerHeld = ReadGrowing(pFile, headerBytes, m_pInfoHeader);

        // The metrics read the whole 40-byte info header from the block; a
        // block shorter than that would make them read past its end. Read
        // so far, the block holds at least those 40 bytes, zeros where the
        // file ended.
        if (headerBytes < sizeof(BITMAPINFOHEADER))
            throw new CException;
        ComputeImageMetrics(&fileHeader);
        if (m_dwImageBytes > kLargestBlock)
            throw new CException;
        m_nFileBytesNeeded = sizeof(BITMAPFILEHEADER) + std::uint64_t{headerBytes} + m_dwImageBytes;
        m_nFileBytesHeld = sizeof(BITMAPFILEHEADER) + std::uint64_t{headerHeld};
        const bool bEndedInHeader = headerHeld < headerBytes;
        if (bEndedInHeader)
            requireReadable();
        CompleteWithZeros(m_pInfoHeader, headerHeld, headerBytes);
        m_dwHeaderBytes = headerBytes;
        m_pColorTable = reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(m_pInfoHeader) + sizeof(BITMAPINFOHEADER));
        ComputeColorTableEntries(m_pInfoHeader->biBitCount);

        // The palette, Write and the clipboard copy all take the colour table
        // from behind the info header; a block shorter than that table would
        // make each of them read past its end.
        const std::uint64_t colorTableEnd =
            sizeof(BITMAPINFOHEADER) + 4 * static_cast<std::uint64_t>(static_cast<DWORD>(m_nColorEntries));
        if (colorTableEnd > headerBytes)
            throw new CException;
        CreateLogicalPalette();

        // Past the end of the file there is nothing more to read, and a
        // terminal would wait for more.
        const DWORD bitsHeld = bEndedInHeader ? 0 : ReadBitsBlock(pFile);
        m_nFileBytesHeld += bitsHeld;
        if (bitsHeld < m_dwImageBytes)
            requireReadable();
        // Lent memory has its full length already; only what the file
        // lacked is still to be written, once the file is known to be
        // readable, so that a header claiming far more than the file holds
        // touches no more pages than the file filled.
        if (m_bBitsLent)
            std::memset(m_pBits + bitsHeld, 0, m_dwImageBytes - bitsHeld);
        else
            CompleteWithZeros(m_pBits, bitsHeld, m_dwImageBytes);
        return TRUE;
    } catch (CException* pException) {
        Clear();
        std::string text = "Error in reading DIB";
        if (bTooShort) {
            m_nReadFailure = readFileTooShort;
            text += ": " + DescribeShortFile(m_nFileBytesHeld, m_nFileBytesNeeded);
        } else if (pException->IsKindOf(RUNTIME_CLASS(CMemoryException))) {
            m_nReadFailure = readOutOfMemory;
        } else if (pException->IsKindOf(RUNTIME_CLASS(CFileException))) {
            m_nReadFailure = readFileError;
            m_lReadOsError = static_cast<CFileException*>(pException)->m_lOsError;
        } else {
            m_nReadFailure = readNotReadable;
        }
        MessageBox(nullptr, text.c_str(), "CDib::Read", MB_OK);
        pException->Delete();
        return FALSE;
    }
}

// Reads the bits block of m_dwImageBytes into lent memory where the caller
// has some to give, which takes its full length at once, so that each of its
// pages is written once; otherwise into a block that grows as the file
// delivers. Returns the number of bytes the file delivered.
DWORD CDib::ReadBitsBlock(CFile* pFile)
{
    BYTE* pLent = m_pBitsMemory ? m_pBitsMemory->LendBits(m_dwImageBytes) : nullptr;
    if (!pLent)
        return ReadGrowing(pFile, m_dwImageBytes, m_pBits);
    m_pBits = pLent;
    m_bBitsLent = true;
    return pFile->Read(pLent, m_dwImageBytes);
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
