// The least that writing a treated picture can cost: the input read into one
// buffer with one read, written with one write to a temporary name beside
// the output, and renamed over it; when it replaces a file, flushed first,
// as corvane-apply does to keep the old file safe. bench/compare_apply.sh
// measures corvane-apply against it as corvane_floor_copy, in a buffer of
// the heap's. Built with CORVANE_FLOOR_HUGE_PAGES it is corvane_floor_thp,
// whose buffer lies in huge pages as corvane-apply's picture does (aligned
// to 2 MiB and advised for them), which bench/floors.sh measures BMP against.
//
// usage: corvane_floor_copy IN OUT
//        corvane_floor_thp IN OUT

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

#ifdef CORVANE_FLOOR_HUGE_PAGES
constexpr const char* kName = "corvane_floor_thp";
#else
constexpr const char* kName = "corvane_floor_copy";
#endif
constexpr std::size_t kHugePage = std::size_t{2} << 20;

int Fail(const char* what, const std::string& path)
{
    std::fprintf(stderr, "%s: %s '%s': %s\n", kName, what, path.c_str(), std::strerror(errno));
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN OUT\n", kName);
        return 2;
    }
    const std::string input = argv[1];
    const std::string output = argv[2];
    const int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (in < 0 || ::fstat(in, &status) != 0)
        return Fail("cannot read", input);
    const auto length = static_cast<std::size_t>(status.st_size);
#ifdef CORVANE_FLOOR_HUGE_PAGES
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t reserved = (length / kHugePage + 1) * kHugePage;
    char* buffer = static_cast<char*>(std::aligned_alloc(kHugePage, reserved));
    if (buffer)
        ::madvise(buffer, reserved, MADV_HUGEPAGE);
#else
    char* buffer = static_cast<char*>(std::malloc(length == 0 ? 1 : length));
#endif
    if (!buffer)
        return Fail("no memory for", input);
    // One call each way for any file below 2 GiB; the loops only cover a
    // call that delivers less.
    for (std::size_t done = 0; done < length;) {
        const ssize_t got = ::read(in, buffer + done, length - done);
        if (got <= 0)
            return Fail("cannot read", input);
        done += static_cast<std::size_t>(got);
    }
    ::close(in);

    std::string temporary = output + ".floor-XXXXXX";
    const int out = ::mkstemp(temporary.data());
    if (out < 0)
        return Fail("cannot create", temporary);
    for (std::size_t done = 0; done < length;) {
        const ssize_t put = ::write(out, buffer + done, length - done);
        if (put <= 0) {
            ::unlink(temporary.c_str());
            return Fail("cannot write", temporary);
        }
        done += static_cast<std::size_t>(put);
    }
    struct stat existing {};
    const bool replaces = ::stat(output.c_str(), &existing) == 0;
    if ((replaces && ::fdatasync(out) != 0) || ::close(out) != 0 || ::rename(temporary.c_str(), output.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return Fail("cannot write", output);
    }
    std::free(buffer);
    return 0;
}
