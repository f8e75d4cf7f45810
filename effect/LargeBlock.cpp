#include "effect/LargeBlock.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below a huge page a block gains nothing from one, and the heap serves it
// without a system call of its own.
constexpr std::size_t kSmallestMapped = kHugePage;
// In the sanitizer build the huge-page-aligned blocks come from the
// allocator, so that the sanitizer guards their edges and its memory limits,
// which stand in for ulimit -v there, count them like every other block.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFromAllocator = true;
#else
constexpr bool kFromAllocator = false;
#endif

}  // namespace

CLargeBlock::~CLargeBlock() { Release(); }

void CLargeBlock::Release()
{
    if (m_bMapped && kFromAllocator)
        ::operator delete (m_pMemory, std::align_val_t{kHugePage}, std::nothrow);
    else if (m_bMapped)
        ::munmap(m_pMemory, m_nBytes);
    else
        ::operator delete(m_pMemory, std::nothrow);
    m_pMemory = nullptr;
    m_nBytes = 0;
    m_bMapped = false;
}

void* CLargeBlock::Reserve(std::size_t nBytes)
{
    if (m_pMemory && nBytes <= m_nBytes)
        return m_pMemory;
    Release();
    if (nBytes < kSmallestMapped) {
        m_pMemory = ::operator new(nBytes == 0 ? 1 : nBytes, std::nothrow);
        m_nBytes = m_pMemory ? nBytes : 0;
        return m_pMemory;
    }
    // Whole huge pages, the size compared before it is rounded up.
    if (nBytes > SIZE_MAX - 2 * kHugePage)
        return nullptr;
    const std::size_t bytes = (nBytes + kHugePage - 1) / kHugePage * kHugePage;
    if (kFromAllocator) {
        m_pMemory = ::operator new (bytes, std::align_val_t{kHugePage}, std::nothrow);
        if (!m_pMemory)
            return nullptr;
        ::madvise(m_pMemory, bytes, MADV_HUGEPAGE);
        m_nBytes = bytes;
        m_bMapped = true;
        return m_pMemory;
    }
    // One huge page more than needed, so that an aligned start lies inside;
    // what lies before and after it goes back at once.
    const std::size_t mapped = bytes + kHugePage;
    void* pMapping = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pMapping == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(pMapping);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    const std::size_t head = aligned - start;
    if (head != 0)
        ::munmap(pMapping, head);
    if (mapped - head - bytes != 0)
        ::munmap(reinterpret_cast<void*>(aligned + bytes), mapped - head - bytes);
    // Only advice: where the system keeps huge pages for others, or has none,
    // the block works in small pages all the same.
    ::madvise(reinterpret_cast<void*>(aligned), bytes, MADV_HUGEPAGE);
    m_pMemory = reinterpret_cast<void*>(aligned);
    m_nBytes = bytes;
    m_bMapped = true;
    return m_pMemory;
}
