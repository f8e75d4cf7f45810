/*
 * Turns the words of a corvane-apply command line into a CApplyOptions, or into a CArgumentError
 * that says which option, value or range was wrong. ParseApplyArguments lets getopt_long walk the
 * words, sends each code either through the table of integer options or through a switch, and then
 * checks the file names that remain. Nothing is printed here: a refusal goes back as data for the
 * caller to word. OutputFormatOfName and BatchOutputName apply the naming rules of results, and
 * neither touches the file system. The parser works through getopt's global variables, so two
 * calls must not run at the same time.
 */
#include "tools/ApplyArguments.h"

#include "effect/RandomSource.h"
#include "tools/QuotedName.h"

#include <algorithm>
#include <charconv>
#include <getopt.h>
#include <limits>
#include <string_view>

// The text is fixed, so a limit or default that changes elsewhere has to be changed here by hand.
// The assertions below stop the build for detail, smoothness and centre weight; the numbers given
// for seed, quality and threads have no such check.
const char* const kApplyUsage =
    "usage: corvane-apply [--detail N] [--smoothness N] [--center-weight PERCENT] [--runs N] INPUT.bmp OUTPUT.bmp\n"
    "       corvane-apply [OPTIONS] INPUT OUTPUT\n"
    "       corvane-apply [OPTIONS] -o DIR INPUT...\n"
    "\n"
    "Superimposes synthetic skin detail on a photograph and writes the result. INPUT may be a\n"
    "BMP, PNG, JPEG or TIFF file, told apart by its content; OUTPUT is written in the format of\n"
    "its extension (.bmp, .png, .jpg, .jpeg, .tif or .tiff; BMP without one). The effect treats\n"
    "24-bit colour: grey and palette pictures are expanded to RGB, an alpha channel is kept\n"
    "unchanged, and the EXIF and ICC metadata of a PNG or JPEG go on to a PNG or JPEG OUTPUT\n"
    "(the ICC profile to a TIFF one too). A PNG or TIFF of 16 bits per channel takes the\n"
    "8-bit change, scaled, on its 16-bit samples and stays 16-bit in a PNG or TIFF OUTPUT.\n"
    "The resolution goes on to every OUTPUT.\n"
    "\n"
    "  --detail N                detail variation, 1 to 20 (default 5)\n"
    "  --smoothness N            smoothing radius, 0 to 9 (default 2)\n"
    "  --center-weight PERCENT   weight of the centre against its neighbours, 1 to 100 (default 40)\n"
    "  --runs N                  how many times the effect is applied, 0 or more (default 1);\n"
    "                            0 rewrites the image unchanged, whatever its bit count\n"
    "  --seed N                  start the random source at N, 1 to 2147483646 (default 1, the\n"
    "                            window program's grain); another N gives another grain\n"
    "  --format FORMAT           write bmp, png, jpeg or tiff whatever the output's name; with -o\n"
    "                            the results take its extension\n"
    "  --quality N               JPEG quality, 1 to 100 (default 92)\n"
    "  --sampling 444|422|420    JPEG colour sampling: in every pixel, every second one across,\n"
    "                            or one of each 2 x 2 (default 444 at quality 90 and above,\n"
    "                            420 below)\n"
    "  --threads N               run the effect on at most N threads, 1 to 1024 (default: one per\n"
    "                            processor this process may run on that is idle as a file starts);\n"
    "                            with -o, N for all the files\n"
    "                            together. The result is the same for every N\n"
    "  --accept-short-input      read a BMP INPUT that ends before its header block and bits are\n"
    "                            complete, with the missing bytes as 0, as the window program does:\n"
    "                            when it holds at least half of what its header declares, or lacks\n"
    "                            at most 64 KiB; without it such a file is refused\n"
    "  --no-size-limits          read an INPUT of any size: without it a picture of more than\n"
    "                            268,435,456 pixels (16384 x 16384), or of more than 33,554,432\n"
    "                            and 128 for each byte of the file past its first MiB, or a\n"
    "                            JPEG of more than 100 scans, is refused before it is decoded\n"
    "  -o, --output-dir DIR      treat every INPUT, several at once, and write each result into\n"
    "                            DIR under the input's name, never over an input; go on past a\n"
    "                            file that fails, say each failure, list them all at the end and\n"
    "                            exit with 1 if any failed\n"
    "  -h, --help                show this text and exit\n"
    "      --version             show the version and exit\n"
    "\n"
    "INPUT and OUTPUT may be the same file. OUTPUT is replaced only once it is completely written;\n"
    "a symbolic link is written through, a FIFO or a device is written in place.\n"
    "'-' as INPUT reads standard input, '-' as OUTPUT writes standard output (BMP unless --format\n"
    "says otherwise; never a terminal). Every result is the same, byte for byte, with -o or\n"
    "without.\n";

// The usage names the parameters' ranges and start values.
static_assert(kDetailVariationRange.nLeast == 1 && kDetailVariationRange.nMost == 20 && kDefaultDetailVariation == 5);
static_assert(kSmoothnessRange.nLeast == 0 && kSmoothnessRange.nMost == 9 && kDefaultSmoothness == 2);
static_assert(kCenterWeightPercentRange.nLeast == 1 && kCenterWeightPercentRange.nMost == 100 &&
              kDefaultCenterWeightPercent == 40);

namespace {

// Options with only a long name start at 256, above every character code, so that none can be
// taken for a short option or for getopt_long's own '?' and ':'. Help and output directory use
// their letters instead, which brings -h and --help, or -o and --output-dir, to the same case.
enum OptionCode {
    optionDetail = 256,
    optionSmoothness,
    optionCenterWeight,
    optionRuns,
    optionSeed,
    optionFormat,
    optionQuality,
    optionSampling,
    optionThreads,
    optionAcceptShortInput,
    optionNoSizeLimits,
    optionVersion,
    optionHelp = 'h',
    optionOutputDir = 'o',
};

// The null third field makes getopt_long return the fourth as its result. The row of zeros ends
// the table for getopt_long; the loops in this file run over that row too, which is why they test
// the name before they use it.
const option kLongOptions[] = {
    {"detail", required_argument, nullptr, optionDetail},
    {"smoothness", required_argument, nullptr, optionSmoothness},
    {"center-weight", required_argument, nullptr, optionCenterWeight},
    {"runs", required_argument, nullptr, optionRuns},
    {"seed", required_argument, nullptr, optionSeed},
    {"format", required_argument, nullptr, optionFormat},
    {"quality", required_argument, nullptr, optionQuality},
    {"sampling", required_argument, nullptr, optionSampling},
    {"threads", required_argument, nullptr, optionThreads},
    {"accept-short-input", no_argument, nullptr, optionAcceptShortInput},
    {"no-size-limits", no_argument, nullptr, optionNoSizeLimits},
    {"output-dir", required_argument, nullptr, optionOutputDir},
    {"help", no_argument, nullptr, optionHelp},
    {"version", no_argument, nullptr, optionVersion},
    {nullptr, 0, nullptr, 0},
};
// A leading ':' makes a missing value come back as ':', not '?'.
constexpr const char* kShortOptions = ":ho:";

// Both limits are inclusive. The name carries its dashes because it goes into a refusal as it
// stands.
struct CIntegerOption {
    int nCode;
    const char* pszName;
    int nMin;
    int nMax;
};

// A new row also needs a case in ParseApplyArguments' integer switch: a code without one falls to
// the default there and would be stored as the JPEG quality. The limits are int, which is what
// lets an accepted value be narrowed to int.
constexpr CIntegerOption kIntegerOptions[] = {
    {optionDetail, "--detail", kDetailVariationRange.nLeast, kDetailVariationRange.nMost},
    {optionSmoothness, "--smoothness", kSmoothnessRange.nLeast, kSmoothnessRange.nMost},
    {optionCenterWeight, "--center-weight", kCenterWeightPercentRange.nLeast, kCenterWeightPercentRange.nMost},
    {optionRuns, "--runs", 0, std::numeric_limits<int>::max()},
    {optionSeed, "--seed", 1, kLargestRandomStart},
    {optionQuality, "--quality", 1, 100},
    {optionThreads, "--threads", 1, kMostEffectThreads},
};

// Null means that the option takes no integer, and callers use that to choose their path.
const CIntegerOption* FindIntegerOption(int code)
{
    for (const CIntegerOption& option : kIntegerOptions)
        if (option.nCode == code)
            return &option;
    return nullptr;
}

// Accepts an optional minus sign and decimal digits, nothing else: "2.5",
// "1e3", "+4", " 7" and "" are all refused rather than read in part.
bool ParseWholeNumber(std::string_view text, long long& value)
{
    // The test for emptiness has to come first, since front() of an empty view is undefined.
    if (text.empty() || text.front() == '+')
        return false;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    // from_chars leaves the value untouched on overflow, so it is set to the extreme of the right
    // sign. A 1 with thirty zeros becomes the largest long long, which the caller's range check
    // then refuses.
    if (error == std::errc::result_out_of_range) {
        // Too long for 64 bits, but still a whole number: out of every range.
        value = text.front() == '-' ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
        // On overflow the pointer still stands behind the last digit, so trailing letters are
        // noticed here as well.
        return ptr == end;
    }
    // For "2.5" from_chars reads the 2 without an error and stops at the point; only the
    // comparison with the end refuses it.
    return error == std::errc() && ptr == end;
}

// The option as the user wrote it, for a complaint: "--det" of "--det=3".
std::string WrittenOption(std::string_view text) { return std::string(text.substr(0, text.find('='))); }

// The long options that a "--xyz" abbreviation could stand for.
std::vector<std::string> LongOptionsStartingWith(std::string_view written)
{
    std::vector<std::string> matches;
    if (written.substr(0, 2) != "--")
        return matches;
    // The match is by prefix, as getopt_long's own is: "--s" gives --smoothness, --seed and
    // --sampling, in the table's order.
    const std::string_view prefix = written.substr(2);
    for (const option& candidate : kLongOptions)
        if (candidate.name && std::string_view(candidate.name).substr(0, prefix.size()) == prefix)
            matches.push_back(std::string("--") + candidate.name);
    return matches;
}

// The long name wins where there is one, so 'h' gives "--help". A code in neither table is taken
// as a short option's letter: 'x' gives "-x".
std::string NameOfOptionCode(int code)
{
    if (const CIntegerOption* pOption = FindIntegerOption(code))
        return pOption->pszName;
    for (const option& candidate : kLongOptions)
        if (candidate.name && candidate.val == code)
            return std::string("--") + candidate.name;
    std::string name = "-";
    name += static_cast<char>(code);
    return name;
}

// Sets only the kind, option and value. Callers that know more, such as a range, a file count or
// the possible options, add it to the error they get back.
CArgumentError Refusal(CArgumentError::Result result, std::string option = std::string(),
                       std::string value = std::string())
{
    CArgumentError error;
    error.nResult = result;
    error.strOption = std::move(option);
    error.strValue = std::move(value);
    return error;
}

// An integer option's name and range, with the value refused if there is one.
CArgumentError RefusalOfInteger(CArgumentError::Result result, const CIntegerOption& option,
                                std::string value = std::string())
{
    CArgumentError error = Refusal(result, option.pszName, std::move(value));
    error.nLeast = option.nMin;
    error.nMost = option.nMax;
    return error;
}

// The code is optopt, where getopt_long leaves the option that lacked its value. An integer
// option's refusal carries its range too, so that the complaint can say what was expected.
CArgumentError MissingValue(int code)
{
    if (const CIntegerOption* pOption = FindIntegerOption(code))
        return RefusalOfInteger(CArgumentError::missingValue, *pOption);
    // -o as the user writes it, rather than its long name.
    if (code == optionOutputDir)
        return Refusal(CArgumentError::missingValue, "-o");
    return Refusal(CArgumentError::missingValue, NameOfOptionCode(code));
}

// The name with its extension replaced by the format's, or given one.
std::string WithExtension(const std::string& name, PictureFormat format)
{
    // Only the last extension goes: "a.b.bmp" keeps "a.b". A leading dot starts no extension, so
    // ".photo" stays whole and gets one added. The name must come without its folders, or a dot in
    // a folder's name could be taken for the extension.
    const std::size_t dot = name.rfind('.');
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    return stem + FormatExtension(format);
}

}  // namespace

// The format that an output's name asks for: BMP for a name without an extension, and no value for
// an extension that stands for no known format. The folders are cut off first, so that in
// "out.d/photo" the dot does not count. ".png" is a name without an extension here, and so BMP.
std::optional<PictureFormat> OutputFormatOfName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return PictureFormat::Bmp;
    return FormatOfExtension(name);
}

// Takes the arguments without the program's name. Options are handled in the order given, and the
// first mistake ends the parse; an option given twice keeps its last value. "--detail 99 --help"
// is therefore refused, while "--help --detail 99" asks for the help.
std::variant<CApplyOptions, CArgumentError> ParseApplyArguments(const std::vector<std::string>& arguments)
{
    CApplyOptions options;
    int centerWeightPercent = kDefaultCenterWeightPercent;
    // getopt_long reorders its vector and holds pointers into it; it gets a
    // copy of its own, and starts afresh (optind 0) on every call.
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    // getopt_long takes the first word for the program's name and starts at the second.
    words.emplace_back("corvane-apply");
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // From here on words must not grow: a reallocation would move the strings and leave argv's
    // pointers dangling.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    // Keeps getopt_long from printing its own complaints to stderr.
    opterr = 0;
    optind = 0;

    for (;;) {
        const int code = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
        if (code == -1)
            break;
        if (code == '?') {
            // The word that held the refused option is the last one taken.
            const std::string_view written = argv[std::max(1, optind - 1)];
            if (written.substr(0, 2) != "--")
                return Refusal(CArgumentError::invalidShortOption, NameOfOptionCode(optopt));
            // getopt_long answers '?' to three different mistakes, and the number of matching
            // names tells them apart: several for "--s", one for "--version=1", none for "--blur".
            const std::string name = WrittenOption(written);
            std::vector<std::string> matches = LongOptionsStartingWith(name);
            if (matches.size() > 1) {
                CArgumentError error = Refusal(CArgumentError::ambiguousOption, name);
                error.possibilities = std::move(matches);
                return error;
            }
            // The name is known, so it is the value that was refused. The complaint gives the full
            // name even when an abbreviation was written: "--vers=1" is reported as --version.
            if (matches.size() == 1)
                return Refusal(CArgumentError::optionTakesNoValue, matches.front());
            return Refusal(CArgumentError::unknownOption, name);
        }
        if (code == ':')
            return MissingValue(optopt);
        if (const CIntegerOption* pOption = FindIntegerOption(code)) {
            long long number = 0;
            // The comparison is made in long long, before the narrowing, so 4294967297 is refused
            // rather than wrapped round to 1. Text that is no whole number gets the same refusal
            // as one out of range.
            if (!ParseWholeNumber(optarg, number) || number < pOption->nMin || number > pOption->nMax)
                return RefusalOfInteger(CArgumentError::valueOutOfRange, *pOption, optarg);
            const int value = static_cast<int>(number);
            switch (code) {
            case optionDetail:
                options.effect.m_nDetailVariation = value;
                break;
            case optionSmoothness:
                options.effect.m_nSmoothness = value;
                break;
            case optionCenterWeight:
                centerWeightPercent = value;
                break;
            case optionRuns:
                options.nRuns = value;
                break;
            case optionSeed:
                options.nSeed = value;
                break;
            case optionThreads:
                options.nThreads = value;
                break;
            // Only --quality is left of the integer table here.
            default:
                options.nQuality = value;
                break;
            }
            continue;
        }
        switch (code) {
        case optionFormat:
            options.format = FormatOfName(optarg);
            // A format that is set is therefore a known one; unset means that --format was not
            // given.
            if (!options.format)
                return Refusal(CArgumentError::unknownFormat, "--format", optarg);
            break;
        case optionSampling: {
            const std::string_view value = optarg;
            if (value == "444")
                options.sampling = JpegSampling::Full444;
            else if (value == "422")
                options.sampling = JpegSampling::Half422;
            else if (value == "420")
                options.sampling = JpegSampling::Quarter420;
            else
                return Refusal(CArgumentError::unknownSampling, "--sampling", optarg);
            break;
        }
        case optionOutputDir:
            // An empty folder would make BatchOutputName put the results in the root directory, as
            // "/photo.bmp".
            if (*optarg == '\0')
                return Refusal(CArgumentError::missingValue, "-o");
            options.strOutputFolder = optarg;
            break;
        case optionAcceptShortInput:
            options.bAcceptShortInput = true;
            break;
        case optionNoSizeLimits:
            options.bSizeLimits = false;
            break;
        // Help and version return at once, before the files are counted, so they need no file
        // names.
        case optionHelp:
            options.nRequest = CApplyOptions::showHelp;
            return options;
        case optionVersion:
            options.nRequest = CApplyOptions::showVersion;
            return options;
        // A new row in kLongOptions needs a case above, or a row in the integer table; otherwise
        // the option is refused as unknown.
        default:
            return Refusal(CArgumentError::unknownOption, NameOfOptionCode(code));
        }
    }
    // Converted once after the loop, so that the default percentage takes the same path as one the
    // user gave.
    options.effect.m_dCenterWeight = CenterWeightOfPercent(centerWeightPercent);
    // getopt_long has moved the words that are no options to the end, in their own order, and
    // optind is the first of them. A lone "-" counts as such a word, and so does everything after
    // "--", which lets a file name begin with a dash.
    for (int i = optind; i < argc; ++i)
        options.files.emplace_back(argv[i]);

    // With a folder every remaining word is an input, so the rules below for exactly two files and
    // for the output's name do not apply.
    if (options.strOutputFolder) {
        if (options.files.empty())
            return Refusal(CArgumentError::missingBatchInput, "-o");
        // Results are named after their inputs, and standard input has no name to give.
        for (const std::string& file : options.files)
            if (file == "-")
                return Refusal(CArgumentError::standardInputInBatch, "-o", file);
        return options;
    }
    if (options.files.size() < 2) {
        CArgumentError error = Refusal(CArgumentError::missingFiles);
        // Zero or one, so that the complaint can tell whether both files are missing or only the
        // output.
        error.nFiles = options.files.size();
        return error;
    }
    if (options.files.size() > 2)
        return Refusal(CArgumentError::unexpectedArgument, std::string(), options.files[2]);
    const std::string& output = options.files[1];
    // Standard output has no extension to judge.
    if (output != "-") {
        const std::optional<PictureFormat> named = OutputFormatOfName(output);
        if (!named)
            return Refusal(CArgumentError::outputExtensionUnknown, std::string(), output);
        // A name without an extension counts as BMP in named, so a difference alone is no
        // contradiction: the last test lets "--format png" go with the output "photo". With
        // "photo.jpg" the two do contradict each other.
        if (options.format && *options.format != *named && FormatOfExtension(output)) {
            CArgumentError error = Refusal(CArgumentError::formatMismatch, "--format", output);
            error.eFormat = *options.format;
            return error;
        }
    }
    return options;
}

// Only joins text: "out" and "in/photo.bmp" give "out/photo.bmp", or "out/photo" with the
// extension of the format if one is set. The input's folders are dropped, so "a/x.bmp" and
// "b/x.bmp" get the same name, which is the caller's to deal with.
std::string BatchOutputName(const std::string& folder, const std::string& input, std::optional<PictureFormat> format)
{
    const std::size_t slash = input.rfind('/');
    const std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    // A folder written as "out/" gets no second slash.
    const std::string separator = !folder.empty() && folder.back() == '/' ? "" : "/";
    return folder + separator + (format ? WithExtension(name, *format) : name);
}
