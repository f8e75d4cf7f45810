#pragma once
// The device context and the palette objects that drawing a DIB needs. CDC is
// an interface: the image library draws through it without knowing where the
// pixels go. The devices themselves (a window during its paint, an offscreen
// picture, MemoryDC.h) paint through Qt and live in the corvane_platform_gdi_qt
// target, which only programs that show pictures link; no Qt type shows here.

#include "platform/1-core/Bitmap.h"

#include <cstddef>

HPALETTE CreatePalette(const LOGPALETTE* plpal);
// Deletes a palette made by CreatePalette. FALSE for a null handle and for one
// already deleted.
BOOL DeleteObject(HPALETTE hObject);
// Copies up to cEntries entries from iStart on and returns how many it copied;
// without a buffer, returns the palette's number of entries. 0 for a null or
// deleted handle.
UINT GetPaletteEntries(HPALETTE hPal, UINT iStart, UINT cEntries, PALETTEENTRY* pPalEntries);

class CDC {
public:
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    HPALETTE SelectPalette(HPALETTE hPalette, BOOL bForceBackground);
    int SetStretchBltMode(int nStretchMode);
    int GetStretchBltMode() const;

    // Draws the source rectangle of a packed DIB into the destination
    // rectangle. Unlike the system call it is given the lengths of the header
    // block and of the bits, so that no form of header or bits, however
    // damaged, makes it read outside them. Returns the number of scan lines
    // drawn, 0 when nothing could be drawn.
    virtual int StretchDIBits(int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc, int nSrcWidth,
                              int nSrcHeight, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT iUsage,
                              DWORD dwRop, std::size_t cbInfo, std::size_t cbBits) = 0;

    // The part of the device that is being painted, in device coordinates.
    virtual CRect GetClipBox() const = 0;

protected:
    CDC();

private:
    // The stretch modes that GDI numbers 1 to 4; a new device starts in the first.
    static constexpr int kBlackOnWhite = 1;
    static constexpr int kHalftone = 4;

    HPALETTE m_hPalette = nullptr;
    int m_nStretchMode = kBlackOnWhite;
};
