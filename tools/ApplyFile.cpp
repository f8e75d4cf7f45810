#include "tools/ApplyFile.h"

#include "tools/ApplyInput.h"
#include "tools/ApplyOutput.h"
#include "tools/BitsWrittenBehind.h"
#include "tools/BmpInput.h"
#include "tools/JobFiles.h"

#include "dib/Dib.h"
#include "effect/RandomSource.h"
#include "effect/SkinEffect.h"
#include "effect/SkinEffectRun.h"
#include "platform/1-core/AtomicFile.h"
#include "platform/1-core/ProcessorCount.h"
#include "tools/BatchMemory.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace {

// The runs of the effect on the picture; the last one hands its final rows
// to the writing behind it, where there is one. treated when every run was
// applied, otherwise notTreated with the effect's result.
CFileOutcome ApplyRuns(const CApplyOptions& options, CDibSkin& dib, CSkinEffectRun& effect, CRandomSourceState& source,
                       std::optional<CBitsWrittenBehind>& behind)
{
    CSkinEffectRunControl control;
    for (int run = 0; run < options.nRuns; ++run) {
        if (behind && run == options.nRuns - 1) {
            control.m_rowsFinal = [&rows = behind->Rows()](int first, int end) { rows.MarkFinal(first, end); };
            control.m_bBottomRowsFirst = true;
        }
        const SkinEffectResult result = effect.Execute(dib, options.effect, &source, control);
        if (result != SkinEffectResult::Applied) {
            CFileOutcome refused = CFileOutcome::Failure(CFileOutcome::notTreated);
            refused.eEffect = result;
            return refused;
        }
    }
    if (behind)
        behind->Finish(true);
    return CFileOutcome();
}

}  // namespace

CFileOutcome TreatFile(const CApplyOptions& options, const CFileJob& job)
{
    CAtomicFile output;
    if (CFileOutcome opened = OpenOutput(job.strOutput, output); !opened.Succeeded())
        return opened;
    if (options.nRuns == 0 && job.eOutputFormat == PictureFormat::Bmp && job.strInput != kStandardStream) {
        bool bCopied = false;
        CFileOutcome copied = CopyAsItIs(job, output, bCopied);
        if (bCopied)
            return copied;
    }
    // Every file starts where a freshly started program would. Every run
    // after the first finds its working memory in place.
    CRandomSourceState source;
    source.nStart = options.nSeed;
    CFileMemory ownMemory;
    CFileMemory& memory = job.pMemory ? *job.pMemory : ownMemory;
    // The first run's random draw goes beside the reading where the file has
    // a second thread to give it.
    const CDrawAhead ahead{&memory.m_run, source};
    // Where the count of threads takes a second look at the processors, the
    // reading passes the time between.
    CSystemProcessorLoad load;
    CFileThreadCount threads(job.nThreads, load);
    const bool bDrawAhead = options.nRuns > 0 && threads.Most() > 1;
    // The processors left beside the caller and the draw share the reading
    // of a BMP file's bits; past four readers the page cache gives no more.
    const int readHelpers = std::clamp(threads.Most() - 1 - (bDrawAhead ? 1 : 0), 0, 3);

    CDibSkin dib;
    CPictureExtras extras;
    CFileOutcome outcome =
        ReadImage(options, job.strInput, dib, extras, bDrawAhead ? &ahead : nullptr, memory.m_pictureBits, readHelpers);
    if (!outcome.Succeeded())
        return outcome;
    const CSize size = dib.GetSizeInPixels();
    outcome.nPixels = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(size.cx))) *
                      static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(size.cy)));
    outcome.nWorkspaceBytes = std::uint64_t{dib.m_dwImageBytes} +
                              (options.nRuns > 0 ? CSkinEffectRun::BytesFor(std::abs(size.cx), std::abs(size.cy)) : 0);

    CSkinEffectRunSettings settings;
    const int nThreads = threads.Count();
    settings.m_nMostThreads = nThreads;
    memory.m_run.SetSettings(settings);
    // With a second thread to give it, a BMP output is written while the
    // last run works, from the bottom rows up as the file holds them.
    std::optional<CBitsWrittenBehind> behind;
    if (bDrawAhead && job.eOutputFormat == PictureFormat::Bmp &&
        dib.GetPixelForm() == DibPixelForm::Plain24BitBottomUp) {
        behind.emplace(dib, output);
        if (!behind->Start())
            behind.reset();
    }
    // What the file needed stays told whatever becomes of it.
    const std::uint64_t pixels = outcome.nPixels;
    const std::uint64_t workspaceBytes = outcome.nWorkspaceBytes;
    outcome = ApplyRuns(options, dib, memory.m_run, source, behind);
    if (outcome.Succeeded())
        outcome = WriteImage(options, job, dib, extras, output, behind ? &*behind : nullptr, nThreads);
    outcome.nPixels = pixels;
    outcome.nWorkspaceBytes = workspaceBytes;
    return outcome;
}
