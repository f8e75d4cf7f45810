#include "codecs/BufferedInput.h"

#include <algorithm>
#include <cstring>

namespace {

// One read of the source: a few dozen reads for a photograph, and a small
// block to hold for a file of a few bytes.
constexpr std::size_t kPieceBytes = 64 * 1024;

}  // namespace

bool CBufferedInput::Fetch(std::size_t nCount)
{
    if (m_bEnded)
        return false;
    // What has been handed out is dropped first, so that the buffer holds no
    // more than a piece beside what was read ahead.
    if (m_nNext > 0 && m_nNext == m_buffer.size()) {
        m_buffer.clear();
        m_nNext = 0;
    } else if (m_nNext >= kPieceBytes) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_nNext));
        m_nNext = 0;
    }
    const std::size_t held = m_buffer.size();
    m_buffer.resize(held + nCount);
    const std::size_t got = m_source.Read(m_buffer.data() + held, nCount);
    m_buffer.resize(held + got);
    m_nFetched += got;
    if (got < nCount)
        m_bEnded = true;
    return got > 0;
}

std::size_t CBufferedInput::Read(void* pBuffer, std::size_t nCount)
{
    auto* pOut = static_cast<std::uint8_t*>(pBuffer);
    std::size_t done = 0;
    while (done < nCount) {
        if (m_nNext == m_buffer.size()) {
            // A large read goes straight to the source, past the buffer.
            if (nCount - done >= kPieceBytes && !m_bEnded) {
                m_buffer.clear();
                m_nNext = 0;
                const std::size_t got = m_source.Read(pOut + done, nCount - done);
                m_nFetched += got;
                done += got;
                if (done < nCount)
                    m_bEnded = true;
                break;
            }
            if (!Fetch(kPieceBytes))
                break;
        }
        const std::size_t n = std::min(nCount - done, m_buffer.size() - m_nNext);
        std::memcpy(pOut + done, m_buffer.data() + m_nNext, n);
        m_nNext += n;
        done += n;
    }
    return done;
}

std::size_t CBufferedInput::Next(const std::uint8_t*& pBytes)
{
    if (m_nNext == m_buffer.size())
        Fetch(kPieceBytes);
    pBytes = m_buffer.data() + m_nNext;
    const std::size_t n = m_buffer.size() - m_nNext;
    m_nNext = m_buffer.size();
    return n;
}

void CBufferedInput::GiveBack(std::size_t nCount) { m_nNext -= std::min(nCount, m_nNext); }

std::uint64_t CBufferedInput::HoldFromStart(std::uint64_t nBytes)
{
    // Pieces grow with what has arrived, so that a large input takes few
    // reads and a small one never makes a large block.
    while (m_nFetched < nBytes && Fetch(static_cast<std::size_t>(std::min<std::uint64_t>(
                                      nBytes - m_nFetched, std::max<std::uint64_t>(kPieceBytes, m_buffer.size())))))
        ;
    return m_nFetched;
}
