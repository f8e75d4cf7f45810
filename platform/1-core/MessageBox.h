#pragma once
// The message-box service. Every box the program shows goes through one
// replaceable sink: the window program installs one that shows a real modal
// dialog, the command-line tool one that writes to stderr, and tests one
// that records the box and answers at once.

#include "platform/1-core/Types.h"

#include <functional>

constexpr UINT MB_OK = 0x0000;
constexpr UINT MB_OKCANCEL = 0x0001;
constexpr UINT MB_YESNOCANCEL = 0x0003;
constexpr UINT MB_YESNO = 0x0004;
constexpr UINT MB_ICONERROR = 0x0010;
constexpr UINT MB_ICONQUESTION = 0x0020;
constexpr UINT MB_ICONWARNING = 0x0030;
constexpr UINT MB_ICONINFORMATION = 0x0040;
constexpr UINT MB_TYPEMASK = 0x000F;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

struct CMessageBoxRequest {
    CString text;
    CString caption;
    UINT type;
};

// Answers a box with IDOK, IDYES, IDNO or IDCANCEL.
using MessageBoxSink = std::function<int(const CMessageBoxRequest&)>;

// Installs a sink and returns the one it replaces. An empty sink restores the
// default, which writes "caption: text" to stderr and answers the first button.
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);

// The name that AfxMessageBox puts in the caption.
void AfxSetAppName(LPCTSTR lpszAppName);
LPCTSTR AfxGetAppName();

int MessageBox(HWND hWnd, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType);
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK);
