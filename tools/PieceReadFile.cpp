#include "tools/PieceReadFile.h"

#include "platform/1-core/Exception.h"
#include "platform/1-core/TaskRunner.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

UINT CPieceReadFile::Read(void* lpBuf, UINT nCount)
{
    // Only a regular file can be read at offsets, and only past the peeked
    // bytes does the descriptor's offset tell where the reading stands.
    const bool bPieces = m_nHelpers > 0 && m_nPieceBytes > 0 && nCount / 2 >= m_nPieceBytes &&
                         m_nDelivered >= GetPeeked().size() && GetRegularLength() != 0;
    const UINT delivered = bPieces ? ReadInPieces(lpBuf, nCount) : CPeekedFile::Read(lpBuf, nCount);
    m_nDelivered += delivered;
    return delivered;
}

UINT CPieceReadFile::ReadInPieces(void* lpBuf, UINT nCount)
{
    const std::uint64_t start = m_nDelivered;
    const std::size_t pieces = (std::size_t{nCount} + m_nPieceBytes - 1) / m_nPieceBytes;
    struct CPiece {
        std::size_t nHeld = 0;
        int nError = 0;
    };
    std::vector<CPiece> held(pieces);
    auto* pBytes = static_cast<char*>(lpBuf);
    ForEachOnWorkers(pieces, m_nHelpers, [&](int, std::size_t piece) {
        const std::size_t first = piece * m_nPieceBytes;
        const std::size_t bytes = std::min<std::size_t>(m_nPieceBytes, nCount - first);
        CPiece& result = held[piece];
        while (result.nHeld < bytes) {
            const ssize_t got = ::pread(m_hFile, pBytes + first + result.nHeld, bytes - result.nHeld,
                                        static_cast<off_t>(start + first + result.nHeld));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                result.nError = errno;
            if (got <= 0)
                break;
            result.nHeld += static_cast<std::size_t>(got);
        }
    });
    // The bytes in one piece from the start: a piece that came short ends
    // them, as the end of the file ends a read; bytes that later pieces
    // found (of a file that changed meanwhile) are not handed out.
    std::size_t total = 0;
    int error = 0;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        total += held[piece].nHeld;
        if (held[piece].nHeld < std::min<std::size_t>(m_nPieceBytes, nCount - piece * m_nPieceBytes)) {
            error = held[piece].nError;
            break;
        }
    }
    // The next read goes on after the bytes handed out.
    if (::lseek(m_hFile, static_cast<off_t>(start + total), SEEK_SET) < 0 && error == 0)
        error = errno;
    if (error != 0) {
        m_nDelivered += total;
        AfxThrowOsFileException(error);
    }
    return static_cast<UINT>(total);
}
