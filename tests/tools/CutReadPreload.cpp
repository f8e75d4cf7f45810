// Loaded into corvane-apply by the tests (LD_PRELOAD) to make the reads of
// the file CORVANE_TEST_READ_FILE end or fail at its byte
// CORVANE_TEST_READ_END, as a file that is cut short or whose disk fails
// while the program reads it, which no file of the test's own could do at
// the right moment. With CORVANE_TEST_READ_FAILS set, the read there fails
// with EIO; otherwise the file ends there. Every other file reads as ever.

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The same file as the one named, however it was opened.
bool IsTheFile(int fd, const char* path)
{
    struct stat opened {};
    struct stat named {};
    return path && ::fstat(fd, &opened) == 0 && ::stat(path, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Whether a read of count bytes at offset at of the file ends or fails
// before it reads: true with what the call returns. Otherwise count is cut
// to what lies before the end.
bool IsCut(int fd, off_t at, size_t& count, ssize_t& returned)
{
    static const char* path = std::getenv("CORVANE_TEST_READ_FILE");
    static const char* endText = std::getenv("CORVANE_TEST_READ_END");
    static const bool fails = std::getenv("CORVANE_TEST_READ_FAILS") != nullptr;
    if (!endText || !IsTheFile(fd, path))
        return false;
    const off_t end = static_cast<off_t>(std::strtoll(endText, nullptr, 10));
    if (at >= end && count > 0) {
        errno = fails ? EIO : errno;
        returned = fails ? -1 : 0;
        return true;
    }
    if (at >= 0 && static_cast<off_t>(count) > end - at)
        count = static_cast<size_t>(end - at);
    return false;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read realRead = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    ssize_t returned = 0;
    if (IsCut(fd, ::lseek(fd, 0, SEEK_CUR), count, returned))
        return returned;
    return realRead(fd, buffer, count);
}

// The bits of a large picture are read in pieces at their offsets.
extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset)
{
    using PRead = ssize_t (*)(int, void*, size_t, off_t);
    static const PRead realPRead = reinterpret_cast<PRead>(dlsym(RTLD_NEXT, "pread"));
    ssize_t returned = 0;
    if (IsCut(fd, offset, count, returned))
        return returned;
    return realPRead(fd, buffer, count, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset)
{
    using PRead = ssize_t (*)(int, void*, size_t, off_t);
    static const PRead realPRead = reinterpret_cast<PRead>(dlsym(RTLD_NEXT, "pread64"));
    ssize_t returned = 0;
    if (IsCut(fd, offset, count, returned))
        return returned;
    return realPRead(fd, buffer, count, offset);
}
