#include "tools/VerbatimCopy.h"

#include "dib/BmpHeaders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The header block of a file worth copying holds an info header and a
// colour table of at most 256 entries, or masks; a longer one goes the
// long way.
constexpr std::uint64_t kLargestHeaderBlock = 64 * 1024;

bool ReadAt(int hFile, void* pBuffer, std::size_t nCount, std::uint64_t nOffset)
{
    std::size_t done = 0;
    while (done < nCount) {
        const ssize_t got =
            ::pread(hFile, static_cast<char*>(pBuffer) + done, nCount - done, static_cast<off_t>(nOffset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Closes the input however the copy ends.
class CDescriptor {
public:
    explicit CDescriptor(int hFile) : m_hFile(hFile) {}
    ~CDescriptor()
    {
        if (m_hFile >= 0)
            ::close(m_hFile);
    }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;
    int Get() const { return m_hFile; }

private:
    int m_hFile;
};

}  // namespace

bool IsWrittenBackAsItIs(int hFile, std::uint64_t nFileBytes, std::uint64_t* pPixels)
{
    BYTE head[kBmpHeadBytes] = {};
    if (nFileBytes < sizeof(head) || !ReadAt(hFile, head, sizeof(head), 0))
        return false;
    // Nothing that the reader refuses, fills in or reads as 0.
    const CBmpHeaders headers = InspectBmpHeaders(head, sizeof(head), nFileBytes);
    if (!headers.Succeeded() || !headers.bBitsComplete || headers.bSizeImageFilledIn)
        return false;
    // The writer puts 0 into the reserved words and the file's length into
    // bfSize, writes the header block it keeps and the bits, and nothing
    // between or after them.
    const BITMAPFILEHEADER& fileHeader = headers.bmfHeader;
    if (fileHeader.bfReserved1 != 0 || fileHeader.bfReserved2 != 0 || fileHeader.bfSize != nFileBytes ||
        headers.nHeaderBlockBytes > kLargestHeaderBlock || headers.nHeaderBytesToWrite != headers.nHeaderBlockBytes ||
        fileHeader.bfOffBits + std::uint64_t{headers.nImageBytes} != nFileBytes)
        return false;
    const auto width = static_cast<std::uint64_t>(std::abs(std::int64_t{headers.bmiHeader.biWidth}));
    const auto height = static_cast<std::uint64_t>(std::abs(std::int64_t{headers.bmiHeader.biHeight}));
    if (width == 0 || height == 0)
        return false;
    if (pPixels)
        *pPixels = width * height;
    return true;
}

CFileOutcome CopyIfWrittenBackAsItIs(const std::string& strInput, CAtomicFile& output, bool& bTaken)
{
    bTaken = false;
    CFileOutcome outcome;
    // Only a regular file is opened here: opening a FIFO, even without
    // blocking, would let its writer go on and then lose its reader when
    // this closes it. Whatever fails here fails again on the long way, which
    // says why.
    struct stat named {};
    if (::stat(strInput.c_str(), &named) != 0 || !S_ISREG(named.st_mode))
        return outcome;
    const CDescriptor input(::open(strInput.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    if (input.Get() < 0 || ::fstat(input.Get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
        return outcome;
    const auto length = static_cast<std::uint64_t>(status.st_size);
    if (!IsWrittenBackAsItIs(input.Get(), length, &outcome.nPixels))
        return outcome;
    bTaken = true;
    try {
        int sourceError = 0;
        const std::uint64_t copied = output.WriteFromFile(input.Get(), 0, length, sourceError);
        outcome.nOsError = sourceError;
        if (sourceError != 0 || copied != length)
            outcome.nResult = CFileOutcome::inputNotRead;
    } catch (CFileException* pException) {
        outcome.nResult = CFileOutcome::outputNotWritten;
        outcome.nOsError = static_cast<int>(pException->m_lOsError);
        pException->Delete();
    }
    return outcome;
}
