/*
 * Copies a range between two open descriptors in a loop that starts with copy_file_range and, if
 * the kernel turns the pair down before a byte has moved, stays with pread and WriteAll from then
 * on. Both ways work out their source position from nCopied, so an interrupted call is simply
 * tried again. A short count with both errors at 0 means that the source ended early.
 */
#include "platform/1-core/KernelCopy.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <memory>
#include <new>
#include <unistd.h>

namespace {

// The errors with which copy_file_range says that it cannot join these two
// files (other file systems, a FIFO, an old kernel), not that a copy failed.
bool CannotCopyInKernel(int osError)
{
    // EBADF also comes back for a target opened with O_APPEND, which plain write accepts; a
    // descriptor that is really bad fails again in pread or write.
    return osError == EXDEV || osError == EINVAL || osError == ENOSYS || osError == EOPNOTSUPP || osError == EBADF;
}

// Writes all of the bytes, or returns the errno value that stopped it.
int WriteAll(int hTarget, const char* pBytes, std::size_t nCount)
{
    std::size_t total = 0;
    while (total < nCount) {
        const ssize_t put = ::write(hTarget, pBytes + total, nCount - total);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // No progress with bytes still left would loop forever, so it counts as a full device.
        if (put == 0)
            return ENOSPC;
        total += static_cast<std::size_t>(put);
    }
    return 0;
}

}  // namespace

CRangeCopy CopyFileRange(int hSource, std::uint64_t nSourceOffset, std::uint64_t nCount, int hTarget)
{
    // Pieces of at most 1 GiB keep every count well inside ssize_t.
    constexpr std::uint64_t kLargestPiece = std::uint64_t{1} << 30;
    constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
    CRangeCopy copy;
    bool inKernel = true;
    std::unique_ptr<char[]> buffer;
    while (copy.nCopied < nCount) {
        const std::uint64_t piece = std::min(nCount - copy.nCopied, kLargestPiece);
        if (inKernel) {
            // The kernel advances this local offset, not the source's own; the null one makes it
            // write at the target's offset and move that.
            auto offset = static_cast<loff_t>(nSourceOffset + copy.nCopied);
            const ssize_t moved = ::copy_file_range(hSource, &offset, hTarget, nullptr, piece, 0);
            if (moved > 0) {
                copy.nCopied += static_cast<std::uint64_t>(moved);
                continue;
            }
            if (moved == 0)
                break;
            if (errno == EINTR)
                continue;
            // Once bytes have moved, the same errno is reported as a failure.
            if (copy.nCopied == 0 && CannotCopyInKernel(errno)) {
                inKernel = false;
                continue;
            }
            copy.nTargetError = errno;
            break;
        }
        if (!buffer) {
            buffer.reset(new (std::nothrow) char[kBufferBytes]);
            if (!buffer) {
                copy.nTargetError = ENOMEM;
                break;
            }
        }
        // With 2.5 MiB left, the rounds ask for 1 MiB, 1 MiB and 0.5 MiB.
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(piece, kBufferBytes));
        const ssize_t got = ::pread(hSource, buffer.get(), wanted, static_cast<off_t>(nSourceOffset + copy.nCopied));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            copy.nSourceError = errno;
            break;
        }
        if (got == 0)
            break;
        copy.nTargetError = WriteAll(hTarget, buffer.get(), static_cast<std::size_t>(got));
        if (copy.nTargetError != 0)
            break;
        copy.nCopied += static_cast<std::uint64_t>(got);
    }
    return copy;
}
