#pragma once
// The skin effect pass over a loaded image, without any window: the view's
// Apply command and corvane-apply both run it, and it shows nothing itself.

#include "dib/Dib.h"
#include "effect/SkinEffectParameters.h"
#include "platform/1-core/Types.h"

#include <atomic>
#include <functional>

struct CRandomSourceState;
struct CSkinEffectWorkspace;

// The instructions that shift the pixels. Automatic takes AVX2 where the
// processor has it, otherwise SSE2, which every x86-64 processor has,
// otherwise plain scalar code. Tests and the benchmark pick one to compare
// them; a kernel the processor lacks falls back to the automatic choice. All
// give the same bytes.
enum class SkinEffectKernel { Automatic, Scalar, Sse2, Avx2 };
bool IsSkinEffectKernelAvailable(SkinEffectKernel kernel);

// How a run is carried out; the result is the same byte for byte whatever
// the options, but for the random source's start.
struct CSkinEffectOptions {
    // The number of threads that share the pass. 0 means up to
    // m_nMostThreads, used only where the image is large enough to gain
    // from them;
    // any other count is used as given, up to one per row of 3 x 3 blocks,
    // and the rows are cut into four bands per thread, which is how tests
    // make sure that the bands join without a seam.
    int m_nThreads = 0;
    SkinEffectKernel m_eKernel = SkinEffectKernel::Automatic;
    // The random state that the run draws from and, once it is applied,
    // leaves behind; null for the process-wide one. A run on a state of its
    // own reads and writes no process-wide variable of the random source, so
    // it may run on any thread beside the rest of the program.
    CRandomSourceState* m_pRandomState = nullptr;
    // Checked between bands of rows: once it is set the run stops as soon as
    // it can. Null: the run always goes to its end.
    const std::atomic<bool>* m_pCancel = nullptr;
    // With m_nThreads 0, the most threads the run may take; 0 for one per
    // processor that the process may run on.
    int m_nMostThreads = 0;
    // Where the run keeps its noise field and random draws, so that the
    // runs that share it reuse the memory of the one before; null for
    // memory of the run's own. Never shared by two runs at once.
    CSkinEffectWorkspace* m_pWorkspace = nullptr;
    // Where given, told of each band of rows [nFirstRow, nEndRow), numbered
    // from the top, once the run has given it its final bytes; the run then
    // leaves those rows alone. It is called on the thread that did the band,
    // never for rows of a run that ends otherwise than Applied after them.
    std::function<void(int nFirstRow, int nEndRow)> m_rowsFinal = nullptr;
    // The bands taken from the bottom of the picture up, the order of the
    // bits in a BMP file, so that a writer that follows m_rowsFinal writes
    // the file in order while later bands are computed. The bytes are the
    // same either way.
    bool m_bBottomRowsFirst = false;
};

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

// Lays the noise over the image and shifts its pixels, drawing from the
// process-wide random source or the options' own (the seed is restarted, the
// kept Gaussian deviate carries over from the previous run). On any result
// but Applied the random source is exactly as it was, and so is the image
// unless the run was cancelled. The call is synchronous;
// worker threads, if any, have finished when it returns. Besides the image,
// it works in a noise value per 3 x 3 block (a fixed global block), two
// deviates' draws per pair of blocks, and per thread one block row's column
// sums and a few rows of a fixed number of pixels.
// beforeFirstChange, when given, runs once all of that is allocated and
// before anything changes (also for an image without pixels); false from it
// ends the run as OutOfMemory, with the image and the random source as they
// were. Apply takes its undo snapshot there, so that it is all or nothing.
SkinEffectResult ApplySkinEffectToDib(CDib& dib, const CSkinEffectParameters& params,
                                      const CSkinEffectOptions& options = CSkinEffectOptions(),
                                      const std::function<bool()>& beforeFirstChange = nullptr);

// Why the pass refuses a picture of a form it cannot treat: a 24-bit
// picture stored top-down, or whose bits end before its rows do, is told
// apart from every other form.
SkinEffectResult SkinEffectRefusalOf(DibPixelForm form);

constexpr int kDetailTableSize = 256;

// The detail of each luminance 0..255: the detail variation up to 120, then
// falling in a straight line to 0.1875 times it at 255, rounded half up.
void BuildDetailTable(int nDetailVariation, int* pTable);

// A sentence for the user that says why the pass did not run.
LPCTSTR GetSkinEffectResultText(SkinEffectResult result);
