/*
 * Runs corvane-apply on several inputs with one output folder and checks the files, the exit code
 * and the exact complaints. Each test makes its inputs in the temporary folder and lets the batch
 * write into "out" or "single". Results are compared with a run on the one file alone or with the
 * reference effect. One test goes through a pseudo-terminal, because the progress display depends
 * on what standard error is connected to.
 */
#include "codecs/JpegCodec.h"
#include "codecs/PngCodec.h"

#include "tests/tools/CorvaneApplyFixture.h"

namespace {

// Adds two result folders, so that a listing of "out" holds results only and never the inputs or
// the collected output beside them.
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
        // One generator supplies the colours and then the alpha bytes, so the seed fixes the whole
        // picture.
        std::mt19937 random(seed);
        auto dib = MakeDib(width, height);
        FillRandom(*dib, random);
        CPictureExtras extras;
        if (png)
            for (int i = 0; i < width * height; ++i)
                extras.alpha.push_back(static_cast<std::uint8_t>(random()));
        // Extras stay empty for JPEG, which has no alpha to store.
        Bytes bytes;
        EXPECT_TRUE(png ? EncodePng(*dib, extras, bytes).bSucceeded : EncodeJpeg(*dib, extras, 90, bytes).bSucceeded);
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
// treat among good ones.
TEST_F(CorvaneApplyBatchTest, BadFilesAreListedAtTheEndAndTheOthersWritten)
{
    const std::string first = MakeInput("first.bmp", 20, 10, 1);
    const std::string text = Path("notes.bmp");
    ASSERT_TRUE(WriteFileText(text, "not a picture\n"));
    const std::string deep = Path("grey.bmp");
    // This one can be read, but it is not 24-bit, so it fails at the effect and not at the
    // reading.
    ASSERT_TRUE(WriteFileBytes(deep, BuildBmp(Indexed8(5, 3, 256))));
    const std::string last = MakeCoded("last.png", true, 30, 20, 2);
    // The bad files stand between two good ones, so "last.png" shows that the batch goes on after
    // failures.
    const RunResult result = Run({"-o", Path("out"), first, text, Path("missing.jpg"), deep, last});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(OutListing(), (std::vector<std::string>{"first.bmp", "last.png"}));
    const std::string expectedEnd = "corvane-apply: cannot read '" + text +
                                    "': not a BMP file (it does not start with \"BM\")\n"
                                    "corvane-apply: cannot open '" +
                                    Path("missing.jpg") +
                                    "': No such file or directory\n"
                                    "corvane-apply: cannot treat '" +
                                    deep +
                                    "': The skin effect works on 24-bit images only.\n"
                                    "corvane-apply: 3 of 5 files failed\n";
    // Compared whole: the complaints come in the order of the arguments, the count comes last, and
    // the good files add nothing.
    EXPECT_EQ(result.err, expectedEnd);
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

}  // namespace
