#include "platform/1-core/PageWarmUp.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#ifndef MADV_POPULATE_WRITE
// Linux 5.14 and later; an older kernel refuses it with EINVAL.
#define MADV_POPULATE_WRITE 23
#endif

namespace {

// Brought in a piece at a time, so that a stop is never long in coming.
constexpr std::uintptr_t kPieceBytes = std::uintptr_t(8) << 20;

}  // namespace

// Where the kernel does not say, the memory that lies unused.
std::uint64_t AvailableMemoryBytes()
{
    if (std::FILE* pInfo = std::fopen("/proc/meminfo", "r")) {
        char line[128];
        unsigned long long nKiB = 0;
        bool bFound = false;
        while (!bFound && std::fgets(line, sizeof line, pInfo))
            bFound = std::sscanf(line, "MemAvailable: %llu kB", &nKiB) == 1;
        std::fclose(pInfo);
        if (bFound)
            return std::uint64_t(nKiB) * 1024;
    }
    const long nPages = sysconf(_SC_AVPHYS_PAGES);
    const long nPageSize = sysconf(_SC_PAGESIZE);
    return nPages > 0 && nPageSize > 0 ? std::uint64_t(nPages) * std::uint64_t(nPageSize) : 0;
}

namespace {

template <typename Stopped>
bool BringInPagesUntil(void* pBlock, std::size_t nBytes, const Stopped& stopped)
{
    if (!pBlock || nBytes == 0)
        return true;
    // The kernel takes whole pages: the range starts at the page that holds
    // the first byte, which the allocator's own header shares.
    const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(pBlock);
    const std::uintptr_t end = first + nBytes;
    // Where the block spans whole 2 MiB pages the system may hand those out
    // instead, one fault and one cleared page for 512 small ones: for an
    // image-sized block the warm-up then takes a few milliseconds instead of
    // tens. The advice is only a hint, and memory that cannot take it keeps
    // small pages; where the kernel must first compact memory for them, the
    // pieces keep a stop short all the same.
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const std::uintptr_t hugeStart = (first + kHugePage - 1) / kHugePage * kHugePage;
    const std::uintptr_t hugeEnd = end / kHugePage * kHugePage;
    if (hugeStart < hugeEnd)
        madvise(reinterpret_cast<void*>(hugeStart), hugeEnd - hugeStart, MADV_HUGEPAGE);
    for (std::uintptr_t start = first - first % pageSize; start < end; start += kPieceBytes) {
        if (stopped())
            return true;
        // Faulting every page in as a write would, without writing: the
        // bytes stay as they are, whoever else uses the block meanwhile.
        if (madvise(reinterpret_cast<void*>(start), std::min(kPieceBytes, end - start), MADV_POPULATE_WRITE) != 0)
            return false;
    }
    return true;
}

}  // namespace

bool BringInPages(void* pBlock, std::size_t nBytes, const std::atomic<bool>* pStop)
{
    return BringInPagesUntil(pBlock, nBytes, [pStop] { return pStop && pStop->load(); });
}

bool BringInPages(void* pBlock, std::size_t nBytes, const std::stop_token& stop)
{
    return BringInPagesUntil(pBlock, nBytes, [&stop] { return stop.stop_requested(); });
}

bool IsWorthBringingIn(std::uint64_t nBytes, std::uint64_t nAvailableBytes) { return nBytes <= nAvailableBytes / 2; }

CPageWarmUp::~CPageWarmUp() { Stop(); }

void CPageWarmUp::Start(void* pBlock, std::size_t nBytes)
{
    Stop();
    if (!IsWorthBringingIn(nBytes, AvailableMemoryBytes()))
        return;
    // Without a thread the first use faults as before: bringing the pages
    // in here would only move the wait.
    m_task.Start([pBlock, nBytes](std::stop_token stop) { BringInPages(pBlock, nBytes, stop); });
}

void CPageWarmUp::Stop() { m_task.Stop(); }
