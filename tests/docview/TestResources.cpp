/*
 * Builds the resources of the test program as constant tables and draws its toolbar bitmap in
 * code. TestResources joins the tables into one CResourceTable, where IDR_TESTFRAME is the shared
 * key of menu, accelerators, document string, toolbar and icon. The toolbar entry only names
 * toolbar.bmp, which WriteToolbarBitmap puts into the picture folder, while the icon's bytes come
 * from memory. Both pictures are made by BuildToolbarBitmap.
 */
#include "TestProgram.h"

#include "tests/support/BmpBytes.h"

#include "platform/1-core/Bitmap.h"

#include <cstring>
#include <filesystem>

namespace {

// The text after a tab is only a label; the key itself works through kAccelerators, so the two
// have to agree.
const CMenuItemResource kFileMenu[] = {
    {MF_STRING, ID_FILE_OPEN, "&Open...\tCtrl+O"},
    {MF_STRING, ID_FILE_SAVE, "&Save\tCtrl+S"},
    {MF_SEPARATOR, 0},
    {MF_STRING | MF_GRAYED, ID_FILE_MRU_FILE1, "Recent File"},
    {MF_SEPARATOR, 0},
    {MF_STRING, ID_APP_EXIT, "E&xit"},
};
const CMenuItemResource kEditMenu[] = {
    {MF_STRING, ID_TEST_GATED, "&Gated\tCtrl+G"}, {MF_SEPARATOR, 0},
    {MF_STRING, ID_ROUTE_ALL, "Route &All"},      {MF_STRING, ID_ROUTE_DOC, "Route &Document"},
    {MF_STRING, ID_ROUTE_FRAME, "Route &Frame"},  {MF_STRING, ID_ROUTE_APP, "Route A&pplication"},
    {MF_STRING, ID_ROUTE_NONE, "Route &Nowhere"},
};
const CMenuItemResource kViewMenu[] = {
    {MF_STRING, ID_VIEW_TOOLBAR, "&Toolbar"},
    {MF_STRING, ID_VIEW_STATUS_BAR, "&Status Bar"},
};
const CMenuItemResource kHelpMenu[] = {
    {MF_STRING, ID_APP_ABOUT, "&About..."},
};
const CMenuItemResource kMainMenu[] = {
    {MF_POPUP, 0, "&File", kFileMenu},
    {MF_POPUP, 0, "&Edit", kEditMenu},
    {MF_POPUP, 0, "&View", kViewMenu},
    {MF_POPUP, 0, "&Help", kHelpMenu},
};
const CMenuResource kMenus[] = {{IDR_TESTFRAME, kMainMenu}};

// With FVIRTKEY the letters are virtual key codes, which equal the capital letters; a lowercase
// 'n' would name another key.
const ACCEL kAccelerators[] = {
    {FVIRTKEY | FCONTROL | FNOINVERT, 'N', ID_FILE_NEW},
    {FVIRTKEY | FCONTROL | FNOINVERT, 'O', ID_FILE_OPEN},
    {FVIRTKEY | FCONTROL | FNOINVERT, 'S', ID_FILE_SAVE},
    {FVIRTKEY | FCONTROL | FNOINVERT, 'G', ID_TEST_GATED},
    {FVIRTKEY | FALT | FNOINVERT, VK_BACK, ID_ROUTE_ALL},
    {FVIRTKEY | FSHIFT | FNOINVERT, VK_DELETE, ID_ROUTE_NONE},
    {FVIRTKEY | FCONTROL | FSHIFT | FNOINVERT, 'F', ID_ROUTE_FRAME},
    {FVIRTKEY | FNOINVERT, VK_F6, ID_NEXT_PANE},
};
const CAcceleratorResource kAcceleratorTables[] = {{IDR_TESTFRAME, kAccelerators}};

// The frame's string is seven parts split at newlines and read by position, so an empty part keeps
// its newline. In a command's string the status bar prompt comes first and the tooltip follows the
// newline.
const CStringResource kStrings[] = {
    {IDR_TESTFRAME, "Framework Test\n\nTest\n\n\nTest.Document\nTest Document"},
    {AFX_IDS_APP_TITLE, "Framework Test"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {ID_FILE_OPEN, "Open an existing document\nOpen"},
    {ID_FILE_SAVE, "Save the active document\nSave"},
    {ID_FILE_MRU_FILE1, "Open this document"},
    {ID_FILE_MRU_FILE2, "Open this document"},
    {ID_FILE_MRU_FILE3, "Open this document"},
    {ID_FILE_MRU_FILE4, "Open this document"},
    {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
    {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
    {ID_TEST_GATED, "Run the gated command\n"},
    {ID_ROUTE_ALL, "Route a command to every map\nRoute"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
};

// Separators use up no image: Open, Save, Gated and About take images 0 to 3, so the bitmap needs
// four.
const UINT kToolbarButtons[] = {ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR, ID_TEST_GATED, ID_SEPARATOR, ID_APP_ABOUT};

const CDialogItemTemplate kAboutItems[] = {
    {"Static", IDC_STATIC, "Framework Test", SS_NOPREFIX | WS_CHILD | WS_VISIBLE | WS_GROUP, 57, 22, 119, 8},
    {"Button", 1, "OK", BS_DEFPUSHBUTTON | WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP, 78, 81, 50, 14},
    {"Static", IDC_STATIC, "", SS_ICON | WS_CHILD | WS_VISIBLE, 23, 26, 21, 20, 0, IDR_TESTFRAME},
};
const CDialogTemplate kDialogs[] = {
    {100, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 204, 116, "About", "MS Sans Serif",
     8, kAboutItems},
};

// The FileVersion text repeats the numbers in kVersion; change them together.
const CVersionString kVersionStrings[] = {{"FileDescription", "Framework Test"}, {"FileVersion", "1, 0, 0, 2"}};
const CVersionResource kVersion = {{1, 0, 0, 2}, {1, 0, 0, 2}, VOS__WINDOWS32, VFT_APP,
                                   0x0409,       0x04B0,       kVersionStrings};

}  // namespace

// Returns a whole BMP file: 14 bytes of file header, 40 of info header, then the rows. For 4
// buttons the width is 64 and the stride 192, so the bits take 192 * 15 = 2880 bytes and the file
// 2934.
std::vector<BYTE> BuildToolbarBitmap(int nButtons)
{
    const int nWidth = 16 * nButtons;
    const int nHeight = 15;
    const auto nStride = static_cast<int>(Get24BitRowStride(static_cast<std::uint64_t>(nWidth)));
    const BITMAPINFOHEADER info = MakeInfoHeader(nWidth, nHeight, 24);
    Bytes block;
    AppendBytes(block, &info, sizeof info);
    block.resize(sizeof info + static_cast<std::size_t>(nStride * nHeight), 0);
    Bytes bytes = BmpFileOf(MakeFileHeader(static_cast<DWORD>(14 + block.size()), 54), block);
    // Each button is a coloured square on the grey button face.
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            BYTE* pPixel = &bytes[54 + static_cast<std::size_t>(y * nStride + x * 3)];
            int nLocal = x % 16;
            // The square covers columns 3 to 12 and rows 3 to 11. Three face rows lie above and
            // below it, so the bottom-up row order of a BMP makes no difference.
            bool bFace = nLocal < 3 || nLocal > 12 || y < 3 || y > 11;
            int nButton = x / 16;
            // Bytes go blue, green, red. Image 0 gets 0, 255, 40 and image 3 gets 180, 75, 40; the
            // values fit a byte up to image 4.
            pPixel[0] = bFace ? 192 : static_cast<BYTE>(60 * nButton);
            pPixel[1] = bFace ? 192 : static_cast<BYTE>(255 - 60 * nButton);
            pPixel[2] = bFace ? 192 : 40;
        }
    }
    return bytes;
}

bool WriteToolbarBitmap(LPCTSTR lpszPictureFolder)
{
    const std::vector<BYTE> bitmap = BuildToolbarBitmap(4);
    return WriteFileBytes(std::filesystem::path(lpszPictureFolder) / "toolbar.bmp", bitmap);
}

const CResourceTable* TestResources(LPCTSTR lpszPictureFolder)
{
    // Static, because the icon entry below keeps a pointer into this vector's data.
    static const std::vector<BYTE> icon = BuildToolbarBitmap(2);
    static CToolBarResource toolbars[] = {{IDR_TESTFRAME, 1, 16, 15, kToolbarButtons, {"toolbar.bmp"}}};
    static CIconResource icons[] = {{IDR_TESTFRAME, {nullptr, icon.data(), icon.size()}}};
    static CString folder;
    static CResourceTable table;
    // The table points into this copy, so the caller's string need not outlive the call. It is
    // assigned before c_str() is taken, since assigning can move the buffer. The table is shared
    // too: a later call with another folder changes what earlier callers see.
    folder = lpszPictureFolder ? lpszPictureFolder : "";
    table = CResourceTable{kMenus, kAcceleratorTables, kStrings, toolbars, icons, kDialogs, &kVersion, folder.c_str()};
    return &table;
}
