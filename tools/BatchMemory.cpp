#include "tools/BatchMemory.h"

#include <malloc.h>

namespace {

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// Below this a workspace is kept whatever the file needed: a few small
// pictures' blocks.
constexpr std::uint64_t kWorkspaceSlack = 64 * kMiB;
// About what a 24-megapixel photograph takes while it is decoded; a heap
// with less free than this is kept as it is.
constexpr std::uint64_t kHeapSlack = 128 * kMiB;

}  // namespace

std::uint64_t WorkspaceHeldBytes(const CFileMemory& memory)
{
    return memory.m_run.HeldBytes() + memory.m_pictureBits.Capacity();
}

bool ShouldEmptyWorkspace(std::uint64_t heldBytes, std::uint64_t neededBytes)
{
    return heldBytes > kWorkspaceSlack && heldBytes / 2 > neededBytes;
}

bool ShouldTrimHeap(std::uint64_t freeBytes, std::uint64_t inUseBytes)
{
    return freeBytes > kHeapSlack && freeBytes > inUseBytes;
}

bool GiveBackAfterFile(CFileMemory& memory, std::uint64_t neededBytes)
{
    bool bGaveBack = false;
    if (ShouldEmptyWorkspace(WorkspaceHeldBytes(memory), neededBytes)) {
        memory.m_run.Release();
        memory.m_pictureBits.Release();
        bGaveBack = true;
    }
    // The batch keeps freed blocks in the heap (no trimming on free, no
    // separate mappings); a file that took far more than the others is
    // given back here, once, instead. Under the address sanitizer the C
    // library's heap is not the one in use (nor set up for every thread),
    // and the sanitizer gives memory back by rules of its own.
#if !defined(__SANITIZE_ADDRESS__)
    const struct mallinfo2 heap = ::mallinfo2();
    if (ShouldTrimHeap(heap.fordblks, heap.uordblks)) {
        ::malloc_trim(0);
        bGaveBack = true;
    }
#endif
    return bGaveBack;
}
