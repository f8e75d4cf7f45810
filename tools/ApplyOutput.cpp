#include "tools/ApplyOutput.h"

#include "tools/FailureText.h"
#include "tools/JobFiles.h"
#include "tools/VerbatimCopy.h"

#include "codecs/PictureFile.h"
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
    try {
        return EncodePictureFile(format, dib, extras, options.nQuality,
                                 options.sampling.value_or(DefaultJpegSampling(options.nQuality)), bytes);
    } catch (const std::bad_alloc&) {
        return CCodecOutcome::Failure("not enough memory for the file");
    }
}

// The bytes of a JPEG output go to the file as the encoder makes them.
class CAtomicFileSink : public CByteSink {
public:
    explicit CAtomicFileSink(CAtomicFile& file) : m_file(file) {}
    bool Write(const std::uint8_t* pBytes, std::size_t nCount) override
    {
        try {
            for (std::size_t done = 0; done < nCount;) {
                const std::size_t piece = std::min(nCount - done, kLargestPiece);
                m_file.Write(pBytes + done, static_cast<UINT>(piece));
                done += piece;
            }
        } catch (CFileException* pException) {
            m_nOsError = static_cast<int>(pException->m_lOsError);
            pException->Delete();
            return false;
        }
        return true;
    }
    // The errno value of the write that failed, 0 when none did.
    int OsError() const { return m_nOsError; }

private:
    CAtomicFile& m_file;
    int m_nOsError = 0;
};

// The strips of a JPEG output encoded on the threads that the effect had.
std::string WriteJpeg(const CApplyOptions& options, const CDibSkin& dib, const CPictureExtras& extras,
                      CAtomicFile& file, int nThreads)
{
    CAtomicFileSink sink(file);
    const int helpers = std::max(nThreads, 1) - 1;
    const JpegStripRunner runner = [helpers](std::size_t nStrips, const std::function<void(std::size_t)>& encode) {
        ForEachOnWorkers(nStrips, helpers, [&encode](int, std::size_t strip) { encode(strip); });
    };
    CCodecOutcome outcome;
    try {
        outcome = EncodeJpeg(dib, extras, options.nQuality,
                             options.sampling.value_or(DefaultJpegSampling(options.nQuality)), sink, runner);
    } catch (const std::bad_alloc&) {
        return "not enough memory for the file";
    }
    if (sink.OsError() != 0)
        return OsErrorText(sink.OsError());
    return outcome.bSucceeded ? std::string() : outcome.strReason;
}

}  // namespace

std::string OpenOutput(const std::string& path, CAtomicFile& file)
{
    CFileException error;
    if (path == kStandardStream) {
        file.OpenDescriptor(STDOUT_FILENO, path.c_str());
        return std::string();
    }
    if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeWrite, &error))
        return "cannot write " + OutputName(path) + ": " + OsErrorText(error.m_lOsError);
    return std::string();
}

std::string WriteImage(const CApplyOptions& options, const CFileJob& job, CDibSkin& dib, const CPictureExtras& extras,
                       CAtomicFile& file, const CBitsWrittenBehind* pBehind, int nThreads)
{
    const bool bKeepsOldFile = file.ReplacesExistingFile();
    auto fail = [&](const std::string& reason) {
        file.Close();
        return "cannot write " + OutputName(job.strOutput) + ": " + reason +
               (bKeepsOldFile ? "; the file was not changed" : "");
    };
    if (job.eOutputFormat == PictureFormat::Bmp) {
        const CDibWriteOutcome outcome = pBehind ? pBehind->Outcome() : WriteBmpFile(dib, file);
        if (!outcome.Succeeded())
            return fail(DescribeBmpWriteFailure(outcome, file.GetFirstError()));
    } else if (job.eOutputFormat == PictureFormat::Jpeg) {
        const std::string failure = WriteJpeg(options, dib, extras, file, nThreads);
        if (!failure.empty())
            return fail(failure);
    } else {
        std::vector<std::uint8_t> bytes;
        const CCodecOutcome outcome = EncodeImage(options, job.eOutputFormat, dib, extras, bytes);
        if (!outcome.bSucceeded)
            return fail(outcome.strReason);
        try {
            for (std::size_t done = 0; done < bytes.size();) {
                const std::size_t piece = std::min(bytes.size() - done, kLargestPiece);
                file.Write(bytes.data() + done, static_cast<UINT>(piece));
                done += piece;
            }
        } catch (CFileException* pException) {
            const int osError = static_cast<int>(pException->m_lOsError);
            pException->Delete();
            return fail(OsErrorText(osError));
        }
    }
    CFileException error;
    if (!file.Commit(&error))
        return fail(OsErrorText(static_cast<int>(error.m_lOsError)));
    return std::string();
}

std::string CopyAsItIs(const CFileJob& job, CAtomicFile& file, bool& bCopied, std::uint64_t& nPixels)
{
    bCopied = false;
    const CVerbatimCopy copy = CopyIfWrittenBackAsItIs(job.strInput, file);
    if (copy.nResult == CVerbatimCopy::notTaken)
        return std::string();
    bCopied = true;
    nPixels = copy.nPixels;
    const bool bKeepsOldFile = file.ReplacesExistingFile();
    const std::string unchanged = bKeepsOldFile ? "; the file was not changed" : "";
    if (copy.nResult == CVerbatimCopy::readFailed) {
        file.Close();
        return "cannot read " + InputName(job.strInput) + ": " +
               (copy.nOsError ? OsErrorText(copy.nOsError) : std::string("it became shorter while it was read"));
    }
    CFileException error;
    const int osError = copy.nResult == CVerbatimCopy::writeFailed ? copy.nOsError
                        : file.Commit(&error)                      ? 0
                                                                   : static_cast<int>(error.m_lOsError);
    if (osError == 0)
        return std::string();
    file.Close();
    return "cannot write " + OutputName(job.strOutput) + ": " + OsErrorText(osError) + unchanged;
}
