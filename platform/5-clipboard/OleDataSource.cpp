#include "platform/5-clipboard/OleDataSource.h"

#include "platform/1-core/GlobalMemory.h"
#include "platform/5-clipboard/DibClipboardFormat.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

const QString kBmpMimeType = QStringLiteral("image/bmp");
const QString kPngMimeType = QStringLiteral("image/png");

// Qt refuses by default to decode pictures above 256 MB. A genuine copy of a
// large photograph decodes to at most twice its bits (4-bit rows become
// bytes), so the limit grows with the block and nothing more.
int DecodeLimitMegabytes(qsizetype blockBytes)
{
    const qint64 needed = 2 * static_cast<qint64>(blockBytes) / (1024 * 1024) + 1;
    return static_cast<int>(std::clamp<qint64>(needed, 256, 1 << 20));
}

// The clipboard's view of a data source. It owns the source, and with it the
// block, until the clipboard lets go of it. It offers the picture as a BMP
// file and as PNG; both are made only when a reader asks, so that a copy
// costs no more than the copy of the bits into the block.
class CDibMimeData : public QMimeData {
public:
    explicit CDibMimeData(std::unique_ptr<COleDataSource> pSource) : m_pSource(std::move(pSource)) {}

    QStringList formats() const override { return {kBmpMimeType, kPngMimeType}; }

    bool hasFormat(const QString& mimeType) const override
    {
        return mimeType == kBmpMimeType || mimeType == kPngMimeType;
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override
    {
        if (mimeType == kBmpMimeType)
            return BmpFileBytes();
        if (mimeType == kPngMimeType) {
            if (!m_bPngDone) {
                m_png = EncodePng();
                m_bPngDone = true;
            }
            return m_png;
        }
        return {};
    }

private:
    QByteArray BmpFileBytes() const
    {
        const HGLOBAL hBlock = m_pSource->GetCachedData(CF_DIB);
        const auto* pBlock = static_cast<const BYTE*>(GlobalLock(hBlock));
        if (!pBlock)
            return {};
        const std::size_t length = GlobalSize(hBlock);
        const BITMAPFILEHEADER fileHeader = MakeBmpFileHeader(pBlock, length);
        QByteArray bytes;
        bytes.resize(static_cast<qsizetype>(sizeof fileHeader + length));
        std::memcpy(bytes.data(), &fileHeader, sizeof fileHeader);
        std::memcpy(bytes.data() + sizeof fileHeader, pBlock, length);
        GlobalUnlock(hBlock);
        return bytes;
    }

    // A picture form that Qt cannot read gives an empty PNG: the reader then
    // gets nothing, which is better than a wrong picture.
    QByteArray EncodePng() const
    {
        QByteArray bmp = BmpFileBytes();
        if (bmp.isEmpty())
            return {};
        QBuffer source(&bmp);
        source.open(QIODevice::ReadOnly);
        QImageReader reader(&source, "BMP");
        reader.setAllocationLimit(DecodeLimitMegabytes(bmp.size()));
        const QImage image = reader.read();
        if (image.isNull())
            return {};
        QByteArray png;
        QBuffer target(&png);
        target.open(QIODevice::WriteOnly);
        if (!image.save(&target, "PNG"))
            return {};
        return png;
    }

    std::unique_ptr<COleDataSource> m_pSource;
    mutable QByteArray m_png;
    mutable bool m_bPngDone = false;
};

}  // namespace

COleDataSource::~COleDataSource() { Empty(); }

void COleDataSource::CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, FORMATETC*)
{
    for (auto& [format, hBlock] : m_cache) {
        if (format == cfFormat) {
            if (hBlock != hGlobal)
                GlobalFree(hBlock);
            hBlock = hGlobal;
            return;
        }
    }
    m_cache.emplace_back(cfFormat, hGlobal);
}

void COleDataSource::Empty()
{
    for (auto& [format, hBlock] : m_cache)
        GlobalFree(hBlock);
    m_cache.clear();
}

HGLOBAL COleDataSource::GetCachedData(CLIPFORMAT cfFormat) const
{
    for (const auto& [format, hBlock] : m_cache) {
        if (format == cfFormat)
            return hBlock;
    }
    return nullptr;
}

void COleDataSource::SetClipboard()
{
    std::unique_ptr<COleDataSource> pSelf(this);
    // Only a picture can be offered; a source without one, or a program
    // without a clipboard, leaves the clipboard as it was.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !GetCachedData(CF_DIB))
        return;
    QClipboard* pClipboard = QGuiApplication::clipboard();
    pClipboard->setMimeData(new CDibMimeData(std::move(pSelf)), QClipboard::Clipboard);
}
