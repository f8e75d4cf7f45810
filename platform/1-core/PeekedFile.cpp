/*
 * Keeps the bytes that Peek reads in m_peeked, and Read serves those before it goes on in the
 * file. The count handed out only grows, so Peek belongs before the first Read.
 */
#include "platform/1-core/PeekedFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

CPeekedFile::~CPeekedFile()
{
    // Standard input belongs to the process, not to this object.
    if (m_bBorrowed)
        m_hFile = -1;
}

void CPeekedFile::UseStandardInput()
{
    m_hFile = STDIN_FILENO;
    m_bBorrowed = true;
}

void CPeekedFile::Peek(std::size_t nCount)
{
    m_peeked.resize(nCount);
    try {
        // A file shorter than nCount leaves just the bytes it had.
        m_peeked.resize(CFile::Read(m_peeked.data(), static_cast<UINT>(nCount)));
    } catch (...) {
        // Nothing was read ahead: the readers after it see the file as it is.
        m_peeked.clear();
        throw;
    }
}

UINT CPeekedFile::Read(void* lpBuf, UINT nCount)
{
    UINT nDelivered = 0;
    if (m_nPeekedHandedOut < m_peeked.size()) {
        nDelivered = static_cast<UINT>(std::min<std::size_t>(nCount, m_peeked.size() - m_nPeekedHandedOut));
        std::memcpy(lpBuf, m_peeked.data() + m_nPeekedHandedOut, nDelivered);
        m_nPeekedHandedOut += nDelivered;
    }
    // With 8 bytes peeked and 3 handed out, a request for 10 takes 5 from memory and asks the file
    // for 5.
    if (nDelivered < nCount)
        nDelivered += CFile::Read(static_cast<char*>(lpBuf) + nDelivered, nCount - nDelivered);
    return nDelivered;
}

std::uint64_t CPeekedFile::GetRegularLength() const
{
    // An empty regular file also gives 0.
    struct stat status {};
    if (::fstat(m_hFile, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0)
        return 0;
    return static_cast<std::uint64_t>(status.st_size);
}
