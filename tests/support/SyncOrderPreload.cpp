// Loaded into a program by the tests (LD_PRELOAD) to tell whether a file's
// data reached the disk before the file was renamed over an existing one:
// after a power cut a rename may be on the disk while the data written
// before it is not, which leaves an empty file where the old one was.
//
// It follows every regular file written through write, pwrite, writev,
// pwritev or copy_file_range as unsynced until fsync or fdatasync is called
// on it, and for each rename that replaces an existing file appends a line
// to the file named by CORVANE_TEST_SYNC_LOG:
//   replace synced|unsynced TARGET
// Renames to a name that does not exist yet, and links, are not written
// down: no older file is lost there.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

template <typename Function>
Function Next(const char* pszName)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, pszName));
}

using Write = ssize_t (*)(int, const void*, size_t);
Write RealWrite()
{
    static const Write real = Next<Write>("write");
    return real;
}

struct CFileId {
    dev_t nDev;
    ino_t nIno;
};

// Enough for the files a test's program writes at once; a file beyond them
// counts as unsynced, which the test reports rather than passes.
constexpr int kMostFiles = 256;
std::mutex g_mutex;
CFileId g_aUnsynced[kMostFiles];
int g_nUnsynced = 0;
bool g_bOverflow = false;

int Find(const CFileId& id)
{
    for (int i = 0; i < g_nUnsynced; ++i)
        if (g_aUnsynced[i].nDev == id.nDev && g_aUnsynced[i].nIno == id.nIno)
            return i;
    return -1;
}

bool RegularFileOf(int fd, CFileId& id)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    id = {info.st_dev, info.st_ino};
    return true;
}

void MarkWritten(int fd)
{
    const int savedErrno = errno;
    CFileId id{};
    if (RegularFileOf(fd, id)) {
        const std::lock_guard lock(g_mutex);
        if (Find(id) < 0) {
            if (g_nUnsynced < kMostFiles)
                g_aUnsynced[g_nUnsynced++] = id;
            else
                g_bOverflow = true;
        }
    }
    errno = savedErrno;
}

void MarkSynced(int fd)
{
    const int savedErrno = errno;
    CFileId id{};
    if (RegularFileOf(fd, id)) {
        const std::lock_guard lock(g_mutex);
        const int at = Find(id);
        if (at >= 0)
            g_aUnsynced[at] = g_aUnsynced[--g_nUnsynced];
    }
    errno = savedErrno;
}

// Called before the rename, while the target is still the old file.
void NoteRename(int oldDirFd, const char* pszOld, int newDirFd, const char* pszNew)
{
    const char* pszLog = std::getenv("CORVANE_TEST_SYNC_LOG");
    if (!pszLog || !pszOld || !pszNew)
        return;
    const int savedErrno = errno;
    struct stat target {};
    struct stat source {};
    if (::fstatat(newDirFd, pszNew, &target, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(target.st_mode) &&
        ::fstatat(oldDirFd, pszOld, &source, AT_SYMLINK_NOFOLLOW) == 0) {
        bool bSynced = false;
        {
            const std::lock_guard lock(g_mutex);
            bSynced = !g_bOverflow && Find({source.st_dev, source.st_ino}) < 0;
        }
        const std::string line = std::string("replace ") + (bSynced ? "synced " : "unsynced ") + pszNew + "\n";
        const int log = ::open(pszLog, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (log >= 0) {
            RealWrite()(log, line.data(), line.size());
            ::close(log);
        }
    }
    errno = savedErrno;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t count)
{
    const ssize_t result = RealWrite()(fd, buffer, count);
    if (result > 0)
        MarkWritten(fd);
    return result;
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    const ssize_t result = real(fd, buffer, count, offset);
    if (result > 0)
        MarkWritten(fd);
    return result;
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off64_t offset)
{
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    const ssize_t result = real(fd, buffer, count, offset);
    if (result > 0)
        MarkWritten(fd);
    return result;
}

ssize_t writev(int fd, const struct iovec* pieces, int count)
{
    static const auto real = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    const ssize_t result = real(fd, pieces, count);
    if (result > 0)
        MarkWritten(fd);
    return result;
}

ssize_t pwritev(int fd, const struct iovec* pieces, int count, off_t offset)
{
    static const auto real = Next<ssize_t (*)(int, const struct iovec*, int, off_t)>("pwritev");
    const ssize_t result = real(fd, pieces, count, offset);
    if (result > 0)
        MarkWritten(fd);
    return result;
}

ssize_t copy_file_range(int inFd, off64_t* pInOffset, int outFd, off64_t* pOutOffset, size_t count, unsigned int flags)
{
    static const auto real = Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned int)>("copy_file_range");
    const ssize_t result = real(inFd, pInOffset, outFd, pOutOffset, count, flags);
    if (result > 0)
        MarkWritten(outFd);
    return result;
}

int fsync(int fd)
{
    static const auto real = Next<int (*)(int)>("fsync");
    const int result = real(fd);
    if (result == 0)
        MarkSynced(fd);
    return result;
}

int fdatasync(int fd)
{
    static const auto real = Next<int (*)(int)>("fdatasync");
    const int result = real(fd);
    if (result == 0)
        MarkSynced(fd);
    return result;
}

int rename(const char* pszOld, const char* pszNew)
{
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    NoteRename(AT_FDCWD, pszOld, AT_FDCWD, pszNew);
    return real(pszOld, pszNew);
}

int renameat(int oldDirFd, const char* pszOld, int newDirFd, const char* pszNew)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    NoteRename(oldDirFd, pszOld, newDirFd, pszNew);
    return real(oldDirFd, pszOld, newDirFd, pszNew);
}

int renameat2(int oldDirFd, const char* pszOld, int newDirFd, const char* pszNew, unsigned int flags)
{
    static const auto real = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    NoteRename(oldDirFd, pszOld, newDirFd, pszNew);
    return real(oldDirFd, pszOld, newDirFd, pszNew, flags);
}

}  // extern "C"
