#pragma once
// What the fuzz targets share: the input held as a file in memory, and the
// message boxes of a failed read or write answered at once.

#include "platform/1-core/File.h"
#include "platform/1-core/MessageBox.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

// A file held in memory, so that each input costs no disk access.
class CMemoryInputFile : public CFile {
public:
    CMemoryInputFile(const std::uint8_t* pData, std::size_t nSize) : m_pData(pData), m_nSize(nSize) {}

    UINT Read(void* lpBuf, UINT nCount) override
    {
        const std::size_t nGiven = std::min<std::size_t>(nCount, m_nSize - m_nPosition);
        if (nGiven)
            std::memcpy(lpBuf, m_pData + m_nPosition, nGiven);
        m_nPosition += nGiven;
        return static_cast<UINT>(nGiven);
    }

private:
    const std::uint8_t* m_pData;
    std::size_t m_nSize;
    std::size_t m_nPosition = 0;
};

// Counts what is written and reads every byte of it, so that a write from
// outside a block shows under the address sanitizer.
class CCountingOutputFile : public CFile {
public:
    void Write(const void* lpBuf, UINT nCount) override
    {
        const auto* pBytes = static_cast<const BYTE*>(lpBuf);
        for (UINT i = 0; i < nCount; ++i)
            m_nChecksum += pBytes[i];
        m_nWritten += nCount;
    }

    std::uint64_t m_nWritten = 0;
    unsigned m_nChecksum = 0;
};

inline void SilenceMessageBoxes()
{
    static const bool bSilenced = [] {
        SetMessageBoxSink([](const CMessageBoxRequest&) { return IDOK; });
        return true;
    }();
    (void)bSilenced;
}
