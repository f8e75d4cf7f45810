// Fuzz target for the BMP reader and the drawing: any input must load or fail
// cleanly, and whatever loads must draw and write without touching a byte
// outside its blocks. Built for libFuzzer with clang (see CMakeLists.txt in
// this folder), or with CorpusDriver.cpp as a plain program that runs a
// corpus once.

#include "FuzzInput.h"
#include "dib/Dib.h"
#include "platform/2-gdi/Gdi.h"
#include "platform/2-gdi/MemoryDC.h"

#include <climits>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    SilenceMessageBoxes();

    CMemoryInputFile input(pData, nSize);
    CDibSkin dib;
    if (!dib.Read(&input))
        return 0;

    CMemoryDC dc(48, 40);
    dib.Draw(&dc, CPoint(0, 0), dib.GetSizeInPixels());
    dib.Draw(&dc, CPoint(3, 2), CSize(-17, 29));
    dc.SetClipRect(CRect(5, 5, 9, 8));
    dib.Draw(&dc, CPoint(-7, -3), dib.GetSizeInPixels());

    // The corner of a picture whose width or height is the most negative
    // integer lies below it; counted in 64 bits, it is clamped to the int
    // range, where it is just as far outside the picture.
    const CSize size = dib.GetSizeInPixels();
    auto lastOf = [](LONG extent) {
        return static_cast<int>(std::max<std::int64_t>(std::int64_t{extent} - 1, INT_MIN));
    };
    const RGBTRIPLE corner = dib.GetPixelRGB(lastOf(size.cx), lastOf(size.cy));
    dib.SetPixelRGB(0, 0, corner);

    // Writing a bits block or a colour table of up to 2 GB (which a file of
    // half that size may declare) would make each such input take seconds;
    // the first megabytes show the same faults.
    if (dib.m_dwImageBytes <= (16u << 20) && GetDibHeaderBytesToWrite(dib) <= (16u << 20)) {
        CCountingOutputFile output;
        dib.Write(&output);
    }
    return 0;
}
