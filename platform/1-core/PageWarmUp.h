#pragma once
// Brings the pages of a large block into memory ahead of its first use, on
// a thread of its own. A fresh block of malloc'd memory has no pages yet:
// the thread that first writes it stops for a fault at every 4 KiB, which
// for an image-sized block costs more than the copy itself.

#include "platform/1-core/TaskRunner.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <stop_token>

class CPageWarmUp {
public:
    CPageWarmUp() = default;
    // Stops the warm-up under way.
    ~CPageWarmUp();
    CPageWarmUp(const CPageWarmUp&) = delete;
    CPageWarmUp& operator=(const CPageWarmUp&) = delete;

    // Starts bringing in the pages that hold [pBlock, pBlock + nBytes), once
    // the warm-up before has stopped. The bytes are never changed, so that
    // the block may be read and written meanwhile; only freeing it must wait
    // for Stop. Where the system cannot bring pages in without writing them,
    // where the block is not worth it (IsWorthBringingIn) or no thread can
    // be had, nothing is done and the first use faults as before.
    void Start(void* pBlock, std::size_t nBytes);
    // Ends the warm-up under way, if any, after the piece it is at (a few
    // milliseconds at most); the block may then be freed.
    void Stop();

private:
    CBackgroundTask m_task;
};

// A block is brought in ahead of its use only where it takes at most half
// the memory that the system has available: one that may never be used must
// not push other programs' pages out.
bool IsWorthBringingIn(std::uint64_t nBytes, std::uint64_t nAvailableBytes);

// What the system could hand out now without pushing anything to swap, page
// cache included.
std::uint64_t AvailableMemoryBytes();

// Brings in the pages of the block on the calling thread, as CPageWarmUp
// does on its own, a piece at a time until pStop, when given, is set (or
// stop is requested); false where the system cannot.
bool BringInPages(void* pBlock, std::size_t nBytes, const std::atomic<bool>* pStop = nullptr);
bool BringInPages(void* pBlock, std::size_t nBytes, const std::stop_token& stop);
