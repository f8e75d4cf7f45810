#include "dib/BmpFile.h"

#include "dib/BmpHeaders.h"
#include "dib/ShortFile.h"
#include "platform/1-core/MessageBox.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

using Result = CDibReadOutcome::Result;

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

// The checks of Read in their order, as the inspection of the headers
// (BmpHeaders.h) makes them; the first that fails is the outcome. The file
// object's exceptions pass to the caller.
Result ReadSteps(CDib& dib, CFile& file, bool bBounded, CDibReadOutcome& outcome)
{
    BYTE head[kBmpHeadBytes] = {};
    const UINT fileHeaderHeld = file.Read(head, sizeof(BITMAPFILEHEADER));
    std::memcpy(outcome.byFirstBytes, head, fileHeaderHeld);
    outcome.nFirstBytes = fileHeaderHeld;
    outcome.nFileBytesHeld = fileHeaderHeld;
    // A file header that the file ended in is all there is of the file.
    const bool endedInFileHeader = fileHeaderHeld < sizeof(BITMAPFILEHEADER);
    CBmpHeaders headers = InspectBmpHeaders(
        head, fileHeaderHeld, endedInFileHeader ? std::optional<std::uint64_t>(fileHeaderHeld) : std::nullopt);
    outcome.nBitsOffset = headers.nBitsOffset;
    if (!headers.Succeeded())
        return headers.nResult;

    // The header block is read before the rest of the headers is judged,
    // with zeros where the file ended; the inspection takes its info header
    // from the copy behind the file header.
    const DWORD headerBytes = headers.nHeaderBlockBytes;
    DWORD headerHeld = 0;
    if (!ReadGrowing(file, headerBytes, dib.m_pInfoHeader, headerHeld))
        return CDibReadOutcome::outOfMemory;
    outcome.nFileBytesHeld += headerHeld;
    const bool endedInHeader = headerHeld < headerBytes;
    const std::size_t infoHeld = std::min<std::size_t>(headerHeld, sizeof(BITMAPINFOHEADER));
    std::memcpy(head + sizeof(BITMAPFILEHEADER), dib.m_pInfoHeader, infoHeld);
    headers = InspectBmpHeaders(head, sizeof(BITMAPFILEHEADER) + infoHeld,
                                endedInHeader ? std::optional<std::uint64_t>(outcome.nFileBytesHeld) : std::nullopt);
    outcome.nInfoHeaderBytes = headers.nInfoHeaderBytes;
    outcome.nFileBytesNeeded = headers.nFileBytesNeeded;
    // A colour table past the bits is told once the header block has taken
    // its length.
    if (!headers.Succeeded() && headers.nResult != CDibReadOutcome::colorTablePastBits)
        return headers.nResult;
    dib.ComputeImageMetrics(&headers.bmfHeader);
    if (!CompleteWithZeros(dib.m_pInfoHeader, headerHeld, headerBytes))
        return CDibReadOutcome::outOfMemory;
    dib.m_dwHeaderBytes = headerBytes;
    dib.m_pColorTable =
        reinterpret_cast<RGBQUAD*>(reinterpret_cast<BYTE*>(dib.m_pInfoHeader) + sizeof(BITMAPINFOHEADER));
    dib.ComputeColorTableEntries(dib.m_pInfoHeader->biBitCount);
    outcome.nColorEntries = headers.nColorEntries;
    if (!headers.Succeeded())
        return headers.nResult;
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
