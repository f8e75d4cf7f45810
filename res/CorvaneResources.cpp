// The program's resource script, as tables: US English throughout, dialogs
// in 8-point "MS Sans Serif".

#include "res/CorvaneResources.h"

#include "platform/1-core/MessageBox.h"
#include "res/Resource.h"

namespace {

// Constant tables describe the program's menus, keys, toolbar, strings, dialogs and version block,
// and one function joins them into a single resource table. Inner tables come first, because each
// outer table names the ones above it. Ids tie the tables together: ID_FILE_OPEN, for example, is
// a menu item, a key, a toolbar button and a prompt string, so a new command may need a row in
// several places. The toolbar bitmap and icon are encoded at run time, so their tables are built
// inside GetCorvaneResources on its first call.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Menu.

const CMenuItemResource kFileMenu[] = {
    {MF_STRING, ID_FILE_OPEN, "&Open...\tCtrl+O"},
    {MF_STRING, ID_FILE_SAVE, "&Save\tCtrl+S"},
    {MF_STRING, ID_FILE_SAVE_AS, "Save &As..."},
    {MF_SEPARATOR, 0},
    {MF_STRING | MF_GRAYED, ID_FILE_MRU_FILE1, "Recent File"},
    {MF_SEPARATOR, 0},
    {MF_STRING, ID_APP_EXIT, "E&xit"},
};

// clang-format off
const CMenuItemResource kEditMenu[] = {
    {MF_STRING, ID_EDIT_UNDO, "&Undo\tCtrl+Z"},
    {MF_SEPARATOR, 0},
    {MF_STRING, ID_EDIT_COPY, "&Copy\tCtrl+C"},
    {MF_SEPARATOR, 0},
    {MF_STRING, ID_EDIT_CONTROLS, "Con&trols\tCtrl+T"},
};
// clang-format on

const CMenuItemResource kViewMenu[] = {
    {MF_STRING, ID_VIEW_TOOLBAR, "&Toolbar"},
    {MF_STRING, ID_VIEW_STATUS_BAR, "&Status Bar"},
};

const CMenuItemResource kHelpMenu[] = {
    {MF_STRING, ID_APP_ABOUT, "&About Corvane..."},
};

// A popup row carries id 0 because it opens a list instead of sending a command. The letter after
// each '&' is its Alt key, so F, E, V and H must stay distinct along the bar.
const CMenuItemResource kMainMenu[] = {
    {MF_POPUP, 0, "&File", kFileMenu},
    {MF_POPUP, 0, "&Edit", kEditMenu},
    {MF_POPUP, 0, "&View", kViewMenu},
    {MF_POPUP, 0, "&Help", kHelpMenu},
};

// IDR_MAINFRAME also keys the accelerators, the toolbar, an icon and a string, each in its own
// table, so renumbering it for one kind of resource alone would break up the set.
const CMenuResource kMenus[] = {{IDR_MAINFRAME, kMainMenu}};

// Accelerators. Paste, Cut and the pane keys are listed although nothing on
// the command route answers them, so they do nothing.

constexpr BYTE kKey = FVIRTKEY | FNOINVERT;

// With FVIRTKEY the second field is a virtual-key code, not a character, so letters must be
// capitals: 'C' is 0x43, the C key, while 'c' is 0x63, which is number pad 3. Copy, Paste, Cut and
// Undo each have two rows, a Ctrl+letter key and an older combination. The "\tCtrl+C" in a menu
// caption is only text, so a changed key has to be edited both here and in the menu.
const ACCEL kAccelerators[] = {
    {kKey | FCONTROL, 'C', ID_EDIT_COPY},
    {kKey | FCONTROL, 'N', ID_FILE_NEW},
    {kKey | FCONTROL, 'O', ID_FILE_OPEN},
    {kKey | FCONTROL, 'S', ID_FILE_SAVE},
    {kKey | FCONTROL, 'T', ID_EDIT_CONTROLS},
    {kKey | FCONTROL, 'V', ID_EDIT_PASTE},
    {kKey | FALT, VK_BACK, ID_EDIT_UNDO},
    {kKey | FSHIFT, VK_DELETE, ID_EDIT_CUT},
    {kKey, VK_F6, ID_NEXT_PANE},
    {kKey | FSHIFT, VK_F6, ID_PREV_PANE},
    {kKey | FCONTROL, VK_INSERT, ID_EDIT_COPY},
    {kKey | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
    {kKey | FCONTROL, 'X', ID_EDIT_CUT},
    {kKey | FCONTROL, 'Z', ID_EDIT_UNDO},
};

const CAcceleratorResource kAcceleratorTables[] = {{IDR_MAINFRAME, kAccelerators}};

// Toolbar and icons.

const UINT kToolbarButtons[] = {ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR, ID_EDIT_COPY, ID_SEPARATOR, ID_APP_ABOUT};

// Strings: a command's string is its status-bar prompt and, after '\n', its
// tool tip.

const CStringResource kStrings[] = {
    {IDR_MAINFRAME, "Corvane\n\nCorvan\n\n\nCorvane.Document\nCorvan Document"},
    {32771, "Create pseudo skin structures\n"},
    {32772, "Super-impose skin detail\n"},
    {32773, "Vary the skin pixel values\n"},
    {ID_EDIT_CONTROLS, "Lets you set parameters and apply them\n"},
    {AFX_IDS_APP_TITLE, "Corvane"},
    {AFX_IDS_IDLEMESSAGE, "Ready"},
    {ID_FILE_NEW, "Create a new document\nNew"},
    {ID_FILE_OPEN, "Open an existing document\nOpen"},
    {ID_FILE_CLOSE, "Close the active document\nClose"},
    {ID_FILE_SAVE, "Save the active document\nSave"},
    {ID_FILE_SAVE_AS, "Save the active document with a new name\nSave As"},
    {ID_FILE_MRU_FILE1 + 0, "Open this document"},
    {ID_FILE_MRU_FILE1 + 1, "Open this document"},
    {ID_FILE_MRU_FILE1 + 2, "Open this document"},
    {ID_FILE_MRU_FILE1 + 3, "Open this document"},
    {ID_FILE_MRU_FILE1 + 4, "Open this document"},
    {ID_FILE_MRU_FILE1 + 5, "Open this document"},
    {ID_FILE_MRU_FILE1 + 6, "Open this document"},
    {ID_FILE_MRU_FILE1 + 7, "Open this document"},
    {ID_FILE_MRU_FILE1 + 8, "Open this document"},
    {ID_FILE_MRU_FILE1 + 9, "Open this document"},
    {ID_FILE_MRU_FILE1 + 10, "Open this document"},
    {ID_FILE_MRU_FILE1 + 11, "Open this document"},
    {ID_FILE_MRU_FILE1 + 12, "Open this document"},
    {ID_FILE_MRU_FILE1 + 13, "Open this document"},
    {ID_FILE_MRU_FILE1 + 14, "Open this document"},
    {ID_FILE_MRU_FILE16, "Open this document"},
    {ID_EDIT_CLEAR, "Erase the selection\nErase"},
    {ID_EDIT_CLEAR_ALL, "Erase everything\nErase All"},
    {ID_EDIT_COPY, "Copy the selection and put it on the Clipboard\nCopy"},
    {ID_EDIT_CUT, "Cut the selection and put it on the Clipboard\nCut"},
    {ID_EDIT_FIND, "Find the specified text\nFind"},
    {ID_EDIT_PASTE, "Insert Clipboard contents\nPaste"},
    {ID_EDIT_REPEAT, "Repeat the last action\nRepeat"},
    {ID_EDIT_REPLACE, "Replace specific text with different text\nReplace"},
    {ID_EDIT_SELECT_ALL, "Select the entire document\nSelect All"},
    {ID_EDIT_UNDO, "Undo the last action\nUndo"},
    {ID_EDIT_REDO, "Redo the previously undone action\nRedo"},
    {ID_WINDOW_SPLIT, "Split the active window into panes\nSplit"},
    {ID_APP_ABOUT, "Display program information, version number and copyright\nAbout"},
    {ID_APP_EXIT, "Quit the application; prompts to save documents\nExit"},
    {ID_NEXT_PANE, "Switch to the next window pane\nNext Pane"},
    {ID_PREV_PANE, "Switch back to the previous window pane\nPrevious Pane"},
    {ID_INDICATOR_EXT, "EXT"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_INDICATOR_OVR, "OVR"},
    {ID_INDICATOR_REC, "REC"},
    {ID_VIEW_TOOLBAR, "Show or hide the toolbar\nToggle ToolBar"},
    {ID_VIEW_STATUS_BAR, "Show or hide the status bar\nToggle StatusBar"},
    {AFX_IDS_SCSIZE, "Change the window size"},
    {AFX_IDS_SCMOVE, "Change the window position"},
    {AFX_IDS_SCMINIMIZE, "Reduce the window to an icon"},
    {AFX_IDS_SCMAXIMIZE, "Enlarge the window to full size"},
    {AFX_IDS_SCNEXTWINDOW, "Switch to the next document window"},
    {AFX_IDS_SCPREVWINDOW, "Switch to the previous document window"},
    {AFX_IDS_SCCLOSE, "Close the active window and prompts to save the documents"},
    {AFX_IDS_SCRESTORE, "Restore the window to normal size"},
    {AFX_IDS_SCTASKLIST, "Activate Task List"},
};

// Dialogs.

constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;

// The three statics share IDC_STATIC, so they cannot be told apart by id. The SS_ICON one shows a
// picture instead of text: its last field, IDI_ABOUTBOX, must match a row of the icons table in
// GetCorvaneResources.
const CDialogItemTemplate kAboutItems[] = {
    {"Static", IDC_STATIC, "Corvane Version 1.0", kChild | SS_LEFT | SS_NOPREFIX | WS_GROUP, 57, 22, 119, 8},
    {"Button", IDOK, "OK", kChild | BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP, 78, 81, 50, 14},
    {"Static", IDC_STATIC, "Use of this program is entirely at user's own risk", kChild | SS_LEFT | WS_GROUP, 57, 50,
     125, 18},
    {"Static", IDC_STATIC, "", kChild | SS_ICON, 23, 26, 21, 20, 0, IDI_ABOUTBOX},
};

// Each up-down takes the edit created just before it as its buddy.
const CDialogItemTemplate kControlsItems[] = {
    {"Button", IDOK, "&Apply", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 54, 101, 60, 20},
    {"Button", IDCANCEL, "&Cancel", kChild | BS_PUSHBUTTON | WS_TABSTOP, 150, 101, 60, 20},
    {"Button", IDC_DETAIL_GROUP, "Detail Variation", kChild | BS_GROUPBOX, 21, 23, 81, 43},
    {"Edit", IDC_DETAIL_VARIATION, "", kChild | WS_BORDER | WS_TABSTOP | ES_NUMBER, 28, 39, 48, 15},
    {"msctls_updown32", IDC_DETAIL_SPIN, "Spin1",
     kChild | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | WS_TABSTOP, 85, 35, 11, 23},
    {"Button", IDC_SMOOTHNESS_GROUP, "Smoothness", kChild | BS_GROUPBOX, 143, 23, 81, 43},
    {"Edit", IDC_SMOOTHNESS, "", kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 150, 39, 48, 15},
    {"msctls_updown32", IDC_SMOOTHNESS_SPIN, "Spin2",
     kChild | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 207, 35, 11, 23},
    {"Static", IDC_STATIC, "Centerweight (%):", kChild | SS_LEFT | WS_GROUP, 21, 78, 56, 9},
    {"Edit", IDC_CENTER_WEIGHT, "", kChild | WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, 83, 76, 30, 13},
};

// Sizes and positions are in dialog units, which scale with the font, so another font or point
// size resizes everything. Items must fit the size given before the caption: in the Controls
// dialog the rightmost edge is 143 + 81 = 224 of 245 and the lowest is 101 + 20 = 121 of 148.
const CDialogTemplate kDialogs[] = {
    {IDD_ABOUTBOX, kDialogStyle, 0, 0, 0, 204, 116, "About Corvane", "MS Sans Serif", 8, kAboutItems},
    {IDD_CONTROLS, kDialogStyle, 0, 0, 0, 245, 148, "Corvane Controls", "MS Sans Serif", 8, kControlsItems},
};

// Version block, from the project's version (CMakeLists.txt), which the
// build gives as four numbers and as the text "1, 0, 0, 2" that the resource
// compiler would write for them.

constexpr WORD kMajor = CORVANE_VERSION_MAJOR;
// Each version number must fit in 16 bits, 0 to 65535; a larger one would keep only its low half,
// so 65536 would become 0.
constexpr WORD kMinor = CORVANE_VERSION_MINOR;
constexpr WORD kPatch = CORVANE_VERSION_PATCH;
constexpr WORD kTweak = CORVANE_VERSION_TWEAK;

// Readers of a version block look these values up by name, so the names on the left must keep
// their exact spelling.
const CVersionString kVersionStrings[] = {
    {"Comments", ""},
    {"CompanyName", "Corvane"},
    {"FileDescription", "Corvane MFC Application"},
    {"FileVersion", CORVANE_VERSION_TEXT},
    {"InternalName", "Corvane"},
    {"LegalCopyright", "Copyright (C) the Corvane developers"},
    {"LegalTrademarks", "Corvane"},
    {"OriginalFilename", "Corvane.EXE"},
    {"PrivateBuild", ""},
    {"ProductName", "Corvane Application"},
    {"ProductVersion", CORVANE_VERSION_TEXT},
    {"SpecialBuild", ""},
};

// File and product version use the same four constants and so move together. The language and the
// code page (0x04B0 is 1200) describe kVersionStrings and must change with it.
const CVersionResource kVersion = {
    {kMajor, kMinor, kPatch, kTweak},  // file version
    {kMajor, kMinor, kPatch, kTweak},  // product version
    VOS__WINDOWS32,                    // for 32-bit Windows
    VFT_APP,                           // an application
    0x0409,                            // US English
    0x04B0,                            // Unicode
    kVersionStrings,
};

}  // namespace

// Returns the same static table on every call; the caller must not delete it. The first call also
// encodes the pictures.
const CResourceTable* GetCorvaneResources()
{
    // The data pointer stays valid because GetToolbarBitmapFile returns a static vector that is
    // not changed after it is built. Four ids in kToolbarButtons are not separators, and they
    // follow the order of the pictures: open, save, copy, about. The bitmap is therefore 4 x 16 =
    // 64 pixels wide, and its file takes 118 bytes of headers and palette plus 15 rows of 32, or
    // 598 bytes. A new button needs both an id and a picture at the same place.
    static const CToolBarResource toolbars[] = {
        // Resource version 1, buttons of 16 x 15.
        // clang-format off
        {IDR_MAINFRAME, 1, 16, 15, kToolbarButtons,
         {nullptr, GetToolbarBitmapFile().data(), GetToolbarBitmapFile().size()}},
        // clang-format on
    };
    // Both ids share one icon file, which holds the 32 and 16 pixel images: 38 bytes of directory,
    // then 744 and 296 bytes, 1078 in all.
    static const CIconResource icons[] = {
        {IDR_MAINFRAME, {nullptr, GetIconFile().data(), GetIconFile().size()}},
        {IDI_ABOUTBOX, {nullptr, GetIconFile().data(), GetIconFile().size()}},
    };
    // The table refers to the arrays rather than holding their rows, so toolbars and icons must be
    // static as well; as ordinary locals they would be gone once the function returned.
    static const CResourceTable table{kMenus, kAcceleratorTables, kStrings, toolbars, icons, kDialogs, &kVersion};
    return &table;
}
