// A result that replaces an existing file is on the disk before it takes the
// file's name, on every way the program writes: the BMP written behind the
// last run, PNG and JPEG written after it, a BMP copied as it is, and each
// result of a batch.

#include "tests/support/SyncWatch.h"
#include "tests/tools/CorvaneApplyFixture.h"

namespace {

struct CReplaceCase {
    const char* pszName;
    std::vector<std::string> options;
    const char* pszOutput;
};

TEST_F(CorvaneApplyTest, ReplacedOutputIsOnTheDiskBeforeItsRename)
{
    const std::string input = MakeInput("photo.bmp", 31, 17, 1);
    const CReplaceCase cases[] = {
        {"BMP written behind the run", {}, "out.bmp"},
        {"PNG", {}, "out.png"},
        {"JPEG", {}, "out.jpg"},
        {"BMP copied as it is", {"--runs", "0"}, "out.bmp"},
    };
    for (const CReplaceCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        const std::string output = Path(c.pszOutput);
        for (const bool bExisting : {false, true}) {
            SCOPED_TRACE(bExisting ? "over an existing file" : "under a new name");
            fs::remove(output);
            if (bExisting)
                WriteFileText(output, "old");
            const CSyncWatch watch(CORVANE_SYNC_ORDER_PRELOAD, Path("sync.log"));
            std::vector<std::string> arguments = c.options;
            arguments.insert(arguments.end(), {input, output});
            const RunResult result = Run(arguments, watch.ShellPrefix());
            ASSERT_EQ(result.exitCode, 0) << result.err;
            EXPECT_NE(ReadFileText(output), "old");
            EXPECT_EQ(watch.ReplacementsOf(output), bExisting ? std::vector<bool>{true} : std::vector<bool>{});
        }
    }

    // A batch replaces each of its results.
    fs::create_directory(m_dir / "out");
    const std::string second = MakeInput("second.bmp", 9, 40, 2);
    for (const char* name : {"photo.bmp", "second.bmp"})
        WriteFileText(Path(std::string("out/") + name), "old");
    const CSyncWatch watch(CORVANE_SYNC_ORDER_PRELOAD, Path("sync.log"));
    const RunResult result = Run({"-o", Path("out"), input, second}, watch.ShellPrefix());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* name : {"photo.bmp", "second.bmp"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(watch.ReplacementsOf(Path(std::string("out/") + name)), std::vector<bool>{true});
    }
}

}  // namespace
