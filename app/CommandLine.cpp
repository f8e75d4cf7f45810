// The window program's own options. The framework reads the same arguments
// later for the file to open; an argument that starts with '-' (other than
// "-" itself) is an option to it, so each of those is checked here, up to
// "--", after which every argument is a file.

#include "app/CommandLine.h"

#include <string_view>

namespace {

constexpr std::string_view kUsage = "Usage: corvane [FILE.bmp]\n"
                                    "Lays synthetic skin detail over a BMP photograph, in a window: opens\n"
                                    "FILE.bmp, or an empty window without it. Edit>Controls (Ctrl+T) sets the\n"
                                    "detail and applies it.\n"
                                    "\n"
                                    "  --help          show this help and exit\n"
                                    "  --version       show the version and exit\n"
                                    "  -platform NAME  the Qt platform to use (xcb or wayland), as\n"
                                    "                  QT_QPA_PLATFORM=NAME does\n"
                                    "\n"
                                    "A FILE whose name starts with '-' is given as ./-NAME or after '--'.\n"
                                    "corvane-apply applies the same effect without a window.\n";

// A help text lost on a full disk or a closed pipe is a failure, not an
// answer.
int Answered(std::ostream& out, std::ostream& err)
{
    out.flush();
    if (out)
        return 0;
    err << "corvane: cannot write to standard output\n";
    return 1;
}

}  // namespace

std::string FormatVersion(const CVersionResource& version)
{
    std::string text;
    for (WORD part : version.productVersion) {
        if (!text.empty())
            text += '.';
        text += std::to_string(part);
    }
    return text;
}

std::optional<int> AnswerCommandLine(int argc, const char* const argv[], const CVersionResource& version,
                                     std::ostream& out, std::ostream& err)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i] ? argv[i] : "";
        if (argument == "--")
            break;
        if (argument == "--help") {
            out << kUsage;
            return Answered(out, err);
        }
        if (argument == "--version") {
            out << "corvane " << FormatVersion(version) << '\n';
            return Answered(out, err);
        }
        // Qt's own choice of platform, which Qt takes out of the arguments
        // with its value before the framework sees them.
        if (argument == "-platform" || argument == "--platform") {
            if (i + 1 < argc && argv[i + 1]) {
                ++i;
                continue;
            }
            err << "corvane: option '" << argument << "' needs a value\n"
                << "Try 'corvane --help' for the options.\n";
            return 2;
        }
        if (argument.size() > 1 && argument.front() == '-') {
            err << "corvane: unknown option '" << argument << "'\n"
                << "Try 'corvane --help' for the options.\n";
            return 2;
        }
    }
    return std::nullopt;
}
