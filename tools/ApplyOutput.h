#pragma once
// One file's output: opened before the input is read, then written in the
// output's format and committed, or copied from a BMP input that would be
// written back byte for byte. Nothing reaches OUTPUT until the commit; a
// replaced file is "not changed" by a failure, a new one never comes into
// being.

#include "tools/ApplyArguments.h"
#include "tools/ApplyFile.h"
#include "tools/BitsWrittenBehind.h"

#include "codecs/PictureExtras.h"
#include "dib/Dib.h"
#include "platform/1-core/AtomicFile.h"

#include <cstdint>
#include <string>

// Each returns treated on success, otherwise what failed.

// The output is prepared before the input is read, so that an OUTPUT that
// cannot be written is reported before any work is done on the picture.
CFileOutcome OpenOutput(const std::string& path, CAtomicFile& file);

// pBehind: the bits were written during the last run, and only the commit
// is left. A PNG or JPEG output is encoded on up to nThreads threads, and
// written as it is encoded.
CFileOutcome WriteImage(const CApplyOptions& options, const CFileJob& job, CDibSkin& dib, const CPictureExtras& extras,
                        CAtomicFile& file, const CBitsWrittenBehind* pBehind, int nThreads);

// With no run to make, a BMP file that would be written back byte for byte
// is copied instead, in the kernel where it can be. treated when it was, or
// when it is not such a file (bCopied tells).
CFileOutcome CopyAsItIs(const CFileJob& job, CAtomicFile& file, bool& bCopied);
