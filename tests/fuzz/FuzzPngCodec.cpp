// Fuzz target for the PNG reader and both writers, as corvane-apply uses
// them (see FuzzPictureCodec.h). Built for libFuzzer with clang (see
// CMakeLists.txt in this folder), or with CorpusDriver.cpp as a plain
// program that runs a corpus once.

#include "FuzzPictureCodec.h"

#include <zlib.h>

#ifdef CORVANE_LIBFUZZER
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* pData, std::size_t nSize, std::size_t nMaxSize);

// libpng refuses a chunk whose check sum is wrong before it reads a byte of
// it, so a mutation inside a chunk would almost never reach the reader:
// after each one, every whole chunk gets its right check sum back.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* pData, std::size_t nSize, std::size_t nMaxSize,
                                               unsigned int)
{
    nSize = LLVMFuzzerMutate(pData, nSize, nMaxSize);
    std::size_t at = 8;
    while (at + 12 <= nSize) {
        const std::uint64_t length = (std::uint64_t{pData[at]} << 24) | (std::uint64_t{pData[at + 1]} << 16) |
                                     (std::uint64_t{pData[at + 2]} << 8) | pData[at + 3];
        if (length > nSize - at - 12)
            break;
        const auto crc = static_cast<std::uint32_t>(crc32(0, pData + at + 4, static_cast<uInt>(length + 4)));
        std::uint8_t* pCrc = pData + at + 8 + length;
        pCrc[0] = static_cast<std::uint8_t>(crc >> 24);
        pCrc[1] = static_cast<std::uint8_t>(crc >> 16);
        pCrc[2] = static_cast<std::uint8_t>(crc >> 8);
        pCrc[3] = static_cast<std::uint8_t>(crc);
        at += 12 + length;
    }
    return nSize;
}
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    return fuzzcodec::FuzzOne(PictureFormat::Png, pData, nSize);
}
