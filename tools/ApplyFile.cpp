#include "tools/ApplyFile.h"

#include "tools/FailureText.h"
#include "tools/QuotedName.h"
#include "tools/VerbatimCopy.h"
#include "tools/WriteBehind.h"

#include "codecs/PictureFile.h"
#include "codecs/PictureResolution.h"
#include "dib/BmpFile.h"
#include "dib/Dib.h"
#include "effect/ProcessorCount.h"
#include "effect/RandomSource.h"
#include "effect/SkinEffect.h"
#include "effect/SkinEffectWorkspace.h"
#include "platform/1-core/AtomicFile.h"
#include "platform/1-core/File.h"
#include "platform/1-core/PeekedFile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kStandardStream = "-";
// Behind a refusal by the bounds on a picture's size.
constexpr const char* kLiftedBy = " (--no-size-limits reads it all the same)";
// The largest piece handed to one CFile call, whose counts are 32 bits.
constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

std::string InputName(const std::string& path)
{
    return path == kStandardStream ? std::string("standard input") : QuotedName(path);
}

std::string OutputName(const std::string& path)
{
    return path == kStandardStream ? std::string("standard output") : QuotedName(path);
}

// The input as the decoders take it.
class CInputSource : public CByteSource {
public:
    explicit CInputSource(CPeekedFile& file) : m_file(file) {}
    std::size_t Read(void* pBuffer, std::size_t nCount) override
    {
        std::size_t total = 0;
        try {
            while (total < nCount) {
                const auto piece = static_cast<UINT>(std::min(nCount - total, kLargestPiece));
                const UINT got = m_file.Read(static_cast<char*>(pBuffer) + total, piece);
                total += got;
                if (got < piece)
                    break;
            }
        } catch (CFileException* pException) {
            m_nOsError = static_cast<int>(pException->m_lOsError);
            pException->Delete();
        }
        return total;
    }
    int GetOsError() const override { return m_nOsError; }

private:
    CPeekedFile& m_file;
    int m_nOsError = 0;
};

// The first bytes read, enough for a BMP file's two headers.
constexpr std::size_t kHeadBytes = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
static_assert(kHeadBytes >= kFormatSignatureBytes);

// The effect's first random draw, made while the bits are read.
struct CDrawAhead {
    CSkinEffectWorkspace* pWorkspace;
    CRandomSourceState state;
};

// The size of a plain, bottom-up 24-bit picture from a BMP file's first
// bytes, where the file holds every row: only then is drawing ahead for it
// worth its memory. Nothing for any other file.
std::optional<CSize> PlainPictureAhead(const std::vector<unsigned char>& head, std::uint64_t fileBytes)
{
    if (head.size() < kHeadBytes)
        return std::nullopt;
    BITMAPFILEHEADER fileHeader{};
    BITMAPINFOHEADER infoHeader{};
    std::memcpy(&fileHeader, head.data(), sizeof(fileHeader));
    std::memcpy(&infoHeader, head.data() + sizeof(fileHeader), sizeof(infoHeader));
    if (fileHeader.bfType != kBitmapSignature || infoHeader.biSize != sizeof(BITMAPINFOHEADER) ||
        fileHeader.bfOffBits > fileBytes)
        return std::nullopt;
    // The bits that the reader will hold: what the file has, and no more
    // than the header declares.
    std::uint64_t bitsBytes = fileBytes - fileHeader.bfOffBits;
    if (infoHeader.biSizeImage != 0)
        bitsBytes = std::min<std::uint64_t>(bitsBytes, infoHeader.biSizeImage);
    if (ClassifyDibPixels(&infoHeader, true, bitsBytes) != DibPixelForm::Plain24BitBottomUp)
        return std::nullopt;
    return CSize(infoHeader.biWidth, infoHeader.biHeight);
}

// The bits block in the workspace's huge pages, kept from one file to the
// next. It is lent only where the file holds every byte that the header
// asks for: a header that claims more would otherwise have a block mapped
// for bytes that never come.
class CWorkspaceBits final : public CDibBitsMemory {
public:
    CWorkspaceBits(CLargeBlock& block, std::uint64_t fileBytes) : m_block(block), m_nFileBytes(fileBytes) {}
    BYTE* LendBits(std::size_t nBytes) override
    {
        if (nBytes > m_nFileBytes)
            return nullptr;
        return static_cast<BYTE*>(m_block.Reserve(nBytes));
    }

private:
    CLargeBlock& m_block;
    std::uint64_t m_nFileBytes;
};

// Waits for the drawing thread however the reading ends.
class CJoinedThread {
public:
    ~CJoinedThread()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    std::thread m_thread;
};

std::string ReadBmp(const CApplyOptions& options, const std::string& path, CPeekedFile& file, CDibSkin& dib,
                    const CDrawAhead* pAhead, CLargeBlock& bitsBlock)
{
    CJoinedThread drawing;
    if (pAhead) {
        if (const std::optional<CSize> size = PlainPictureAhead(file.GetPeeked(), file.GetRegularLength())) {
            try {
                drawing.m_thread = std::thread([pAhead, size] {
                    DrawSkinEffectDeviatesAhead(*pAhead->pWorkspace, size->cx, size->cy, pAhead->state);
                });
            } catch (const std::system_error&) {
                // Without a thread the run draws for itself.
            }
        }
    }
    CWorkspaceBits bits(bitsBlock, file.GetRegularLength());
    dib.SetBitsMemory(&bits);
    const CDibReadOutcome outcome = ReadBmpFile(dib, file, options.bSizeLimits);
    dib.SetBitsMemory(nullptr);
    if (drawing.m_thread.joinable())
        drawing.m_thread.join();
    if (!outcome.Succeeded())
        return "cannot read " + InputName(path) + ": " + DescribeBmpReadFailure(outcome) +
               (outcome.nResult == CDibReadOutcome::beyondPictureBounds ? kLiftedBy : "");
    // The window program reads the missing bytes as 0; a batch would turn a
    // damaged file into a plausible picture without a word.
    if (outcome.nFileBytesHeld < outcome.nFileBytesNeeded && !options.bAcceptShortInput)
        return "cannot read " + InputName(path) + ": " +
               DescribeShortInput(outcome.nFileBytesHeld, outcome.nFileBytesNeeded) +
               " (--accept-short-input reads the missing bytes as 0)";
    return std::string();
}

std::string ReadImage(const CApplyOptions& options, const std::string& path, CDibSkin& dib, CPictureExtras& extras,
                      const CDrawAhead* pAhead, CLargeBlock& bitsBlock)
{
    CPeekedFile file;
    CFileException error;
    if (path == kStandardStream)
        file.UseStandardInput();
    else if (!file.Open(path.c_str(), CFile::modeRead, &error))
        return "cannot open " + InputName(path) + ": " + std::strerror(error.m_lOsError);
    try {
        file.Peek(kHeadBytes);
    } catch (CFileException* pException) {
        const int osError = static_cast<int>(pException->m_lOsError);
        pException->Delete();
        return "cannot read " + InputName(path) + ": " + OsErrorText(osError);
    }
    // Whatever is neither PNG, JPEG nor TIFF goes to the BMP reader, which
    // says why it is not a BMP image either.
    const std::optional<PictureFormat> format = FormatOfContent(file.GetPeeked().data(), file.GetPeeked().size());
    if (format && format != PictureFormat::Bmp) {
        CInputSource source(file);
        CDecodeLimits limits;
        limits.nInputBytes = file.GetRegularLength();
        limits.bBounded = options.bSizeLimits;
        // Upright, as the picture is shown, and with its EXIF saying so.
        const CCodecOutcome outcome = DecodePictureFile(*format, source, limits, dib, extras);
        if (!outcome.bSucceeded)
            return "cannot read " + InputName(path) + ": " + outcome.strReason +
                   (outcome.bBeyondBounds ? kLiftedBy : "");
        // A BMP output carries the resolution in its header.
        const CPixelsPerMetre perMetre = PixelsPerMetreOf(extras.resolution);
        dib.m_pInfoHeader->biXPelsPerMeter = static_cast<LONG>(perMetre.nX);
        dib.m_pInfoHeader->biYPelsPerMeter = static_cast<LONG>(perMetre.nY);
    } else if (std::string failure = ReadBmp(options, path, file, dib, pAhead, bitsBlock); !failure.empty()) {
        return failure;
    }
    const CSize size = dib.GetSizeInPixels();
    if (size.cx == 0 || size.cy == 0)
        return "cannot read " + InputName(path) + ": the image has no pixels";
    if (!format || format == PictureFormat::Bmp) {
        const LONG perMetreX = dib.m_pInfoHeader->biXPelsPerMeter;
        const LONG perMetreY = dib.m_pInfoHeader->biYPelsPerMeter;
        if (perMetreX > 0 && perMetreY > 0)
            extras.resolution = ResolutionOfPixelsPerMetre(static_cast<std::uint32_t>(perMetreX),
                                                           static_cast<std::uint32_t>(perMetreY));
    }
    return std::string();
}

// The output is prepared before the input is read, so that an OUTPUT that
// cannot be written is reported before any work is done on the picture.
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

// A BMP output written on a thread of its own while the last run works on
// the picture, each row as soon as the run has made it final. The run must
// leave the headers alone, and rows that are final.
class CBitsWrittenBehind {
public:
    CBitsWrittenBehind(CDibSkin& dib, CAtomicFile& file)
        : m_dib(dib), m_rows(dib.GetSizeInPixels().cy, dib.GetRowStride()),
          m_file(file, dib.m_pBits, dib.m_dwImageBytes, m_rows)
    {
    }
    ~CBitsWrittenBehind() { Finish(false); }
    CBitsWrittenBehind(const CBitsWrittenBehind&) = delete;
    CBitsWrittenBehind& operator=(const CBitsWrittenBehind&) = delete;

    // False where no thread could be had; the output is then written after
    // the run, as it always was.
    bool Start()
    {
        try {
            m_thread = std::thread([this] {
                // Nothing is written before the run has changed a row: a run
                // refused before that leaves standard output or a FIFO as
                // empty as it would without this thread.
                if (m_rows.WaitBeyond(0, m_dib.m_dwImageBytes) == 0)
                    return;
                m_outcome = WriteBmpFile(m_dib, m_file);
            });
        } catch (const std::system_error&) {
            return false;
        }
        return true;
    }
    CFinalRows& Rows() { return m_rows; }
    // Waits for the writing thread, which writes no more once the run has
    // not been applied.
    void Finish(bool bApplied)
    {
        if (!bApplied)
            m_rows.Abandon();
        if (m_thread.joinable())
            m_thread.join();
    }
    const CDibWriteOutcome& Outcome() const { return m_outcome; }

private:
    CDibSkin& m_dib;
    CFinalRows m_rows;
    CWriteBehindFile m_file;
    std::thread m_thread;
    // Until the thread has written, nothing has been.
    CDibWriteOutcome m_outcome{CDibWriteOutcome::fileError};
};

// Nothing reaches OUTPUT until Commit; a replaced file is "not changed" by a
// failure, a new one never comes into being. pBehind: the bits were written
// during the last run, and only the commit is left.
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

// With no run to make, a BMP file that would be written back byte for byte
// is copied instead, in the kernel where it can be. Empty when it was, or
// when it is not such a file (bCopied tells).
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

}  // namespace

CFileOutcome TreatFile(const CApplyOptions& options, const CFileJob& job)
{
    CFileOutcome outcome;
    CAtomicFile output;
    outcome.strFailure = OpenOutput(job.strOutput, output);
    if (!outcome.strFailure.empty())
        return outcome;
    if (options.nRuns == 0 && job.eOutputFormat == PictureFormat::Bmp && job.strInput != kStandardStream) {
        bool bCopied = false;
        outcome.strFailure = CopyAsItIs(job, output, bCopied, outcome.nPixels);
        if (bCopied)
            return outcome;
    }
    // Every file starts where a freshly started program would. Every run
    // after the first finds its working memory in place.
    CRandomSourceState source;
    source.nStart = options.nSeed;
    CSkinEffectWorkspace ownWorkspace;
    CSkinEffectWorkspace& workspace = job.pWorkspace ? *job.pWorkspace : ownWorkspace;
    // The first run's random draw goes beside the reading where the file has
    // a second thread to give it.
    const CDrawAhead ahead{&workspace, source};
    // Left to itself, the file takes the processors that are idle as it
    // starts, so that many copies of the program started at once share them.
    // Where that takes a second look, the reading passes the time between.
    CSystemProcessorLoad load;
    std::optional<CIdleProcessorCount> idle;
    if (job.nThreads <= 0)
        idle.emplace(load);
    const bool bDrawAhead = options.nRuns > 0 && (job.nThreads > 0 ? job.nThreads : idle->Most()) > 1;

    CDibSkin dib;
    CPictureExtras extras;
    outcome.strFailure =
        ReadImage(options, job.strInput, dib, extras, bDrawAhead ? &ahead : nullptr, workspace.pictureBits);
    if (!outcome.strFailure.empty())
        return outcome;
    const CSize size = dib.GetSizeInPixels();
    outcome.nPixels = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(size.cx))) *
                      static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(size.cy)));
    outcome.nWorkspaceBytes = std::uint64_t{dib.m_dwImageBytes} +
                              (options.nRuns > 0 ? SkinEffectWorkspaceBytes(std::abs(size.cx), std::abs(size.cy)) : 0);

    CSkinEffectOptions effectOptions;
    const int mostThreads = job.nThreads > 0 ? job.nThreads : idle->Count();
    effectOptions.m_nMostThreads = mostThreads;
    effectOptions.m_pRandomState = &source;
    effectOptions.m_pWorkspace = &workspace;
    // With a second thread to give it, a BMP output is written while the
    // last run works, from the bottom rows up as the file holds them.
    std::optional<CBitsWrittenBehind> behind;
    if (bDrawAhead && job.eOutputFormat == PictureFormat::Bmp &&
        dib.GetPixelForm() == DibPixelForm::Plain24BitBottomUp) {
        behind.emplace(dib, output);
        if (!behind->Start())
            behind.reset();
    }
    for (int run = 0; run < options.nRuns; ++run) {
        if (behind && run == options.nRuns - 1) {
            effectOptions.m_rowsFinal = [&rows = behind->Rows()](int first, int end) { rows.MarkFinal(first, end); };
            effectOptions.m_bBottomRowsFirst = true;
        }
        const SkinEffectResult result = ApplySkinEffectToDib(dib, options.effect, effectOptions);
        if (result != SkinEffectResult::Applied) {
            outcome.strFailure = "cannot treat " + InputName(job.strInput) + ": " + GetSkinEffectResultText(result);
            return outcome;
        }
    }
    if (behind)
        behind->Finish(true);
    outcome.strFailure = WriteImage(options, job, dib, extras, output, behind ? &*behind : nullptr);
    return outcome;
}
