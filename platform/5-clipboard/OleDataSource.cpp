/*
 * Keeps at most one global block per clipboard format and owns it until it is replaced, emptied or
 * destroyed with the source. Blocks are cached first; SetClipboard then moves the whole object
 * into a CDibMimeData, which reads the CF_DIB block back through GetCachedData.
 */
#include "platform/5-clipboard/OleDataSource.h"

#include "platform/1-core/GlobalMemory.h"
#include "platform/5-clipboard/DibClipboardFormat.h"
#include "platform/5-clipboard/private/DibMimeData.h"

#include <QClipboard>
#include <QGuiApplication>

#include <memory>

COleDataSource::~COleDataSource() { Empty(); }

void COleDataSource::CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, FORMATETC*)
{
    for (auto& [format, hBlock] : m_cache) {
        if (format == cfFormat) {
            // Caching the same handle again must not free it, or the entry would keep a dead
            // block.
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
    // Owned from here on, so the early return deletes this object; it must have come from new.
    std::unique_ptr<COleDataSource> pSelf(this);
    // Only a picture can be offered; a source without one, or a program
    // without a clipboard, leaves the clipboard as it was.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !GetCachedData(CF_DIB))
        return;
    QClipboard* pClipboard = QGuiApplication::clipboard();
    pClipboard->setMimeData(new CDibMimeData(std::move(pSelf)), QClipboard::Clipboard);
}
