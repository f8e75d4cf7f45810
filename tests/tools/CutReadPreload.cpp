// Loaded into corvane-apply by the tests (LD_PRELOAD) to make the reads of
// a regular file end or fail at byte CORVANE_TEST_READ_END of it, as a file
// that is cut short or whose disk fails while the program reads it, which no
// file of the test's own could do at the right moment. With
// CORVANE_TEST_READ_FAILS set, the read there fails with EIO; otherwise the
// file ends there.

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" ssize_t read(int fd, void* buffer, size_t count)
{
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read realRead = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    static const char* endText = std::getenv("CORVANE_TEST_READ_END");
    static const bool fails = std::getenv("CORVANE_TEST_READ_FAILS") != nullptr;
    struct stat status {};
    if (endText && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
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
