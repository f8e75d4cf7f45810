#pragma once
// One file's input read into the picture, in the format its content shows:
// PNG, JPEG and TIFF through their decoders, anything else through the BMP
// reader, which says why it is not a BMP image either.

#include "tools/ApplyArguments.h"
#include "tools/BmpInput.h"

#include "codecs/PictureExtras.h"
#include "dib/Dib.h"

#include <string>

class CLargeBlock;

// treated when the picture was read, otherwise what kept it from being
// read. The picture's resolution goes to extras whichever format it came
// in. pAhead: the draw to make beside a BMP file's reading or a JPEG
// file's decoding, or null; nReadHelpers: the threads that may share the
// reading of a BMP file's bits.
CFileOutcome ReadImage(const CApplyOptions& options, const std::string& path, CDibSkin& dib, CPictureExtras& extras,
                       const CDrawAhead* pAhead, CLargeBlock& bitsBlock, int nReadHelpers);
