// Fuzz target for the BMP reader and the drawing: any input must load or fail
// cleanly, and whatever loads must draw and write without touching a byte
// outside its blocks. Built for libFuzzer with clang (see CMakeLists.txt in
// this folder), or with CorpusDriver.cpp as a plain program that runs a
// corpus once.

#include "dib/Dib.h"
#include "platform/core/File.h"
#include "platform/core/MessageBox.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/MemoryDC.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// A file held in memory, so that each input costs no disk access.
class CMemoryInputFile : public CFile {
public:
    CMemoryInputFile(const std::uint8_t* pData, std::size_t nSize) : m_pData(pData), m_nSize(nSize) {}

    UINT Read(void* lpBuf, UINT nCount) override {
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
    void Write(const void* lpBuf, UINT nCount) override {
        const auto* pBytes = static_cast<const BYTE*>(lpBuf);
        for (UINT i = 0; i < nCount; ++i)
            m_nChecksum += pBytes[i];
        m_nWritten += nCount;
    }

    std::uint64_t m_nWritten = 0;
    unsigned m_nChecksum = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    static const bool bSilenced = [] {
        SetMessageBoxSink([](const CMessageBoxRequest&) { return IDOK; });
        return true;
    }();
    (void)bSilenced;

    CMemoryInputFile input(pData, nSize);
    CDibSkin dib;
    if (!dib.Read(&input))
        return 0;

    CMemoryDC dc(48, 40);
    dib.Draw(&dc, CPoint(0, 0), dib.GetSizeInPixels());
    dib.Draw(&dc, CPoint(3, 2), CSize(-17, 29));
    dc.SetClipRect(CRect(5, 5, 9, 8));
    dib.Draw(&dc, CPoint(-7, -3), dib.GetSizeInPixels());

    const CSize size = dib.GetSizeInPixels();
    const RGBTRIPLE corner = dib.GetPixelRGB(size.cx - 1, size.cy - 1);
    dib.SetPixelRGB(0, 0, corner);

    // Writing a bits block of up to 2 GB that the file only claims would make
    // each such input take seconds; the first megabytes show the same faults.
    if (dib.m_dwImageBytes <= (16u << 20)) {
        CCountingOutputFile output;
        dib.Write(&output);
    }
    return 0;
}
