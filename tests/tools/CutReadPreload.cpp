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

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read realRead = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    static const char* path = std::getenv("CORVANE_TEST_READ_FILE");
    static const char* endText = std::getenv("CORVANE_TEST_READ_END");
    static const bool fails = std::getenv("CORVANE_TEST_READ_FAILS") != nullptr;
    if (endText && IsTheFile(fd, path)) {
        const off_t end = static_cast<off_t>(std::strtoll(endText, nullptr, 10));
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        if (at >= end && count > 0) {
            if (fails) {
                errno = EIO;
                return -1;
            }
            return 0;
        }
        if (at >= 0 && static_cast<off_t>(count) > end - at)
            count = static_cast<size_t>(end - at);
    }
    return realRead(fd, buffer, count);
}
