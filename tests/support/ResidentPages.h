#pragma once
// Which pages of a block are in memory, as the kernel reports them
// (mincore): how the tests see that memory was brought in ahead of its use
// or given back, without reading the process's resident size.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// The pages that hold [pFirst, pFirst + nBytes).
inline std::size_t CountPagesOf(const void* pFirst, std::size_t nBytes)
{
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(pFirst);
    return (first % pageSize + nBytes + pageSize - 1) / pageSize;
}

// How many of those pages are in memory; 0 where the kernel cannot say.
inline std::size_t CountResidentPages(const void* pFirst, std::size_t nBytes)
{
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(pFirst);
    const std::uintptr_t start = first - first % pageSize;
    std::vector<unsigned char> pages(CountPagesOf(pFirst, nBytes));
    if (pages.empty() || mincore(reinterpret_cast<void*>(start), first - start + nBytes, pages.data()) != 0)
        return 0;
    std::size_t nResident = 0;
    for (unsigned char page : pages)
        nResident += page & 1;
    return nResident;
}
