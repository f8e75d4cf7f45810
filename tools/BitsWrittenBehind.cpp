#include "tools/BitsWrittenBehind.h"

#include <system_error>

CBitsWrittenBehind::CBitsWrittenBehind(CDibSkin& dib, CFile& file)
    : m_dib(dib), m_rows(dib.GetSizeInPixels().cy, dib.GetRowStride()),
      m_file(file, dib.m_pBits, dib.m_dwImageBytes, m_rows)
{
}

bool CBitsWrittenBehind::Start()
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

void CBitsWrittenBehind::Finish(bool bApplied)
{
    if (!bApplied)
        m_rows.Abandon();
    if (m_thread.joinable())
        m_thread.join();
}
