// Fuzz target for the skin effect on whatever the reader loads: any input
// must load or fail cleanly, and the pass must then run or refuse without
// touching a byte outside the bits. The parameters and the options come from
// the file header's two reserved fields (bytes 6 to 9), which the reader
// ignores; zeros there give the default parameters on every core. Each run
// is repeated on one thread with the scalar kernel, and the two must agree
// byte for byte. Built for libFuzzer with clang (see CMakeLists.txt in this
// folder), or with CorpusDriver.cpp as a plain program that runs a corpus
// once.

#include "FuzzInput.h"
#include "dib/Dib.h"
#include "effect/RandomSource.h"
#include "effect/SkinEffect.h"
#include "effect/SkinEffectRun.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Pictures whose bits are larger take long enough per input to slow the
// fuzzer down, and show the same faults as the smaller ones.
constexpr DWORD kLargestBits = 256u << 10;

// Whether the header asks for blocks small enough to be worth reading here:
// large pictures take long enough per input to slow the fuzzer down, and the
// reader's own fuzz target reads those. Counted in 64 bits and by division,
// like the reader does.
bool AsksForSmallBlocks(const std::uint8_t* pData, std::size_t nSize)
{
    if (nSize < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))
        return true;
    BITMAPFILEHEADER file;
    BITMAPINFOHEADER info;
    std::memcpy(&file, pData, sizeof file);
    std::memcpy(&info, pData + sizeof file, sizeof info);
    if (file.bfOffBits > kLargestBits)
        return false;
    if (info.biSizeImage != 0)
        return info.biSizeImage <= kLargestBits;
    if (info.biCompression != BI_RGB)
        return file.bfSize - file.bfOffBits <= kLargestBits;
    const std::uint64_t rowBytes = GetDibRowBytes(info.biBitCount, static_cast<DWORD>(info.biWidth));
    const std::int64_t height = info.biHeight;
    const auto rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    return rowBytes == 0 || rows <= kLargestBits / rowBytes;
}

struct CRun {
    CSkinEffectParameters params;
    CSkinEffectRunSettings settings;
};

// Each byte covers its parameter's whole range and a little beyond it on
// either side, where the pass must refuse.
CRun RunOf(const std::uint8_t* pReserved)
{
    CRun run;
    const int detail = pReserved[0] % 23;
    run.params.m_nDetailVariation = detail == 22 ? -1 : (detail + 5) % 22;
    const int smoothness = pReserved[1];
    run.params.m_nSmoothness = smoothness < 240 ? (smoothness + 3) % 13 - 1 : (smoothness - 240) * 70;
    run.params.m_dCenterWeight = ((pReserved[2] + 100) % 256) / 250.0;
    run.settings.m_nThreads = pReserved[3] & 7;
    run.settings.m_eKernel = static_cast<SkinEffectKernel>((pReserved[3] >> 3) & 3);
    return run;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    SilenceMessageBoxes();
    if (nSize < sizeof(BITMAPFILEHEADER) || !AsksForSmallBlocks(pData, nSize))
        return 0;

    CMemoryInputFile input(pData, nSize);
    CDibSkin dib;
    if (!dib.Read(&input) || dib.m_dwImageBytes > kLargestBits)
        return 0;

    const CRun run = RunOf(pData + offsetof(BITMAPFILEHEADER, bfReserved1));
    const std::vector<BYTE> before(dib.m_pBits, dib.m_pBits + dib.m_dwImageBytes);

    ResetRandomSourceForTesting();
    CSkinEffectRun effect(run.settings);
    const SkinEffectResult result = effect.Execute(dib, run.params);
    const std::vector<BYTE> after(dib.m_pBits, dib.m_pBits + dib.m_dwImageBytes);
    if (result != SkinEffectResult::Applied && after != before)
        std::abort();  // a refused run changed the picture
    if (result == SkinEffectResult::OutOfMemory)
        return 0;

    if (!before.empty())
        std::memcpy(dib.m_pBits, before.data(), before.size());
    ResetRandomSourceForTesting();
    CSkinEffectRun plain(CSkinEffectRunSettings{1, SkinEffectKernel::Scalar});
    const SkinEffectResult again = plain.Execute(dib, run.params);
    if (again != result || (!after.empty() && std::memcmp(dib.m_pBits, after.data(), after.size()) != 0))
        std::abort();  // the options changed the result

    CCountingOutputFile output;
    dib.Write(&output);
    return 0;
}
