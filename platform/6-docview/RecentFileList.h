#pragma once
// The recent-file list of the application's settings. It is written as soon
// as it changes, so that a second instance of the program finds it, and
// merged with what the settings hold at that moment, so that two instances
// keep each other's entries. Names are kept as the bytes the system gave,
// so that every name a file may have comes back as it was.

#include "platform/1-core/Types.h"

#include <vector>

// Newest first, at most its size, each path once.
class CRecentFileList {
public:
    // The entries always answer ID_FILE_MRU_FILE1 on, whatever nStart says:
    // the application's message map covers that range.
    CRecentFileList(UINT nStart, LPCTSTR lpszSection, LPCTSTR lpszEntryFormat, int nSize);
    virtual ~CRecentFileList() = default;

    int GetCount() const { return static_cast<int>(m_arrNames.size()); }
    const CString& operator[](int nIndex) const { return m_arrNames[static_cast<std::size_t>(nIndex)]; }

    // Makes the path absolute, moves it to the front (folding an entry of the
    // same path), drops what falls off the end and writes the list.
    virtual void Add(LPCTSTR lpszPathName);
    // Drops the entry and writes the list.
    virtual void Remove(int nIndex);
    // Replaces the entries with those of the settings.
    virtual void ReadList();
    // Writes the changes made since the last write that succeeded: the
    // settings' list is read again, the changes are made to it, and the
    // result is written and becomes this list, all while a lock file keeps
    // other instances out. Nothing to write, nothing written: an instance
    // that ends writes no older list over a newer one. FALSE when the
    // settings cannot be written; the changes are then kept for the next
    // write, and this list still shows them.
    virtual BOOL WriteList();
    // True while changes wait for a write that succeeds.
    bool HasUnwrittenChanges() const { return !m_changes.empty(); }
    // The file that holds the settings.
    CString GetSettingsFileName() const;

    // "&1 path": the menu text of an entry, '&' in the path doubled.
    CString GetMenuText(int nIndex) const;

private:
    struct CChange {
        bool bAdd;
        CString strPath;
    };

    // Each change is made the same way to this list, or to the settings'
    // list read again; making it twice changes nothing more.
    static void ApplyChange(std::vector<CString>& names, const CChange& change, int nSize);

    CString m_strSectionName;
    CString m_strEntryFormat;
    int m_nSize;
    std::vector<CString> m_arrNames;
    std::vector<CChange> m_changes;
};
