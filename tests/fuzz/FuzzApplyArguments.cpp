// Fuzz target for corvane-apply's command line: the input, cut at its zero
// bytes, is the argument list after the program's name. Whatever it holds,
// the parser must end with a complaint that says why, the usage or the
// version, or complete options inside their ranges. (Empty file names are
// names like any other: opening them fails later, with a message.) Built for libFuzzer
// with clang (see CMakeLists.txt in this folder), or with CorpusDriver.cpp as
// a plain program that runs a corpus once.

#include "tools/ApplyArguments.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <variant>
#include <vector>

namespace {

// More arguments than this find nothing that fewer do not.
constexpr std::size_t kMostArguments = 24;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize)
{
    std::vector<std::string> arguments = {"corvane-apply"};
    std::string current;
    for (std::size_t i = 0; i < nSize && arguments.size() < kMostArguments; ++i) {
        if (pData[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(pData[i]));
        }
    }
    if (!current.empty() && arguments.size() < kMostArguments)
        arguments.push_back(current);
    arguments.erase(arguments.begin());
    const std::variant<CApplyOptions, CArgumentError> parsed = ParseApplyArguments(arguments);
    const CApplyOptions* pOptions = std::get_if<CApplyOptions>(&parsed);
    if (!pOptions) {
        if (std::get<CArgumentError>(parsed).nResult > CArgumentError::formatMismatch)
            std::abort();  // a refusal that names no fault
        return 0;
    }
    if (pOptions->nRequest != CApplyOptions::runEffect)
        return 0;
    const CSkinEffectParameters& effect = pOptions->effect;
    if (effect.m_nDetailVariation < 1 || effect.m_nDetailVariation > 20 || effect.m_nSmoothness < 0 ||
        effect.m_nSmoothness > 9 || !(effect.m_dCenterWeight >= 0.01 - 1e-12 && effect.m_dCenterWeight <= 1.0) ||
        pOptions->nRuns < 0 || pOptions->nQuality < 1 || pOptions->nQuality > 100 || pOptions->nSeed < 1 ||
        pOptions->nSeed > 2147483646)
        std::abort();  // options accepted outside their ranges
    if (pOptions->strOutputFolder ? pOptions->files.empty() : pOptions->files.size() != 2)
        std::abort();  // a command line without its files accepted
    return 0;
}
