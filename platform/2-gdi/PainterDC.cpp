// The device contexts that paint through Qt: one over a painter that is
// already active (a window's paint event) and one over an offscreen picture.

#include "platform/2-gdi/MemoryDC.h"

#include "platform/2-gdi/private/DCImpl.h"
#include "platform/2-gdi/private/GdiQt.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// Gives callers the CDC interface over a painter that someone else owns; m_impl keeps only the raw
// pointer, so the painter has to outlive this object.
class CPainterDC : public CDC {
public:
    CPainterDC(QPainter* pPainter, const QRect& clip) : m_impl(pPainter, clip) {}

    int StretchDIBits(int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc, int nSrcWidth,
                      int nSrcHeight, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT iUsage, DWORD dwRop,
                      std::size_t cbInfo, std::size_t cbBits) override
    {
        return StretchDibOnto(m_impl, xDest, yDest, nDestWidth, nDestHeight, xSrc, ySrc, nSrcWidth, nSrcHeight, lpBits,
                              lpBitsInfo, iUsage, dwRop, cbInfo, cbBits);
    }
    CRect GetClipBox() const override;

private:
    CDCImpl m_impl;
};

// Taken in 64 bits: the width of a rectangle that spans the whole range of
// coordinates does not fit in 32.
QRect ToQRect(const CRect& rect)
{
    // A span from -2147483648 to 2147483647 is 4294967295 and is cut to INT_MAX; an inverted
    // rectangle gives a negative width and becomes 0, thus empty.
    const std::int64_t width = std::clamp<std::int64_t>(std::int64_t{rect.right} - rect.left, 0, INT_MAX);
    const std::int64_t height = std::clamp<std::int64_t>(std::int64_t{rect.bottom} - rect.top, 0, INT_MAX);
    return QRect(rect.left, rect.top, static_cast<int>(width), static_cast<int>(height));
}

CRect ToCRect(const QRect& rect)
{
    if (rect.isEmpty())
        return CRect();
    // QRect::right() is the last column inside, while CRect keeps the edge one past it: left 10
    // and width 20 must give 30, not 29.
    return CRect(rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height());
}

CRect CPainterDC::GetClipBox() const { return ToCRect(m_impl.GetClipBox()); }

}  // namespace

// m_pPainter stays null here, and that is what sends GetClipBox and PaintImage down their image
// branches. A size of 0 or less leaves a null image with an empty clip.
CDCImpl::CDCImpl(int nWidth, int nHeight)
{
    if (nWidth > 0 && nHeight > 0) {
        m_image = QImage(nWidth, nHeight, QImage::Format_RGB32);
        if (!m_image.isNull())
            m_image.fill(Qt::white);
    }
    m_clip = m_image.rect();
}

QRect CDCImpl::GetClipBox() const
{
    if (m_pPainter) {
        // An empty box makes StretchDibOnto return before it converts any pixels.
        if (!m_pPainter->isActive() || !m_pPainter->device())
            return QRect();
        const QPaintDevice* pDevice = m_pPainter->device();
        const QRect deviceRect(0, 0, pDevice->width(), pDevice->height());
        // The clip is in the painter's logical coordinates, so the device rectangle is taken back
        // through the transform before the two are intersected. With a plain translation by (100,
        // 50) it starts at (-100, -50).
        const QRect bounds = m_pPainter->combinedTransform().inverted().mapRect(deviceRect);
        return m_clip & bounds;
    }
    return m_clip & m_image.rect();
}

void CDCImpl::PaintImage(const QPoint& topLeft, const QImage& image, bool bBlend)
{
    if (m_pPainter) {
        // Saved and restored so that the composition mode does not leak into whatever the painter
        // draws next.
        m_pPainter->save();
        m_pPainter->setCompositionMode(bBlend ? QPainter::CompositionMode_SourceOver
                                              : QPainter::CompositionMode_Source);
        m_pPainter->drawImage(topLeft, image);
        m_pPainter->restore();
        return;
    }
    const QRect target = QRect(topLeft, image.size()) & GetClipBox();
    // QRect::bottom() is inclusive, hence the <=. Rectangles that do not meet give a bottom above
    // the top, so no row is touched.
    for (int y = target.top(); y <= target.bottom(); ++y) {
        // Skips the columns cut off on the left: a picture placed at x = 5 with a target starting
        // at 8 is read from its fourth pixel.
        const auto* pFrom =
            reinterpret_cast<const QRgb*>(image.constScanLine(y - topLeft.y())) + (target.left() - topLeft.x());
        auto* pTo = reinterpret_cast<QRgb*>(m_image.scanLine(y)) + target.left();
        for (int x = 0; x < target.width(); ++x) {
            // Alpha is a yes or no here, not a blend: 0 keeps the old pixel, anything else
            // replaces it as opaque.
            if (!bBlend || qAlpha(pFrom[x]) != 0)
                pTo[x] = pFrom[x] | 0xFF000000u;
        }
    }
}

CMemoryDC::CMemoryDC(int nWidth, int nHeight) : m_pImpl(std::make_unique<CDCImpl>(nWidth, nHeight)) {}

CMemoryDC::~CMemoryDC() = default;

int CMemoryDC::StretchDIBits(int xDest, int yDest, int nDestWidth, int nDestHeight, int xSrc, int ySrc, int nSrcWidth,
                             int nSrcHeight, const void* lpBits, const BITMAPINFO* lpBitsInfo, UINT iUsage, DWORD dwRop,
                             std::size_t cbInfo, std::size_t cbBits)
{
    return StretchDibOnto(*m_pImpl, xDest, yDest, nDestWidth, nDestHeight, xSrc, ySrc, nSrcWidth, nSrcHeight, lpBits,
                          lpBitsInfo, iUsage, dwRop, cbInfo, cbBits);
}

CRect CMemoryDC::GetClipBox() const { return ToCRect(m_pImpl->GetClipBox()); }

int CMemoryDC::GetWidth() const { return m_pImpl->GetImage().width(); }

int CMemoryDC::GetHeight() const { return m_pImpl->GetImage().height(); }

DWORD CMemoryDC::GetPixel(int x, int y) const
{
    const QImage& image = m_pImpl->GetImage();
    if (!image.valid(x, y))
        return 0;
    return image.pixel(x, y) & 0x00FFFFFFu;
}

// Replaces the previous clip instead of narrowing it, so a larger rectangle can widen the area
// again, up to the image's edges.
void CMemoryDC::SetClipRect(const CRect& rect) { m_pImpl->SetClip(ToQRect(rect) & m_pImpl->GetImage().rect()); }

std::unique_ptr<CDC> CreatePainterDC(QPainter* painter, const QRect& clip)
{
    return std::make_unique<CPainterDC>(painter, clip);
}
