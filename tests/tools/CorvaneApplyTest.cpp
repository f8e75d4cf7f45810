#include "effect/SkinEffect.h"
#include "platform/1-core/File.h"

#include "tests/support/DiskLimits.h"
#include "tests/support/FifoReader.h"
#include "tests/support/SpawnedProcess.h"
#include "tests/tools/CorvaneApplyFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

TEST_F(CorvaneApplyTest, RefusesBadArgumentsWithExitCodeTwo)
{
    const CArgumentError::Result range = CArgumentError::valueOutOfRange;
    const CArgumentError::Result missing = CArgumentError::missingValue;
    const int most = std::numeric_limits<int>::max();
    const BadArguments cases[] = {
        {{"--detail", "0", "a.bmp", "b.bmp"}, range, "--detail", "0", 1, 20},
        {{"--detail", "21", "a.bmp", "b.bmp"}, range, "--detail", "21", 1, 20},
        {{"--detail", "five", "a.bmp", "b.bmp"}, range, "--detail", "five", 1, 20},
        {{"--detail=2.5", "a.bmp", "b.bmp"}, range, "--detail", "2.5", 1, 20},
        {{"--smoothness", "10", "a.bmp", "b.bmp"}, range, "--smoothness", "10", 0, 9},
        {{"--smoothness", "-1", "a.bmp", "b.bmp"}, range, "--smoothness", "-1", 0, 9},
        {{"--center-weight", "0", "a.bmp", "b.bmp"}, range, "--center-weight", "0", 1, 100},
        {{"--center-weight", "101", "a.bmp", "b.bmp"}, range, "--center-weight", "101", 1, 100},
        {{"--runs", "-1", "a.bmp", "b.bmp"}, range, "--runs", "-1", 0, most},
        {{"--runs", "1e3", "a.bmp", "b.bmp"}, range, "--runs", "1e3", 0, most},
        {{"--runs", "99999999999999999999999", "a.bmp", "b.bmp"}, range, "--runs", "99999999999999999999999", 0, most},
        {{"a.bmp", "b.bmp", "--detail"}, missing, "--detail", "", 1, 20},
        {{"--threads", "0", "a.bmp", "b.bmp"}, range, "--threads", "0", 1, 1024},
        {{"--threads", "1025", "a.bmp", "b.bmp"}, range, "--threads", "1025", 1, 1024},
        {{"--threads=", "a.bmp", "b.bmp"}, range, "--threads", "", 1, 1024},
        {{"--colour", "3", "a.bmp", "b.bmp"}, CArgumentError::unknownOption, "--colour", ""},
        {{"a.bmp"}, CArgumentError::missingFiles, "", ""},
        {{}, CArgumentError::missingFiles, "", ""},
        {{"a.bmp", "b.bmp", "c.bmp"}, CArgumentError::unexpectedArgument, "", "c.bmp"},
    };
    for (const BadArguments& bad : cases) {
        std::string shown;
        for (const std::string& argument : bad.arguments)
            shown += argument + " ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(Run(bad.arguments).exitCode, 2);
        ExpectRefusal(bad);
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{});
}

TEST_F(CorvaneApplyTest, HelpPrintsTheUsage)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        const RunResult result = Run({option});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_NE(result.out.find("usage: corvane-apply [--detail N] [--smoothness N] [--center-weight PERCENT] "
                                  "[--runs N] INPUT.bmp OUTPUT.bmp"),
                  std::string::npos);
        EXPECT_NE(result.out.find("--accept-short-input"), std::string::npos);
        EXPECT_NE(result.out.find("--threads N               run the effect on at most N threads, 1 to 1024"),
                  std::string::npos);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(CorvaneApplyTest, HelpThatCannotBeWrittenFails)
{
    const RunResult result = Run({"--help"}, "", "/dev/full");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("No space left on device"), std::string::npos) << result.err;
}

TEST_F(CorvaneApplyTest, UnreadableInputFailsAndLeavesTheOutputAlone)
{
    const std::string output = Path("out.bmp");
    WriteFileBytes(output, {1, 2, 3});
    const std::string notBmp = Path("notes.bmp");
    WriteFileBytes(notBmp, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!'});
    const struct {
        std::string input;
        CFileOutcome::Result result;
        int osError;
        CDibReadOutcome::Result bmpRead;
    } cases[] = {
        {Path("missing.bmp"), CFileOutcome::inputNotOpened, ENOENT, CDibReadOutcome::read},
        {notBmp, CFileOutcome::bmpRefused, 0, CDibReadOutcome::notBitmap},
        {m_dir.string(), CFileOutcome::inputNotRead, EISDIR, CDibReadOutcome::read},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const RunResult result = Run({c.input, output});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(ReadFileBytes(output), (std::vector<BYTE>{1, 2, 3}));
        const JobOutcome outcome = Outcome({c.input, output});
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.osError, c.osError);
        EXPECT_EQ(outcome.bmpRead, c.bmpRead);
        EXPECT_EQ(ReadFileBytes(output), (std::vector<BYTE>{1, 2, 3}));
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"notes.bmp", "out.bmp"}));
}

TEST_F(CorvaneApplyTest, EightBitImageIsRefusedByTheEffectButRewrittenWithNoRuns)
{
    const BmpRecipe recipe = Indexed8(5, 3, 256);
    const std::string input = Path("grey.bmp");
    WriteFileBytes(input, BuildBmp(recipe));
    const std::string output = Path("out.bmp");

    RunResult result = Run({input, output});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(fs::exists(output));
    JobOutcome outcome = Outcome({input, output});
    EXPECT_EQ(outcome.result, CFileOutcome::notTreated);
    EXPECT_EQ(outcome.effect, SkinEffectResult::NotPlain24Bit);
    EXPECT_FALSE(fs::exists(output));

    // Read from '-' alike.
    const std::string fromInput = "exec <" + ShellQuoted(input) + "; ";
    result = Run({"-", output}, fromInput);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(fs::exists(output));
    outcome = Outcome({"-", output}, fromInput);
    EXPECT_EQ(outcome.result, CFileOutcome::notTreated);
    EXPECT_EQ(outcome.effect, SkinEffectResult::NotPlain24Bit);
    EXPECT_FALSE(fs::exists(output));

    result = Run({"--runs", "0", input, output});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFileBytes(output), Expected(input, 5, 2, 40, 0));
    EXPECT_EQ(ReadFileBytes(output).size(), 14 + 40 + 1024 + 24u);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"grey.bmp", "out.bmp"}));
}

TEST_F(CorvaneApplyTest, InputAndOutputMayBeTheSameFile)
{
    const std::string path = MakeInput("photo.bmp", 23, 14, 99);
    const std::vector<BYTE> expected = Expected(path, 7, 3, 55, 2);
    const RunResult result =
        Run({"--detail", "7", "--smoothness", "3", "--center-weight", "55", "--runs", "2", path, path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFileBytes(path), expected);
    EXPECT_EQ(Listing(), std::vector<std::string>{"photo.bmp"});
    // Copied as it is onto itself, through the temporary file.
    EXPECT_EQ(Run({"--runs", "0", path, path}).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(path), expected);
    EXPECT_EQ(Listing(), std::vector<std::string>{"photo.bmp"});
}

TEST_F(CorvaneApplyTest, UnwritableOutputFailsAndKeepsWhatWasThere)
{
    const std::string input = MakeInput("photo.bmp", 9, 9, 3);
    WriteFileBytes(Path("plain-file"), {7});
    fs::create_directory(Path("occupied"));
    WriteFileBytes(Path("occupied/keep"), {8});
    const struct {
        std::string output;
        int osError;
    } cases[] = {
        {Path("no-such-dir/out.bmp"), ENOENT}, {Path("plain-file/out.bmp"), ENOTDIR}, {Path("occupied"), EISDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const RunResult result = Run({input, c.output});
        EXPECT_EQ(result.exitCode, 1);
        const JobOutcome outcome = Outcome({input, c.output});
        EXPECT_EQ(outcome.result, CFileOutcome::outputNotOpened);
        EXPECT_EQ(outcome.osError, c.osError);
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"occupied", "photo.bmp", "plain-file"}));
    EXPECT_EQ(ReadFileBytes(Path("occupied/keep")), std::vector<BYTE>{8});
}

TEST_F(CorvaneApplyTest, WriteThatFailsHalfwayKeepsTheOldOutput)
{
    // A file size limit of 8 KiB makes the write of a 60 x 60 picture fail
    // with EFBIG halfway through, once the signal that would end the
    // program is ignored.
    const std::string input = MakeInput("photo.bmp", 60, 60, 4);
    const std::string output = Path("out.bmp");
    WriteFileBytes(output, {6, 6});
    const std::string limit = "trap '' XFSZ; ulimit -f 8; ";
    const RunResult result = Run({input, output}, limit);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(ReadFileBytes(output), (std::vector<BYTE>{6, 6}));
    const JobOutcome outcome = Outcome({input, output}, limit);
    EXPECT_EQ(outcome.result, CFileOutcome::bmpNotWritten);
    EXPECT_EQ(outcome.osError, EFBIG);
    EXPECT_TRUE(outcome.outputKept);
    EXPECT_EQ(ReadFileBytes(output), (std::vector<BYTE>{6, 6}));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"out.bmp", "photo.bmp"}));
}

TEST_F(CorvaneApplyTest, ReadOnlyFolderKeepsItsOutput)
{
    // Permissions do not hold back the superuser, so as root the program
    // runs as nobody. Everything it needs is in the test's folder, opened to
    // others, so that no folder above the build stands in its way.
    std::string program = ShellQuoted(CORVANE_APPLY_PATH);
    std::string library = ShellQuoted(CORVANE_APPLY_OUTCOME_PATH);
    std::string setup;
    if (::geteuid() == 0) {
        fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        fs::copy_file(CORVANE_APPLY_PATH, Path("corvane-apply"));
        fs::copy_file(CORVANE_APPLY_OUTCOME_PATH, Path("corvane-apply-outcome"));
        program = "setpriv --reuid=nobody --regid=nogroup --clear-groups " + ShellQuoted(Path("corvane-apply"));
        library = "setpriv --reuid=nobody --regid=nogroup --clear-groups " + ShellQuoted(Path("corvane-apply-outcome"));
        // The leak checker of the sanitizer build reads its suppressions as
        // the user it runs as.
        if (const char* pszLeakOptions = std::getenv("LSAN_OPTIONS")) {
            std::string options = pszLeakOptions;
            const std::string key = "suppressions=";
            if (const std::size_t at = options.find(key); at != std::string::npos) {
                const std::size_t end = options.find(':', at);
                const std::string file = options.substr(at + key.size(), end - at - key.size());
                fs::copy_file(file, Path("lsan.supp"));
                options.replace(at + key.size(), file.size(), Path("lsan.supp"));
                setup = "export LSAN_OPTIONS=" + ShellQuoted(options) + "; ";
            }
        }
    }
    const std::string input = MakeInput("photo.bmp", 9, 9, 3);
    fs::create_directory(Path("locked"));
    const std::string output = Path("locked/out.bmp");
    WriteFileBytes(output, {4, 5});
    fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const RunResult result = RunProgram(program, {input, output}, setup);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(ReadFileBytes(output), (std::vector<BYTE>{4, 5}));
    JobOutcome outcome = Outcome({input, output}, setup, "", library);
    EXPECT_EQ(outcome.result, CFileOutcome::outputNotOpened);
    EXPECT_EQ(outcome.osError, EACCES);
    EXPECT_EQ(ReadFileBytes(output), (std::vector<BYTE>{4, 5}));
    EXPECT_EQ(FolderListing(Path("locked")), std::vector<std::string>{"out.bmp"});

    // A file made read-only is kept from being written just the same, even
    // in a folder that lets it be replaced.
    fs::create_directory(Path("open"));
    fs::permissions(Path("open"), fs::perms::all);
    const std::string readOnly = Path("open/out.bmp");
    WriteFileBytes(readOnly, {6, 7});
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const RunResult refused = RunProgram(program, {input, readOnly}, setup);
    EXPECT_EQ(refused.exitCode, 1);
    outcome = Outcome({input, readOnly}, setup, "", library);
    EXPECT_EQ(outcome.result, CFileOutcome::outputNotOpened);
    EXPECT_EQ(outcome.osError, EACCES);
    EXPECT_EQ(ReadFileBytes(readOnly), (std::vector<BYTE>{6, 7}));
    EXPECT_EQ(FolderListing(Path("open")), std::vector<std::string>{"out.bmp"});
}

TEST_F(CorvaneApplyTest, OutputIsTheEffectByteForByte)
{
    struct Case {
        int width;
        int height;
        int detail;
        int smoothness;
        int percent;
        int runs;
    };
    const Case cases[] = {
        {1, 1, 5, 2, 40, 1},    {1, 1, 20, 0, 1, 3},     {2, 3, 1, 9, 100, 2}, {17, 5, 13, 4, 37, 1},
        {64, 31, 20, 9, 12, 3}, {100, 1, 8, 1, 99, 2},   {3, 50, 5, 6, 50, 1}, {41, 29, 16, 2, 40, 4},
        {6, 3, 20, 0, 40, 3},   {255, 97, 11, 7, 63, 2},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " detail " + std::to_string(c.detail) +
                     " smoothness " + std::to_string(c.smoothness) + " percent " + std::to_string(c.percent) +
                     " runs " + std::to_string(c.runs));
        const std::string input = MakeInput("in.bmp", c.width, c.height, seed++);
        const std::string output = Path("out.bmp");
        const RunResult result =
            Run({"--detail", std::to_string(c.detail), "--smoothness=" + std::to_string(c.smoothness),
                 "--center-weight", std::to_string(c.percent), "--runs", std::to_string(c.runs), input, output});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ReadFileBytes(output), Expected(input, c.detail, c.smoothness, c.percent, c.runs));
    }
    const std::string input = MakeInput("in.bmp", 30, 20, 77);
    const RunResult defaults = Run({input, Path("out.bmp")});
    ASSERT_EQ(defaults.exitCode, 0) << defaults.err;
    EXPECT_EQ(ReadFileBytes(Path("out.bmp")), Expected(input, 5, 2, 40, 1));
}

// Large enough for the effect to take 16 threads, and tall enough for each
// to get several bands; the limit's own bounds, 1 and 1024, are among them.
TEST_F(CorvaneApplyTest, EveryThreadCountGivesTheSameBytes)
{
    const std::string input = MakeInput("in.bmp", 1201, 899, 5);
    const std::vector<BYTE> expected = Expected(input, 9, 3, 40, 2);
    for (const int threads : {1, 2, 3, 7, 16, 1024}) {
        SCOPED_TRACE("--threads " + std::to_string(threads));
        const RunResult result = Run({"--threads", std::to_string(threads), "--detail", "9", "--smoothness", "3",
                                      "--runs", "2", input, Path("out.bmp")});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ReadFileBytes(Path("out.bmp")), expected);
    }
}

// A file that is cut short or fails while its bits are read, after its
// length was taken, is told in the same words whether the run draws ahead
// and writes behind on threads of its own or not, and nothing reaches the
// output: a new one never comes into being, an old one keeps its bytes,
// standard output stays empty, no temporary file stays behind. A cut that
// leaves enough to read the rest as 0 gives the same picture with
// --accept-short-input.
TEST_F(CorvaneApplyTest, ReadThatFailsPartWayIsToldAlikeForEveryThreadCountAndWritesNothing)
{
    struct Case {
        const char* name;
        std::size_t end;
        bool fails;
        bool acceptShort;
        // What the reading came to, and the reader's outcome and errno.
        CFileOutcome::Result result;
        CDibReadOutcome::Result bmpRead;
        int osError;
    };
    // The larger picture's bits are read in pieces on several threads.
    for (const auto& [width, height] : {std::pair{1000, 700}, std::pair{3000, 1200}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const std::size_t kBits = std::size_t{3} * width * height;
        const Case cases[] = {
            {"cut after a few rows", 54 + 5000, false, true, CFileOutcome::bmpRefused, CDibReadOutcome::fileCutShort,
             0},
            {"cut past the half", 54 + kBits / 2 + 3000, false, false, CFileOutcome::inputCutShort,
             CDibReadOutcome::read, 0},
            {"cut past the half, read with zeros", 54 + kBits / 2 + 3000, false, true, CFileOutcome::treated,
             CDibReadOutcome::read, 0},
            {"failing after a megabyte", 54 + 1024 * 1024, true, true, CFileOutcome::bmpRefused,
             CDibReadOutcome::systemError, EIO},
            {"failing at the last byte", 54 + kBits - 1, true, false, CFileOutcome::bmpRefused,
             CDibReadOutcome::systemError, EIO},
        };
        const std::string input = MakeInput("in.bmp", width, height, 3);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::string setup = "export LD_PRELOAD=" + ShellQuoted(CORVANE_CUT_READ_PRELOAD) +
                                " ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" CORVANE_TEST_READ_FILE=" +
                                ShellQuoted(input) + " CORVANE_TEST_READ_END=" + std::to_string(c.end) + "; ";
            if (c.fails)
                setup += "export CORVANE_TEST_READ_FAILS=1; ";
            const std::vector<std::string> accept =
                c.acceptShort ? std::vector<std::string>{"--accept-short-input"} : std::vector<std::string>{};
            auto argumentsOf = [&](int threads, const std::string& output) {
                std::vector<std::string> arguments{"--threads", std::to_string(threads)};
                arguments.insert(arguments.end(), accept.begin(), accept.end());
                arguments.push_back(input);
                arguments.push_back(output);
                return arguments;
            };
            auto run = [&](int threads, const std::string& output, const std::string& stdoutTarget = "") {
                return Run(argumentsOf(threads, output), setup, stdoutTarget);
            };
            const RunResult plain = run(1, Path("plain.bmp"));
            const bool applied = c.result == CFileOutcome::treated;
            EXPECT_EQ(plain.exitCode, applied ? 0 : 1) << plain.err;
            const JobOutcome outcome = Outcome(argumentsOf(1, Path("plain.bmp")), setup);
            EXPECT_EQ(outcome.result, c.result);
            EXPECT_EQ(outcome.bmpRead, c.bmpRead);
            EXPECT_EQ(outcome.bmpReadOsError, c.osError);
            for (const int threads : {2, 4}) {
                SCOPED_TRACE(std::to_string(threads) + " threads");
                const RunResult threaded = run(threads, Path("new.bmp"));
                EXPECT_EQ(threaded.exitCode, plain.exitCode);
                EXPECT_EQ(threaded.err, plain.err);
                WriteFileBytes(Path("old.bmp"), {6, 6});
                EXPECT_EQ(run(threads, Path("old.bmp")).err, plain.err);
                EXPECT_EQ(run(threads, "-", Path("stdout.bmp")).err, plain.err);
                if (applied) {
                    EXPECT_EQ(ReadFileBytes(Path("new.bmp")), ReadFileBytes(Path("plain.bmp")));
                    EXPECT_EQ(ReadFileBytes(Path("old.bmp")), ReadFileBytes(Path("plain.bmp")));
                    EXPECT_EQ(ReadFileBytes(Path("stdout.bmp")), ReadFileBytes(Path("plain.bmp")));
                } else {
                    EXPECT_FALSE(fs::exists(Path("new.bmp")));
                    EXPECT_EQ(ReadFileBytes(Path("old.bmp")), (std::vector<BYTE>{6, 6}));
                    EXPECT_EQ(ReadFileBytes(Path("stdout.bmp")), std::vector<BYTE>{});
                    EXPECT_EQ(Listing(), (std::vector<std::string>{"in.bmp", "old.bmp", "stdout.bmp"}));
                }
                fs::remove(Path("new.bmp"));
            }
            fs::remove(Path("plain.bmp"));
        }
    }
}

// With more than one thread the BMP output is written while the last run
// works, row by row as the run makes them final: the file is the effect's,
// also for several runs and for a short input read with zeros, and a write
// that fails halfway leaves the old output as it was.
TEST_F(CorvaneApplyTest, OutputWrittenDuringTheLastRunIsTheEffectsAndKeepsTheOldOneOnFailure)
{
    struct Case {
        const char* name;
        int threads;
        int runs;
        std::size_t bytesCut;
        const char* setup;
    };
    const Case cases[] = {
        {"two threads", 2, 1, 0, ""},
        {"seven threads, two runs", 7, 2, 0, ""},
        {"short input", 4, 1, 100000, ""},
        {"write that fails halfway", 3, 1, 0, "trap '' XFSZ; ulimit -f 200; "},
    };
    const std::string whole = MakeInput("whole.bmp", 500, 300, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<BYTE> bytes = ReadFileBytes(whole);
        bytes.resize(bytes.size() - c.bytesCut);
        const std::string input = Path("in.bmp");
        WriteFileBytes(input, bytes);
        const std::string output = Path("out.bmp");
        WriteFileBytes(output, {6, 6});
        const RunResult result = Run({"--threads", std::to_string(c.threads), "--runs", std::to_string(c.runs),
                                      "--accept-short-input", input, output},
                                     c.setup);
        if (*c.setup == '\0') {
            ASSERT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(ReadFileBytes(output), Expected(input, 5, 2, 40, c.runs));
        } else {
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_EQ(ReadFileBytes(output), (std::vector<BYTE>{6, 6}));
            const JobOutcome outcome = Outcome({"--threads", std::to_string(c.threads), "--runs",
                                                std::to_string(c.runs), "--accept-short-input", input, output},
                                               c.setup);
            EXPECT_EQ(outcome.result, CFileOutcome::bmpNotWritten);
            EXPECT_EQ(outcome.osError, EFBIG);
            EXPECT_TRUE(outcome.outputKept);
            EXPECT_EQ(ReadFileBytes(output), (std::vector<BYTE>{6, 6}));
        }
        EXPECT_EQ(Listing(), (std::vector<std::string>{"in.bmp", "out.bmp", "whole.bmp"}));
    }
}

// What strace's read lines say was read from the descriptor whose first read
// took a BMP file's 54 header bytes, after those.
std::uintmax_t BytesReadAfterTheHeaders(const std::string& calls)
{
    std::istringstream lines(calls);
    std::string line;
    std::string prefix;
    std::uintmax_t total = 0;
    while (std::getline(lines, line)) {
        if (prefix.empty()) {
            const std::size_t at = line.find(", \"BM");
            if (line.rfind("read(", 0) == 0 && at != std::string::npos)
                prefix = line.substr(0, at + 2);
            continue;
        }
        // Once the input is closed its descriptor may be another file's
        // (the processors' idle times are read after the picture).
        const std::string descriptor = prefix.substr(5, prefix.find(',') - 5);
        if (line.rfind("close(" + descriptor + ")", 0) == 0)
            break;
        if (line.rfind(prefix.substr(0, prefix.size() - 1), 0) != 0)
            continue;
        const std::size_t equals = line.rfind(") = ");
        if (equals != std::string::npos)
            total += std::stoull(line.substr(equals + 4));
    }
    return total;
}

// A file that would be written back as it is goes from file to file inside
// the kernel, in one call for a file this size, and is never read into the
// program; any other goes the long way and is written as it always was.
TEST_F(CorvaneApplyTest, RunsZeroCopiesInTheKernelWhatIsWrittenBackAsItIs)
{
    if (std::system("command -v strace >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace is not installed; it shows which calls copy the file";
    const std::string asWritten = MakeInput("photo.bmp", 301, 203, 8);
    const std::string reserved = Path("reserved.bmp");
    WriteFileBytes(reserved, BuildBmp(Picture24(301, 203)));
    const struct {
        std::string input;
        bool inKernel;
    } cases[] = {{asWritten, true}, {reserved, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string output = Path("out.bmp");
        const std::string log = Path("calls.txt");
        const RunResult result = RunProgram("strace -o " + ShellQuoted(log) + " -e trace=copy_file_range,read,close " +
                                                ShellQuoted(CORVANE_APPLY_PATH),
                                            {"--runs", "0", c.input, output},
                                            // The leak check cannot run under ptrace; every other
                                            // run of the program makes it.
                                            "export ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"; ");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ReadFileBytes(output), Expected(c.input, 5, 2, 40, 0));
        const std::string calls = ReadFileText(log);
        const std::string wholeCopy =
            ", " + std::to_string(fs::file_size(c.input)) + ", 0) = " + std::to_string(fs::file_size(c.input));
        EXPECT_EQ(calls.find(wholeCopy) != std::string::npos, c.inKernel) << calls;
        // The long way reads every byte after the headers into the program,
        // from the descriptor that read the file's first bytes.
        EXPECT_EQ(BytesReadAfterTheHeaders(calls), c.inKernel ? 0 : fs::file_size(c.input) - 54) << calls;
        fs::remove(output);
        fs::remove(log);
    }
}

// A FIFO is no file to copy as it is: --runs 0 reads it the long way, and
// its writer loses no byte.
TEST_F(CorvaneApplyTest, RunsZeroReadsAFifoInputToItsEnd)
{
    const std::string input = MakeInput("photo.bmp", 200, 150, 12);
    const std::string fifo = Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const RunResult result =
        Run({"--runs", "0", fifo, Path("out.bmp")}, "cat " + ShellQuoted(input) + " >" + ShellQuoted(fifo) + " & ");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFileBytes(Path("out.bmp")), ReadFileBytes(input));
}

// A 24-bit 2 x 2 picture: 54 bytes of headers and 16 of bits, 70 in all.
std::vector<BYTE> SeventyByteFile() { return BuildBmp(Plain24(2, 2)); }

TEST_F(CorvaneApplyTest, InputThatEndsEarlyIsRefusedAndNothingWritten)
{
    const std::vector<BYTE> whole = SeventyByteFile();
    ASSERT_EQ(whole.size(), 70u);
    struct Case {
        std::string name;
        std::vector<BYTE> bytes;
        // What the file holds against what its header declares; 0: not yet
        // known, the file ending inside its headers.
        std::uint64_t holds;
        std::uint64_t needs;
    };
    std::vector<Case> cases;
    // Cut anywhere in the info header, at the end of the header block, and
    // one byte short of the bits.
    for (std::size_t length : {23, 30, 53, 54, 55, 62, 69})
        cases.push_back({"cut at " + std::to_string(length),
                         std::vector<BYTE>(whole.begin(), whole.begin() + static_cast<long>(length)), length, 0});
    // bits that begin at the end of the file, and past it
    for (long offBits : {70, 200}) {
        BmpRecipe recipe = Plain24(2, 2);
        recipe.gapBytes = 16;
        recipe.bits.clear();
        recipe.offBitsOverride = offBits;
        cases.push_back(
            {"bits at " + std::to_string(offBits), BuildBmp(recipe), 70, static_cast<std::uint64_t>(offBits + 16)});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = Path("short.bmp");
        WriteFileBytes(input, c.bytes);
        RunResult result = Run({input, Path("out.bmp")});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(Listing(), std::vector<std::string>{"short.bmp"});
        const JobOutcome outcome = Outcome({input, Path("out.bmp")});
        EXPECT_NE(outcome.result, CFileOutcome::treated);
        EXPECT_EQ(outcome.bytesHeld, c.holds);
        if (c.needs != 0) {
            EXPECT_EQ(outcome.bytesNeeded, c.needs);
        }
        EXPECT_EQ(Listing(), std::vector<std::string>{"short.bmp"});
        // The same file as INPUT and OUTPUT keeps the evidence.
        result = Run({input, input});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(ReadFileBytes(input), c.bytes);
        EXPECT_EQ(Listing(), std::vector<std::string>{"short.bmp"});
    }
}

// Too little of the file is there for --accept-short-input to read the rest
// as 0: the window program refuses it as well, and nothing large is
// allocated for it.
TEST_F(CorvaneApplyTest, SixtyBytesThatDeclareTwoGigabytesWriteNothing)
{
    BmpRecipe recipe = Plain24(2, 2);
    recipe.width = 20000;
    recipe.height = 35000;
    recipe.bits = CountingBytes(6);
    const std::string input = Path("short.bmp");
    WriteFileBytes(input, BuildBmp(recipe));
    ASSERT_EQ(ReadFileBytes(input).size(), 60u);
    for (bool bAccept : {false, true}) {
        SCOPED_TRACE(bAccept ? "accepting short input" : "refusing short input");
        std::vector<std::string> arguments = {input, Path("out.bmp")};
        if (bAccept)
            arguments.insert(arguments.begin(), "--accept-short-input");
#if defined(__SANITIZE_ADDRESS__)
        const char* pszOptions = std::getenv("ASAN_OPTIONS");
        const std::string setup =
            "export ASAN_OPTIONS=" +
            ShellQuoted(std::string(pszOptions ? pszOptions : "") + ":max_allocation_size_mb=16") + "; ";
#else
        const std::string setup = "ulimit -v 100000; ";
#endif
        const RunResult result = Run(arguments, setup);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(Listing(), std::vector<std::string>{"short.bmp"});
        // The reader refuses it, with or without the option: it would not
        // help, so it is not offered.
        const JobOutcome outcome = Outcome(arguments, setup);
        EXPECT_EQ(outcome.result, CFileOutcome::bmpRefused);
        EXPECT_EQ(outcome.bmpRead, CDibReadOutcome::fileCutShort);
        EXPECT_EQ(outcome.bytesHeld, 60u);
        EXPECT_EQ(outcome.bytesNeeded, 2100000054u);
        EXPECT_EQ(Listing(), std::vector<std::string>{"short.bmp"});
    }
}

// Each file that is no BMP picture that can be read, built byte by byte, and
// the whole complaint it must bring.
TEST_F(CorvaneApplyTest, BrokenFilesSayWhatIsWrongWithThem)
{
    using namespace std::string_view_literals;
    const auto text = [](std::string_view bytes) { return std::vector<BYTE>(bytes.begin(), bytes.end()); };
    const auto bmp = [](const auto& change) {
        BmpRecipe recipe = Plain24(2, 2);
        change(recipe);
        return BuildBmp(recipe);
    };
    const std::vector<BYTE> good = bmp([](BmpRecipe&) {});
    const std::string notBm = "not a BMP file (it does not start with \"BM\")";
    const struct {
        const char* name;
        std::vector<BYTE> bytes;
        std::string message;
    } cases[] = {
        {"V5 header", bmp([](BmpRecipe& r) { r.infoSize = 124; }),
         "info header is 124 bytes; only the 40-byte header is read (convert IN BMP3:OUT turns it into one)"},
        {"core header", bmp([](BmpRecipe& r) { r.infoSize = 12; }),
         "info header is 12 bytes; only the 40-byte header is read (convert IN BMP3:OUT turns it into one)"},
        {"no header of any kind", bmp([](BmpRecipe& r) { r.infoSize = 7777; }),
         "info header is 7,777 bytes; only the 40-byte header is read"},
        {"GIF", text("GIF89a\x02\0\x02\0\x80\0\0\0\0\0"sv), "not a BMP file (it starts with the bytes of a GIF image)"},
        {"WebP", text("RIFF\x24\0\0\0WEBPVP8 \0\0"sv), "not a BMP file (it starts with the bytes of a WebP image)"},
        {"WAVE, which is RIFF too", text("RIFF\x24\0\0\0WAVEfmt \0\0"sv), notBm},
        {"PDF", text("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n"sv), "not a BMP file (it starts with the bytes of a PDF document)"},
        {"text", text("hello world!!!!!"), notBm},
        {"two bytes", text("hi"), notBm},
        {"ten bytes of a BMP file", std::vector<BYTE>(good.begin(), good.begin() + 10),
         "the file holds 10 bytes, too few for the headers of a BMP file"},
        {"bits inside the headers", bmp([](BmpRecipe& r) { r.offBitsOverride = 10; }),
         "its bits start at byte 10, inside its headers, which take 54 bytes"},
        {"colour table over the bits",
         [] {
             BmpRecipe recipe = Indexed8(2, 2, 256);
             recipe.offBitsOverride = 154;
             return BuildBmp(recipe);
         }(),
         "its colour table of 256 entries runs past the start of its bits at byte 154"},
        {"bits of 2 GiB", bmp([](BmpRecipe& r) { r.sizeImage = 0x80000000u; }),
         "its header declares a block of 2 GiB or more, which is not read"},
        {"cut short", bmp([](BmpRecipe& r) { r.sizeImage = 2000000000; }),
         "the file holds 70 bytes, but its header needs 2,000,000,054"},
        {"bits past the end", bmp([](BmpRecipe& r) { r.offBitsOverride = 0x7FFFFFF0; }),
         "the file holds 70 bytes, but its bits start at byte 2,147,483,632"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = Path("broken.bmp");
        WriteFileBytes(input, c.bytes);
        const RunResult result = Run({input, Path("out.bmp")});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "corvane-apply: cannot read '" + input + "': " + c.message + "\n");
        EXPECT_EQ(Listing(), std::vector<std::string>{"broken.bmp"});
    }
}

TEST_F(CorvaneApplyTest, ShortInputIsReadWithZerosWhenAsked)
{
    const std::vector<BYTE> whole = SeventyByteFile();
    const std::string input = Path("short.bmp");
    WriteFileBytes(input, std::vector<BYTE>(whole.begin(), whole.begin() + 62));
    const RunResult result = Run({"--accept-short-input", input, Path("out.bmp")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFileBytes(Path("out.bmp")), Expected(input, 5, 2, 40, 1));
}

TEST_F(CorvaneApplyTest, ReadThatLacksMemorySaysSo)
{
    // A file that holds all of the 300 MB of bits it declares, as a hole in
    // the file system that costs no disk, read under a memory limit that the
    // sanitizer build sets through its own allocator.
    BmpRecipe recipe = Plain24(2, 2);
    recipe.width = 10000;
    recipe.height = 10000;
    recipe.bits.clear();
    const std::string input = Path("huge.bmp");
    WriteFileBytes(input, BuildBmp(recipe));
    ASSERT_EQ(::truncate(input.c_str(), 54 + 300000000), 0) << std::strerror(errno);
#if defined(__SANITIZE_ADDRESS__)
    const char* pszOptions = std::getenv("ASAN_OPTIONS");
    const std::string setup = "export ASAN_OPTIONS=" +
                              ShellQuoted(std::string(pszOptions ? pszOptions : "") +
                                          ":allocator_may_return_null=1:max_allocation_size_mb=100") +
                              "; ";
#else
    const std::string setup = "ulimit -v 150000; ";
#endif
    const RunResult result = Run({input, Path("out.bmp")}, setup);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(Listing(), std::vector<std::string>{"huge.bmp"});
    const JobOutcome outcome = Outcome({input, Path("out.bmp")}, setup);
    EXPECT_EQ(outcome.result, CFileOutcome::bmpRefused);
    EXPECT_EQ(outcome.bmpRead, CDibReadOutcome::outOfMemory);
    EXPECT_EQ(Listing(), std::vector<std::string>{"huge.bmp"});
}

TEST_F(CorvaneApplyTest, FileSizeLimitIsReportedAndLeavesNoTemporaryFile)
{
    // No trap this time: the program itself must keep the signal from
    // ending it. "not changed" is said only of an OUTPUT that existed.
    // --runs 0 copies the file in the kernel, which meets the limit too.
    const std::string input = MakeInput("photo.bmp", 60, 60, 4);
    for (const char* runs : {"1", "0"})
        for (const bool existed : {true, false}) {
            SCOPED_TRACE(std::string(existed ? "existing output" : "new output") + ", --runs " + runs);
            const std::string output = Path("out.bmp");
            fs::remove(output);
            if (existed)
                WriteFileBytes(output, {6, 6});
            const RunResult result = Run({"--runs", runs, input, output}, "ulimit -f 8; ");
            EXPECT_EQ(result.exitCode, 1);
            if (existed) {
                EXPECT_EQ(ReadFileBytes(output), (std::vector<BYTE>{6, 6}));
            }
            // The failed write's own errno, not the disk's state; "not
            // changed" only of an output that existed.
            const JobOutcome outcome = Outcome({"--runs", runs, input, output}, "ulimit -f 8; ");
            EXPECT_EQ(outcome.osError, EFBIG);
            EXPECT_EQ(outcome.result,
                      std::string(runs) == "0" ? CFileOutcome::outputNotWritten : CFileOutcome::bmpNotWritten);
            EXPECT_EQ(outcome.outputKept, existed);
            if (existed) {
                EXPECT_EQ(ReadFileBytes(output), (std::vector<BYTE>{6, 6}));
                EXPECT_EQ(Listing(), (std::vector<std::string>{"out.bmp", "photo.bmp"}));
            } else {
                EXPECT_EQ(Listing(), std::vector<std::string>{"photo.bmp"});
            }
        }
}

// A PNG goes to its temporary file band by band as it is compressed; where
// the room runs out part way (a file-size limit, a full tmpfs) the bands
// stop, the temporary file goes and an OUTPUT that existed is kept whole.
TEST_F(CorvaneApplyTest, PngThatMeetsAFullDiskPartWayKeepsTheOldFile)
{
    // Noise does not compress: about 800 KB a band, four bands.
    const std::string input = MakeInput("photo.bmp", 1200, 900, 9);
    struct CRoomCase {
        const char* pszName;
        bool bTmpfs;
        const char* pszSaid;
    };
    const CRoomCase cases[] = {{"FileSizeLimit", false, "file size limit exceeded"},
                               {"FullTmpfs", true, "No space left on device"}};
    for (const CRoomCase& c : cases)
        for (const bool existed : {true, false}) {
            SCOPED_TRACE(std::string(c.pszName) + (existed ? ", existing output" : ", new output"));
            const std::string folder = Path(c.bTmpfs ? "small" : "limited");
            fs::create_directories(folder);
            CSmallTmpfs tmpfs;
            if (c.bTmpfs) {
                // Room for the old file and a band or two of the new one.
                if (!tmpfs.Mount(folder, "size=1600k"))
                    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
            }
            const std::string output = (fs::path(folder) / "out.png").string();
            fs::remove(output);
            const std::vector<BYTE> oldFile(200000, 6);
            if (existed)
                WriteFileBytes(output, oldFile);
            const RunResult result = Run({input, output}, c.bTmpfs ? "" : "ulimit -f 1200; ");
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_NE(result.err.find(c.pszSaid), std::string::npos) << result.err;
            EXPECT_EQ(result.err.find("not changed") != std::string::npos, existed) << result.err;
            if (existed) {
                EXPECT_EQ(ReadFileBytes(output), oldFile);
            }
            EXPECT_EQ(FolderListing(folder), existed ? std::vector<std::string>{"out.png"} : std::vector<std::string>{})
                << "in " << folder;
            if (!c.bTmpfs)
                fs::remove(output);
        }
}

TEST_F(CorvaneApplyTest, SignalsDuringTheRunLeaveNoTemporaryFile)
{
    // The input comes through a pipe that the test holds open, so the
    // program waits for it with OUTPUT's temporary file already open: the
    // signal finds it there every time.
    const std::string input = MakeInput("photo.bmp", 30, 20, 8);
    const std::vector<BYTE> bytes = ReadFileBytes(input);
    const std::string output = Path("out.bmp");
    WriteFileBytes(output, {1, 2});
    for (int nSignal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(nSignal));
        CSpawnedProcess tool;
        ASSERT_TRUE(tool.Start({CORVANE_APPLY_PATH, "-", output}));
        ASSERT_TRUE(tool.WriteStdin(std::string(bytes.begin(), bytes.begin() + 30)));
        // Wait until the program holds a file in the test's folder open.
        bool holdsTemporary = false;
        for (int attempt = 0; attempt < 30000 && !holdsTemporary && !tool.HasEnded(); ++attempt) {
            const fs::path fds = "/proc/" + std::to_string(tool.Pid()) + "/fd";
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator(fds, ignored)) {
                const std::string target = fs::read_symlink(entry.path(), ignored).string();
                if (target.rfind(m_dir.string() + "/", 0) == 0)
                    holdsTemporary = true;
            }
            if (!holdsTemporary)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(holdsTemporary);
        ASSERT_EQ(::kill(tool.Pid(), nSignal), 0);
        const int status = tool.Wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), nSignal);
        EXPECT_EQ(Listing(), (std::vector<std::string>{"out.bmp", "photo.bmp"}));
        EXPECT_EQ(ReadFileBytes(output), (std::vector<BYTE>{1, 2}));
    }
}

TEST_F(CorvaneApplyTest, StandardInputToStandardOutput)
{
    const std::string input = MakeInput("photo.bmp", 23, 14, 5);
    const std::vector<BYTE> bytes = ReadFileBytes(input);
    CSpawnedProcess tool;
    ASSERT_TRUE(tool.Start({CORVANE_APPLY_PATH, "-", "-"}));
    // The picture is smaller than a pipe's buffer, so it goes in at once.
    ASSERT_TRUE(tool.WriteStdin(std::string(bytes.begin(), bytes.end())));
    tool.CloseStdin();
    const std::string out = tool.ReadAll();
    const int status = tool.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::vector<BYTE> expected = Expected(input, 5, 2, 40, 1);
    EXPECT_EQ(std::vector<BYTE>(out.begin(), out.end()), expected);
    EXPECT_EQ(Listing(), std::vector<std::string>{"photo.bmp"});
}

TEST_F(CorvaneApplyTest, FifoOutputIsWrittenInPlace)
{
    // With --runs 0 the kernel cannot copy into a FIFO; the bytes go
    // through a buffer, more of them than it holds.
    const struct {
        int runs;
        int width;
    } cases[] = {{1, 12}, {0, 12}, {0, 700}};
    const std::string fifo = Path("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE("--runs " + std::to_string(c.runs) + ", width " + std::to_string(c.width));
        const std::string input = MakeInput("photo.bmp", c.width, 700, 6);
        // Opened without blocking, so that the program finds a reader; the
        // reader then waits in poll for the data and the program's close.
        CFifoReader reader(fifo);
        ASSERT_GE(reader.Handle(), 0);
        const RunResult result = Run({"--runs", std::to_string(c.runs), input, fifo});
        const std::string received = reader.Finish();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::vector<BYTE> expected = Expected(input, 5, 2, 40, c.runs);
        EXPECT_EQ(std::vector<BYTE>(received.begin(), received.end()), expected);
        struct stat info {};
        ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
        EXPECT_TRUE(S_ISFIFO(info.st_mode));
        EXPECT_EQ(Listing(), (std::vector<std::string>{"photo.bmp", "pipe"}));
    }
}

TEST_F(CorvaneApplyTest, CharacterDeviceOutputStaysADevice)
{
    // A null device of the test's own, so that a fault replaces only it and
    // never /dev/null.
    const std::string device = Path("null");
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
        GTEST_SKIP() << "cannot make a character device here (" << std::strerror(errno) << "); it takes the superuser";
    const std::string input = MakeInput("photo.bmp", 9, 9, 3);
    const RunResult result = Run({input, device});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    struct stat info {};
    ASSERT_EQ(::lstat(device.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"null", "photo.bmp"}));
}

TEST_F(CorvaneApplyTest, LinkIsWrittenThroughAndLinkToFolderFails)
{
    const std::string input = MakeInput("photo.bmp", 11, 6, 9);
    fs::create_directory(Path("real"));
    WriteFileBytes(Path("real/out.bmp"), {3});
    fs::permissions(Path("real/out.bmp"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/out.bmp", Path("link.bmp"));
    fs::create_symlink("real", Path("folder-link"));

    RunResult result = Run({input, Path("link.bmp")});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(Path("link.bmp")));
    EXPECT_EQ(fs::read_symlink(Path("link.bmp")), "real/out.bmp");
    EXPECT_EQ(ReadFileBytes(Path("real/out.bmp")), Expected(input, 5, 2, 40, 1));
    EXPECT_EQ(fs::status(Path("real/out.bmp")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    result = Run({input, Path("folder-link")});
    EXPECT_EQ(result.exitCode, 1);
    const JobOutcome outcome = Outcome({input, Path("folder-link")});
    EXPECT_EQ(outcome.result, CFileOutcome::outputNotOpened);
    EXPECT_EQ(outcome.osError, EISDIR);
    EXPECT_TRUE(fs::is_symlink(Path("folder-link")));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"folder-link", "link.bmp", "photo.bmp", "real"}));
    EXPECT_EQ(FolderListing(Path("real")), std::vector<std::string>{"out.bmp"});
}

TEST_F(CorvaneApplyTest, OutputNamesUpToTheLongestAllowedWork)
{
    const std::string input = MakeInput("photo.bmp", 5, 4, 2);
    const std::vector<BYTE> expected = Expected(input, 5, 2, 40, 1);
    for (std::size_t length = 248; length <= 255; ++length) {
        SCOPED_TRACE(length);
        const std::string name = std::string(length - 4, 'o') + ".bmp";
        // Once as a new file, once replacing it.
        for (int run = 0; run < 2; ++run) {
            const RunResult result = Run({input, Path(name)});
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(ReadFileBytes(Path(name)), expected);
        }
        EXPECT_EQ(Listing(), (std::vector<std::string>{name, "photo.bmp"}));
        fs::remove(Path(name));
    }
}

TEST_F(CorvaneApplyTest, ReplacedOutputKeepsItsModeAndNewOneFollowsTheUmask)
{
    struct Case {
        const char* umask;
        int existingMode;  // -1: no file before
        unsigned expectedMode;
    };
    const Case cases[] = {
        {"022", -1, 0644},   {"077", -1, 0600},   {"000", -1, 0666},   {"027", -1, 0640},
        {"077", 0640, 0640}, {"000", 0604, 0604}, {"022", 0600, 0600},
    };
    const std::string input = MakeInput("photo.bmp", 4, 4, 1);
    const std::string output = Path("out.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("umask ") + c.umask + " existing " + std::to_string(c.existingMode));
        fs::remove(output);
        if (c.existingMode >= 0) {
            WriteFileBytes(output, {9});
            ASSERT_EQ(::chmod(output.c_str(), static_cast<mode_t>(c.existingMode)), 0);
        }
        const RunResult result = Run({input, output}, std::string("umask ") + c.umask + "; ");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        struct stat info {};
        ASSERT_EQ(::stat(output.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.expectedMode);
    }
}

}  // namespace
