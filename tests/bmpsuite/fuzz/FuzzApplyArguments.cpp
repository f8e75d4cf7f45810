// Fuzz target for corvane-apply's command line: the input, cut at its zero
// bytes, is the argument list after the program's name. Whatever it holds,
// the parser must end with a complaint, the usage or complete options inside
// their ranges, reading nothing outside the arguments. (Empty file names are
// names like any other: opening them fails later, with a message.) Built for libFuzzer
// with clang (see CMakeLists.txt in this folder), or with CorpusDriver.cpp as
// a plain program that runs a corpus once.

#include "tools/ApplyArguments.h"

#include <cstdint>
#include <cstdlib>
#include <string>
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
    // Each argument in a block of its own, so that a read past its end
    // shows under the address sanitizer.
    std::vector<std::vector<char>> storage;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        storage.emplace_back(argument.begin(), argument.end());
        storage.back().push_back('\0');
    }
    for (std::vector<char>& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    CApplyOptions options;
    const std::optional<int> code = ParseApplyArguments(static_cast<int>(argv.size() - 1), argv.data(), options);
    if (code) {
        if (*code < 0 || *code > 2)
            std::abort();  // an exit code that corvane-apply never gives
        return 0;
    }
    const CSkinEffectParameters& effect = options.effect;
    if (effect.m_nDetailVariation < 1 || effect.m_nDetailVariation > 20 || effect.m_nSmoothness < 0 ||
        effect.m_nSmoothness > 9 || !(effect.m_dCenterWeight >= 0.01 - 1e-12 && effect.m_dCenterWeight <= 1.0) ||
        options.nRuns < 0)
        std::abort();  // options accepted outside their ranges
    return 0;
}
