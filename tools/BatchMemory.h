#pragma once
// What a batch keeps of one file's memory for the next. The blocks of a
// picture are kept, in the worker's workspace and in the C library's heap,
// so that the next file of about the same size finds its pages in place;
// after a file far larger than the others, or one that asked for much and
// was refused, they are given back instead of being held for the rest of
// the batch.

#include "effect/LargeBlock.h"
#include "effect/SkinEffectRun.h"

#include <cstdint>

// What one file keeps for the next in a row: the effect's run, with its
// noise field and random draws, and the bits of the picture itself, which
// the BMP reader is lent.
struct CFileMemory {
    CSkinEffectRun m_run;
    CLargeBlock m_pictureBits;
};

// The blocks as they are now, in bytes.
std::uint64_t WorkspaceHeldBytes(const CFileMemory& memory);

// Whether a workspace that holds heldBytes is to be emptied after a file
// that needed neededBytes of it: when it holds more than twice that, and
// more than a little.
bool ShouldEmptyWorkspace(std::uint64_t heldBytes, std::uint64_t neededBytes);

// Whether the heap's free memory goes back to the system: when it holds
// more free than in use, and more than a picture of a camera takes.
bool ShouldTrimHeap(std::uint64_t freeBytes, std::uint64_t inUseBytes);

// After each file of a worker: empties its workspace where it holds far
// more than the file needed, and trims the heap where it is mostly free.
// True when anything was given back.
bool GiveBackAfterFile(CFileMemory& memory, std::uint64_t neededBytes);
