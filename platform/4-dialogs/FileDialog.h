#pragma once
// The common open and save dialogs. The real dialog is a modal QFileDialog;
// tests replace it with a sink that answers at once with a path or a cancel,
// so that file commands can be driven without a person at the screen.

#include "platform/1-core/Types.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class CWnd;

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;

// The part of the system's dialog description that callers set before
// DoModal: the flags, a title and a starting folder.
struct OPENFILENAME {
    DWORD Flags = 0;
    LPCTSTR lpstrTitle = nullptr;
    LPCTSTR lpstrInitialDir = nullptr;
};

// What a dialog was about to ask, as a test sink sees it. The filter is
// already split into its (name, patterns) pairs, patterns separated by ';'.
struct CFileDialogRequest {
    bool bOpenFileDialog;
    CString title;
    CString defaultExtension;
    CString initialFileName;
    CString initialDir;
    DWORD flags;
    std::vector<std::pair<CString, CString>> filters;
};

// Answers a dialog with the chosen path, or nothing for Cancel.
using FileDialogSink = std::function<std::optional<CString>(const CFileDialogRequest&)>;

// Installs a sink and returns the one it replaces. An empty sink restores the
// real dialog.
FileDialogSink SetFileDialogSink(FileDialogSink sink);

class CFileDialog {
public:
    // lpszFilter has the form "Name (*.ext)|*.ext|Other|*.a;*.b||".
    explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr);
    virtual ~CFileDialog() = default;
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    // IDOK with a path chosen, IDCANCEL otherwise. A save dialog appends the
    // default extension to a name that has none.
    virtual int DoModal();

    CString GetPathName() const;
    // The name with its extension, without the folder.
    CString GetFileName() const;
    CString GetFileExt() const;
    // The name without folder and extension.
    CString GetFileTitle() const;

    OPENFILENAME m_ofn;

private:
    CFileDialogRequest BuildRequest() const;
    CString CompletePath(const CString& chosen) const;
    bool ConfirmOverwrite(const CString& path) const;

    BOOL m_bOpenFileDialog;
    CString m_strDefExt;
    CString m_strFileName;
    CString m_strFilter;
    CWnd* m_pParentWnd;
    CString m_strPathName;
};
