#include "tools/VerbatimCopy.h"

#include "dib/Dib.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The header block of a file worth copying holds an info header and a
// colour table of at most 256 entries, or masks; a longer one goes the
// long way rather than be read here.
constexpr std::uint64_t kLargestHeaderBlock = 64 * 1024;
// Every bits block the reader allocates is below 2^31 bytes.
constexpr std::uint64_t kLargestBits = 0x7FFFFFFF;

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
    BITMAPFILEHEADER fileHeader{};
    if (nFileBytes < sizeof(fileHeader) + sizeof(BITMAPINFOHEADER) ||
        !ReadAt(hFile, &fileHeader, sizeof(fileHeader), 0))
        return false;
    // The writer puts 0 into the reserved words and the file's length into
    // bfSize.
    if (fileHeader.bfType != kBitmapSignature || fileHeader.bfReserved1 != 0 || fileHeader.bfReserved2 != 0 ||
        fileHeader.bfSize != nFileBytes || fileHeader.bfOffBits < sizeof(fileHeader) + sizeof(BITMAPINFOHEADER))
        return false;
    const std::uint64_t headerBytes = fileHeader.bfOffBits - sizeof(fileHeader);
    if (headerBytes > kLargestHeaderBlock)
        return false;

    // The header block as the reader holds it, measured by the image's own
    // metrics, which may fill in a field.
    auto* pBlock = static_cast<BYTE*>(std::calloc(1, headerBytes));
    if (!pBlock)
        return false;
    CDib probe;
    probe.m_pInfoHeader = reinterpret_cast<BITMAPINFOHEADER*>(pBlock);
    probe.m_dwHeaderBytes = static_cast<DWORD>(headerBytes);
    std::vector<BYTE> asRead(headerBytes);
    if (!ReadAt(hFile, asRead.data(), asRead.size(), sizeof(fileHeader)))
        return false;
    std::memcpy(pBlock, asRead.data(), asRead.size());
    try {
        probe.ComputeImageMetrics(&fileHeader);
        probe.ComputeColorTableEntries(probe.m_pInfoHeader->biBitCount);
    } catch (CException* pException) {
        pException->Delete();
        return false;
    }
    const std::uint64_t colorTableEnd =
        sizeof(BITMAPINFOHEADER) + 4 * static_cast<std::uint64_t>(static_cast<DWORD>(probe.m_nColorEntries));
    const CSize size = probe.GetSizeInPixels();
    if (size.cx == 0 || size.cy == 0 || colorTableEnd > headerBytes || GetDibHeaderBytesToWrite(probe) != headerBytes ||
        std::memcmp(pBlock, asRead.data(), asRead.size()) != 0 || probe.m_dwImageBytes > kLargestBits ||
        fileHeader.bfOffBits + std::uint64_t{probe.m_dwImageBytes} != nFileBytes)
        return false;
    if (pPixels)
        *pPixels = static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(size.cx))) *
                   static_cast<std::uint64_t>(std::abs(static_cast<std::int64_t>(size.cy)));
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
