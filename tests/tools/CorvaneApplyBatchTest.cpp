#include "codecs/JpegCodec.h"
#include "codecs/PngCodec.h"

#include "tests/support/SpawnedProcess.h"
#include "tests/support/WithoutThreads.h"
#include "tests/tools/CorvaneApplyFixture.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace {

class CorvaneApplyBatchTest : public CorvaneApplyTest {
protected:
    // The base SetUp must run first, as it sets m_dir.
    void SetUp() override
    {
        CorvaneApplyTest::SetUp();
        fs::create_directory(m_dir / "out");
        fs::create_directory(m_dir / "single");
    }

    // A picture of random colours as PNG (with alpha) or JPEG.
    std::string MakeCoded(const std::string& name, bool png, int width, int height, unsigned seed) const
    {
        std::mt19937 random(seed);
        auto dib = MakeDib(width, height);
        FillRandom(*dib, random);
        CPictureExtras extras;
        if (png)
            for (int i = 0; i < width * height; ++i)
                extras.alpha.push_back(static_cast<std::uint8_t>(random()));
        Bytes bytes;
        EXPECT_TRUE(png ? EncodePng(*dib, extras, bytes).Succeeded() : EncodeJpeg(*dib, extras, 90, bytes).Succeeded());
        const std::string path = Path(name);
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }

    // Runs the program under a pseudo-terminal, which script(1) gives it,
    // and returns what the terminal showed.
    std::string RunOnTerminal(const std::vector<std::string>& arguments) const
    {
        // The command is quoted twice: here for the shell that script starts, and once more as a
        // whole for the shell of std::system.
        std::string command = ShellQuoted(CORVANE_APPLY_PATH);
        for (const std::string& argument : arguments)
            command += ' ' + ShellQuoted(argument);
        const std::string shown = Path("terminal.txt");
        const std::string line =
            "script -qec " + ShellQuoted(command) + " /dev/null > " + ShellQuoted(shown) + " 2>&1 < /dev/null";
        // The -e option makes script return the program's own exit status, so this also checks
        // that the program succeeded.
        EXPECT_EQ(std::system(line.c_str()), 0) << line;
        std::string text = ReadFileText(shown);
        fs::remove(shown);
        return text;
    }

    // Names of what the batch has written so far.
    std::vector<std::string> OutListing() const { return FolderListing((m_dir / "out").string()); }
};

// Many files at once, each with fewer threads, give every file exactly what
// the program gives it alone, whatever the parameters.
TEST_F(CorvaneApplyBatchTest, EveryResultIsWhatTheSingleCallGives)
{
    // The sizes are uneven on purpose of coverage: long and flat, narrow and tall, and a single
    // pixel, with each input format present. The stems all differ, so --format png gives no two
    // results the same name.
    const std::vector<std::string> inputs = {
        MakeInput("wide.bmp", 601, 37, 1),        MakeInput("tall.bmp", 29, 401, 2),
        MakeInput("square.bmp", 300, 300, 3),     MakeInput("tiny.bmp", 1, 1, 4),
        MakeCoded("alpha.png", true, 211, 97, 5), MakeCoded("photo.jpg", false, 350, 260, 6),
    };
    // A set that changes the format must begin with --format, because the test looks for "png" at
    // index 1 to work out the result names.
    const std::vector<std::vector<std::string>> parameterSets = {
        {},
        {"--detail", "12", "--smoothness", "0", "--center-weight", "70"},
        {"--runs", "2", "--seed", "77", "--smoothness", "9"},
        {"--format", "png", "--detail", "20"},
        {"--threads", "3", "--detail", "9"},
    };
    for (const std::vector<std::string>& parameters : parameterSets) {
        SCOPED_TRACE(parameters.empty() ? std::string("defaults") : parameters.front() + " " + parameters[1]);
        std::vector<std::string> batch = parameters;
        batch.insert(batch.end(), {"-o", Path("out")});
        // Options come first, then the folder, then all inputs in one call.
        batch.insert(batch.end(), inputs.begin(), inputs.end());
        const RunResult result = Run(batch);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const bool png = parameters.size() >= 2 && parameters[1] == "png";
        for (const std::string& input : inputs) {
            const std::string name = fs::path(input).filename().string();
            const std::string outName = png ? fs::path(name).replace_extension(".png").string() : name;
            SCOPED_TRACE(outName);
            std::vector<std::string> single = parameters;
            single.insert(single.end(), {input, Path("single/" + outName)});
            ASSERT_EQ(Run(single).exitCode, 0);
            const Bytes alone = ReadFileBytes(Path("single/" + outName));
            // Without this, two unreadable files would compare equal as empty.
            ASSERT_FALSE(alone.empty());
            EXPECT_EQ(ReadFileBytes(Path("out/" + outName)), alone);
        }
        // Together with the comparisons above, this shows that nothing extra was left in the
        // folder.
        EXPECT_EQ(OutListing().size(), inputs.size());
        // Emptied after each set, so that a result of an earlier set cannot stand in for one the
        // next set failed to write.
        fs::remove_all(m_dir / "out");
        fs::create_directory(m_dir / "out");
    }
}

// A file that is no picture, one that is missing and one the effect cannot
// treat among good ones: each failure is said as it happens, in whatever
// order the workers meet them, and all are listed again at the end.
TEST_F(CorvaneApplyBatchTest, BadFilesAreSaidAndListedAtTheEndAndTheOthersWritten)
{
    const std::string first = MakeInput("first.bmp", 20, 10, 1);
    const std::string text = Path("notes.bmp");
    ASSERT_TRUE(WriteFileText(text, "not a picture\n"));
    const std::string deep = Path("grey.bmp");
    ASSERT_TRUE(WriteFileBytes(deep, BuildBmp(Indexed8(5, 3, 256))));
    const std::string last = MakeCoded("last.png", true, 30, 20, 2);
    const RunResult result = Run({"-o", Path("out"), first, text, Path("missing.jpg"), deep, last});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(OutListing(), (std::vector<std::string>{"first.bmp", "last.png"}));
    const std::vector<std::string> failures = {
        "corvane-apply: cannot read '" + text + "': not a BMP file (it does not start with \"BM\")\n",
        "corvane-apply: cannot open '" + Path("missing.jpg") + "': No such file or directory\n",
        "corvane-apply: cannot treat '" + deep + "': it is not 24-bit colour\n",
    };
    std::string expectedEnd;
    for (const std::string& failure : failures)
        expectedEnd += failure;
    expectedEnd += "corvane-apply: 3 of 5 files failed\n";
    ASSERT_GE(result.err.size(), expectedEnd.size()) << result.err;
    const std::string said = result.err.substr(0, result.err.size() - expectedEnd.size());
    EXPECT_EQ(result.err.substr(said.size()), expectedEnd) << result.err;
    for (const std::string& failure : failures) {
        const std::size_t at = said.find(failure);
        EXPECT_NE(at, std::string::npos) << failure << "\nin\n" << result.err;
        if (at != std::string::npos) {
            EXPECT_EQ(said.find(failure, at + 1), std::string::npos) << failure;
        }
    }
    std::size_t sizeOfAll = 0;
    for (const std::string& failure : failures)
        sizeOfAll += failure.size();
    EXPECT_EQ(said.size(), sizeOfAll) << said;
}

TEST_F(CorvaneApplyBatchTest, MissingFolderIsRefusedBeforeAnyWork)
{
    const std::string input = MakeInput("photo.bmp", 8, 8, 1);
    const std::string plainFile = MakeInput("plain.bmp", 8, 8, 2);
    const struct {
        std::string folder;
        std::string reason;
    } cases[] = {
        {Path("no-such-folder"), "No such file or directory"},
        {plainFile, "Not a directory"},
    };
    for (const auto& test : cases) {
        const RunResult result = Run({"-o", test.folder, input});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, "corvane-apply: cannot write into '" + test.folder + "': " + test.reason + "\n");
    }
    // The program must not create the folder it was given.
    EXPECT_FALSE(fs::exists(Path("no-such-folder")));
    EXPECT_EQ(OutListing(), std::vector<std::string>{});
}

// Two inputs that would give results of the same name: the first is
// written, the later one refused before any work.
TEST_F(CorvaneApplyBatchTest, InputsOfTheSameNameDoNotOverwriteEachOther)
{
    // Separate folders let two inputs share a file name.
    fs::create_directory(m_dir / "a");
    fs::create_directory(m_dir / "b");
    const std::string first = MakeInput("a/photo.bmp", 12, 9, 1);
    const std::string second = MakeInput("b/photo.bmp", 12, 9, 2);
    RunResult result = Run({"-o", Path("out"), first, second});
    EXPECT_EQ(result.exitCode, 1);
    // The call gave no options, so these are the program's defaults: detail 5, smoothness 2,
    // centre weight 40 percent and one run. Matching the first input's result also proves that the
    // second did not replace it.
    EXPECT_EQ(ReadFileBytes(Path("out/photo.bmp")), Expected(first, 5, 2, 40, 1));
    EXPECT_NE(
        result.err.find("cannot write '" + Path("out") + "/photo.bmp': it is the result of '" + first + "' already"),
        std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("1 of 2 files failed"), std::string::npos);

    // With --format, names that differ only in their extension meet too.
    const std::string png = MakeCoded("a/photo.png", true, 5, 5, 3);
    // The PNG comes first and claims "photo.bmp", so the BMP is the one refused. The results go to
    // "single" because "out" already holds a file of that name.
    result = Run({"--format", "bmp", "-o", Path("single"), png, first});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("it is the result of '" + png + "' already"), std::string::npos) << result.err;
}

TEST_F(CorvaneApplyBatchTest, ProgressIsShownOnlyOnATerminal)
{
    const std::vector<std::string> arguments = {"-o", Path("out"), MakeInput("a.bmp", 64, 48, 1),
                                                MakeInput("b.bmp", 64, 48, 2), MakeInput("c.bmp", 64, 48, 3)};
    // Run sends standard error to a file, so no progress may appear there.
    const RunResult piped = Run(arguments);
    EXPECT_EQ(piped.exitCode, 0);
    EXPECT_EQ(piped.err, "");
    // The check without a terminal is done by now, so a skip loses only the second half.
    if (std::system("command -v script > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) is missing; scripts/install-deps installs it";
    // The same results are written again over those of the first run.
    const std::string shown = RunOnTerminal(arguments);
    // The carriage return redraws the bar in place, so the text keeps every state. Only the first
    // and last are looked for, as the speed and the steps between vary from run to run.
    EXPECT_NE(shown.find("\r[........................] 0/3 files"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\r[########################] 3/3 files, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" MP/s, 0:00 left"), std::string::npos) << shown;
}

// The program started with -o on its own, its standard error into a file,
// for tests that look at it while it waits on a FIFO among its inputs.
class CStartedBatch {
public:
    CStartedBatch(const std::vector<std::string>& arguments, const std::string& errPath)
    {
        std::string command = "exec " + ShellQuoted(CORVANE_APPLY_PATH);
        for (const std::string& argument : arguments)
            command += ' ' + ShellQuoted(argument);
        command += " >/dev/null 2>" + ShellQuoted(errPath);
        m_bStarted = m_process.Start({"/bin/sh", "-c", command});
    }
    bool Started() const { return m_bStarted; }
    CSpawnedProcess& Process() { return m_process; }

    // Waits until the program has opened the FIFO to read it, which it does
    // only once the files before it are done; the writing end, or -1 where
    // the program ended first or a minute passed.
    int WaitForReader(const std::string& fifo)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline && !m_process.HasEnded()) {
            const int handle = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (handle >= 0 || errno != ENXIO)
                return handle;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

private:
    CSpawnedProcess m_process;
    bool m_bStarted = false;
};

// Writes all of bytes to a pipe's writing end, made blocking, and closes it.
bool WriteAndClose(int handle, const Bytes& bytes)
{
    ::fcntl(handle, F_SETFL, 0);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(handle, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<std::size_t>(put);
    }
    ::close(handle);
    return done == bytes.size();
}

// A batch that is stopped, or waits on a FIFO among its inputs, has already
// said the failures before it.
TEST_F(CorvaneApplyBatchTest, FailuresAreSaidWhenTheyHappen)
{
    const std::string text = Path("notes.bmp");
    ASSERT_TRUE(WriteFileText(text, "not a picture\n"));
    const std::string fifo = Path("pipe.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string err = Path("err.txt");
    CStartedBatch batch({"--threads", "1", "-o", Path("out"), text, Path("missing.bmp"), fifo}, err);
    ASSERT_TRUE(batch.Started());
    const int writer = batch.WaitForReader(fifo);
    ASSERT_GE(writer, 0) << ReadFileText(err);
    const std::string saidBefore = ReadFileText(err);
    ASSERT_TRUE(WriteAndClose(writer, BuildBmp(Plain24(4, 3))));
    const int status = batch.Process().Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(saidBefore, "corvane-apply: cannot read '" + text +
                              "': not a BMP file (it does not start with \"BM\")\n"
                              "corvane-apply: cannot open '" +
                              Path("missing.bmp") + "': No such file or directory\n");
    EXPECT_NE(ReadFileText(err).find("2 of 3 files failed"), std::string::npos);
    EXPECT_EQ(OutListing(), std::vector<std::string>{"pipe.bmp"});
}

// Where the system gives no thread, the files that the batch's workers and
// the effect's would have taken are left to the one thread there is: every
// file is written all the same, byte for byte. The limit on processes binds
// only a user without the right to exceed it, so as root the program runs as
// nobody, from a copy in the test's folder, opened to others.
TEST_F(CorvaneApplyBatchTest, WithoutThreadsEveryFileIsWrittenAllTheSame)
{
    if (RunWithoutThreads([] { return true; }) != WithoutThreads::Passed)
        GTEST_SKIP() << "the system starts threads beyond RLIMIT_NPROC here (a right to exceed it)";
    const std::vector<std::string> inputs = {
        MakeInput("wide.bmp", 601, 37, 1),
        MakeInput("square.bmp", 300, 300, 3),
        MakeCoded("photo.jpg", false, 350, 260, 6),
        MakeCoded("alpha.png", true, 211, 97, 5),
    };
    std::vector<std::string> arguments = {"--threads", "4", "-o", Path("out")};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    const RunResult threaded = Run(arguments);
    ASSERT_EQ(threaded.exitCode, 0) << threaded.err;

    fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(Path("bare"));
    fs::permissions(Path("bare"), fs::perms::all);
    fs::copy_file(CORVANE_APPLY_PATH, Path("corvane-apply"));
    std::string program = "prlimit --nproc=1:1 " + ShellQuoted(Path("corvane-apply"));
    if (::geteuid() == 0)
        program = "setpriv --reuid=nobody --regid=nogroup --clear-groups " + program;
    // The leak checker stops the program's threads with a thread of its own,
    // which it could not have either.
    const char* pszAsanOptions = std::getenv("ASAN_OPTIONS");
    const std::string setup =
        "export ASAN_OPTIONS=" + ShellQuoted(std::string(pszAsanOptions ? pszAsanOptions : "") + ":detect_leaks=0") +
        "; ";
    arguments[3] = Path("bare");
    const RunResult alone = RunProgram(program, arguments, setup);
    ASSERT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_EQ(alone.err, "");
    for (const std::string& input : inputs) {
        const std::string name = fs::path(input).filename().string();
        SCOPED_TRACE(name);
        const Bytes expected = ReadFileBytes(Path("out/" + name));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(ReadFileBytes(Path("bare/" + name)), expected);
    }
}

// A folder that holds inputs, by the same name, a hard link or a symbolic
// link: those inputs are left byte for byte as they were, each refused with
// its name, and the other files are written.
TEST_F(CorvaneApplyBatchTest, ResultsNeverReplaceAnInput)
{
    const std::string here = MakeInput("here.bmp", 9, 7, 1);
    const std::string linked = MakeInput("linked.bmp", 8, 6, 2);
    const std::string pointed = MakeInput("pointed.bmp", 7, 5, 3);
    const std::string other = MakeInput("other.bmp", 6, 4, 4);
    fs::create_directory(m_dir / "in");
    const std::string elsewhere = MakeInput("in/elsewhere.bmp", 5, 3, 5);
    fs::create_hard_link(linked, m_dir / "out" / "linked.bmp");
    fs::create_symlink(pointed, m_dir / "out" / "pointed.bmp");
    // A file in the folder that is no input is replaced as always.
    ASSERT_TRUE(WriteFileText(Path("out/elsewhere.bmp"), "old result"));
    const std::map<std::string, Bytes> before = {
        {here, ReadFileBytes(here)}, {linked, ReadFileBytes(linked)}, {pointed, ReadFileBytes(pointed)}};

    const struct {
        std::string folder;
        std::vector<std::string> inputs;
        std::vector<std::pair<std::string, std::string>> refused;  // output, input
    } cases[] = {
        {m_dir.string(), {here}, {{m_dir.string() + "/here.bmp", here}}},
        {Path("."), {here, elsewhere}, {{Path(".") + "/here.bmp", here}}},
        {Path("out"),
         {linked, pointed, other, elsewhere},
         {{Path("out") + "/linked.bmp", linked}, {Path("out") + "/pointed.bmp", pointed}}},
        // The input given by the folder's own name.
        {Path("out"), {Path("out/linked.bmp")}, {{Path("out") + "/linked.bmp", Path("out/linked.bmp")}}},
    };
    for (const auto& test : cases) {
        std::vector<std::string> arguments = {"-o", test.folder};
        arguments.insert(arguments.end(), test.inputs.begin(), test.inputs.end());
        SCOPED_TRACE(test.folder + " " + test.inputs.front());
        const RunResult result = Run(arguments);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        for (const auto& [output, input] : test.refused)
            EXPECT_NE(result.err.find("corvane-apply: cannot write '" + output + "': it is the input '" + input + "'"),
                      std::string::npos)
                << result.err;
        EXPECT_NE(result.err.find(std::to_string(test.refused.size()) + " of " + std::to_string(test.inputs.size()) +
                                  " files failed"),
                  std::string::npos)
            << result.err;
        for (const auto& [path, bytes] : before)
            EXPECT_EQ(ReadFileBytes(path), bytes) << path;
        EXPECT_TRUE(fs::is_symlink(m_dir / "out" / "pointed.bmp"));
    }
    EXPECT_EQ(ReadFileBytes(Path("out/other.bmp")), Expected(other, 5, 2, 40, 1));
    EXPECT_EQ(ReadFileBytes(Path("out/elsewhere.bmp")), Expected(elsewhere, 5, 2, 40, 1));
}

// A name that holds a newline, a tab or an escape keeps every message on
// one line, in the shell's $'...' form.
TEST_F(CorvaneApplyBatchTest, NamesWithControlCharactersAreQuotedInMessages)
{
    fs::create_directory(m_dir / "odd\nfolder");
    const std::string broken = Path("two\nlines.bmp");
    ASSERT_TRUE(WriteFileText(broken, "not a picture\n"));
    const std::string escape = Path("tab\tand\033[31mred.bmp");
    ASSERT_TRUE(WriteFileText(escape, "not a picture either\n"));
    const std::string good = MakeInput("good.bmp", 4, 4, 1);
    const std::string quotedDir = "$'" + m_dir.string();

    RunResult result = Run({"--threads", "1", "-o", Path("out"), broken, escape, good});
    EXPECT_EQ(result.exitCode, 1);
    const std::string brokenSaid = "corvane-apply: cannot read " + quotedDir +
                                   "/two\\nlines.bmp': not a BMP file (it does not start with \"BM\")\n";
    const std::string escapeSaid = "corvane-apply: cannot read " + quotedDir +
                                   "/tab\\tand\\x1b[31mred.bmp': not a BMP file (it does not start with \"BM\")\n";
    EXPECT_EQ(result.err, brokenSaid + escapeSaid + brokenSaid + escapeSaid + "corvane-apply: 2 of 3 files failed\n");

    // The single call, a folder that is missing, and the refused command
    // lines that show what was typed.
    const struct {
        std::vector<std::string> arguments;
        std::string said;
    } cases[] = {
        {{broken, Path("out/x.bmp")}, "corvane-apply: cannot read " + quotedDir + "/two\\nlines.bmp': not a BMP"},
        {{good, Path("odd\nfolder/a\nb.png")}, ""},
        {{good, Path("no\nsuch/x.bmp")}, "corvane-apply: cannot write " + quotedDir + "/no\\nsuch/x.bmp': No such"},
        {{"-o", Path("no\nfolder"), good}, "corvane-apply: cannot write into " + quotedDir + "/no\\nfolder': No such"},
        {{good, Path("x.t\nxt")}, "corvane-apply: cannot write " + quotedDir + "/x.t\\nxt': its extension"},
        {{"--format", "p\nng", good, Path("x.png")},
         "corvane-apply: --format must be bmp, png, jpeg or tiff, not $'p\\nng'\n"},
        {{"-\033", good, Path("x.png")}, "corvane-apply: invalid option -- $'\\x1b'\n"},
        {{"--\n", good, Path("x.png")}, "corvane-apply: unknown option $'--\\n'\n"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.arguments.back());
        result = Run(test.arguments);
        if (test.said.empty()) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            continue;
        }
        EXPECT_EQ(result.err.rfind(test.said, 0), 0u) << result.err;
        // One line, and the usage hint of a refused command line on the next.
        const std::size_t lines = static_cast<std::size_t>(std::count(result.err.begin(), result.err.end(), '\n'));
        EXPECT_EQ(lines, result.exitCode == 2 ? 2u : 1u) << result.err;
    }
}

// The resident memory of the batch when it reaches a FIFO among its inputs,
// after a file that took far more than the next ones: given back, whether it
// was held by the heap (a PNG that is refused once it is decoded) or by the
// worker's workspace (a large BMP, then a small one).
TEST_F(CorvaneApplyBatchTest, MemoryOfALargeFileIsGivenBack)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' allocator keeps and gives back memory by rules of its own";
#else
    // A PNG of one colour is small and decodes to 189 MB; cut short, it is
    // refused after most of its rows have been decoded.
    constexpr int kWidth = 9000;
    constexpr int kHeight = 7000;
    auto picture = MakeDib(kWidth, kHeight);
    std::memset(picture->m_pBits, 0x5a, picture->m_dwImageBytes);
    Bytes png;
    ASSERT_TRUE(EncodePng(*picture, CPictureExtras{}, png).Succeeded());
    picture.reset();
    png.resize(png.size() - png.size() / 16);
    const std::string cut = Path("cut.png");
    ASSERT_TRUE(WriteFileBytes(cut, png));
    png = Bytes();
    const std::string large = MakeInput("large.bmp", 6000, 4000, 1);
    const std::string small = MakeInput("small.bmp", 40, 30, 2);
    constexpr long kMostResidentKiB = 48 * 1024;

    const struct {
        const char* what;
        std::vector<std::string> before;
    } cases[] = {
        {"a PNG refused after decoding", {cut}},
        {"a large BMP, then a small one", {large, small}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string fifo = Path("pipe.bmp");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // The PNG is one colour, which compresses far beyond what the size
        // bounds let a file make; the bounds are lifted so that it decodes.
        std::vector<std::string> arguments = {"--threads", "1", "--no-size-limits", "-o", Path("out")};
        arguments.insert(arguments.end(), test.before.begin(), test.before.end());
        arguments.push_back(fifo);
        const std::string err = Path("err.txt");
        CStartedBatch batch(arguments, err);
        ASSERT_TRUE(batch.Started());
        const int writer = batch.WaitForReader(fifo);
        ASSERT_GE(writer, 0) << ReadFileText(err);
        std::istringstream status(ReadFileText("/proc/" + std::to_string(batch.Process().Pid()) + "/status"));
        long residentKiB = -1;
        long peakKiB = -1;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0)
                residentKiB = std::stol(line.substr(6));
            if (line.rfind("VmHWM:", 0) == 0)
                peakKiB = std::stol(line.substr(6));
        }
        ASSERT_TRUE(WriteAndClose(writer, BuildBmp(Plain24(4, 3))));
        batch.Process().Wait();
        ASSERT_GT(residentKiB, 0);
        // The large file did take its memory; and it is gone again.
        EXPECT_GT(peakKiB, kMostResidentKiB * 3 / 2);
        EXPECT_LT(residentKiB, kMostResidentKiB) << "peak " << peakKiB << " KiB";
        fs::remove(fifo);
    }
#endif
}

// A picture is never written to a terminal, as compressors refuse to: the
// program says so and writes nothing there.
TEST_F(CorvaneApplyBatchTest, PictureIsNotWrittenToATerminal)
{
    if (std::system("command -v script > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) is missing; scripts/install-deps installs it";
    const std::string input = MakeInput("photo.bmp", 16, 8, 1);
    const std::string shown = Path("terminal.txt");
    const std::string command = ShellQuoted(CORVANE_APPLY_PATH) + " " + ShellQuoted(input) + " -";
    // script gives the program a pseudo-terminal for its standard streams
    // and, with -e, returns its exit status.
    const std::string line =
        "script -qec " + ShellQuoted(command) + " /dev/null > " + ShellQuoted(shown) + " 2>&1 < /dev/null";
    const int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << line;
    EXPECT_EQ(WEXITSTATUS(status), 1) << ReadFileText(shown);
    const std::string text = ReadFileText(shown);
    EXPECT_NE(text.find("corvane-apply: cannot write standard output: it is a terminal"), std::string::npos) << text;
    EXPECT_EQ(text.find("BM"), std::string::npos) << text;
}

}  // namespace
