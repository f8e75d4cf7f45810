#pragma once
// The skin effect pass over a loaded image, without any window: the view's
// Apply command and corvane-apply both run it, and it shows nothing itself.

#include "dib/Dib.h"
#include "effect/SkinEffectParameters.h"
#include "effect/SkinEffectPass.h"
#include "platform/1-core/Types.h"

// Whether the processor has the kernel's instructions.
bool IsSkinEffectKernelAvailable(SkinEffectKernel kernel);
// The kernel that is run for the one asked for: Automatic, and one that the
// processor lacks, become the best that it has.
SkinEffectKernel ResolveSkinEffectKernel(SkinEffectKernel requested);

// The rows of a plain bottom-up 24-bit picture, top-down; none (0 x 0) for
// one without pixels. The picture must be of either form.
CSkinEffectRows SkinEffectRowsOf(const CDib& dib);

// The largest thread count that corvane-apply and the window program let
// the user ask for.
constexpr int kMostEffectThreads = 1024;

enum class SkinEffectResult {
    Applied,
    // Not an uncompressed 24-bit image of positive width with bits.
    NotPlain24Bit,
    // An uncompressed 24-bit image whose rows are stored top-down.
    TopDown,
    // An uncompressed, bottom-up 24-bit image whose bits block is shorter
    // than its rows.
    BitsShorterThanRows,
    // The parameters lie outside the pass's bounds (IsWithinPassBounds).
    BadParameters,
    // The noise field or the working rows could not be allocated.
    OutOfMemory,
    // The cancel flag was set before the run's end. The random state is as
    // it was, but the image is partly changed: only a run on a copy of the
    // picture may be cancelled.
    Cancelled,
};

// A run of its own over the image, on the process-wide random source, as
// CSkinEffectRun::Execute runs it (effect/SkinEffectRun.h): for a caller
// that runs the effect once and asks nothing else of it.
SkinEffectResult ApplySkinEffectToDib(CDib& dib, const CSkinEffectParameters& params);

// Why the pass refuses a picture of a form it cannot treat: a 24-bit
// picture stored top-down, or whose bits end before its rows do, is told
// apart from every other form.
SkinEffectResult SkinEffectRefusalOf(DibPixelForm form);

constexpr int kDetailTableSize = 256;

// The detail of each luminance 0..255: the detail variation up to 120, then
// falling in a straight line to 0.1875 times it at 255, rounded half up.
void BuildDetailTable(int nDetailVariation, int* pTable);
