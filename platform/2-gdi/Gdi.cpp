#include "platform/2-gdi/Gdi.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

struct CPaletteObject {
    std::vector<PALETTEENTRY> entries;
};

namespace {

// Handles that CreatePalette gave out and DeleteObject has not taken back, so
// that a stale or foreign handle is refused instead of freed twice. Pictures
// read on several threads at once (corvane-apply -o) share the table, so it
// is only touched under its lock.
std::unordered_set<HPALETTE>& LivePalettes()
{
    static std::unordered_set<HPALETTE> palettes;
    return palettes;
}

std::mutex& LivePalettesLock()
{
    static std::mutex lock;
    return lock;
}

bool IsLivePalette(HPALETTE hPalette)
{
    std::lock_guard<std::mutex> guard(LivePalettesLock());
    return hPalette && LivePalettes().count(hPalette) != 0;
}

}  // namespace

HPALETTE CreatePalette(const LOGPALETTE* plpal)
{
    if (!plpal || plpal->palNumEntries == 0)
        return nullptr;
    auto* pPalette = new CPaletteObject;
    pPalette->entries.resize(plpal->palNumEntries);
    // The entries run on past the one that the structure declares.
    std::memcpy(pPalette->entries.data(), reinterpret_cast<const BYTE*>(plpal) + offsetof(LOGPALETTE, palPalEntry),
                sizeof(PALETTEENTRY) * pPalette->entries.size());
    std::lock_guard<std::mutex> guard(LivePalettesLock());
    LivePalettes().insert(pPalette);
    return pPalette;
}

BOOL DeleteObject(HPALETTE hObject)
{
    {
        std::lock_guard<std::mutex> guard(LivePalettesLock());
        if (!hObject || LivePalettes().erase(hObject) == 0)
            return FALSE;
    }
    delete hObject;
    return TRUE;
}

UINT GetPaletteEntries(HPALETTE hPal, UINT iStart, UINT cEntries, PALETTEENTRY* pPalEntries)
{
    if (!IsLivePalette(hPal))
        return 0;
    const auto& entries = hPal->entries;
    if (!pPalEntries)
        return static_cast<UINT>(entries.size());
    if (iStart >= entries.size())
        return 0;
    const UINT nCopied = std::min<UINT>(cEntries, static_cast<UINT>(entries.size()) - iStart);
    std::copy_n(entries.begin() + iStart, nCopied, pPalEntries);
    return nCopied;
}

CDC::CDC() = default;

CDC::~CDC() = default;

HPALETTE CDC::SelectPalette(HPALETTE hPalette, BOOL bForceBackground)
{
    // Colours come from the DIB's own table (DIB_RGB_COLORS) on a true-colour
    // device, so the palette is only kept to be handed back.
    const HPALETTE hPrevious = m_hPalette;
    m_hPalette = hPalette;
    return hPrevious;
}

int CDC::SetStretchBltMode(int nStretchMode)
{
    if (nStretchMode < kBlackOnWhite || nStretchMode > kHalftone)
        return 0;
    const int nPrevious = m_nStretchMode;
    m_nStretchMode = nStretchMode;
    return nPrevious;
}

int CDC::GetStretchBltMode() const { return m_nStretchMode; }
