#pragma once
// A decoder's input, taken from its source in large pieces however small the
// pieces the decoder asks for, and read ahead where a decision needs to know
// how much the input holds: a pipe has no length to ask for, so only what
// has arrived tells whether it can hold what its header declares.

#include "codecs/CodecOutcome.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CBufferedInput {
public:
    explicit CBufferedInput(CByteSource& source) : m_source(source) {}

    // Up to nCount bytes; fewer only at the end of the input or on a failure
    // (GetOsError). Throws std::bad_alloc when memory runs out.
    std::size_t Read(void* pBuffer, std::size_t nCount);
    // The bytes read and not yet handed out, at least one unless the input
    // has ended; they count as handed out, and stay valid until the next
    // call.
    std::size_t Next(const std::uint8_t*& pBytes);
    // The last nCount bytes handed out by Next come again first.
    void GiveBack(std::size_t nCount);
    // How many bytes the input holds from its start, reading ahead until it
    // holds nBytes or ends; what is read ahead is handed out later as usual.
    // Throws std::bad_alloc when memory runs out.
    std::uint64_t HoldFromStart(std::uint64_t nBytes);

    // Bytes handed out so far.
    std::uint64_t GetPosition() const { return m_nFetched - (m_buffer.size() - m_nNext); }
    int GetOsError() const { return m_source.GetOsError(); }

private:
    // Reads one more piece into the buffer, behind what it holds; false at
    // the end of the input.
    bool Fetch(std::size_t nCount);

    CByteSource& m_source;
    // Bytes read from the source; those from m_nNext on are not handed out.
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_nNext = 0;
    // Bytes read from the source since the start.
    std::uint64_t m_nFetched = 0;
    bool m_bEnded = false;
};
