#pragma once
// The skin effect pass over a loaded image, without any window: the view's
// Apply command and corvane-apply both run it, and it shows nothing itself.

#include "platform/core/Types.h"

class CDib;

struct CSkinEffectParameters {
    int m_nDetailVariation = 5;
    int m_nSmoothness = 2;
    double m_dCenterWeight = 0.4;
};

enum class SkinEffectResult {
    Applied,
    // Not an uncompressed, bottom-up 24-bit image whose bits hold all rows.
    NotPlain24Bit,
    // The detail variation lies outside 0..20, the height of the detail
    // table, the smoothness above 1000 or the centre weight outside 0..1.
    BadParameters,
    // The noise field or the working rows could not be allocated.
    OutOfMemory,
};

// Lays the noise over the image and shifts its pixels, drawing from the
// process-wide random source (the seed is restarted, the kept Gaussian deviate
// carries over from the previous run). On any result but Applied the image
// and the random source are exactly as they were. The call is synchronous;
// worker threads, if any, have finished when it returns.
SkinEffectResult ApplySkinEffectToDib(CDib& dib, const CSkinEffectParameters& params);

constexpr int kDetailTableSize = 256;

// The detail of each luminance 0..255: the detail variation up to 120, then
// falling in a straight line to 0.1875 times it at 255, rounded half up.
void BuildDetailTable(int nDetailVariation, int* pTable);

// A sentence for the user that says why the pass did not run.
LPCTSTR GetSkinEffectResultText(SkinEffectResult result);

// The number of threads that share the pass. 0, the default, means one per
// hardware thread, used only where the image is large enough to gain from
// them; any other count is used as given (up to one per row), and the rows
// are cut into four bands per thread, which is how tests make sure that the
// bands join without a seam. The result is the same byte for byte whatever
// the count.
void SetSkinEffectThreadCount(int nThreads);
int GetSkinEffectThreadCount();

// The instructions that shift the pixels. Automatic, the default, takes AVX2
// where the processor has it, otherwise SSE2, which every x86-64 processor
// has, otherwise plain scalar code. Tests and the benchmark pick one to
// compare them; a kernel the processor lacks falls back to the automatic
// choice. All give the same bytes.
enum class SkinEffectKernel { Automatic, Scalar, Sse2, Avx2 };
void SetSkinEffectKernel(SkinEffectKernel kernel);
BOOL IsSkinEffectKernelAvailable(SkinEffectKernel kernel);
