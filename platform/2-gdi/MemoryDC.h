#pragma once
// An offscreen device context. Its header holds no Qt type, but it paints
// through Qt: whatever uses it links corvane_platform_gdi_qt.

#include "platform/2-gdi/Gdi.h"

#include <memory>

class CDCImpl;

// A device context over an offscreen 32-bit picture, filled with white when
// created. Used by tests and by anything that renders a DIB without a window.
class CMemoryDC : public CDC {
public:
    CMemoryDC(int nWidth, int nHeight);
    ~CMemoryDC() override;

    int StretchDIBits(int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc, int nSrcWidth,
                      int nSrcHeight, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT iUsage, DWORD dwRop,
                      std::size_t cbInfo, std::size_t cbBits) override;
    CRect GetClipBox() const override;

    int GetWidth() const;
    int GetHeight() const;
    // 0x00RRGGBB of the pixel at (x, y), 0 outside.
    DWORD GetPixel(int x, int y) const;
    // Limits later drawing to a rectangle, as a window's paint event does.
    void SetClipRect(const CRect& rect);

private:
    std::unique_ptr<CDCImpl> m_pImpl;
};
