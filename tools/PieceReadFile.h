#pragma once
// An input file whose large reads are shared out among a few threads, each
// reading its own pieces with pread into its own part of the buffer: one
// thread copies the page cache at about a third of the speed that four
// share, and the picture's fresh pages are faulted in by all of them at
// once. The reading stays read-like (no mapping of the input): a file cut
// short under the reader only gives fewer bytes, never a fault.

#include "platform/1-core/PeekedFile.h"

#include <cstddef>
#include <cstdint>

class CPieceReadFile : public CPeekedFile {
public:
    // Reads of fewer bytes than two pieces go the usual way.
    static constexpr std::size_t kPieceBytes = std::size_t{4} << 20;

    // nHelpers: the threads that may read beside the caller, 0 for none;
    // nPieceBytes: what one read takes at a time (tests make it small).
    void SetHelpers(int nHelpers, std::size_t nPieceBytes = kPieceBytes)
    {
        m_nHelpers = nHelpers;
        m_nPieceBytes = nPieceBytes;
    }
    // As CFile::Read: all nCount bytes unless the file ends first; throws
    // CFileException for a failed read, once the bytes before it are read.
    UINT Read(void* lpBuf, UINT nCount) override;

private:
    UINT ReadInPieces(void* lpBuf, UINT nCount);

    int m_nHelpers = 0;
    std::size_t m_nPieceBytes = kPieceBytes;
    // The bytes handed out so far, the peeked ones among them: once they are
    // past the peek, it is also the descriptor's offset.
    std::uint64_t m_nDelivered = 0;
};
