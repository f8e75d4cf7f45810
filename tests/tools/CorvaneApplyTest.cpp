#include "effect/SkinEffect.h"
#include "platform/core/File.h"
#include "platform/core/MessageBox.h"

#include "../dib/BmpBuilder.h"
#include "../effect/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct RunResult {
    int exitCode;
    std::string out;
    std::string err;
};

std::string ShellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<BYTE> ReadBytes(const fs::path& path)
{
    const std::string text = ReadText(path);
    return std::vector<BYTE>(text.begin(), text.end());
}

void WriteBytes(const fs::path& path, const std::vector<BYTE>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class CorvaneApplyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/corvane-apply-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_previousSink = SetMessageBoxSink([](const CMessageBoxRequest&) { return IDOK; });
    }
    void TearDown() override
    {
        SetMessageBoxSink(m_previousSink);
        std::error_code ignored;
        fs::permissions(m_dir, fs::perms::owner_all, ignored);
        for (const auto& entry : fs::recursive_directory_iterator(m_dir, ignored))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_dir, ignored);
    }

    // Runs the program through the shell; shellSetup goes before it, to
    // change the limits it runs under.
    RunResult Run(const std::vector<std::string>& arguments, const std::string& shellSetup = "") const
    {
        std::string command = shellSetup + "exec " + ShellQuoted(CORVANE_APPLY_PATH);
        for (const std::string& argument : arguments) {
            command += ' ';
            command += ShellQuoted(argument);
        }
        const fs::path out = m_dir / "stdout.txt";
        const fs::path err = m_dir / "stderr.txt";
        command += " >" + ShellQuoted(out) + " 2>" + ShellQuoted(err);
        const int status = std::system(command.c_str());
        RunResult result{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
        fs::remove(out);
        fs::remove(err);
        return result;
    }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    static void WriteDib(CDib& dib, const std::string& path)
    {
        CFile file;
        ASSERT_TRUE(file.Open(path.c_str(), CFile::modeWrite | CFile::modeCreate));
        ASSERT_TRUE(dib.Write(&file));
    }

    static std::unique_ptr<CDibSkin> ReadDib(const std::string& path)
    {
        auto dib = std::make_unique<CDibSkin>();
        CFile file;
        EXPECT_TRUE(file.Open(path.c_str(), CFile::modeRead));
        EXPECT_TRUE(dib->Read(&file));
        return dib;
    }

    // A 24-bit picture of random colours written by the image's own Write,
    // which is the form corvane-apply reads and writes.
    std::string MakeInput(const std::string& name, int width, int height, unsigned seed) const
    {
        std::mt19937 random(seed);
        auto dib = MakeDib(width, height);
        FillRandom(*dib, random);
        const std::string path = Path(name);
        WriteDib(*dib, path);
        return path;
    }

    // What the file must hold after corvane-apply: the input read by Read,
    // the plain effect applied runs times from a fresh program's random
    // source, and the result written by Write.
    std::vector<BYTE> Expected(const std::string& input, int detail, int smoothness, int percent, int runs) const
    {
        ResetRandomSourceForTesting();
        auto dib = ReadDib(input);
        for (int run = 0; run < runs; ++run)
            ApplyReferenceSkinEffect(*dib, detail, smoothness, percent * 0.01);
        const std::string path = Path("expected.bmp");
        WriteDib(*dib, path);
        std::vector<BYTE> bytes = ReadBytes(path);
        fs::remove(path);
        return bytes;
    }

    std::vector<std::string> Listing() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_dir;
    MessageBoxSink m_previousSink;
};

struct BadArguments {
    std::vector<std::string> arguments;
    std::vector<std::string> mentions;
};

TEST_F(CorvaneApplyTest, RefusesBadArgumentsWithExitCodeTwo)
{
    const BadArguments cases[] = {
        {{"--detail", "0", "a.bmp", "b.bmp"}, {"--detail", "1 to 20"}},
        {{"--detail", "21", "a.bmp", "b.bmp"}, {"--detail", "1 to 20"}},
        {{"--detail", "five", "a.bmp", "b.bmp"}, {"--detail", "1 to 20", "five"}},
        {{"--detail=2.5", "a.bmp", "b.bmp"}, {"--detail", "1 to 20"}},
        {{"--smoothness", "10", "a.bmp", "b.bmp"}, {"--smoothness", "0 to 9"}},
        {{"--smoothness", "-1", "a.bmp", "b.bmp"}, {"--smoothness", "0 to 9"}},
        {{"--center-weight", "0", "a.bmp", "b.bmp"}, {"--center-weight", "1 to 100"}},
        {{"--center-weight", "101", "a.bmp", "b.bmp"}, {"--center-weight", "1 to 100"}},
        {{"--runs", "-1", "a.bmp", "b.bmp"}, {"--runs", "0 or more"}},
        {{"--runs", "1e3", "a.bmp", "b.bmp"}, {"--runs", "0 or more"}},
        {{"--runs", "99999999999999999999999", "a.bmp", "b.bmp"}, {"--runs", "0 or more"}},
        {{"a.bmp", "b.bmp", "--detail"}, {"--detail", "1 to 20"}},
        {{"--colour", "3", "a.bmp", "b.bmp"}, {"--colour"}},
        {{"a.bmp"}, {"OUTPUT"}},
        {{}, {"INPUT", "OUTPUT"}},
        {{"a.bmp", "b.bmp", "c.bmp"}, {"c.bmp"}},
    };
    for (const BadArguments& bad : cases) {
        std::string shown;
        for (const std::string& argument : bad.arguments)
            shown += argument + " ";
        SCOPED_TRACE(shown);
        const RunResult result = Run(bad.arguments);
        EXPECT_EQ(result.exitCode, 2);
        for (const std::string& mention : bad.mentions)
            EXPECT_NE(result.err.find(mention), std::string::npos) << result.err;
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{});
}

TEST_F(CorvaneApplyTest, HelpPrintsTheUsage)
{
    const RunResult result = Run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("usage: corvane-apply [--detail N] [--smoothness N] [--center-weight PERCENT] "
                              "[--runs N] INPUT.bmp OUTPUT.bmp"),
              std::string::npos);
    EXPECT_EQ(result.err, "");
}

TEST_F(CorvaneApplyTest, UnreadableInputFailsAndLeavesTheOutputAlone)
{
    const std::string output = Path("out.bmp");
    WriteBytes(output, {1, 2, 3});
    const std::string notBmp = Path("notes.bmp");
    WriteBytes(notBmp, {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!'});
    for (const std::string& input : {Path("missing.bmp"), notBmp, m_dir.string()}) {
        SCOPED_TRACE(input);
        const RunResult result = Run({input, output});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(input), std::string::npos) << result.err;
        EXPECT_EQ(ReadBytes(output), (std::vector<BYTE>{1, 2, 3}));
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"notes.bmp", "out.bmp"}));
}

TEST_F(CorvaneApplyTest, EightBitImageIsRefusedByTheEffectButRewrittenWithNoRuns)
{
    BmpRecipe recipe;
    recipe.width = 5;
    recipe.height = 3;
    recipe.bitCount = 8;
    recipe.colorEntries = 256;
    recipe.bits = CountingBytes(24);
    const std::string input = Path("grey.bmp");
    WriteBytes(input, BuildBmp(recipe));
    const std::string output = Path("out.bmp");

    RunResult result = Run({input, output});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(input), std::string::npos);
    EXPECT_NE(result.err.find("24-bit"), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(output));

    result = Run({"--runs", "0", input, output});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadBytes(output), Expected(input, 5, 2, 40, 0));
    EXPECT_EQ(ReadBytes(output).size(), 14 + 40 + 1024 + 24u);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"grey.bmp", "out.bmp"}));
}

TEST_F(CorvaneApplyTest, InputAndOutputMayBeTheSameFile)
{
    const std::string path = MakeInput("photo.bmp", 23, 14, 99);
    const std::vector<BYTE> expected = Expected(path, 7, 3, 55, 2);
    const RunResult result = Run({"--detail", "7", "--smoothness", "3", "--center-weight", "55", "--runs", "2", path, path});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadBytes(path), expected);
    EXPECT_EQ(Listing(), std::vector<std::string>{"photo.bmp"});
}

TEST_F(CorvaneApplyTest, UnwritableOutputFailsAndKeepsWhatWasThere)
{
    const std::string input = MakeInput("photo.bmp", 9, 9, 3);
    WriteBytes(Path("plain-file"), {7});
    fs::create_directory(Path("occupied"));
    WriteBytes(Path("occupied/keep"), {8});
    for (const std::string& output :
         {Path("no-such-dir/out.bmp"), Path("plain-file/out.bmp"), Path("occupied")}) {
        SCOPED_TRACE(output);
        const RunResult result = Run({input, output});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(output), std::string::npos) << result.err;
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"occupied", "photo.bmp", "plain-file"}));
    EXPECT_EQ(ReadBytes(Path("occupied/keep")), std::vector<BYTE>{8});
}

TEST_F(CorvaneApplyTest, WriteThatFailsHalfwayKeepsTheOldOutput)
{
    // A file size limit of 8 KiB makes the write of a 60 x 60 picture fail
    // with EFBIG halfway through, once the signal that would end the
    // program is ignored.
    const std::string input = MakeInput("photo.bmp", 60, 60, 4);
    const std::string output = Path("out.bmp");
    WriteBytes(output, {6, 6});
    const RunResult result = Run({input, output}, "trap '' XFSZ; ulimit -f 8; ");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(output), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("the file was not changed"), std::string::npos) << result.err;
    EXPECT_EQ(ReadBytes(output), (std::vector<BYTE>{6, 6}));
    EXPECT_EQ(Listing(), (std::vector<std::string>{"out.bmp", "photo.bmp"}));
}

TEST_F(CorvaneApplyTest, ReadOnlyFolderKeepsItsOutput)
{
    // Permissions do not hold back the superuser, so the read-only folder
    // says something only to an ordinary user.
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: a read-only folder is writable";
    const std::string input = MakeInput("photo.bmp", 9, 9, 3);
    fs::create_directory(Path("locked"));
    const std::string output = Path("locked/out.bmp");
    WriteBytes(output, {4, 5});
    fs::permissions(Path("locked"), fs::perms::owner_read | fs::perms::owner_exec);
    const RunResult result = Run({input, output});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find(output), std::string::npos) << result.err;
    EXPECT_EQ(ReadBytes(output), (std::vector<BYTE>{4, 5}));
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
        {1, 1, 5, 2, 40, 1},   {1, 1, 20, 0, 1, 3},    {2, 3, 1, 9, 100, 2},  {17, 5, 13, 4, 37, 1},
        {64, 31, 20, 9, 12, 3}, {100, 1, 8, 1, 99, 2}, {3, 50, 5, 6, 50, 1},  {41, 29, 16, 2, 40, 4},
        {6, 3, 20, 0, 40, 3},  {255, 97, 11, 7, 63, 2},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " detail " +
                     std::to_string(c.detail) + " smoothness " + std::to_string(c.smoothness) + " percent " +
                     std::to_string(c.percent) + " runs " + std::to_string(c.runs));
        const std::string input = MakeInput("in.bmp", c.width, c.height, seed++);
        const std::string output = Path("out.bmp");
        const RunResult result = Run({"--detail", std::to_string(c.detail), "--smoothness=" + std::to_string(c.smoothness),
                                      "--center-weight", std::to_string(c.percent), "--runs", std::to_string(c.runs),
                                      input, output});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(ReadBytes(output), Expected(input, c.detail, c.smoothness, c.percent, c.runs));
    }
    const std::string input = MakeInput("in.bmp", 30, 20, 77);
    const RunResult defaults = Run({input, Path("out.bmp")});
    ASSERT_EQ(defaults.exitCode, 0) << defaults.err;
    EXPECT_EQ(ReadBytes(Path("out.bmp")), Expected(input, 5, 2, 40, 1));
}

}  // namespace
