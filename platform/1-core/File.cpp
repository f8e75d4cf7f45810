#include "platform/1-core/File.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

IMPLEMENT_DYNAMIC(CFile, CObject)

namespace {

constexpr int kNotRegularFile = -1;

// The kind of file is looked at through a descriptor that reads nothing
// (O_PATH opens no FIFO end and starts no device driver), and the file is
// then opened through that descriptor, so that what was looked at is what
// gets read. Without /proc the name is opened again, without blocking, and
// must still be the same file. The descriptor, or -1 with osError set
// (kNotRegularFile for a FIFO, socket or device).
int OpenRegularFile(LPCTSTR lpszFileName, int flags, int& osError)
{
    osError = 0;
    const int hPath = ::open(lpszFileName, O_PATH | O_CLOEXEC);
    if (hPath < 0) {
        osError = errno;
        return -1;
    }
    struct stat looked {};
    if (::fstat(hPath, &looked) != 0)
        osError = errno;
    else if (!S_ISREG(looked.st_mode))
        osError = S_ISDIR(looked.st_mode) ? EISDIR : kNotRegularFile;
    if (osError != 0) {
        ::close(hPath);
        return -1;
    }
    const int readFlags = flags | O_NONBLOCK | O_NOCTTY;
    int hFile = ::open(("/proc/self/fd/" + std::to_string(hPath)).c_str(), readFlags);
    if (hFile < 0 && errno == ENOENT)
        hFile = ::open(lpszFileName, readFlags);
    osError = errno;
    ::close(hPath);
    if (hFile < 0)
        return -1;
    struct stat opened {};
    if (::fstat(hFile, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != looked.st_dev ||
        opened.st_ino != looked.st_ino) {
        ::close(hFile);
        osError = kNotRegularFile;
        return -1;
    }
    // Reads of a regular file never wait anyway; the flag goes so that the
    // descriptor behaves like any other.
    ::fcntl(hFile, F_SETFL, ::fcntl(hFile, F_GETFL) & ~O_NONBLOCK);
    return hFile;
}

}  // namespace

CFile::CFile(LPCTSTR lpszFileName, UINT nOpenFlags)
{
    CFileException error;
    if (!Open(lpszFileName, nOpenFlags, &error))
        AfxThrowFileException(error.m_cause, error.m_lOsError);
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
    if (!lpszFileName) {
        AfxFillFileException(pError, ENOENT);
        return FALSE;
    }
    int fd = -1;
    int osError = 0;
    if ((nOpenFlags & modeRegularFileOnly) && !(nOpenFlags & modeCreate)) {
        fd = OpenRegularFile(lpszFileName, flags, osError);
    } else {
        // Read and write for everyone before the umask, as every program
        // creates a plain file.
        fd = ::open(lpszFileName, flags, 0666);
        osError = errno;
    }
    if (fd < 0) {
        if (osError == kNotRegularFile)
            AfxFillNotRegularFileException(pError);
        else
            AfxFillFileException(pError, osError);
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

CString AfxGetFullPath(LPCTSTR lpszPathName)
{
    const std::filesystem::path given(lpszPathName ? lpszPathName : "");
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    if (error)
        return CString(given.string());
    std::filesystem::path full = absolute.root_path();
    for (const std::filesystem::path& part : absolute.relative_path()) {
        if (!part.empty() && part != ".")
            full /= part;
    }
    return CString(full.string());
}
