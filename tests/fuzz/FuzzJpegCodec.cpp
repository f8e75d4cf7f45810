// Fuzz target for the JPEG reader and both writers, as corvane-apply uses
// them (see FuzzPictureCodec.h). Built for libFuzzer with clang (see
// CMakeLists.txt in this folder), or with CorpusDriver.cpp as a plain
// program that runs a corpus once.

#include "FuzzPictureCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    return fuzzcodec::FuzzOne(PictureFormat::Jpeg, pData, nSize);
}
