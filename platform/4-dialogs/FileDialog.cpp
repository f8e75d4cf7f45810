#include "platform/4-dialogs/FileDialog.h"

#include "platform/1-core/MessageBox.h"
#include "platform/4-dialogs/private/DialogOwner.h"
#include "platform/4-dialogs/private/NeverMinimized.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

#include <filesystem>
#include <system_error>

namespace {

// The one sink that all file dialogs share. As a local static it is built on the first call, so it
// exists even when another file's static initializer installs a sink.
FileDialogSink& CurrentSink()
{
    static FileDialogSink sink;
    return sink;
}

// Splits "Name|patterns|Name|patterns||" into its pairs. A trailing name
// without patterns is dropped, as the system dialog drops it.
std::vector<std::pair<CString, CString>> SplitFilter(const CString& filter)
{
    // "Text|*.txt|All|*.*||" splits into Text, *.txt, All, *.* and two empty parts. The first four
    // make two pairs, and the empty pair ends the list. The loop runs while start equals the size
    // too, so the empty part after a final bar is kept; an empty filter gives one part and no
    // pairs.
    std::vector<CString> parts;
    std::size_t start = 0;
    while (start <= filter.size()) {
        std::size_t bar = filter.find('|', start);
        if (bar == std::string::npos)
            bar = filter.size();
        parts.emplace_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<std::pair<CString, CString>> pairs;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty() && parts[i + 1].empty())
            break;
        pairs.emplace_back(parts[i], parts[i + 1]);
    }
    return pairs;
}

// Qt takes the patterns of a filter from the last parenthesis of its name,
// separated by spaces, and reads "*.*" as "files with a dot", so the system
// dialog's "*.*" for every file becomes "*".
QString ToQtFilter(const CString& name, const CString& patterns)
{
    QStringList list;
    for (const QString& pattern : QString::fromStdString(patterns).split(';', Qt::SkipEmptyParts)) {
        const QString trimmed = pattern.trimmed();
        list << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
    }
    QString label = QString::fromStdString(name).trimmed();
    // A name that already ends in parentheses loses them, so the patterns do not appear twice:
    // "Text (*.txt)" with "*.txt;*.text" becomes "Text (*.txt *.text)".
    const int open = label.lastIndexOf('(');
    if (open >= 0 && label.endsWith(')'))
        label = label.left(open).trimmed();
    return label + QStringLiteral(" (") + list.join(' ') + ')';
}

// A name typed with Enter while the completion list shows ends the dialog
// with that list still open and holding the keyboard: the window manager
// hands the focus back to the owner as soon as the dialog is unmapped, and
// every key pressed until the list's end reaches the X server goes to the
// list and is lost. The list closes first, so that the server lets go of
// the keyboard before it unmaps the dialog.
class CQtFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void done(int nResult) override
    {
        for (int i = 0; i < kMaxPopups; ++i) {
            QWidget* pPopup = QApplication::activePopupWidget();
            if (!pPopup)
                break;
            pPopup->close();
        }
        QFileDialog::done(nResult);
    }

private:
    // Popups close when asked; the bound only keeps a refusing one from
    // holding the dialog for ever.
    static constexpr int kMaxPopups = 8;
};

std::optional<CString> RunQtFileDialog(const CFileDialogRequest& request, QWidget* owner)
{
    CQtFileDialog dialog(owner, QString::fromStdString(request.title), QString::fromStdString(request.initialDir));
    // A dialog to the window manager, transient for its owner, that can be
    // resized but neither minimized nor maximized.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint);
    KeepFromStayingMinimized(&dialog);
    dialog.setAcceptMode(request.bOpenFileDialog ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    if (request.bOpenFileDialog)
        dialog.setFileMode((request.flags & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!(request.flags & OFN_OVERWRITEPROMPT))
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!request.defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    QStringList filters;
    for (const auto& [name, patterns] : request.filters)
        filters << ToQtFilter(name, patterns);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    if (!request.initialFileName.empty())
        dialog.selectFile(QString::fromStdString(request.initialFileName));

    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty())
        return std::nullopt;
    return CString(chosen.front().toStdString());
}

std::optional<CString> RunQtDialog(const CFileDialogRequest& request, QWidget* owner)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    std::optional<CString> chosen = RunQtFileDialog(request, owner);
    // The owner is active again once the dialog has gone, as after the
    // framework's own dialogs; activating it also sends the window system
    // at once what the dialog's end left queued, before the caller goes on
    // to open the file.
    if (owner && owner->isVisible())
        owner->activateWindow();
    return chosen;
}

std::filesystem::path AsPath(const CString& text)
{
    return std::filesystem::path(static_cast<const std::string&>(text));
}

}  // namespace

// Returns the sink it replaces, so a caller can put the former one back; an empty sink brings the
// Qt dialog back.
FileDialogSink SetFileDialogSink(FileDialogSink sink) { return std::exchange(CurrentSink(), std::move(sink)); }

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt, LPCTSTR lpszFileName, DWORD dwFlags,
                         LPCTSTR lpszFilter, CWnd* pParentWnd)
    : m_bOpenFileDialog(bOpenFileDialog), m_strDefExt(lpszDefExt), m_strFileName(lpszFileName), m_strFilter(lpszFilter),
      m_pParentWnd(pParentWnd)
{
    m_ofn.Flags = dwFlags;
    // The system dialog takes the extension without its dot; accept either.
    if (!m_strDefExt.empty() && m_strDefExt.front() == '.')
        m_strDefExt.erase(0, 1);
}

// Reads m_ofn when DoModal runs, not at construction, so a title, folder or flags set there in
// between take effect. An explicit initial folder wins over the one in the file name.
CFileDialogRequest CFileDialog::BuildRequest() const
{
    CFileDialogRequest request;
    request.bOpenFileDialog = m_bOpenFileDialog;
    request.title = m_ofn.lpstrTitle ? CString(m_ofn.lpstrTitle) : CString(m_bOpenFileDialog ? "Open" : "Save As");
    request.defaultExtension = m_strDefExt;
    request.initialFileName = m_strFileName;
    request.flags = m_ofn.Flags;
    request.filters = SplitFilter(m_strFilter);

    // An initial name that carries a folder starts the dialog in that folder.
    if (m_ofn.lpstrInitialDir && *m_ofn.lpstrInitialDir) {
        request.initialDir = m_ofn.lpstrInitialDir;
    } else if (!m_strFileName.empty()) {
        // "maps/a.txt" gives "maps"; a bare "a.txt" has no parent, and initialDir stays empty.
        const std::filesystem::path parent = AsPath(m_strFileName).parent_path();
        if (!parent.empty())
            request.initialDir = parent.string();
    }
    return request;
}

// Adds the default extension to a save name that has none: with "txt", "notes" becomes
// "notes.txt", while "notes.md" stays as it is. Only the last path component is searched, so a dot
// in a folder name does not count. Names chosen for opening are returned unchanged.
CString CFileDialog::CompletePath(const CString& chosen) const
{
    if (m_bOpenFileDialog || m_strDefExt.empty())
        return chosen;
    const std::string name = AsPath(chosen).filename().string();
    // A leading dot names a hidden file rather than starting an extension.
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        return chosen;
    return chosen + "." + m_strDefExt;
}

bool CFileDialog::ConfirmOverwrite(const CString& path) const
{
    std::error_code error;
    // The error_code overload reports a failed lookup through error instead of throwing.
    if (!std::filesystem::exists(AsPath(path), error))
        return true;
    const CString text = AsPath(path).filename().string() + " already exists.\nDo you want to replace it?";
    const CString caption = m_ofn.lpstrTitle ? CString(m_ofn.lpstrTitle) : CString("Save As");
    return MessageBox(nullptr, text, caption, MB_YESNO | MB_ICONWARNING) == IDYES;
}

int CFileDialog::DoModal()
{
    const CFileDialogRequest request = BuildRequest();
    std::optional<CString> chosen;
    if (CurrentSink()) {
        chosen = CurrentSink()(request);
        if (!chosen || chosen->empty())
            return IDCANCEL;
        // Completed before the overwrite question, so that the question is about the file name
        // that will be returned.
        const CString path = CompletePath(*chosen);
        // The real dialog asks before it closes; a sink has no dialog to go
        // back to, so a No here cancels.
        if (!m_bOpenFileDialog && (m_ofn.Flags & OFN_OVERWRITEPROMPT) && !ConfirmOverwrite(path))
            return IDCANCEL;
        m_strPathName = path;
        return IDOK;
    }

    chosen = RunQtDialog(request, DialogOwnerWidget(m_pParentWnd));
    if (!chosen)
        return IDCANCEL;
    m_strPathName = CompletePath(*chosen);
    return IDOK;
}

CString CFileDialog::GetPathName() const { return m_strPathName; }

CString CFileDialog::GetFileName() const { return AsPath(m_strPathName).filename().string(); }

CString CFileDialog::GetFileExt() const
{
    // extension() keeps its dot, which is cut off here: "a.tar.gz" gives "gz". The empty case is
    // handled apart because substr(1) throws on an empty string.
    const std::string ext = AsPath(m_strPathName).extension().string();
    return ext.empty() ? CString() : CString(ext.substr(1));
}

// Drops the last extension only, so "a.tar.gz" gives "a.tar".
CString CFileDialog::GetFileTitle() const { return AsPath(m_strPathName).stem().string(); }
