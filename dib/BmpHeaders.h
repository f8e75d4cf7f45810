#pragma once
// What a BMP file's headers say, read from its first bytes and, where it is
// known, the file's length: the reader, the verbatim copy of corvane-apply
// and its draw-ahead all take the headers as this one reading does, so that
// a rule of what the reader takes is written once.

#include "dib/BmpFile.h"
#include "dib/Dib.h"

#include <cstddef>
#include <cstdint>
#include <optional>

// The first bytes that hold everything the inspection looks at: the file
// header and the 40-byte info header.
constexpr std::size_t kBmpHeadBytes = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);

// Every block that the reader allocates (header block, bits) is below 2^31
// bytes; a size near 2^32 is the sign of a wrapped subtraction.
constexpr DWORD kLargestBmpBlock = 0x7FFFFFFF;

struct CBmpHeaders {
    // read when nothing in the headers, nor in the length where it is known,
    // stops the reader; otherwise the outcome the reader gives for the file,
    // the first check that fails in the reader's order.
    CDibReadOutcome::Result nResult = CDibReadOutcome::read;
    // False when the bytes given end before the info header while the file
    // may go on (a reader that has taken the file header only): nResult then
    // tells what the file header says, and nHeaderBlockBytes how many bytes
    // follow it up to the bits.
    bool bInfoHeaderSeen = false;

    // The headers as the reader holds them, with zeros where the file ended,
    // and in bmiHeader the biSizeImage that the reader fills in for a
    // compressed picture that gives none. The fields below are 0 past the
    // check that failed, as the reader's outcome reports them.
    BITMAPFILEHEADER bmfHeader{};
    BITMAPINFOHEADER bmiHeader{};
    // The biSizeImage the reader holds is not the file's.
    bool bSizeImageFilledIn = false;

    DWORD nBitsOffset = 0;
    // From the end of the file header to the bits: info header, colour table
    // and whatever else lies between.
    DWORD nHeaderBlockBytes = 0;
    DWORD nInfoHeaderBytes = 0;
    DWORD nImageBytes = 0;
    DWORD nColorEntries = 0;
    // File header, header block and bits.
    std::uint64_t nFileBytesNeeded = 0;
    // What the writer puts behind the file header: the info header, the
    // colour table and the masks of a bit-fields picture that has them.
    std::uint64_t nHeaderBytesToWrite = 0;

    // Where the length is known: the bits that the file holds, up to the
    // bits block's length, and whether it holds the whole block.
    std::uint64_t nBitsHeld = 0;
    bool bBitsComplete = false;
    // The form of the pixels over the bits the file holds (over the whole
    // block where the length is not known): Plain24BitBottomUp only where the
    // file holds every row.
    DibPixelForm eHeldPixelForm = DibPixelForm::NoImage;

    bool Succeeded() const { return nResult == CDibReadOutcome::read; }
};

// Inspects the first nFirst bytes of a BMP file: all of them up to
// kBmpHeadBytes or the file's end, fewer only where the caller has read no
// further yet (then bInfoHeaderSeen tells whether they were enough).
// nFileBytes is the file's length where the caller knows it; without it the
// file is taken to go on past the bytes given, and nothing is said of its
// bits.
CBmpHeaders InspectBmpHeaders(const BYTE* pFirst, std::size_t nFirst, std::optional<std::uint64_t> nFileBytes);

// The biSizeImage that the reader holds for this info header: a compressed
// picture that gives none takes the bytes from bfOffBits to bfSize (none
// without a file header), and one that no reader allocates where bfSize lies
// below bfOffBits.
DWORD GetBmpSizeImageAsHeld(const BITMAPINFOHEADER& header, const BITMAPFILEHEADER* pFileHeader);

// The bits block of an info header whose biSizeImage is as held: biSizeImage
// where it is given, else the rows of the picture; 2^31 or more for a size
// that no reader allocates (a top-down picture without biSizeImage among
// them).
DWORD GetBmpImageBytes(const BITMAPINFOHEADER& header);

// The colour-table entries of an info header: biClrUsed where it is given,
// else those its bit count implies (none for a bit count the format does not
// know).
DWORD GetBmpColorEntries(const BITMAPINFOHEADER& header);
