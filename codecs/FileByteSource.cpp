/*
 * Fills the caller's buffer from a CFile piece by piece, turning a thrown CFileException into a
 * short count and a stored error code.
 */
#include "codecs/FileByteSource.h"

#include "platform/1-core/Exception.h"
#include "platform/1-core/File.h"

#include <algorithm>
#include <cerrno>

namespace {

// A read takes at most this much at a time, which a UINT count holds.
constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

}  // namespace

std::size_t CFileByteSource::Read(void* pBuffer, std::size_t nCount)
{
    std::size_t total = 0;
    try {
        while (total < nCount) {
            // A request for 2.5 GiB goes out as 1, 1 and 0.5 GiB.
            const auto piece = static_cast<UINT>(std::min(nCount - total, kLargestPiece));
            const UINT got = m_file.Read(static_cast<char*>(pBuffer) + total, piece);
            total += got;
            if (got < piece)
                break;
        }
    } catch (CFileException* pException) {
        // Pieces read before the throw stay counted in total; the one that threw adds nothing.
        m_nOsError = static_cast<int>(pException->m_lOsError);
        if (m_nOsError == 0)
            m_nOsError = EIO;
        pException->Delete();
    }
    return total;
}
