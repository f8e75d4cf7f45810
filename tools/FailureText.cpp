/*
 * Turns the result codes of reading, treating and writing, and of the command line, into English
 * text. DescribeFileFailure picks the verb and the file name from the stage that failed, then
 * appends a reason from one of the narrower functions, which return fragments without a capital or
 * a full stop so that they fit after a colon. An empty string means that there is no failure, and
 * callers test for exactly that. Nothing here prints or keeps state.
 */
#include "tools/FailureText.h"

#include "tools/JobFiles.h"
#include "tools/QuotedName.h"

#include "codecs/CodecOutcomeText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>

namespace {

using namespace std::string_view_literals;

// Bytes that start a file of some kind, at an offset into the file.
struct CSignaturePart {
    std::size_t nOffset = 0;
    // Left empty, the part matches any file, which is how a format with a single signature leaves
    // its second part unused.
    std::string_view bytes;
};

// Picture and document formats that a file named .bmp is found to hold now
// and then, told by their first bytes. PNG, JPEG and TIFF never reach the
// BMP reader: they are read by their content.
struct CForeignFormat {
    const char* pszName;
    // Both parts must match. WebP needs the two of them, since RIFF alone also starts WAV and AVI
    // files.
    CSignaturePart first;
    CSignaturePart second;
};

// HEIF and AVIF files begin with a four-byte box length that varies, so their signatures are
// compared from offset 4. A format with several signatures takes one entry for each, under the
// same name.
constexpr CForeignFormat kForeignFormats[] = {
    {"a GIF image", {0, "GIF87a"sv}, {}},           {"a GIF image", {0, "GIF89a"sv}, {}},
    {"a WebP image", {0, "RIFF"sv}, {8, "WEBP"sv}}, {"a HEIF image", {4, "ftypheic"sv}, {}},
    {"a HEIF image", {4, "ftypmif1"sv}, {}},        {"an AVIF image", {4, "ftypavif"sv}, {}},
    {"a Photoshop image", {0, "8BPS"sv}, {}},       {"a PDF document", {0, "%PDF-"sv}, {}},
};

bool StartsWith(const CDibReadOutcome& outcome, const CSignaturePart& part)
{
    // Only nFirstBytes bytes of the file are at hand, and a short file may have fewer than a
    // signature needs. WebP's second part ends at 8 + 4 = 12, so with 11 bytes held it does not
    // match and nothing is read past them.
    if (part.nOffset + part.bytes.size() > outcome.nFirstBytes)
        return false;
    // char may be signed while BYTE is not. Without the cast, a signature byte of 0x80 or above
    // could compare as negative and never match.
    return std::equal(part.bytes.begin(), part.bytes.end(), outcome.byFirstBytes + part.nOffset,
                      [](char expected, BYTE actual) { return static_cast<BYTE>(expected) == actual; });
}

std::string DescribeForeignFile(const CDibReadOutcome& outcome)
{
    const auto* pFormat =
        std::find_if(std::begin(kForeignFormats), std::end(kForeignFormats), [&](const CForeignFormat& format) {
            return StartsWith(outcome, format.first) && StartsWith(outcome, format.second);
        });
    if (pFormat == std::end(kForeignFormats))
        return "not a BMP file (it does not start with \"BM\")";
    return std::string("not a BMP file (it starts with the bytes of ") + pFormat->pszName + ")";
}

// The sizes of the other info headers that BMP files are known to carry:
// OS/2's 12, 16 and 64 bytes, and the 52, 56, 108 and 124 bytes of the later
// Windows headers. ImageMagick writes every one of them again with the
// 40-byte header.
bool IsKnownInfoHeaderSize(DWORD size)
{
    constexpr DWORD kKnownSizes[] = {12, 16, 52, 56, 64, 108, 124};
    return std::find(std::begin(kKnownSizes), std::end(kKnownSizes), size) != std::end(kKnownSizes);
}

// The wording has to fit both after "needs a value:" and after "must be". The largest int stands
// for no upper limit: 1 to that value reads "a whole number, 1 or more", while 1 to 100 reads "a
// whole number from 1 to 100".
std::string DescribeInfoHeaderSize(DWORD size)
{
    std::string text = "info header is " + GroupedDigits(size) + " bytes; only the 40-byte header is read";
    // Placeholders, not names: a command with the user's file names pasted
    // in would be one for the user's shell.
    if (IsKnownInfoHeaderSize(size))
        text += " (convert IN BMP3:OUT turns it into one)";
    return text;
}

std::string RangeText(const CArgumentError& error)
{
    if (error.nMost == std::numeric_limits<int>::max())
        return "a whole number, " + std::to_string(error.nLeast) + " or more";
    return "a whole number from " + std::to_string(error.nLeast) + " to " + std::to_string(error.nMost);
}

std::string DescribeMissingValue(const CArgumentError& error)
{
    // A nonzero nMost marks an option that takes a number, whose range then serves as the
    // explanation. The options that take a word or a folder are told apart by name below, so a new
    // one of that kind needs a line of its own or it gets the general text at the end.
    if (error.nMost != 0)
        return error.strOption + " needs a value: " + RangeText(error);
    if (error.strOption == "--format")
        return "--format needs a value: bmp, png, jpeg or tiff";
    if (error.strOption == "--sampling")
        return "--sampling needs a value: 444, 422 or 420";
    if (error.strOption == "-o")
        return "-o needs a value: the folder for the results";
    // Drops everything up to the first dash, so "-x" is shown as x. Without a dash, find returns
    // npos, and adding 1 wraps it round to 0, which keeps the whole text.
    return "option requires an argument -- " + QuotedName(error.strOption.substr(error.strOption.find('-') + 1));
}

}  // namespace

// The file size limit is no fault of the disk, whatever the write reported.
std::string OsErrorText(int osError)
{
    // EFBIG is worded here because the system's own text, "File too large", would seem to speak of
    // the picture.
    if (osError == EFBIG)
        return "file size limit exceeded";
    return std::strerror(osError);
}

std::string GroupedDigits(std::uint64_t value)
{
    std::string digits = std::to_string(value);
    // Commas go in from the right, so those already inserted lie behind the next position and do
    // not shift it. 1234567 becomes 1234,567 with at = 7, then 1,234,567 with at = 4; at = 1 ends
    // the loop. Exactly three digits get no comma.
    for (std::size_t at = digits.size(); at > 3; at -= 3)
        digits.insert(at - 3, 1, ',');
    return digits;
}

// Shared by a BMP that the reader refuses as cut short and by one it read but the job did not
// accept. The second caller adds the hint about --accept-short-input itself, as that option does
// not help in the first case.
std::string DescribeShortInput(std::uint64_t held, std::uint64_t needed)
{
    return "the file holds " + GroupedDigits(held) + " bytes, but its header needs " + GroupedDigits(needed);
}

// Gives the reason only; DescribeFileFailure puts the file's name before it. The fields of outcome
// used here depend on nResult, so a case should read only those that belong to its result.
std::string DescribeBmpReadFailure(const CDibReadOutcome& outcome)
{
    switch (outcome.nResult) {
    case CDibReadOutcome::tooShortForHeaders:
        return "the file holds " + GroupedDigits(outcome.nFileBytesHeld) +
               " bytes, too few for the headers of a BMP file";
    case CDibReadOutcome::notBitmap:
        return DescribeForeignFile(outcome);
    case CDibReadOutcome::infoHeaderSizeNotRead:
        return DescribeInfoHeaderSize(outcome.nInfoHeaderBytes);
    case CDibReadOutcome::bitsOffsetInsideHeaders:
        return "its bits start at byte " + GroupedDigits(outcome.nBitsOffset) +
               ", inside its headers, which take 54 bytes";
    case CDibReadOutcome::colorTablePastBits:
        return "its colour table of " + GroupedDigits(outcome.nColorEntries) +
               " entries runs past the start of its bits at byte " + GroupedDigits(outcome.nBitsOffset);
    case CDibReadOutcome::blockTooLarge:
        return "its header declares a block of 2 GiB or more, which is not read";
    case CDibReadOutcome::beyondPictureBounds:
        return DescribePictureBounds(outcome);
    case CDibReadOutcome::bitsOffsetPastEnd:
        return "the file holds " + GroupedDigits(outcome.nFileBytesHeld) + " bytes, but its bits start at byte " +
               GroupedDigits(outcome.nBitsOffset);
    case CDibReadOutcome::fileCutShort:
        // Too little of the file is there for the missing bytes to be read
        // as 0, with or without --accept-short-input.
        return DescribeShortInput(outcome.nFileBytesHeld, outcome.nFileBytesNeeded);
    case CDibReadOutcome::outOfMemory:
        return "not enough memory for the image it declares";
    case CDibReadOutcome::systemError:
        // An error number of 0 would make strerror speak of success, so it gets a text of its own.
        return outcome.nOsError != 0 ? OsErrorText(outcome.nOsError) : std::string("the file could not be read");
    case CDibReadOutcome::read:
        break;
    }
    return std::string();
}

// osError is the number the caller has from the job and goes before the one in outcome, which is
// used when the first is 0. Both count for fileError alone.
std::string DescribeBmpWriteFailure(const CDibWriteOutcome& outcome, int osError)
{
    switch (outcome.nResult) {
    case CDibWriteOutcome::tooLargeForHeader:
        return "the BMP file would take 4 GiB or more, which its header cannot say";
    case CDibWriteOutcome::emptyImage:
        return "the image is empty";
    case CDibWriteOutcome::fileError:
        if (osError == 0)
            osError = outcome.nOsError;
        if (osError != 0)
            return OsErrorText(osError);
        // Reached when neither side has an error number; the cause recorded with the outcome is
        // then all there is to tell a full disk from other failures.
        return outcome.nCause == CFileException::diskFull ? "the disk is full" : "the file could not be written";
    case CDibWriteOutcome::written:
        break;
    }
    return std::string();
}

// The texts complete "cannot treat NAME: ", with "it" and "its" standing for the picture. Applied
// gives an empty string.
std::string DescribeEffectRefusal(SkinEffectResult result)
{
    switch (result) {
    case SkinEffectResult::NotPlain24Bit:
        return "it is not 24-bit colour";
    case SkinEffectResult::TopDown:
        return "its 24-bit rows are stored top-down, and only bottom-up ones are treated";
    case SkinEffectResult::BitsShorterThanRows:
        return "its bits end before its rows do";
    case SkinEffectResult::BadParameters:
        return "the effect's values lie outside its bounds";
    case SkinEffectResult::OutOfMemory:
        return "there is not enough memory for the effect";
    case SkinEffectResult::Cancelled:
        return "the effect was cancelled";
    case SkinEffectResult::Applied:
        break;
    }
    return std::string();
}

// The batch stores this text for each file and takes an empty one as success, so every failing
// result must return some text. With no default in the switch, a result added without a case would
// fall through to the empty string and pass for a treated file.
std::string DescribeFileFailure(const CFileJob& job, const CFileOutcome& outcome)
{
    const std::string input = InputName(job.strInput);
    const std::string output = OutputName(job.strOutput);
    // Empty unless the job says that the output was kept, so it can be appended without a test. It
    // goes with the failures of writing and encoding, but not with an output that could not be
    // opened.
    const std::string kept = outcome.bOutputKept ? "; the file was not changed" : "";
    switch (outcome.nResult) {
    case CFileOutcome::treated:
        break;
    case CFileOutcome::inputNotOpened:
        return "cannot open " + input + ": " + std::strerror(outcome.nOsError);
    case CFileOutcome::inputNotRead:
        // Without an error number from the system, the read ended before the expected length,
        // which is told as the file having become shorter.
        return "cannot read " + input + ": " +
               (outcome.nOsError != 0 ? OsErrorText(outcome.nOsError)
                                      : std::string("it became shorter while it was read"));
    case CFileOutcome::bmpRefused:
        // The hint in kLiftedBy is added for the picture bounds alone, here as for the other
        // formats below; no other refusal gets it.
        return "cannot read " + input + ": " + DescribeBmpReadFailure(outcome.bmpRead) +
               (outcome.bmpRead.nResult == CDibReadOutcome::beyondPictureBounds ? kLiftedBy : "");
    case CFileOutcome::inputCutShort:
        return "cannot read " + input + ": " +
               DescribeShortInput(outcome.bmpRead.nFileBytesHeld, outcome.bmpRead.nFileBytesNeeded) +
               " (--accept-short-input reads the missing bytes as 0)";
    case CFileOutcome::pictureRefused:
        return "cannot read " + input + ": " + DescribeCodecOutcome(outcome.codec) +
               (outcome.codec.bBeyondBounds ? kLiftedBy : "");
    case CFileOutcome::noPixels:
        return "cannot read " + input + ": the image has no pixels";
    case CFileOutcome::notTreated:
        return "cannot treat " + input + ": " + DescribeEffectRefusal(outcome.eEffect);
    case CFileOutcome::outputNotOpened:
        return "cannot write " + output + ": " + OsErrorText(outcome.nOsError);
    case CFileOutcome::bmpNotWritten:
        return "cannot write " + output + ": " + DescribeBmpWriteFailure(outcome.bmpWrite, outcome.nOsError) + kept;
    case CFileOutcome::pictureNotEncoded:
        return "cannot write " + output + ": " + DescribeCodecOutcome(outcome.codec) + kept;
    case CFileOutcome::outputNotWritten:
        return "cannot write " + output + ": " + OsErrorText(outcome.nOsError) + kept;
    }
    return std::string();
}

std::string DescribeArgumentError(const CArgumentError& error)
{
    switch (error.nResult) {
    case CArgumentError::invalidShortOption:
        // Skips the leading dash, so "-x" names x. strOption must not be empty, since substr
        // throws when it starts past the end.
        return "invalid option -- " + QuotedName(error.strOption.substr(1));
    case CArgumentError::unknownOption:
        return "unknown option " + QuotedName(error.strOption);
    case CArgumentError::ambiguousOption: {
        std::string text = "option " + QuotedName(error.strOption) + " is ambiguous; possibilities:";
        for (const std::string& possibility : error.possibilities)
            text += " '" + possibility + "'";
        return text;
    }
    case CArgumentError::optionTakesNoValue:
        return "option '" + error.strOption + "' takes no value";
    case CArgumentError::missingValue:
        return DescribeMissingValue(error);
    case CArgumentError::valueOutOfRange:
        return error.strOption + " must be " + RangeText(error) + ", not " + QuotedName(error.strValue);
    case CArgumentError::unknownFormat:
        return "--format must be bmp, png, jpeg or tiff, not " + QuotedName(error.strValue);
    case CArgumentError::unknownSampling:
        return "--sampling must be 444, 422 or 420, not " + QuotedName(error.strValue);
    case CArgumentError::missingBatchInput:
        return "missing INPUT: -o takes the files to treat";
    case CArgumentError::standardInputInBatch:
        return "'-' cannot be an INPUT with -o: each result is named after its input";
    case CArgumentError::missingFiles:
        // nFiles is the number of file names given: with none both are missing, otherwise just the
        // output.
        return error.nFiles == 0 ? "missing INPUT.bmp and OUTPUT.bmp" : "missing OUTPUT.bmp";
    case CArgumentError::unexpectedArgument:
        return "unexpected argument " + QuotedName(error.strValue);
    case CArgumentError::outputExtensionUnknown:
        return "cannot write " + QuotedName(error.strValue) +
               ": its extension names no format this program writes (.bmp, .png, .jpg, .jpeg, .tif or .tiff)";
    case CArgumentError::formatMismatch:
        return std::string("--format ") + FormatTitle(error.eFormat) + " does not match the extension of " +
               QuotedName(error.strValue);
    }
    // Unlike the functions above, this one is called only when there is an error, so a result
    // without a case still gets a text rather than an empty string.
    return "the command line cannot be run";
}
