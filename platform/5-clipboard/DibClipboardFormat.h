#pragma once
// How a packed DIB, the clipboard's CF_DIB block, becomes the bytes of a BMP
// file for programs that read the clipboard as "image/bmp".

#include "platform/1-core/Bitmap.h"

#include <cstddef>

// The 14-byte file header that goes in front of the block: bfSize is the
// whole length, bfOffBits points behind the info header, the colour table
// and, for a BI_BITFIELDS or BI_ALPHABITFIELDS picture whose block carries
// them, its three or four masks.
// Reads only the block's first 40 bytes, and never points past its end.
BITMAPFILEHEADER MakeBmpFileHeader(const BYTE* pBlock, std::size_t nLength);
