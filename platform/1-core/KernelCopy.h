#pragma once
// A range of one open file appended to another. The kernel copies the bytes
// itself (copy_file_range) where both files allow it, which spares reading
// them into memory; elsewhere, as to a FIFO or between file systems that
// cannot join, they go through a buffer.

#include <cstdint>

struct CRangeCopy {
    // The bytes appended; fewer than asked where the source ends first or
    // either side failed.
    std::uint64_t nCopied = 0;
    // The errno value of a failed read of the source through the buffer.
    int nSourceError = 0;
    // The errno value of a failed write, or of a failed copy in the kernel,
    // which does not say which side failed.
    int nTargetError = 0;
};

// Appends nCount bytes of hSource, from nSourceOffset on, at hTarget's
// offset, without moving hSource's own offset.
CRangeCopy CopyFileRange(int hSource, std::uint64_t nSourceOffset, std::uint64_t nCount, int hTarget);
