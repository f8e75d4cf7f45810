// corvane-apply: the skin effect on a BMP file from the command line, for
// treating many photographs at once. It runs the same pass as the window
// program's Apply command, as many times in a row as asked, and reports on
// stderr only.

#include "dib/Dib.h"
#include "dib/ShortFile.h"
#include "effect/SkinEffect.h"
#include "platform/1-core/AtomicFile.h"
#include "platform/1-core/File.h"
#include "platform/1-core/MessageBox.h"
#include "tools/ApplyArguments.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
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
    "  --accept-short-input      read an INPUT that ends before its header block and bits are\n"
    "                            complete, with the missing bytes as 0, as the window program does:\n"
    "                            when it holds at least half of what its header declares, or lacks\n"
    "                            at most 64 KiB; without it such a file is refused\n"
    "  -h, --help                show this text and exit\n"
    "\n"
    "INPUT and OUTPUT may be the same file. OUTPUT is replaced only once it is completely written;\n"
    "a symbolic link is written through, a FIFO or a device is written in place.\n"
    "'-' as INPUT reads standard input, '-' as OUTPUT writes standard output.\n";

using COptions = CApplyOptions;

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
        if (!optionsEnded && argument == "-h")
            argument = "--help";
        if (optionsEnded || argument.size() < 2 || argument.substr(0, 2) != "--") {
            files.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument == "--help") {
            // A usage that never reached its reader is a failure like any other.
            if (std::fputs(kUsage, stdout) < 0 || std::fflush(stdout) != 0)
                return Complain(kExitFailure, std::string("cannot write the usage: ") + std::strerror(errno));
            return 0;
        }
        if (argument == "--accept-short-input") {
            options.bAcceptShortInput = true;
            continue;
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

constexpr const char* kStandardStream = "-";

std::string Quoted(const CString& path) { return "'" + std::string(path) + "'"; }

std::string InputName(const CString& path)
{
    return path == kStandardStream ? std::string("standard input") : Quoted(path);
}

std::string OutputName(const CString& path)
{
    return path == kStandardStream ? std::string("standard output") : Quoted(path);
}

// What a failed system call means to the user. The file size limit is no
// fault of the disk, whatever the write reported.
std::string OsErrorText(int osError)
{
    if (osError == EFBIG)
        return "file size limit exceeded";
    return std::strerror(osError);
}

// The input file, or standard input, which it then only borrows.
class CInputFile : public CFile {
public:
    ~CInputFile() override
    {
        // Standard input belongs to the process, not to this object.
        if (m_bBorrowed)
            m_hFile = -1;
    }
    void UseStandardInput()
    {
        m_hFile = STDIN_FILENO;
        m_bBorrowed = true;
    }

private:
    bool m_bBorrowed = false;
};

int ReadImage(const COptions& options, CDibSkin& dib)
{
    const CString& path = options.strInput;
    CInputFile file;
    CFileException error;
    if (path == kStandardStream)
        file.UseStandardInput();
    else if (!file.Open(path, CFile::modeRead, &error))
        return Complain(kExitFailure, "cannot open " + InputName(path) + ": " + std::strerror(error.m_lOsError));
    LastBoxText().Empty();
    if (!dib.Read(&file)) {
        std::string reason;
        switch (dib.m_nReadFailure) {
        case CDib::readOutOfMemory:
            reason = "not enough memory for the image it declares";
            break;
        case CDib::readFileError:
            reason = OsErrorText(static_cast<int>(dib.m_lReadOsError));
            break;
        case CDib::readFileTooShort:
            // Too little of the file is there for the missing bytes to be
            // read as 0, with or without --accept-short-input.
            reason = DescribeShortFile(dib.m_nFileBytesHeld, dib.m_nFileBytesNeeded);
            break;
        default:
            reason = "not a BMP image that can be read (" + std::string(LastBoxText()) + ")";
            break;
        }
        return Complain(kExitFailure, "cannot read " + InputName(path) + ": " + reason);
    }
    // The window program reads the missing bytes as 0; a batch would turn a
    // damaged file into a plausible picture without a word.
    if (dib.m_nFileBytesHeld < dib.m_nFileBytesNeeded && !options.bAcceptShortInput)
        return Complain(kExitFailure, "cannot read " + InputName(path) + ": " +
                                          DescribeShortFile(dib.m_nFileBytesHeld, dib.m_nFileBytesNeeded) +
                                          " (--accept-short-input reads the missing bytes as 0)");
    const CSize size = dib.GetSizeInPixels();
    if (size.cx == 0 || size.cy == 0)
        return Complain(kExitFailure, "cannot read " + InputName(path) + ": the image has no pixels");
    return 0;
}

// The output is prepared before the input is read, so that an OUTPUT that
// cannot be written is reported before any work is done on the picture.
int OpenOutput(const CString& path, CAtomicFile& file)
{
    CFileException error;
    if (path == kStandardStream) {
        file.OpenDescriptor(STDOUT_FILENO, path);
        return 0;
    }
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite, &error))
        return Complain(kExitFailure, "cannot write " + OutputName(path) + ": " + OsErrorText(error.m_lOsError));
    return 0;
}

// Nothing reaches OUTPUT until Commit; a replaced file is "not changed" by a
// failure, a new one never comes into being.
int WriteImage(const CString& path, CDibSkin& dib, CAtomicFile& file)
{
    const bool bKeepsOldFile = file.ReplacesExistingFile();
    auto fail = [&](const std::string& reason) {
        file.Close();
        return Complain(kExitFailure, "cannot write " + OutputName(path) + ": " + reason +
                                          (bKeepsOldFile ? "; the file was not changed" : ""));
    };
    LastBoxText().Empty();
    if (!dib.Write(&file))
        return fail(file.GetFirstError() ? OsErrorText(file.GetFirstError()) : std::string(LastBoxText()));
    CFileException error;
    if (!file.Commit(&error))
        return fail(OsErrorText(static_cast<int>(error.m_lOsError)));
    return 0;
}

}  // namespace

std::optional<int> ParseApplyArguments(int argc, char** argv, CApplyOptions& options)
{
    int centerWeightPercent = 40;
    if (const std::optional<int> code = ParseArguments(argc, argv, options, centerWeightPercent))
        return code;
    options.effect.m_dCenterWeight = centerWeightPercent * 0.01;
    return std::nullopt;
}

int main(int argc, char** argv)
{
    SetMessageBoxSink([](const CMessageBoxRequest& request) {
        LastBoxText() = request.text;
        return IDOK;
    });

    COptions options;
    if (const std::optional<int> code = ParseApplyArguments(argc, argv, options))
        return *code;
    // Past the file size limit a write then fails with EFBIG and the output's
    // temporary file is removed, instead of the signal ending the program
    // with the file left behind.
    std::signal(SIGXFSZ, SIG_IGN);

    CAtomicFile output;
    if (const int code = OpenOutput(options.strOutput, output); code != 0)
        return code;
    CDibSkin dib;
    if (const int code = ReadImage(options, dib); code != 0)
        return code;
    for (int run = 0; run < options.nRuns; ++run) {
        const SkinEffectResult result = ApplySkinEffectToDib(dib, options.effect);
        if (result != SkinEffectResult::Applied)
            return Complain(kExitFailure,
                            "cannot treat " + InputName(options.strInput) + ": " + GetSkinEffectResultText(result));
    }
    return WriteImage(options.strOutput, dib, output);
}
