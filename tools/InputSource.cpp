/*
 * Fills a decoder's buffer piece by piece; a throwing read ends it, leaving the errno for
 * GetOsError and returning the bytes counted before.
 */
#include "tools/InputSource.h"

#include "tools/JobFiles.h"

#include <algorithm>

std::size_t CInputSource::Read(void* pBuffer, std::size_t nCount)
{
    std::size_t total = 0;
    try {
        while (total < nCount) {
            const auto piece = static_cast<UINT>(std::min(nCount - total, kLargestPiece));
            const UINT got = m_file.Read(static_cast<char*>(pBuffer) + total, piece);
            total += got;
            // A piece that comes short means the file has ended.
            if (got < piece)
                break;
        }
    } catch (CFileException* pException) {
        m_nOsError = static_cast<int>(pException->m_lOsError);
        pException->Delete();
    }
    return total;
}
