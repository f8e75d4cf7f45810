/*
 * Looks up the program's resources by id in one registered table and resolves strings and picture
 * paths from it. The finders share the g_pResourceTable pointer and return pointers into the
 * registered tables, so a result is valid no longer than the table behind it. Without a registered
 * table they give null, while AfxLoadString can still fall back to the built-in strings.
 */
#include "platform/3-window/Resource.h"

#include <cstring>
#include <filesystem>

namespace {

const CResourceTable* g_pResourceTable = nullptr;

// Strings the framework shows itself when the program's table lacks them.
const CStringResource kFrameworkStrings[] = {
    {AFX_IDS_IDLEMESSAGE, "Ready"}, {ID_INDICATOR_EXT, "EXT"}, {ID_INDICATOR_CAPS, "CAP"}, {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},    {ID_INDICATOR_OVR, "OVR"}, {ID_INDICATOR_REC, "REC"},
};

// A linear search: with duplicate ids the first entry wins.
template <typename T>
const T* FindById(std::span<const T> table, UINT nID)
{
    for (const T& entry : table) {
        if (entry.nID == nID)
            return &entry;
    }
    return nullptr;
}

}  // namespace

const CResourceTable* AfxSetResourceTable(const CResourceTable* pTable)
{
    const CResourceTable* pOld = g_pResourceTable;
    g_pResourceTable = pTable;
    return pOld;
}

const CMenuResource* AfxFindMenu(UINT nID)
{
    return g_pResourceTable ? FindById(g_pResourceTable->menus, nID) : nullptr;
}

const CAcceleratorResource* AfxFindAccelerator(UINT nID)
{
    return g_pResourceTable ? FindById(g_pResourceTable->accelerators, nID) : nullptr;
}

const CToolBarResource* AfxFindToolBar(UINT nID)
{
    return g_pResourceTable ? FindById(g_pResourceTable->toolbars, nID) : nullptr;
}

const CIconResource* AfxFindIcon(UINT nID)
{
    return g_pResourceTable ? FindById(g_pResourceTable->icons, nID) : nullptr;
}

const CDialogTemplate* AfxFindDialogTemplate(UINT nID)
{
    return g_pResourceTable ? FindById(g_pResourceTable->dialogs, nID) : nullptr;
}

const CVersionResource* AfxFindVersion() { return g_pResourceTable ? g_pResourceTable->pVersion : nullptr; }

BOOL AfxLoadString(UINT nID, CString& rString)
{
    const CStringResource* pEntry = g_pResourceTable ? FindById(g_pResourceTable->strings, nID) : nullptr;
    // The program's table is searched first, so it can replace a built-in string; an entry there
    // with null text also hides the default and gives FALSE.
    if (!pEntry)
        pEntry = FindById(std::span<const CStringResource>(kFrameworkStrings), nID);
    if (!pEntry || !pEntry->lpszText) {
        rString.Empty();
        return FALSE;
    }
    rString = pEntry->lpszText;
    return TRUE;
}

CString AfxLoadString(UINT nID)
{
    CString text;
    AfxLoadString(nID, text);
    return text;
}

BOOL AfxExtractSubString(CString& rString, LPCTSTR lpszFullString, int iSubString, char chSep)
{
    rString.Empty();
    if (!lpszFullString || iSubString < 0)
        return FALSE;
    const char* pStart = lpszFullString;
    // In "Open\nOpen a file" field 1 is "Open a file" and asking for field 2 fails. A trailing
    // separator counts: "A\n" has an empty field 1, which returns TRUE.
    for (int i = 0; i < iSubString; ++i) {
        const char* pSep = std::strchr(pStart, chSep);
        if (!pSep)
            return FALSE;
        pStart = pSep + 1;
    }
    const char* pEnd = std::strchr(pStart, chSep);
    rString = pEnd ? CString(pStart, static_cast<std::size_t>(pEnd - pStart)) : CString(pStart);
    return TRUE;
}

CString AfxResolvePicturePath(const CPictureResource& picture)
{
    if (!picture.lpszFile || !*picture.lpszFile)
        return CString();
    std::filesystem::path path(picture.lpszFile);
    // An absolute name is kept as it is; with no picture folder a relative one stays relative.
    if (path.is_relative() && g_pResourceTable && g_pResourceTable->lpszPictureFolder)
        path = std::filesystem::path(g_pResourceTable->lpszPictureFolder) / path;
    return CString(path.string());
}
