// Placeholder so that the tree configures; the drawing is being written.
#include "platform/gdi/Gdi.h"

// Has to be complete before the CDC constructors and destructor below, because std::unique_ptr
// needs the whole type to delete it.
class CDCImpl {};
class CPaletteObject {};

HPALETTE CreatePalette(const LOGPALETTE*) { return nullptr; }
BOOL DeleteObject(HPALETTE) { return FALSE; }
UINT GetPaletteEntries(HPALETTE, UINT, UINT, PALETTEENTRY*) { return 0; }
CDC::CDC() = default;
// Takes over the object: the pointer arrives by value and is moved into the member, which then
// deletes it.
CDC::CDC(std::unique_ptr<CDCImpl> pImpl) : m_pImpl(std::move(pImpl)) {}
CDC::~CDC() = default;
HPALETTE CDC::SelectPalette(HPALETTE, BOOL) { return nullptr; }
int CDC::SetStretchBltMode(int) { return 0; }
int CDC::GetStretchBltMode() const { return 0; }
int CDC::StretchDIBits(int, int, int, int, int, int, int, int, const void*, const BITMAPINFO*, UINT, DWORD, std::size_t,
                       std::size_t)
{
    return 0;
}
CRect CDC::GetClipBox() const { return CRect(); }
CMemoryDC::CMemoryDC(int, int) {}
CMemoryDC::~CMemoryDC() = default;
int CMemoryDC::GetWidth() const { return 0; }
int CMemoryDC::GetHeight() const { return 0; }
// White, with red, green and blue all at 255, whatever the coordinates.
DWORD CMemoryDC::GetPixel(int, int) const { return 0xFFFFFF; }
void CMemoryDC::SetClipRect(const CRect&) {}
