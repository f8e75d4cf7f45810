#pragma once
// Movable-memory blocks as the clipboard and the undo buffer use them. Every
// block here is fixed, so a handle and its locked pointer are the same
// address, and a lock count is all there is to track.

#include "platform/1-core/Types.h"

#include <cstddef>
#include <functional>

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_DDESHARE = 0x2000;

// Returns null when the block cannot be had. A size of 0 gives a valid block.
HGLOBAL GlobalAlloc(UINT uFlags, std::size_t dwBytes);
LPVOID GlobalLock(HGLOBAL hMem);
BOOL GlobalUnlock(HGLOBAL hMem);
// Returns null on success, the handle when it was not a block.
HGLOBAL GlobalFree(HGLOBAL hMem);
std::size_t GlobalSize(HGLOBAL hMem);

// For tests that make a block fail to come: while a filter is set, GlobalAlloc
// returns null for every size the filter refuses (returns false for), as it
// does when memory runs out. An empty filter lets every size through. Returns
// the filter set before.
using GlobalAllocFilter = std::function<bool(std::size_t dwBytes)>;
GlobalAllocFilter SetGlobalAllocFilter(GlobalAllocFilter filter);
