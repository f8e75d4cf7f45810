#pragma once
// Reading and writing a BMP file without a word to the user: each returns
// what happened, with the numbers that explain it, and the caller puts that
// into words of its own. CDib::Read and CDib::Write show it in their message
// boxes, corvane-apply in its complaints.

#include "dib/Dib.h"
#include "dib/PixelLimit.h"

#include <cstddef>
#include <cstdint>

struct CDibReadOutcome {
    enum Result {
        // The image is loaded. nFileBytesHeld below nFileBytesNeeded tells
        // that the file ended early and the missing bytes read as 0.
        read,
        // The file ends inside its file header (nFileBytesHeld bytes), or
        // before the size field of its info header.
        tooShortForHeaders,
        // The file does not start with "BM"; byFirstBytes shows what it starts
        // with.
        notBitmap,
        // The info header is nInfoHeaderBytes long; 40 is the one size read.
        infoHeaderSizeNotRead,
        // The bits start at nBitsOffset, inside the 54 bytes of the file
        // header and the info header.
        bitsOffsetInsideHeaders,
        // A colour table of nColorEntries entries runs past nBitsOffset,
        // where the bits start.
        colorTablePastBits,
        // The header block or the bits would take 2^31 bytes or more.
        blockTooLarge,
        // The image is nWidth x nHeight pixels: more than any picture may
        // have, or far more than the nFileBytesHeld bytes can hold
        // (PixelLimit.h).
        beyondPictureBounds,
        // The file ends before its bits start at nBitsOffset, or inside its
        // bits, with too little of it there for the missing bytes to be read
        // as 0 (IsShortFileReadable).
        bitsOffsetPastEnd,
        fileCutShort,
        outOfMemory,
        // Reading failed with errno nOsError (0 when no errno tells).
        systemError,
    };
    Result nResult = read;
    int nOsError = 0;
    // What the file holds against what its headers declare (file header,
    // header block and bits); nFileBytesNeeded is 0 until the info header
    // has been read.
    std::uint64_t nFileBytesHeld = 0;
    std::uint64_t nFileBytesNeeded = 0;
    DWORD nInfoHeaderBytes = 0;
    DWORD nBitsOffset = 0;
    DWORD nColorEntries = 0;
    // The sides the info header declares, without their signs.
    std::uint64_t nWidth = 0;
    std::uint64_t nHeight = 0;
    // The file's first bytes, as many as its file header took.
    BYTE byFirstBytes[sizeof(BITMAPFILEHEADER)] = {};
    std::size_t nFirstBytes = 0;

    bool Succeeded() const { return nResult == read; }
};

// Reads the BMP file from the file's current position into the image, which
// is empty again unless the outcome is read. A file exception or a lack of
// memory is an outcome like the others, never thrown. Once the file is known
// to be readable, a picture beyond the bounds of PixelLimit.h is refused,
// unless bBounded is false.
CDibReadOutcome ReadBmpFile(CDib& dib, CFile& file, bool bBounded = true);

// Why a picture of the outcome beyondPictureBounds was refused.
std::string DescribePictureBounds(const CDibReadOutcome& outcome);

struct CDibWriteOutcome {
    enum Result {
        written,
        // File header, header block and bits take 2^32 bytes or more, which
        // no BMP header can say; nothing was written.
        tooLargeForHeader,
        // The image has no header block; the file header alone was written.
        emptyImage,
        // A write failed with the file exception's nCause and errno
        // nOsError (0 when no errno tells).
        fileError,
    };
    Result nResult = written;
    int nCause = 0;
    int nOsError = 0;

    bool Succeeded() const { return nResult == written; }
};

// Writes the image at the file's current position: file header, 40-byte info
// header, colour table (and the masks of a bit-fields image) and bits. What
// was written before a failure stays in the file.
CDibWriteOutcome WriteBmpFile(const CDib& dib, CFile& file);
