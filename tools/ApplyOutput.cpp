/*
 * Takes one job's output from the opening to the commit. OpenOutput has to run first, because
 * WriteImage and CopyAsItIs both fill the CAtomicFile that it prepared. With no runs to make on a
 * BMP job, TreatFile tries CopyAsItIs and goes on to WriteImage when bCopied stays false.
 * WriteImage chooses the encoder by the job's format, and both functions end in Commit on success
 * or in Close without a commit on failure.
 */
#include "tools/ApplyOutput.h"

#include "tools/FileCalls.h"
#include "tools/JobFiles.h"
#include "tools/VerbatimCopy.h"

#include "codecs/PictureFile.h"
#include "codecs/PngCodec.h"
#include "dib/BmpFile.h"
#include "platform/1-core/File.h"
#include "platform/1-core/TaskRunner.h"

#include <algorithm>
#include <new>
#include <unistd.h>
#include <vector>

namespace {

// The bytes of a PNG, JPEG or TIFF output, or the reason there are none.
CCodecOutcome EncodeImage(const CApplyOptions& options, PictureFormat format, const CDibSkin& dib,
                          const CPictureExtras& extras, std::vector<std::uint8_t>& bytes)
{
    // Running out of memory becomes an ordinary codec failure here, so WriteImage closes the file
    // and reports it as it does any other refusal by an encoder.
    try {
        return EncodePictureFile(format, dib, extras, options.nQuality,
                                 options.sampling.value_or(DefaultJpegSampling(options.nQuality)), bytes);
    } catch (const std::bad_alloc&) {
        return CCodecOutcome::Failure(CCodecOutcome::noMemoryForFile, format);
    }
}

// The bytes of a JPEG output go to the file as the encoder makes them.
class CAtomicFileSink : public CByteSink {
public:
    explicit CAtomicFileSink(CAtomicFile& file) : m_file(file) {}
    bool Write(const std::uint8_t* pBytes, std::size_t nCount) override
    {
        // Each call overwrites the last result, so a failure stays visible in OsError only if no
        // write follows the one that returned false.
        m_nOsError = WriteWholly(m_file, pBytes, nCount);
        return m_nOsError == 0;
    }
    // The errno value of the write that failed, 0 when none did.
    int OsError() const { return m_nOsError; }

private:
    CAtomicFile& m_file;
    int m_nOsError = 0;
};

// A JPEG output encoded in strips on the threads that the effect had, and
// written strip by strip as they are done. osError: that of the write that
// failed, 0 when none did.
CCodecOutcome WriteJpeg(const CApplyOptions& options, const CDibSkin& dib, const CPictureExtras& extras,
                        CAtomicFile& file, int nThreads, int& osError)
{
    CAtomicFileSink sink(file);
    // The calling thread is left out of the count: 4 threads give 3 helpers, and 0 or 1 gives none
    // rather than -1.
    const int helpers = std::max(nThreads, 1) - 1;
    const JpegStripRunner runner = [helpers](std::size_t nStrips, const std::function<void(std::size_t)>& encode) {
        ForEachOnWorkers(nStrips, helpers, [&encode](int, std::size_t strip) { encode(strip); });
    };
    CCodecOutcome outcome;
    try {
        outcome = EncodeJpeg(dib, extras, options.nQuality,
                             options.sampling.value_or(DefaultJpegSampling(options.nQuality)), sink, runner);
    } catch (const std::bad_alloc&) {
        outcome = CCodecOutcome::Failure(CCodecOutcome::noMemoryForFile, PictureFormat::Jpeg);
    }
    // Read after the catch too, so that a write that failed is told even if the encoder then ran
    // out of memory.
    osError = sink.OsError();
    return outcome;
}

}  // namespace

CFileOutcome OpenOutput(const std::string& path, CAtomicFile& file)
{
    CFileException error;
    if (path == kStandardStream) {
        file.OpenDescriptor(STDOUT_FILENO, path.c_str());
        return CFileOutcome();
    }
    if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite, &error))
        return CFileOutcome::Failure(CFileOutcome::outputNotOpened, static_cast<int>(error.m_lOsError));
    return CFileOutcome();
}

CFileOutcome WriteImage(const CApplyOptions& options, const CFileJob& job, CDibSkin& dib, const CPictureExtras& extras,
                        CAtomicFile& file, const CBitsWrittenBehind* pBehind, int nThreads)
{
    CFileOutcome outcome;
    // Set before anything can fail, so that every failure below carries it.
    outcome.bOutputKept = file.ReplacesExistingFile();
    // The error number comes in by value, so the file's own first error is read before Close runs.
    auto fail = [&](CFileOutcome::Result nResult, int osError) {
        file.Close();
        outcome.nResult = nResult;
        outcome.nOsError = osError;
        return outcome;
    };
    if (job.eOutputFormat == PictureFormat::Bmp) {
        // The outcome of the writing behind is complete by now, since ApplyRuns calls Finish
        // before TreatFile gets here.
        outcome.bmpWrite = pBehind ? pBehind->Outcome() : WriteBmpFile(dib, file);
        if (!outcome.bmpWrite.Succeeded())
            return fail(CFileOutcome::bmpNotWritten, file.GetFirstError());
    } else if (job.eOutputFormat == PictureFormat::Png) {
        // Written to the file as its bands are done, in order: no copy of
        // the whole file is held. On the threads that the effect had.
        int osError = 0;
        const auto write = [&](const std::uint8_t* pData, std::size_t nBytes) {
            osError = WriteWholly(file, pData, nBytes);
            return osError == 0;
        };
        try {
            outcome.codec = WritePngTo(dib, extras, write, nThreads);
        } catch (const std::bad_alloc&) {
            outcome.codec = CCodecOutcome::Failure(CCodecOutcome::noMemoryForFile, PictureFormat::Png);
        }
        // The write error is looked at before the codec's outcome: a full disk is then told as
        // outputNotWritten with its errno, not as a picture that could not be encoded.
        if (osError != 0)
            return fail(CFileOutcome::outputNotWritten, osError);
        if (!outcome.codec.Succeeded())
            return fail(CFileOutcome::pictureNotEncoded, 0);
    } else if (job.eOutputFormat == PictureFormat::Jpeg) {
        int osError = 0;
        const CCodecOutcome encoded = WriteJpeg(options, dib, extras, file, nThreads, osError);
        if (osError != 0)
            return fail(CFileOutcome::outputNotWritten, osError);
        // Kept apart until a write error is ruled out, so that an outputNotWritten result carries
        // no codec failure beside it.
        outcome.codec = encoded;
        if (!outcome.codec.Succeeded())
            return fail(CFileOutcome::pictureNotEncoded, 0);
    } else {
        // The remaining format is encoded whole in memory, so a refused picture has written
        // nothing to the file.
        std::vector<std::uint8_t> bytes;
        outcome.codec = EncodeImage(options, job.eOutputFormat, dib, extras, bytes);
        if (!outcome.codec.Succeeded())
            return fail(CFileOutcome::pictureNotEncoded, 0);
        if (const int osError = WriteWholly(file, bytes.data(), bytes.size()); osError != 0)
            return fail(CFileOutcome::outputNotWritten, osError);
    }
    CFileException error;
    if (!file.Commit(&error))
        return fail(CFileOutcome::outputNotWritten, static_cast<int>(error.m_lOsError));
    return CFileOutcome();
}

CFileOutcome CopyAsItIs(const CFileJob& job, CAtomicFile& file, bool& bCopied)
{
    CFileOutcome outcome = CopyIfWrittenBackAsItIs(job.strInput, file, bCopied);
    // The file is neither committed nor closed here, because WriteImage goes on to use it.
    if (!bCopied)
        return outcome;
    outcome.bOutputKept = file.ReplacesExistingFile();
    CFileException error;
    // A copy that failed is never committed; its own error stays in the outcome.
    if (outcome.Succeeded() && !file.Commit(&error)) {
        outcome.nResult = CFileOutcome::outputNotWritten;
        outcome.nOsError = static_cast<int>(error.m_lOsError);
    }
    if (!outcome.Succeeded())
        file.Close();
    return outcome;
}
