#pragma once
// A picture file held in memory, read by the codecs as they read a file.

#include "codecs/CodecOutcome.h"
#include "tests/support/Files.h"

#include <algorithm>
#include <cstring>

class CMemorySource : public CByteSource {
public:
    explicit CMemorySource(const Bytes& bytes) : m_bytes(bytes) {}
    std::size_t Read(void* pBuffer, std::size_t nCount) override
    {
        const std::size_t n = std::min(nCount, m_bytes.size() - m_nNext);
        // An empty file's bytes may have no address at all.
        if (n > 0)
            std::memcpy(pBuffer, m_bytes.data() + m_nNext, n);
        m_nNext += n;
        return n;
    }
    int GetOsError() const override { return 0; }

private:
    const Bytes& m_bytes;
    std::size_t m_nNext = 0;
};
