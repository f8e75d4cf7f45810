#include "platform/5-clipboard/private/DibMimeData.h"

#include "platform/1-core/GlobalMemory.h"
#include "platform/5-clipboard/DibClipboardFormat.h"
#include "platform/5-clipboard/OleDataSource.h"
#include "platform/5-clipboard/PngRequestDeferral.h"
#include "platform/5-clipboard/PngWriter.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QPromise>
#include <QStringList>
#include <QThreadPool>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<int> g_nCopiesHeld{0};

const QString kBmpMimeType = QStringLiteral("image/bmp");
const QString kPngMimeType = QStringLiteral("image/png");

// Qt refuses by default to decode pictures above 256 MB. A genuine copy of a
// large photograph decodes to at most twice its bits (4-bit rows become
// bytes), so the limit grows with the block and nothing more.
int DecodeLimitMegabytes(std::uint64_t blockBytes)
{
    const std::uint64_t needed = 2 * blockBytes / (1024 * 1024) + 1;
    return static_cast<int>(std::clamp<std::uint64_t>(needed, 256, 1 << 20));
}

}  // namespace

// The block, locked once for the life of the copy, and the file header that
// makes it a BMP file. The interface thread and the PNG's worker share it;
// neither changes it.
class CCopiedPicture {
public:
    explicit CCopiedPicture(std::unique_ptr<COleDataSource> pSource)
        : m_pSource(std::move(pSource)), m_hBlock(m_pSource->GetCachedData(CF_DIB)),
          m_pBlock(static_cast<const BYTE*>(GlobalLock(m_hBlock))), m_nLength(m_pBlock ? GlobalSize(m_hBlock) : 0),
          m_fileHeader(MakeBmpFileHeader(m_pBlock, m_nLength))
    {
        ++g_nCopiesHeld;
    }
    ~CCopiedPicture()
    {
        --g_nCopiesHeld;
        if (m_pBlock)
            GlobalUnlock(m_hBlock);
    }
    CCopiedPicture(const CCopiedPicture&) = delete;
    CCopiedPicture& operator=(const CCopiedPicture&) = delete;

    std::uint64_t FileBytes() const { return m_pBlock ? sizeof m_fileHeader + std::uint64_t(m_nLength) : 0; }

    // Copies the file's bytes from offset on into pTarget.
    void CopyFileBytes(std::uint64_t offset, char* pTarget, std::uint64_t count) const
    {
        const auto* pHeader = reinterpret_cast<const char*>(&m_fileHeader);
        while (count > 0 && offset < sizeof m_fileHeader) {
            *pTarget++ = pHeader[offset++];
            --count;
        }
        if (count > 0)
            std::memcpy(pTarget, m_pBlock + (offset - sizeof m_fileHeader), count);
    }

    QByteArray BmpFile() const
    {
        QByteArray bytes;
        bytes.resize(static_cast<qsizetype>(FileBytes()));
        CopyFileBytes(0, bytes.data(), FileBytes());
        return bytes;
    }

private:
    std::unique_ptr<COleDataSource> m_pSource;
    HGLOBAL m_hBlock;
    const BYTE* m_pBlock;
    std::size_t m_nLength;
    BITMAPFILEHEADER m_fileHeader;
};

namespace {

// The BMP file read in place, without a copy of the block.
class CBmpFileDevice : public QIODevice {
public:
    explicit CBmpFileDevice(const CCopiedPicture& picture) : m_picture(picture) { open(QIODevice::ReadOnly); }

    qint64 size() const override { return static_cast<qint64>(m_picture.FileBytes()); }

protected:
    qint64 readData(char* pData, qint64 maxSize) override
    {
        const qint64 count = std::clamp<qint64>(size() - pos(), 0, maxSize);
        m_picture.CopyFileBytes(static_cast<std::uint64_t>(pos()), pData, static_cast<std::uint64_t>(count));
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const CCopiedPicture& m_picture;
};

// A picture form that Qt cannot read gives an empty PNG: the reader then
// gets nothing, which is better than a wrong picture.
QByteArray MakePng(const CCopiedPicture& picture, const std::function<bool()>& isCancelled)
{
    if (picture.FileBytes() == 0)
        return {};
    QImage image;
    {
        CBmpFileDevice source(picture);
        QImageReader reader(&source, "BMP");
        reader.setAllocationLimit(DecodeLimitMegabytes(picture.FileBytes()));
        image = reader.read();
    }
    if (image.isNull() || isCancelled())
        return {};
    const bool bAlpha = image.hasAlphaChannel();
    const QImage::Format format = bAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    if (image.format() != format)
        image = image.convertToFormat(format);
    if (image.isNull())
        return {};

    const QImage& pixels = image;
    CPngRows rows;
    rows.width = static_cast<std::uint32_t>(pixels.width());
    rows.height = static_cast<std::uint32_t>(pixels.height());
    rows.channels = bAlpha ? 4 : 3;
    rows.fill = [&pixels, bAlpha](std::uint32_t y, BYTE* pRow) {
        const auto* pLine = reinterpret_cast<const QRgb*>(pixels.constScanLine(static_cast<int>(y)));
        for (int x = 0; x < pixels.width(); ++x) {
            *pRow++ = static_cast<BYTE>(qRed(pLine[x]));
            *pRow++ = static_cast<BYTE>(qGreen(pLine[x]));
            *pRow++ = static_cast<BYTE>(qBlue(pLine[x]));
            if (bAlpha)
                *pRow++ = static_cast<BYTE>(qAlpha(pLine[x]));
        }
    };
    const std::vector<BYTE> png = WritePng(rows, isCancelled);
    // The decoded picture goes before the PNG is copied once more.
    rows = CPngRows();
    image = QImage();
    return QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size()));
}

// The PNG's own thread, one at a time: a copy cancels the PNG before it, so
// the next one starts as soon as that one has stopped. The pool goes with
// the application, which waits for it.
QThreadPool* PngPool()
{
    static QPointer<QThreadPool> pPool;
    if (!pPool) {
        pPool = new QThreadPool(QCoreApplication::instance());
        pPool->setMaxThreadCount(1);
    }
    return pPool;
}

// The PNG's threads yield to the interface thread, and to every other
// program, when the cores are busy: a key pressed meanwhile is answered
// first. On Linux the nice value belongs to the thread, and the threads it
// starts take it over.
void LowerThisThreadsPriority()
{
    static thread_local bool bLowered = false;
    if (!bLowered) {
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
        bLowered = true;
    }
}

}  // namespace

CDibMimeData::CDibMimeData(std::unique_ptr<COleDataSource> pSource)
    : m_pPicture(std::make_shared<const CCopiedPicture>(std::move(pSource)))
{
    auto pPromise = std::make_shared<QPromise<QByteArray>>();
    m_png = pPromise->future();
    pPromise->start();
    HoldPngRequests(this);
    auto* pWatcher = new QFutureWatcher<QByteArray>(this);
    connect(pWatcher, &QFutureWatcherBase::finished, this, [this] { ReleasePngRequests(this); });
    pWatcher->setFuture(m_png);
    // Qt's X11 clipboard deletes its content when another program takes
    // the clipboard; its Wayland clipboard keeps it until the next copy, but
    // shows the other program's content from then on. Ownership itself
    // cannot tell: a clipboard inside the process never owns anything.
    if (QClipboard* pClipboard = QGuiApplication::clipboard()) {
        connect(pClipboard, &QClipboard::changed, this, [this, pClipboard](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard && pClipboard->mimeData(QClipboard::Clipboard) != this)
                LetGoOfPicture();
        });
    }
    PngPool()->start([pPromise, pPicture = m_pPicture] {
        LowerThisThreadsPriority();
        const QByteArray png = MakePng(*pPicture, [&pPromise] { return pPromise->isCanceled(); });
        if (!pPromise->isCanceled())
            pPromise->addResult(png);
        pPromise->finish();
    });
}

CDibMimeData::~CDibMimeData()
{
    m_png.cancel();
    ReleasePngRequests(this);
}

void CDibMimeData::LetGoOfPicture()
{
    if (!m_pPicture)
        return;
    // A PNG still being made stops; its worker lets go of the block then.
    m_png.cancel();
    m_png = QFuture<QByteArray>();
    m_pPicture.reset();
    ReleasePngRequests(this);
}

QStringList CDibMimeData::formats() const
{
    if (!m_pPicture)
        return {};
    return {kBmpMimeType, kPngMimeType};
}

bool CDibMimeData::hasFormat(const QString& mimeType) const
{
    return m_pPicture && (mimeType == kBmpMimeType || mimeType == kPngMimeType);
}

QVariant CDibMimeData::retrieveData(const QString& mimeType, QMetaType) const
{
    if (!m_pPicture)
        return {};
    if (mimeType == kBmpMimeType)
        return m_pPicture->BmpFile();
    if (mimeType == kPngMimeType) {
        // Off X11, or for a request that came past the deferral, the reader
        // waits here for the worker.
        m_png.waitForFinished();
        return m_png.resultCount() > 0 ? m_png.result() : QByteArray();
    }
    return {};
}

int CountClipboardCopiesHeld() { return g_nCopiesHeld.load(); }
