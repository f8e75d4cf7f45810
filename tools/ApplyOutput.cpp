#include "tools/ApplyOutput.h"

#include "tools/FailureText.h"
#include "tools/JobFiles.h"
#include "tools/VerbatimCopy.h"

#include "codecs/PictureFile.h"
#include "codecs/PngCodec.h"
#include "dib/BmpFile.h"
#include "platform/1-core/File.h"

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
                       CAtomicFile& file, const CBitsWrittenBehind* pBehind)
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
    } else if (job.eOutputFormat == PictureFormat::Png) {
        // Written to the file as its bands are done, in order: no copy of
        // the whole file is held.
        int osError = 0;
        const auto write = [&](const std::uint8_t* pData, std::size_t nBytes) {
            try {
                for (std::size_t done = 0; done < nBytes;) {
                    const std::size_t piece = std::min(nBytes - done, kLargestPiece);
                    file.Write(pData + done, static_cast<UINT>(piece));
                    done += piece;
                }
            } catch (CFileException* pException) {
                osError = static_cast<int>(pException->m_lOsError);
                pException->Delete();
                return false;
            }
            return true;
        };
        CCodecOutcome outcome;
        try {
            outcome = WritePngTo(dib, extras, write);
        } catch (const std::bad_alloc&) {
            outcome = CCodecOutcome::Failure("not enough memory for the file");
        }
        if (osError != 0)
            return fail(OsErrorText(osError));
        if (!outcome.bSucceeded)
            return fail(outcome.strReason);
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
