#pragma once
// A BMP file that would be written back exactly as it is, copied as it is:
// corvane-apply --runs 0 from a BMP file to a BMP file, where reading the
// picture into memory and writing it out again would only cost time.

#include "tools/FileOutcome.h"

#include "platform/1-core/AtomicFile.h"

#include <cstdint>
#include <string>

// True when the BMP writer, given what the BMP reader takes from this
// regular file of nFileBytes bytes, writes the very same bytes: the layout
// the writer makes (no reserved words, no bytes between the header block
// and the bits or after the bits, a header block that is all the writer
// keeps) and nothing that the reader would refuse, fill in or change, nor a
// picture without pixels, which corvane-apply refuses. False for anything
// else, which then goes the long way. pPixels, if given, receives the
// picture's pixel count.
bool IsWrittenBackAsItIs(int hFile, std::uint64_t nFileBytes, std::uint64_t* pPixels = nullptr);

// Copies the BMP file strInput into output, inside the kernel where both
// files allow it, when IsWrittenBackAsItIs says it may (bTaken). treated
// when it is complete in the output, which is still to be committed;
// inputNotRead when reading the input failed (nOsError) or it ended early
// (0); outputNotWritten when writing failed with nOsError. nPixels is the
// picture's, once taken. Where it is not taken nothing was written, and the
// caller reads and writes the file as usual.
CFileOutcome CopyIfWrittenBackAsItIs(const std::string& strInput, CAtomicFile& output, bool& bTaken);
