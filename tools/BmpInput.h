#pragma once
// A BMP input read into the picture. Where the file is a plain 24-bit
// picture that holds every row, the effect's first random draw is made on a
// second thread while the bits are read, and the bits go to a block that is
// kept from one file to the next.

#include "tools/ApplyArguments.h"
#include "tools/ApplyFile.h"

#include "dib/BmpFile.h"
#include "dib/BmpHeaders.h"
#include "dib/Dib.h"
#include "effect/RandomSource.h"
#include "tools/PieceReadFile.h"

#include <cstddef>
#include <string>

class CLargeBlock;
class CSkinEffectRun;

// The first bytes read, enough for a BMP file's two headers.
inline constexpr std::size_t kHeadBytes = kBmpHeadBytes;

// The effect's first random draw, made while the bits are read.
struct CDrawAhead {
    CSkinEffectRun* pRun;
    CRandomSourceState state;
};

// treated when the picture was read, otherwise bmpRefused or inputCutShort
// with the reader's outcome. pAhead: null where nothing is drawn ahead. The
// file has peeked kHeadBytes. nReadHelpers: the threads that may read the
// bits beside the caller (and beside the draw).
CFileOutcome ReadBmp(const CApplyOptions& options, CPieceReadFile& file, CDibSkin& dib, const CDrawAhead* pAhead,
                     CLargeBlock& bitsBlock, int nReadHelpers);
