#include "dib/BmpFile.h"

#include "dib/ShortFile.h"
#include "platform/1-core/MessageBox.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Result = CDibReadOutcome::Result;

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
bool ResizeBlock(T*& pBlock, std::size_t nBytes)
{
    void* pResized = std::realloc(pBlock, nBytes == 0 ? 1 : nBytes);
    if (!pResized)
        return false;
    pBlock = static_cast<T*>(pResized);
    return true;
}

// Reads up to nDeclared bytes (below 2^31) into the block, which grows only
// while the file delivers; past what the file held, the block holds zeros up
// to its length. nHeld receives the number of bytes the file delivered.
// False when memory runs out.
template <class T>
bool ReadGrowing(CFile& file, DWORD nDeclared, T*& pBlock, DWORD& nHeld)
{
    nHeld = 0;
    DWORD nLength = std::min(nDeclared, kFirstReadBytes);
    if (!ResizeBlock(pBlock, nLength))
        return false;
    auto* pBytes = reinterpret_cast<BYTE*>(pBlock);
    for (;;) {
        nHeld += file.Read(pBytes + nHeld, nLength - nHeld);
        if (nHeld < nLength || nLength == nDeclared)
            break;
        nLength = static_cast<DWORD>(std::min<std::uint64_t>(nDeclared, 2 * std::uint64_t{nLength}));
        if (!ResizeBlock(pBlock, nLength))
            return false;
        pBytes = reinterpret_cast<BYTE*>(pBlock);
    }
    std::memset(pBytes + nHeld, 0, nLength - nHeld);
    return true;
}

// Gives the block its declared length, with zeros for the bytes that the
// file did not deliver.
template <class T>
bool CompleteWithZeros(T*& pBlock, DWORD nHeld, DWORD nDeclared)
{
    if (!ResizeBlock(pBlock, nDeclared))
        return false;
    if (nDeclared > nHeld)
        std::memset(reinterpret_cast<BYTE*>(pBlock) + nHeld, 0, nDeclared - nHeld);
    return true;
}

// The checks of Read in their order; the first that fails is the outcome.
// The file object's exceptions pass to the caller.
Result ReadSteps(CDib& dib, CFile& file, bool bBounded, CDibReadOutcome& outcome)
{
    BITMAPFILEHEADER fileHeader{};
    const UINT fileHeaderHeld = file.Read(&fileHeader, sizeof(fileHeader));
    std::memcpy(outcome.byFirstBytes, &fileHeader, fileHeaderHeld);
    outcome.nFirstBytes = fileHeaderHeld;
    outcome.nFileBytesHeld = fileHeaderHeld;
    // Two bytes tell a file of another kind, however short it is.
    if (fileHeaderHeld >= sizeof(fileHeader.bfType) && fileHeader.bfType != kBitmapSignature)
        return CDibReadOutcome::notBitmap;
    if (fileHeaderHeld < sizeof(fileHeader))
        return CDibReadOutcome::tooShortForHeaders;
    outcome.nBitsOffset = fileHeader.bfOffBits;

    // A bits offset inside the file header leaves no header block at all.
    if (fileHeader.bfOffBits < sizeof(BITMAPFILEHEADER))
        return CDibReadOutcome::bitsOffsetInsideHeaders;
    const DWORD headerBytes = fileHeader.bfOffBits - static_cast<DWORD>(sizeof(BITMAPFILEHEADER));
    if (headerBytes > kLargestBlock)
        return CDibReadOutcome::blockTooLarge;
    DWORD headerHeld = 0;
    if (!ReadGrowing(file, headerBytes, dib.m_pInfoHeader, headerHeld))
        return CDibReadOutcome::outOfMemory;
    outcome.nFileBytesHeld += headerHeld;

    // The metrics read the whole 40-byte info header from the block; a
    // block shorter than that would make them read past its end. Read so
    // far, the block holds at least those 40 bytes, zeros where the file
    // ended.
    if (headerBytes < sizeof(BITMAPINFOHEADER))
        return CDibReadOutcome::bitsOffsetInsideHeaders;
    outcome.nInfoHeaderBytes = dib.m_pInfoHeader->biSize;
    // A size field that the file ended in reads partly as 0, which says
    // nothing about the header that was meant.
    if (dib.m_pInfoHeader->biSize != sizeof(BITMAPINFOHEADER))
        return headerHeld < sizeof(DWORD) ? CDibReadOutcome::tooShortForHeaders
                                          : CDibReadOutcome::infoHeaderSizeNotRead;
    dib.ComputeImageMetrics(&fileHeader);
    if (dib.m_dwImageBytes > kLargestBlock)
        return CDibReadOutcome::blockTooLarge;

    // A file that ends early is read with zeros for what it lacks only where
    // the rule allows it, and refused before its blocks take their declared
    // length.
    outcome.nFileBytesNeeded = sizeof(BITMAPFILEHEADER) + std::uint64_t{headerBytes} + dib.m_dwImageBytes;
    const bool endedInHeader = headerHeld < headerBytes;
    if (endedInHeader && !IsShortFileReadable(outcome.nFileBytesHeld, outcome.nFileBytesNeeded))
        return CDibReadOutcome::bitsOffsetPastEnd;
    if (!CompleteWithZeros(dib.m_pInfoHeader, headerHeld, headerBytes))
        return CDibReadOutcome::outOfMemory;
    dib.m_dwHeaderBytes = headerBytes;
    dib.m_pColorTable =
        reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(dib.m_pInfoHeader) + sizeof(BITMAPINFOHEADER));
    dib.ComputeColorTableEntries(dib.m_pInfoHeader->biBitCount);

    // The palette, Write and the clipboard copy all take the colour table
    // from behind the info header; a block shorter than that table would
    // make each of them read past its end.
    outcome.nColorEntries = static_cast<DWORD>(dib.m_nColorEntries);
    const std::uint64_t colorTableEnd = sizeof(BITMAPINFOHEADER) + 4 * std::uint64_t{outcome.nColorEntries};
    if (colorTableEnd > headerBytes)
        return CDibReadOutcome::colorTablePastBits;
    dib.CreateLogicalPalette();

    // Past the end of the file there is nothing more to read, and a
    // terminal would wait for more.
    // Lent memory takes its full length at once, so that each of its pages
    // is written once; the reader's own block grows as the file delivers.
    DWORD bitsHeld = 0;
    BYTE* pLent = endedInHeader ? nullptr : dib.TakeLentBits(dib.m_dwImageBytes);
    if (pLent)
        bitsHeld = file.Read(pLent, dib.m_dwImageBytes);
    else if (!endedInHeader && !ReadGrowing(file, dib.m_dwImageBytes, dib.m_pBits, bitsHeld))
        return CDibReadOutcome::outOfMemory;
    outcome.nFileBytesHeld += bitsHeld;
    if (bitsHeld < dib.m_dwImageBytes && !IsShortFileReadable(outcome.nFileBytesHeld, outcome.nFileBytesNeeded))
        return CDibReadOutcome::fileCutShort;
    // However few bytes the bits take (1 bit a pixel, run lengths), the
    // picture is bounded as in every other reader, by the bytes the file
    // held: what they cost was read already, and the short-file rule keeps
    // its own words.
    outcome.nWidth = static_cast<std::uint64_t>(std::abs(std::int64_t{dib.m_pInfoHeader->biWidth}));
    outcome.nHeight = static_cast<std::uint64_t>(std::abs(std::int64_t{dib.m_pInfoHeader->biHeight}));
    if (bBounded && !RefusalByPictureBounds(outcome.nWidth, outcome.nHeight, outcome.nFileBytesHeld, true).empty())
        return CDibReadOutcome::beyondPictureBounds;
    // Only what the file lacked is still to be written into lent memory,
    // once the file is known to be readable, so that a header claiming far
    // more than the file holds touches no more pages than the file filled.
    if (pLent)
        std::memset(pLent + bitsHeld, 0, dib.m_dwImageBytes - bitsHeld);
    else if (!CompleteWithZeros(dib.m_pBits, bitsHeld, dib.m_dwImageBytes))
        return CDibReadOutcome::outOfMemory;
    return CDibReadOutcome::read;
}

int OsErrorOf(const CFileException& exception)
{
    return exception.m_lOsError > 0 ? static_cast<int>(exception.m_lOsError) : 0;
}

}  // namespace

CDibReadOutcome ReadBmpFile(CDib& dib, CFile& file, bool bBounded)
{
    dib.Clear();
    CDibReadOutcome outcome;
    try {
        outcome.nResult = ReadSteps(dib, file, bBounded, outcome);
    } catch (CException* pException) {
        if (pException->IsKindOf(RUNTIME_CLASS(CMemoryException))) {
            outcome.nResult = CDibReadOutcome::outOfMemory;
        } else {
            outcome.nResult = CDibReadOutcome::systemError;
            if (pException->IsKindOf(RUNTIME_CLASS(CFileException)))
                outcome.nOsError = OsErrorOf(*static_cast<CFileException*>(pException));
        }
        pException->Delete();
    }
    if (!outcome.Succeeded())
        dib.Clear();
    return outcome;
}

CDibWriteOutcome WriteBmpFile(const CDib& dib, CFile& file)
{
    const std::uint64_t headerBytes = GetDibHeaderBytesToWrite(dib);
    const std::uint64_t offBits = sizeof(BITMAPFILEHEADER) + headerBytes;
    const std::uint64_t fileBytes = offBits + dib.m_dwImageBytes;
    CDibWriteOutcome outcome;
    // A file of 4 GB or more has no length or bits offset that its header
    // could hold; rather than write one whose header has wrapped, write
    // nothing.
    if (dib.m_pInfoHeader && fileBytes > UINT32_MAX) {
        outcome.nResult = CDibWriteOutcome::tooLargeForHeader;
        return outcome;
    }
    BITMAPFILEHEADER fileHeader{};
    fileHeader.bfType = kBitmapSignature;
    fileHeader.bfOffBits = static_cast<DWORD>(offBits);
    // Readers check the length against the file; 0 would make them take the
    // file for a damaged one.
    fileHeader.bfSize =
        dib.m_pInfoHeader ? static_cast<DWORD>(fileBytes) : static_cast<DWORD>(sizeof(BITMAPFILEHEADER));
    try {
        file.Write(&fileHeader, sizeof(fileHeader));
        // An empty image has no header block to write, which is a failed
        // write like any other.
        if (!dib.m_pInfoHeader) {
            outcome.nResult = CDibWriteOutcome::emptyImage;
            return outcome;
        }
        file.Write(dib.m_pInfoHeader, static_cast<UINT>(headerBytes));
        file.Write(dib.m_pBits, dib.m_dwImageBytes);
    } catch (CFileException* pException) {
        outcome.nResult = CDibWriteOutcome::fileError;
        outcome.nCause = pException->m_cause;
        outcome.nOsError = OsErrorOf(*pException);
        pException->Delete();
    }
    return outcome;
}

std::string DescribePictureBounds(const CDibReadOutcome& outcome)
{
    return RefusalByPictureBounds(outcome.nWidth, outcome.nHeight, outcome.nFileBytesHeld, true);
}

BOOL CDib::Read(CFile* pFile)
{
    const CDibReadOutcome outcome = ReadBmpFile(*this, *pFile);
    if (outcome.Succeeded())
        return TRUE;
    std::string text = "Error in reading DIB";
    if (outcome.nResult == CDibReadOutcome::bitsOffsetPastEnd || outcome.nResult == CDibReadOutcome::fileCutShort)
        text += ": " + DescribeShortFile(outcome.nFileBytesHeld, outcome.nFileBytesNeeded);
    else if (outcome.nResult == CDibReadOutcome::beyondPictureBounds)
        text += ": " + DescribePictureBounds(outcome);
    MessageBox(nullptr, text.c_str(), "CDib::Read", MB_OK);
    return FALSE;
}

BOOL CDib::Write(CFile* pFile)
{
    const CDibWriteOutcome outcome = WriteBmpFile(*this, *pFile);
    if (outcome.Succeeded())
        return TRUE;
    ReportDibWriteFailure(outcome.nResult == CDibWriteOutcome::fileError ? outcome.nCause
                                                                         : CFileException::genericException);
    return FALSE;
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
