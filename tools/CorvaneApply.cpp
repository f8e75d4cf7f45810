// corvane-apply: the skin effect on a BMP file from the command line, for
// treating many photographs at once. It runs the same pass as the window
// program's Apply command, as many times in a row as asked, and reports on
// stderr only.

#include "dib/Dib.h"
#include "effect/SkinEffect.h"
#include "platform/core/File.h"
#include "platform/core/MessageBox.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kProgram = "corvane-apply";
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: corvane-apply [--detail N] [--smoothness N] [--center-weight PERCENT] [--runs N] INPUT.bmp OUTPUT.bmp\n"
    "\n"
    "Superimposes synthetic skin detail on a 24-bit BMP photograph and writes the result.\n"
    "\n"
    "  --detail N                detail variation, 1 to 20 (default 5)\n"
    "  --smoothness N            smoothing radius, 0 to 9 (default 2)\n"
    "  --center-weight PERCENT   weight of the centre against its neighbours, 1 to 100 (default 40)\n"
    "  --runs N                  how many times the effect is applied, 0 or more (default 1);\n"
    "                            0 rewrites the image unchanged, whatever its bit count\n"
    "  --help                    show this text and exit\n"
    "\n"
    "INPUT and OUTPUT may be the same file. OUTPUT is replaced only once it is completely written.\n";

struct COptions {
    CSkinEffectParameters effect;
    int nRuns = 1;
    CString strInput;
    CString strOutput;
};

struct CIntegerOption {
    const char* name;
    int nMin;
    int nMax;
    int* pValue;
};

// The last text that Read or Write would have shown in a message box. This
// program has no window; the text becomes part of its own message instead.
CString& LastBoxText()
{
    static CString text;
    return text;
}

int Complain(int exitCode, const std::string& text)
{
    std::fprintf(stderr, "%s: %s\n", kProgram, text.c_str());
    if (exitCode == kExitUsage)
        std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
    return exitCode;
}

std::string RangeText(const CIntegerOption& option)
{
    if (option.nMax == std::numeric_limits<int>::max())
        return "a whole number, " + std::to_string(option.nMin) + " or more";
    return "a whole number from " + std::to_string(option.nMin) + " to " + std::to_string(option.nMax);
}

// Accepts an optional minus sign and decimal digits, nothing else: "2.5",
// "1e3", "+4", " 7" and "" are all refused rather than read in part.
bool ParseWholeNumber(std::string_view text, long long& value)
{
    if (text.empty() || text.front() == '+')
        return false;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error == std::errc::result_out_of_range) {
        // Too long for 64 bits, but still a whole number: out of every range.
        value = text.front() == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
        return ptr == end;
    }
    return error == std::errc() && ptr == end;
}

// Returns nothing when the options are complete and valid, otherwise the
// code to exit with: 0 after the usage was asked for, 2 after a complaint.
std::optional<int> ParseArguments(int argc, char** argv, COptions& options, int& centerWeightPercent)
{
    const CIntegerOption integerOptions[] = {
        {"--detail", 1, 20, &options.effect.m_nDetailVariation},
        {"--smoothness", 0, 9, &options.effect.m_nSmoothness},
        {"--center-weight", 1, 100, &centerWeightPercent},
        {"--runs", 0, std::numeric_limits<int>::max(), &options.nRuns},
    };
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        if (optionsEnded || argument.size() < 2 || argument.substr(0, 2) != "--") {
            files.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        std::string_view name = argument;
        std::string_view value;
        bool hasValue = false;
        if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
            name = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        const CIntegerOption* pOption = nullptr;
        for (const CIntegerOption& option : integerOptions)
            if (name == option.name)
                pOption = &option;
        if (!pOption)
            return Complain(kExitUsage, "unknown option '" + std::string(name) + "'");
        if (!hasValue) {
            if (i + 1 >= argc)
                return Complain(kExitUsage, std::string(pOption->name) + " needs a value: " + RangeText(*pOption));
            value = argv[++i];
        }
        long long number = 0;
        if (!ParseWholeNumber(value, number) || number < pOption->nMin || number > pOption->nMax)
            return Complain(kExitUsage, std::string(pOption->name) + " must be " + RangeText(*pOption) + ", not '" +
                                            std::string(value) + "'");
        *pOption->pValue = static_cast<int>(number);
    }
    if (files.size() < 2)
        return Complain(kExitUsage, files.empty() ? "missing INPUT.bmp and OUTPUT.bmp" : "missing OUTPUT.bmp");
    if (files.size() > 2)
        return Complain(kExitUsage, "unexpected argument '" + files[2] + "'");
    options.strInput = files[0];
    options.strOutput = files[1];
    return std::nullopt;
}

std::string Quoted(const CString& path)
{
    return "'" + std::string(path) + "'";
}

int ReadImage(const CString& path, CDibSkin& dib)
{
    CFile file;
    CFileException error;
    if (!file.Open(path, CFile::modeRead, &error))
        return Complain(kExitFailure, "cannot open " + Quoted(path) + ": " + std::strerror(error.m_lOsError));
    LastBoxText().Empty();
    if (!dib.Read(&file))
        return Complain(kExitFailure, "cannot read " + Quoted(path) + ": not a BMP image that can be read (" +
                                          std::string(LastBoxText()) + ")");
    const CSize size = dib.GetSizeInPixels();
    if (size.cx == 0 || size.cy == 0)
        return Complain(kExitFailure, "cannot read " + Quoted(path) + ": the image has no pixels");
    return 0;
}

// The permissions a newly created file would get, or those of the file that
// is being replaced, so that the rename does not change who may read it.
mode_t PermissionsFor(const CString& path)
{
    struct stat existing {};
    if (::stat(path, &existing) == 0 && S_ISREG(existing.st_mode))
        return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The image goes to a new file beside OUTPUT, which replaces OUTPUT by a
// rename only when it is complete, so that a failed write leaves no partial
// OUTPUT behind and an existing one as it was.
int WriteImage(const CString& path, CDibSkin& dib)
{
    const std::string target(path);
    const std::size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = directory + "." + name + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return Complain(kExitFailure, "cannot write " + Quoted(path) + ": " + std::strerror(errno));
    ::fchmod(fd, PermissionsFor(path));
    ::close(fd);

    auto fail = [&](const std::string& reason) {
        ::unlink(temporary.c_str());
        return Complain(kExitFailure, "cannot write " + Quoted(path) + ": " + reason);
    };
    CFile file;
    CFileException error;
    if (!file.Open(temporary.c_str(), CFile::modeWrite | CFile::modeCreate, &error))
        return fail(std::strerror(error.m_lOsError));
    LastBoxText().Empty();
    if (!dib.Write(&file))
        return fail(std::string(LastBoxText()) + "; the file was not changed");
    file.Close();
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        return fail(std::string(std::strerror(errno)) + "; the file was not changed");
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    SetMessageBoxSink([](const CMessageBoxRequest& request) {
        LastBoxText() = request.text;
        return IDOK;
    });

    COptions options;
    int centerWeightPercent = 40;
    if (const std::optional<int> code = ParseArguments(argc, argv, options, centerWeightPercent))
        return *code;
    options.effect.m_dCenterWeight = centerWeightPercent * 0.01;

    CDibSkin dib;
    if (const int code = ReadImage(options.strInput, dib); code != 0)
        return code;
    for (int run = 0; run < options.nRuns; ++run) {
        const SkinEffectResult result = ApplySkinEffectToDib(dib, options.effect);
        if (result != SkinEffectResult::Applied)
            return Complain(kExitFailure,
                            "cannot treat " + Quoted(options.strInput) + ": " + GetSkinEffectResultText(result));
    }
    return WriteImage(options.strOutput, dib);
}
