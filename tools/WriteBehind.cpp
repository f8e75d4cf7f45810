/*
 * Lets a bits block be written while other threads still finish its rows. MarkFinal extends the
 * run of final rows from the bottom, and CWriteBehindFile::Write sleeps in WaitBeyond until that
 * run passes what it has written, then sends the new stretch. A run that ends early must call
 * Abandon, or the writer would wait forever.
 */
#include "tools/WriteBehind.h"

#include <algorithm>

CFinalRows::CFinalRows(int height, std::uint64_t stride)
    : m_final(static_cast<std::size_t>(std::max(0, height)), false), m_nStride(stride)
{
}

void CFinalRows::MarkFinal(int firstRow, int endRow)
{
    {
        const std::lock_guard lock(m_mutex);
        const int height = static_cast<int>(m_final.size());
        for (int y = std::max(0, firstRow); y < std::min(endRow, height); ++y)
            m_final[static_cast<std::size_t>(y)] = true;
        // Rows may come in any order: of 4 rows, marking row 2 leaves the run at 0, and marking
        // row 3 then takes it to 2.
        while (m_nFromBottom < height && m_final[static_cast<std::size_t>(height - 1 - m_nFromBottom)])
            ++m_nFromBottom;
        StateTouched();
    }
    m_changed.notify_all();
}

void CFinalRows::Abandon()
{
    {
        const std::lock_guard lock(m_mutex);
        m_bAbandoned = true;
        StateTouched();
    }
    m_changed.notify_all();
}

std::uint64_t CFinalRows::WaitBeyond(std::uint64_t nBytes, std::uint64_t nTotal)
{
    std::unique_lock lock(m_mutex);
    const auto height = static_cast<int>(m_final.size());
    auto finalBytes = [&] { return m_nFromBottom == height ? nTotal : std::min(nTotal, m_nFromBottom * m_nStride); };
    m_changed.wait(lock, [&] {
        StateTouched();
        return m_bAbandoned || finalBytes() > nBytes;
    });
    StateTouched();
    return m_bAbandoned ? 0 : finalBytes();
}

bool CFinalRows::IsLockHeld()
{
    if (!m_mutex.try_lock())
        return true;
    m_mutex.unlock();
    return false;
}

CWriteBehindFile::CWriteBehindFile(CFile& target, const BYTE* pBits, std::uint64_t nBitsBytes, CFinalRows& rows)
    : m_target(target), m_pBits(pBits), m_nBitsBytes(nBitsBytes), m_rows(rows)
{
}

void CWriteBehindFile::Write(const void* lpBuf, UINT nCount)
{
    // Address and length together identify the bits block; other writes, such as headers, pass
    // straight through.
    if (lpBuf != m_pBits || nCount != m_nBitsBytes) {
        m_target.Write(lpBuf, nCount);
        return;
    }
    for (std::uint64_t written = 0; written < m_nBitsBytes;) {
        const std::uint64_t ready = m_rows.WaitBeyond(written, m_nBitsBytes);
        // 0 can only mean abandoned, since otherwise ready exceeds written.
        if (ready == 0)
            AfxThrowFileException(CFileException::genericException);
        m_target.Write(m_pBits + written, static_cast<UINT>(ready - written));
        written = ready;
    }
}
