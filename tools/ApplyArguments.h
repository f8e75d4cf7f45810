#pragma once
// corvane-apply's command line: the arguments in, the options or what is
// wrong with them out. It prints nothing and keeps no state between calls.

#include "codecs/JpegCodec.h"
#include "codecs/PictureFormat.h"
#include "effect/SkinEffect.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

struct CApplyOptions {
    enum Request { runEffect, showHelp, showVersion };
    Request nRequest = runEffect;
    // The centre weight is given in percent and kept as a fraction.
    CSkinEffectParameters effect;
    int nRuns = 1;
    bool bAcceptShortInput = false;
    // False after --no-size-limits: pictures are read whatever their size
    // against their input (codecs/PictureLimits.h).
    bool bSizeLimits = true;
    // Chosen by --format; otherwise each output's extension decides.
    std::optional<PictureFormat> format;
    int nQuality = kDefaultJpegQuality;
    // Chosen by --sampling; otherwise the quality decides
    // (DefaultJpegSampling).
    std::optional<JpegSampling> sampling;
    // Where each file's random source restarts; 1 gives the grain of the
    // window program.
    int nSeed = 1;
    // The most threads of the effect, for all files together; 0 for one per
    // processor that the process may run on.
    int nThreads = 0;
    // Given by -o: every file is an input, each result goes into this folder.
    std::optional<std::string> strOutputFolder;
    // INPUT and OUTPUT, or with -o every input.
    std::vector<std::string> files;
};

// A command line that cannot be run: a code naming what is wrong, with the
// option, value and numbers that show it. tools/FailureText.h puts it into
// words.
struct CArgumentError {
    enum Result {
        // strOption as written: a short option, or a long one that names no
        // option; a long option that starts several (possibilities); one
        // that takes no value, given one (strOption its whole name).
        invalidShortOption,
        unknownOption,
        ambiguousOption,
        optionTakesNoValue,
        // strOption without its value, or with strValue outside nLeast to
        // nMost (nMost INT_MAX: no bound above) or not a whole number.
        missingValue,
        valueOutOfRange,
        // --format or --sampling with strValue, which names none.
        unknownFormat,
        unknownSampling,
        // -o without an INPUT, or with '-' among them.
        missingBatchInput,
        standardInputInBatch,
        // nFiles (0 or 1) given of INPUT and OUTPUT; strValue a third.
        missingFiles,
        unexpectedArgument,
        // The OUTPUT strValue: its extension names no format written; or
        // eFormat, chosen by --format, is not the one its extension names.
        outputExtensionUnknown,
        formatMismatch,
    };
    Result nResult = unknownOption;
    std::string strOption;
    std::string strValue;
    int nLeast = 0;
    int nMost = 0;
    std::size_t nFiles = 0;
    PictureFormat eFormat = PictureFormat::Bmp;
    std::vector<std::string> possibilities;
};

// The arguments after the program's name.
std::variant<CApplyOptions, CArgumentError> ParseApplyArguments(const std::vector<std::string>& arguments);

// The format an output of this name is written in: the extension's, BMP for
// a name without one (standard output, a FIFO), nothing for an extension
// that cannot be written.
std::optional<PictureFormat> OutputFormatOfName(const std::string& path);

extern const char* const kApplyUsage;

// Where -o puts the result of an input: the input's name in the folder, with
// the extension of the format if one is given.
std::string BatchOutputName(const std::string& folder, const std::string& input, std::optional<PictureFormat> format);
