#include "platform/1-core/GlobalMemory.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

// A block is its size in front of the caller's bytes; the handle points at
// the caller's bytes, so that GlobalLock of a fixed block is the handle itself.
namespace {

struct BlockHeader {
    std::size_t size;
    int lockCount;
    alignas(std::max_align_t) unsigned char data[1];
};

constexpr std::size_t kDataOffset = offsetof(BlockHeader, data);

GlobalAllocFilter& Filter()
{
    static GlobalAllocFilter filter;
    return filter;
}

BlockHeader* HeaderOf(HGLOBAL hMem)
{
    return reinterpret_cast<BlockHeader*>(reinterpret_cast<unsigned char*>(hMem) - kDataOffset);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT uFlags, std::size_t dwBytes)
{
    // A terabyte is beyond any picture the program handles; a request that
    // large is a size gone wrong, refused before the allocator tries it.
    if (dwBytes > (std::size_t(1) << 40))
        return nullptr;
    if (Filter() && !Filter()(dwBytes))
        return nullptr;
    void* raw = (uFlags & GMEM_ZEROINIT) ? std::calloc(1, kDataOffset + dwBytes) : std::malloc(kDataOffset + dwBytes);
    if (!raw)
        return nullptr;
    auto* header = static_cast<BlockHeader*>(raw);
    header->size = dwBytes;
    header->lockCount = 0;
    return reinterpret_cast<HGLOBAL>(static_cast<unsigned char*>(raw) + kDataOffset);
}

LPVOID GlobalLock(HGLOBAL hMem)
{
    if (!hMem)
        return nullptr;
    ++HeaderOf(hMem)->lockCount;
    return hMem;
}

BOOL GlobalUnlock(HGLOBAL hMem)
{
    if (!hMem)
        return FALSE;
    BlockHeader* header = HeaderOf(hMem);
    if (header->lockCount > 0)
        --header->lockCount;
    return header->lockCount > 0;
}

HGLOBAL GlobalFree(HGLOBAL hMem)
{
    if (hMem)
        std::free(HeaderOf(hMem));
    return nullptr;
}

std::size_t GlobalSize(HGLOBAL hMem) { return hMem ? HeaderOf(hMem)->size : 0; }

GlobalAllocFilter SetGlobalAllocFilter(GlobalAllocFilter filter)
{
    GlobalAllocFilter old = std::move(Filter());
    Filter() = std::move(filter);
    return old;
}
