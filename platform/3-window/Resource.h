#pragma once
// Resources declared by id as plain C++ tables: menus, accelerator tables,
// string tables, toolbars, icons, dialog templates and the version block.
// A program gathers its tables in one CResourceTable and registers it with
// AfxSetResourceTable before the framework needs any of them; the framework
// looks them up by id. Pictures (toolbar bitmaps, icons) are files, named
// relative to the table's picture folder, or bytes built into the program.

#include "platform/3-window/AfxRes.h"

#include <cstddef>
#include <span>

// One item of a menu. A pop-up carries its items in aPopup; a separator has
// MF_SEPARATOR and nothing else; MF_GRAYED shows an item disabled.
struct CMenuItemResource {
    UINT nFlags;                                  // MF_STRING, MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED
    UINT nID;                                     // command id; 0 for pop-ups and separators
    LPCTSTR lpszText = nullptr;                   // '&' marks the mnemonic, '\t' starts the key hint
    std::span<const CMenuItemResource> aPopup{};  // the pop-up's items
};

struct CMenuResource {
    UINT nID;
    std::span<const CMenuItemResource> items;  // the menu bar's pop-ups
};

// One accelerator: fVirt holds FVIRTKEY and the modifiers FCONTROL, FSHIFT,
// FALT (FNOINVERT is accepted and means nothing here); key is a virtual key
// (upper-case letters and digits are their own codes).
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};

struct CAcceleratorResource {
    UINT nID;
    std::span<const ACCEL> entries;
};

// A command's string holds up to two fields separated by '\n': the status-bar
// prompt and the tool tip.
struct CStringResource {
    UINT nID;
    LPCTSTR lpszText;
};

// A picture: a file (relative names are resolved against the table's
// picture folder) or bytes built into the program, which win when present.
struct CPictureResource {
    LPCTSTR lpszFile = nullptr;
    const BYTE* pData = nullptr;
    std::size_t cbData = 0;
};

// A toolbar: its button ids in order, ID_SEPARATOR for a gap; the bitmap
// holds one image per button (not per separator) side by side, each
// nWidth × nHeight; the light grey (192, 192, 192) is drawn as the button face.
struct CToolBarResource {
    UINT nID;
    WORD wVersion;
    WORD wWidth;
    WORD wHeight;
    std::span<const UINT> items;
    CPictureResource bitmap;
};

// An icon file (.ico), which may hold several sizes.
struct CIconResource {
    UINT nID;
    CPictureResource picture;
};

// One control of a dialog template. Positions and sizes are dialog units.
// lpszClass is the window class: "Button", "Edit", "Static",
// "msctls_updown32". A static icon (SS_ICON) names its icon in nImageID.
struct CDialogItemTemplate {
    LPCTSTR lpszClass;
    int nID;
    LPCTSTR lpszText;
    DWORD dwStyle;
    short x;
    short y;
    short cx;
    short cy;
    DWORD dwExStyle = 0;
    UINT nImageID = 0;
};

struct CDialogTemplate {
    UINT nID;
    DWORD dwStyle;
    DWORD dwExStyle;
    short x;
    short y;
    short cx;
    short cy;
    LPCTSTR lpszCaption;
    LPCTSTR lpszFontName;  // with DS_SETFONT
    WORD wPointSize;
    std::span<const CDialogItemTemplate> items;  // in creation (and tab) order
};

struct CVersionString {
    LPCTSTR lpszName;  // "FileDescription", "FileVersion", ...
    LPCTSTR lpszValue;
};

struct CVersionResource {
    WORD fileVersion[4];
    WORD productVersion[4];
    DWORD dwFileOS;
    DWORD dwFileType;
    WORD wLanguage;  // 0x0409 for US English
    WORD wCodePage;  // 0x04B0 for Unicode
    std::span<const CVersionString> strings;
};

struct CResourceTable {
    std::span<const CMenuResource> menus;
    std::span<const CAcceleratorResource> accelerators;
    std::span<const CStringResource> strings;
    std::span<const CToolBarResource> toolbars;
    std::span<const CIconResource> icons;
    std::span<const CDialogTemplate> dialogs;
    const CVersionResource* pVersion = nullptr;
    LPCTSTR lpszPictureFolder = nullptr;  // where relative picture files are
};

// Registers the program's resources; the table must outlive every window.
// Null removes it again. Returns the table it replaces.
const CResourceTable* AfxSetResourceTable(const CResourceTable* pTable);

// Null when the program declared no resource with that id.
const CMenuResource* AfxFindMenu(UINT nID);
const CAcceleratorResource* AfxFindAccelerator(UINT nID);
const CToolBarResource* AfxFindToolBar(UINT nID);
const CIconResource* AfxFindIcon(UINT nID);
const CDialogTemplate* AfxFindDialogTemplate(UINT nID);
const CVersionResource* AfxFindVersion();

// Looks a string up in the program's table; a few framework strings
// ("Ready" for AFX_IDS_IDLEMESSAGE) have built-in defaults. FALSE and an
// empty string when there is none.
BOOL AfxLoadString(UINT nID, CString& rString);
CString AfxLoadString(UINT nID);

// Field iSubString of lpszFullString, fields separated by chSep. FALSE and
// an empty result when there are fewer fields.
BOOL AfxExtractSubString(CString& rString, LPCTSTR lpszFullString, int iSubString, char chSep = '\n');

// The full path of a picture's file: relative names against the table's
// picture folder. Empty when the picture has no file.
CString AfxResolvePicturePath(const CPictureResource& picture);
