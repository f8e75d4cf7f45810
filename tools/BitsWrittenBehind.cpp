#include "tools/BitsWrittenBehind.h"

CBitsWrittenBehind::CBitsWrittenBehind(CDibSkin& dib, CFile& file)
    : m_dib(dib), m_rows(dib.GetSizeInPixels().cy, dib.GetRowStride()),
      m_file(file, dib.m_pBits, dib.m_dwImageBytes, m_rows)
{
}

bool CBitsWrittenBehind::Start()
{
    // The rows, not the stop token, end the thread's wait: Finish abandons
    // them where the run was not applied.
    return m_writer.Start([this](std::stop_token) {
        // Nothing is written before the run has changed a row: a run
        // refused before that leaves standard output or a FIFO as empty as
        // it would without this thread.
        if (m_rows.WaitBeyond(0, m_dib.m_dwImageBytes) == 0)
            return;
        m_outcome = WriteBmpFile(m_dib, m_file);
    });
}

void CBitsWrittenBehind::Finish(bool bApplied)
{
    if (!bApplied)
        m_rows.Abandon();
    m_writer.Join();
}
