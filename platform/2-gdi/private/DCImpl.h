#pragma once
#ifndef CORVANE_PLATFORM_INTERNAL
#error \
    "This header touches Qt: only the platform's own targets (those that link corvane_platform_internal) may include it."
#endif
// Internal to the platform: where a Qt device context paints and which part
// of that may be painted. Only the platform's own targets can include it.

#include "platform/2-gdi/Gdi.h"

#include <QImage>
#include <QPainter>
#include <QRect>

class CDCImpl {
public:
    // A device context with nothing to paint on: every drawing is clipped away.
    CDCImpl() = default;
    // Paints through an active painter, inside the clip.
    CDCImpl(QPainter* pPainter, const QRect& clip) : m_pPainter(pPainter), m_clip(clip) {}
    // Paints into an image that the device context owns.
    CDCImpl(int nWidth, int nHeight);

    // The part of the device that may be painted, in the device's
    // coordinates, never larger than the device itself.
    QRect GetClipBox() const;
    // Copies the picture to the device with its top-left corner at the point.
    // With bBlend, pixels of alpha 0 leave the device as it was.
    void PaintImage(const QPoint& topLeft, const QImage& image, bool bBlend);

    QImage& GetImage() { return m_image; }
    const QImage& GetImage() const { return m_image; }
    void SetClip(const QRect& clip) { m_clip = clip; }

private:
    QPainter* m_pPainter = nullptr;
    QImage m_image;
    QRect m_clip;
};

// Draws a packed DIB onto the device; the body of the Qt devices' StretchDIBits.
int StretchDibOnto(CDCImpl& dc, int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc,
                   int nSrcWidth, int nSrcHeight, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT iUsage,
                   DWORD dwRop, std::size_t cbInfo, std::size_t cbBits);
