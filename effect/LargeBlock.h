#pragma once
// Working memory of the effect that is kept from one run to the next.

#include <cstddef>

// One block of working memory that grows as runs need it and is otherwise
// kept, so that a later run of the same size finds its pages already there
// instead of faulting every one in again. A large block sits in whole 2 MiB
// pages advised for transparent huge pages, where the system takes that
// advice: one fault then brings in 2 MiB instead of 4 KiB. Not for two runs
// at once.
class CLargeBlock {
public:
    CLargeBlock() = default;
    ~CLargeBlock();
    CLargeBlock(const CLargeBlock&) = delete;
    CLargeBlock& operator=(const CLargeBlock&) = delete;

    // At least nBytes, aligned for any type: the block as it was, contents
    // and all, where it is large enough, otherwise a new one whose contents
    // are undefined. Null when the memory cannot be had, and the block is
    // then empty.
    void* Reserve(std::size_t nBytes);
    std::size_t Capacity() const { return m_nBytes; }
    // True when the block sits in huge-page-aligned memory of its own.
    bool IsMapped() const { return m_bMapped; }
    // Gives the block back to the system; the next Reserve takes a new one.
    void Release();

private:
    void* m_pMemory = nullptr;
    std::size_t m_nBytes = 0;
    bool m_bMapped = false;
};
