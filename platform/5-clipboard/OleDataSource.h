#pragma once
// The data source that puts a copied picture on the clipboard. It takes over
// the global blocks cached in it; once handed to the clipboard, the clipboard
// owns the data source and releases it, with its blocks, when the next copy
// replaces it (a PNG of it still being made on a worker is cancelled then,
// and the worker lets go of the block when it stops).

#include "platform/1-core/Object.h"

#include <utility>
#include <vector>

using CLIPFORMAT = WORD;

// The format description of a cached block. Only the default (content
// aspect, whole object, global memory) is supported, so nothing reads it.
struct FORMATETC;

class COleDataSource : public CObject {
public:
    COleDataSource() = default;
    ~COleDataSource() override;
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // Takes over hGlobal. A block cached again under the same format
    // replaces, and frees, the earlier one.
    void CacheGlobalData(CLIPFORMAT cfFormat, HGLOBAL hGlobal, FORMATETC* lpFormatEtc = nullptr);

    // Frees every cached block.
    void Empty();

    // Hands this object to the clipboard, which deletes it when the clipboard
    // content is next replaced. The caller must not touch it afterwards, also
    // when there is no clipboard to take it (the object is then deleted at
    // once and the clipboard keeps what it held).
    void SetClipboard();

    // The block cached under a format, or null.
    HGLOBAL GetCachedData(CLIPFORMAT cfFormat) const;

private:
    std::vector<std::pair<CLIPFORMAT, HGLOBAL>> m_cache;
};

// How many copies the clipboard still holds in memory: the copied block of
// each, and the PNG made from it, which never outlives its block. A copy
// goes when the next copy replaces it or another program takes the
// clipboard; a PNG worker that still runs then lets go of it as it stops.
// For the tests, which cannot see the memory itself.
int CountClipboardCopiesHeld();
