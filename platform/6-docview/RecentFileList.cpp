#include "platform/6-docview/RecentFileList.h"

#include "platform/1-core/File.h"
#include "platform/3-window/AfxRes.h"
#include "platform/6-docview/WinApp.h"
#include "platform/6-docview/private/ProfileSettingsQt.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>

#include <algorithm>

namespace {

// ID_FILE_MRU_FILE1 to ID_FILE_MRU_FILE16: the command ids stop there.
constexpr int kMaxEntries = static_cast<int>(ID_FILE_MRU_FILE16 - ID_FILE_MRU_FILE1 + 1);
// Another instance holds the lock only while it reads and writes a few
// lines. One that holds it longer (stopped in a debugger) must not freeze
// this window: after this long the list is written without the lock.
constexpr int kLockWaitMs = 2000;

QString EntryName(const CString& strFormat, int nIndex) { return QString::fromUtf8(strFormat.c_str()).arg(nIndex + 1); }

// A name that is valid UTF-8 is stored as text, which people and older
// versions of the program read; any other is stored as its bytes, which
// text would turn into replacement characters.
QVariant StoredName(const CString& strPath)
{
    const QByteArray bytes(strPath.data(), static_cast<qsizetype>(strPath.size()));
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() == bytes)
        return text;
    return bytes;
}

CString NameOf(const QVariant& value)
{
    const QByteArray bytes = value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
    return CString(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::vector<CString> ReadNames(QSettings& settings, const CString& strSection, const CString& strFormat, int nSize)
{
    std::vector<CString> names;
    settings.beginGroup(QString::fromUtf8(strSection.c_str()));
    for (int i = 0; i < nSize; ++i) {
        const CString path = NameOf(settings.value(EntryName(strFormat, i)));
        if (!path.IsEmpty() && std::find(names.begin(), names.end(), path) == names.end())
            names.push_back(path);
    }
    settings.endGroup();
    return names;
}

}  // namespace

CRecentFileList::CRecentFileList(UINT, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize)
    : m_strSectionName(lpszSection), m_strEntryFormat(lpszEntryFormat), m_nSize(std::clamp(nSize, 0, kMaxEntries))
{
}

void CRecentFileList::ApplyChange(std::vector<CString>& names, const CChange& change, int nSize)
{
    std::erase(names, change.strPath);
    if (change.bAdd)
        names.insert(names.begin(), change.strPath);
    if (names.size() > static_cast<std::size_t>(nSize))
        names.resize(static_cast<std::size_t>(nSize));
}

void CRecentFileList::Add(LPCTSTR lpszPathName)
{
    if (!lpszPathName || !*lpszPathName || m_nSize == 0)
        return;
    m_changes.push_back({true, AfxGetFullPath(lpszPathName)});
    ApplyChange(m_arrNames, m_changes.back(), m_nSize);
    WriteList();
}

void CRecentFileList::Remove(int nIndex)
{
    if (nIndex < 0 || nIndex >= GetCount())
        return;
    m_changes.push_back({false, m_arrNames[static_cast<std::size_t>(nIndex)]});
    ApplyChange(m_arrNames, m_changes.back(), m_nSize);
    WriteList();
}

void CRecentFileList::ReadList()
{
    m_arrNames.clear();
    m_changes.clear();
    CWinApp* pApp = AfxGetApp();
    if (!pApp)
        return;
    std::unique_ptr<QSettings> pSettings = AfxOpenProfileSettings(pApp);
    m_arrNames = ReadNames(*pSettings, m_strSectionName, m_strEntryFormat, m_nSize);
}

BOOL CRecentFileList::WriteList()
{
    CWinApp* pApp = AfxGetApp();
    if (m_changes.empty() || !pApp)
        return TRUE;
    std::unique_ptr<QSettings> pSettings = AfxOpenProfileSettings(pApp);
    // QSettings locks the file only while it merges its own keys; the list
    // is read, changed and written as a whole under a lock of its own. The
    // lock file needs the folder that the first write would make anyway.
    const QString fileName = pSettings->fileName();
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    QLockFile lock(fileName + QStringLiteral(".recent-files.lock"));
    lock.tryLock(kLockWaitMs);
    // A fresh object reads the file again where another process changed it.
    pSettings = AfxOpenProfileSettings(pApp);
    std::vector<CString> names = ReadNames(*pSettings, m_strSectionName, m_strEntryFormat, m_nSize);
    for (const CChange& change : m_changes)
        ApplyChange(names, change, m_nSize);
    const QString section = QString::fromUtf8(m_strSectionName.c_str());
    pSettings->remove(section);
    pSettings->beginGroup(section);
    for (std::size_t i = 0; i < names.size(); ++i)
        pSettings->setValue(EntryName(m_strEntryFormat, static_cast<int>(i)), StoredName(names[i]));
    pSettings->endGroup();
    pSettings->sync();
    m_arrNames = std::move(names);
    if (pSettings->status() != QSettings::NoError)
        return FALSE;
    m_changes.clear();
    return TRUE;
}

CString CRecentFileList::GetSettingsFileName() const
{
    CWinApp* pApp = AfxGetApp();
    return pApp ? CString(AfxOpenProfileSettings(pApp)->fileName().toUtf8().toStdString()) : CString();
}

CString CRecentFileList::GetMenuText(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetCount())
        return CString();
    QString path = QString::fromUtf8(m_arrNames[static_cast<std::size_t>(nIndex)].c_str());
    path.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return CString(QStringLiteral("&%1 %2").arg(nIndex + 1).arg(path).toUtf8().toStdString());
}
