#include "platform/1-core/File.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

IMPLEMENT_DYNAMIC(CFile, CObject)

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags)
{
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error))
        AfxThrowOsFileException(static_cast<int>(error.m_lOsError));
}

CFile::~CFile()
{
    if (m_hFile >= 0)
        ::close(m_hFile);
}

BOOL CFile::Open(LPCTSTR lpszFileName, UINT nOpenFlags, CFileException* pError)
{
    if (m_hFile >= 0)
        Close();
    int flags = O_CLOEXEC;
    switch (nOpenFlags & 0x3) {
    case modeWrite:
        flags |= O_WRONLY;
        break;
    case modeReadWrite:
        flags |= O_RDWR;
        break;
    default:
        flags |= O_RDONLY;
        break;
    }
    if (nOpenFlags & modeCreate) {
        flags |= O_CREAT;
        if (!(nOpenFlags & modeNoTruncate))
            flags |= O_TRUNC;
    }
    // Read and write for everyone before the umask, as every program creates
    // a plain file.
    int fd = lpszFileName ? ::open(lpszFileName, flags, 0666) : -1;
    if (fd < 0) {
        AfxFillFileException(pError, lpszFileName ? errno : ENOENT);
        return FALSE;
    }
    m_hFile = fd;
    m_strFileName = lpszFileName;
    return TRUE;
}

UINT CFile::Read(void* lpBuf, UINT nCount)
{
    if (m_hFile < 0)
        AfxThrowFileException(CFileException::invalidFile, EBADF);
    auto* out = static_cast<char*>(lpBuf);
    UINT total = 0;
    while (total < nCount) {
        ssize_t got = ::read(m_hFile, out + total, nCount - total);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            AfxThrowOsFileException(errno);
        }
        if (got == 0)
            break;
        total += static_cast<UINT>(got);
    }
    return total;
}

void CFile::Write(const void* lpBuf, UINT nCount)
{
    if (m_hFile < 0)
        AfxThrowFileException(CFileException::invalidFile, EBADF);
    const auto* in = static_cast<const char*>(lpBuf);
    UINT total = 0;
    while (total < nCount) {
        ssize_t put = ::write(m_hFile, in + total, nCount - total);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            AfxThrowOsFileException(errno);
        }
        if (put == 0)
            AfxThrowFileException(CFileException::diskFull, ENOSPC);
        total += static_cast<UINT>(put);
    }
}

void CFile::Flush()
{
    if (m_hFile >= 0 && ::fsync(m_hFile) != 0 && errno != EINVAL && errno != EROFS)
        AfxThrowOsFileException(errno);
}

void CFile::Close()
{
    if (m_hFile >= 0) {
        int fd = m_hFile;
        m_hFile = -1;
        m_strFileName.Empty();
        // Everything was written with write(2), whose errors Write reports;
        // a failure here would be reported to nobody, since callers close
        // outside their handlers.
        ::close(fd);
    }
}
