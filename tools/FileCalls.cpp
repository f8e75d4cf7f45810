/*
 * Turns a CFileException into a returned errno, for a peek and for a write of any length, so that
 * callers test an int.
 */
#include "tools/FileCalls.h"

#include "tools/JobFiles.h"

#include <algorithm>

namespace {

// The errno the exception carries; it is deleted here, where it is caught.
int OsErrorOf(CFileException* pException)
{
    const int osError = static_cast<int>(pException->m_lOsError);
    pException->Delete();
    return osError;
}

}  // namespace

int PeekFile(CPeekedFile& file, std::size_t nCount)
{
    try {
        file.Peek(nCount);
    } catch (CFileException* pException) {
        return OsErrorOf(pException);
    }
    return 0;
}

int WriteWholly(CFile& file, const void* pBytes, std::size_t nCount)
{
    const auto* pFrom = static_cast<const unsigned char*>(pBytes);
    try {
        for (std::size_t done = 0; done < nCount;) {
            // At most 2^30 bytes go into one call, which keeps the cast to UINT exact: 2^30 + 5
            // bytes become two writes, the second of 5.
            const std::size_t piece = std::min(nCount - done, kLargestPiece);
            file.Write(pFrom + done, static_cast<UINT>(piece));
            done += piece;
        }
    } catch (CFileException* pException) {
        return OsErrorOf(pException);
    }
    return 0;
}
