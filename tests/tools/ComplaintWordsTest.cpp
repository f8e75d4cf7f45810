// corvane-apply's own words for what the libraries return: the whole
// complaint for a few outcomes of each kind, read as a user reads them.

#include "tools/FailureText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <string>

namespace {

// Sets only the two names and leaves the rest of the job at its defaults. A name of "-" stands for
// a standard stream, which the expected words give without quotes.
CFileJob Job(const std::string& input, const std::string& output)
{
    CFileJob job;
    job.strInput = input;
    job.strOutput = output;
    return job;
}

// An osError of 0 means the system reported no error, so the words need a reason of their own:
// inputNotRead with 0 is expected as "it became shorter while it was read".
CFileOutcome Failure(CFileOutcome::Result result, int osError = 0) { return CFileOutcome::Failure(result, osError); }

// The result alone says only that the effect did not take the picture; eEffect picks the reason
// after the colon.
CFileOutcome NotTreated(SkinEffectResult effect)
{
    CFileOutcome outcome = Failure(CFileOutcome::notTreated);
    outcome.eEffect = effect;
    return outcome;
}

// least and most matter only for options that take a number. What a few errors need besides, such
// as possibilities, eFormat or nFiles, the test sets on the returned error.
CArgumentError Argument(CArgumentError::Result result, const std::string& option, const std::string& value,
                        int least = 0, int most = 0)
{
    CArgumentError error;
    error.nResult = result;
    error.strOption = option;
    error.strValue = value;
    error.nLeast = least;
    error.nMost = most;
    return error;
}

}  // namespace

// Each complaint is compared whole, without the program's name in front or a newline at the end,
// so any change of wording has to be made here too. The texts for ENOENT, EACCES and ENOSPC are
// the C library's in English.
TEST(ComplaintWordsTest, EachOutcomeIsSaidInTheToolsOwnWords)
{
    // Counts of four and seven digits, so that the words show one separator and two: 5,054 and
    // 2,100,054.
    CFileOutcome cutShort = Failure(CFileOutcome::inputCutShort);
    cutShort.bmpRead.nFileBytesHeld = 5054;
    cutShort.bmpRead.nFileBytesNeeded = 2100054;
    // The limit of 100 is quoted in the words, and a refusal beyond the bounds also names the
    // option that lifts them.
    CFileOutcome beyond = Failure(CFileOutcome::pictureRefused);
    beyond.codec = CCodecOutcome::Failure(CCodecOutcome::tooManyScans, PictureFormat::Jpeg);
    beyond.codec.nLimit = 100;
    beyond.codec.bBeyondBounds = true;
    CFileOutcome notBmp = Failure(CFileOutcome::bmpRefused);
    notBmp.bmpRead.nResult = CDibReadOutcome::tooShortForHeaders;
    notBmp.bmpRead.nFileBytesHeld = 12;
    // EFBIG is expected in the tool's own words, not the system's. With bOutputKept the complaint
    // ends by saying that the file was not changed.
    CFileOutcome limit = Failure(CFileOutcome::bmpNotWritten, EFBIG);
    limit.bmpWrite.nResult = CDibWriteOutcome::fileError;
    limit.bOutputKept = true;
    // The output is named out.bmp, yet the words say PNG: the format comes from the codec's
    // outcome, not from the file's extension.
    CFileOutcome encoding = Failure(CFileOutcome::pictureNotEncoded);
    encoding.codec = CCodecOutcome::Failure(CCodecOutcome::noMemoryForFile, PictureFormat::Png);
    CFileOutcome full = Failure(CFileOutcome::outputNotWritten, ENOSPC);

    const CFileJob files = Job("in.bmp", "out.bmp");
    // One job serves both directions: a failure to read names standard input, a failure to write
    // standard output.
    const CFileJob streams = Job("-", "-");
    const struct {
        CFileJob job;
        CFileOutcome outcome;
        // Empty for a success, which has nothing to complain of.
        std::string words;
    } cases[] = {
        {files, CFileOutcome(), ""},
        {files, NotTreated(SkinEffectResult::NotPlain24Bit), "cannot treat 'in.bmp': it is not 24-bit colour"},
        {streams, NotTreated(SkinEffectResult::TopDown),
         "cannot treat standard input: its 24-bit rows are stored top-down, and only bottom-up ones are treated"},
        {files, NotTreated(SkinEffectResult::OutOfMemory),
         "cannot treat 'in.bmp': there is not enough memory for the effect"},
        {files, Failure(CFileOutcome::inputNotOpened, ENOENT), "cannot open 'in.bmp': No such file or directory"},
        {files, Failure(CFileOutcome::inputNotRead), "cannot read 'in.bmp': it became shorter while it was read"},
        {files, notBmp, "cannot read 'in.bmp': the file holds 12 bytes, too few for the headers of a BMP file"},
        {files, cutShort,
         "cannot read 'in.bmp': the file holds 5,054 bytes, but its header needs 2,100,054 (--accept-short-input "
         "reads the missing bytes as 0)"},
        {streams, beyond,
         "cannot read standard input: it holds more than 100 scans (--no-size-limits reads it all the same)"},
        {files, Failure(CFileOutcome::noPixels), "cannot read 'in.bmp': the image has no pixels"},
        {streams, Failure(CFileOutcome::outputNotOpened, EACCES), "cannot write standard output: Permission denied"},
        {files, limit, "cannot write 'out.bmp': file size limit exceeded; the file was not changed"},
        {files, encoding, "cannot write 'out.bmp': not enough memory for the PNG file"},
        {files, full, "cannot write 'out.bmp': No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(DescribeFileFailure(c.job, c.outcome), c.words);
    }
}

// A range up to INT_MAX is said as "0 or more", any other with both ends, as in "from 1 to 20".
TEST(ComplaintWordsTest, EachRefusedCommandLineIsSaidWithItsOptionAndRange)
{
    CArgumentError ambiguous = Argument(CArgumentError::ambiguousOption, "--s", "");
    ambiguous.possibilities = {"--smoothness", "--seed"};
    // Here strValue holds the output's name, while the format asked for is in eFormat.
    CArgumentError mismatch = Argument(CArgumentError::formatMismatch, "--format", "out.jpg");
    mismatch.eFormat = PictureFormat::Png;
    // With one file given only the output is missing; the case that leaves nFiles alone expects
    // both names.
    CArgumentError one = Argument(CArgumentError::missingFiles, "", "");
    one.nFiles = 1;
    const struct {
        CArgumentError error;
        std::string words;
    } cases[] = {
        {Argument(CArgumentError::valueOutOfRange, "--detail", "0", 1, 20),
         "--detail must be a whole number from 1 to 20, not '0'"},
        {Argument(CArgumentError::valueOutOfRange, "--runs", "-1", 0, INT_MAX),
         "--runs must be a whole number, 0 or more, not '-1'"},
        {Argument(CArgumentError::missingValue, "--quality", "", 1, 100),
         "--quality needs a value: a whole number from 1 to 100"},
        {Argument(CArgumentError::missingValue, "-o", ""), "-o needs a value: the folder for the results"},
        {Argument(CArgumentError::invalidShortOption, "-x", ""), "invalid option -- 'x'"},
        {ambiguous, "option '--s' is ambiguous; possibilities: '--smoothness' '--seed'"},
        {Argument(CArgumentError::unknownFormat, "--format", "gif"),
         "--format must be bmp, png, jpeg or tiff, not 'gif'"},
        {mismatch, "--format PNG does not match the extension of 'out.jpg'"},
        {Argument(CArgumentError::missingFiles, "", ""), "missing INPUT.bmp and OUTPUT.bmp"},
        {one, "missing OUTPUT.bmp"},
        {Argument(CArgumentError::outputExtensionUnknown, "", "out.gif"),
         "cannot write 'out.gif': its extension names no format this program writes (.bmp, .png, .jpg, .jpeg, .tif "
         "or .tiff)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(DescribeArgumentError(c.error), c.words);
    }
}
