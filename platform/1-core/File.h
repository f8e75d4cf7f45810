#pragma once
// A file object over a POSIX file descriptor, and the archive that the
// framework hands to Serialize.

#include "platform/1-core/Exception.h"

#include <cstddef>

class CFile : public CObject {
    DECLARE_DYNAMIC(CFile)
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
        // For reading an existing file: anything but a regular file is
        // refused (notRegularFile; a folder fails with EISDIR) before it is
        // opened for reading, so that a FIFO cannot hold the caller until
        // some writer comes and a device is never opened at all.
        modeRegularFileOnly = 0x10000,
    };

    CFile() = default;
    CFile(LPCTSTR lpszFileName, UINT nOpenFlags);  // throws CFileException on failure
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // Without an exception object a failure only returns FALSE; with one, the
    // cause is stored in it. Never throws.
    virtual BOOL Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError = nullptr);
    // Returns the number of bytes delivered; fewer than asked at the end of the
    // file. Throws CFileException on a read error or a file that is not open.
    virtual UINT Read(void* lpBuf, UINT nCount);
    // Writes everything or throws CFileException, also on a file that is not open.
    virtual void Write(const void* lpBuf, UINT nCount);
    virtual void Flush();
    virtual void Close();

    bool IsOpen() const { return m_hFile >= 0; }

protected:
    int m_hFile = -1;
    CString m_strFileName;
};

// The absolute form of a path, as the framework records the file of a
// document and of a recent-file entry, worked out on its bytes (going through
// text would change a name that is not valid UTF-8): the working folder in
// front of a relative path, "." and empty parts dropped. A ".." stays: after
// a link it leads elsewhere than dropping the part before it would, and the
// path must go on naming the file that was opened. The path as given when it
// cannot be made absolute.
CString AfxGetFullPath(LPCTSTR lpszPathName);

class CArchive {
public:
    enum Mode { store = 0, load = 1 };

    CArchive(CFile* pFile, UINT nMode) : m_pFile(pFile), m_nMode(nMode) {}

    BOOL IsLoading() const { return (m_nMode & load) != 0; }
    BOOL IsStoring() const { return !IsLoading(); }
    CFile* GetFile() const { return m_pFile; }
    // The archive keeps no buffer of its own, so there is nothing to hand on.
    void Flush() {}
    void Close() {}

private:
    CFile* m_pFile;
    UINT m_nMode;
};
