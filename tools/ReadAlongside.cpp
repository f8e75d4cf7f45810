#include "tools/ReadAlongside.h"

#include <algorithm>
#include <system_error>

CBitsReadAlongside::CBitsReadAlongside(CDib& dib, CFile& file, const CDibReadOutcome& headers)
    : m_dib(dib), m_file(file), m_headers(headers), m_nStride(dib.GetRowStride()), m_nHeight(dib.GetSizeInPixels().cy)
{
}

CBitsReadAlongside::~CBitsReadAlongside()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool CBitsReadAlongside::Start()
{
    try {
        m_thread = std::thread([this] {
            const CDibReadOutcome outcome =
                ReadBmpBits(m_dib, m_file, m_headers, [this](std::uint64_t nBytes) { Arrived(nBytes); });
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_outcome = outcome;
            m_bEnded = true;
            m_changed.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CBitsReadAlongside::Arrived(std::uint64_t nBytes)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_nArrived = nBytes;
    m_changed.notify_all();
}

bool CBitsReadAlongside::WaitForRows(int firstRow, int endRow)
{
    if (firstRow >= endRow)
        return true;
    // Row y from the top is row height - 1 - y of the file, which has every
    // row under it before it.
    const std::uint64_t needed = static_cast<std::uint64_t>(m_nHeight - std::max(0, firstRow)) * m_nStride;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_nArrived >= needed || m_bEnded; });
    // The last arrival comes before the end; bytes told are there even
    // where the read failed after them.
    return m_nArrived >= needed;
}

CDibReadOutcome CBitsReadAlongside::WaitForEnd()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_bEnded; });
    return m_outcome;
}
