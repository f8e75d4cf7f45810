// Where -o puts each result: the input's own name in the folder, only its
// last extension changed by --format, however many dots the name or its
// folders hold.

#include "tools/ApplyArguments.h"

#include "tests/tools/CorvaneApplyFixture.h"

#include <optional>

namespace {

struct CNameCase {
    const char* pszFolder;
    const char* pszInput;
    std::optional<PictureFormat> format;
    const char* pszExpected;
};

TEST(BatchOutputNameTest, OnlyTheLastExtensionOfTheNameChanges)
{
    const CNameCase cases[] = {
        {"out", "photo.v1.bmp", PictureFormat::Png, "out/photo.v1.png"},
        {"out", "photo.v2.bmp", PictureFormat::Png, "out/photo.v2.png"},
        {"out/", "in/photo.v1.bmp", PictureFormat::Jpeg, "out/photo.v1.jpg"},
        {"out", "a.b.c.jpeg", PictureFormat::Bmp, "out/a.b.c.bmp"},
        {"out", "photo.v1.bmp", std::nullopt, "out/photo.v1.bmp"},
        {"out", "photo.v1", PictureFormat::Png, "out/photo.png"},
        // A dot in a folder of the input or of the output is no extension.
        {"out.d", "in.d/photo", PictureFormat::Png, "out.d/photo.png"},
        {"out", "../up.v2/photo.bmp", PictureFormat::Jpeg, "out/photo.jpg"},
        // A hidden file's leading dot starts its name, not an extension.
        {"out", ".photo", PictureFormat::Png, "out/.photo.png"},
        {"out", "in/.photo.bmp", PictureFormat::Png, "out/.photo.png"},
        {"out", "photo.", PictureFormat::Png, "out/photo.png"},
        {"/", "photo.v1.PNG", PictureFormat::Bmp, "/photo.v1.bmp"},
    };
    for (const CNameCase& c : cases) {
        SCOPED_TRACE(std::string(c.pszFolder) + " + " + c.pszInput);
        EXPECT_EQ(BatchOutputName(c.pszFolder, c.pszInput, c.format), c.pszExpected);
    }
}

// Inputs that differ only before their last extension keep apart, each
// result being what the single call gives its input.
TEST_F(CorvaneApplyTest, BatchResultsOfNamesWithSeveralDotsKeepTheirNames)
{
    fs::create_directory(m_dir / "in.d");
    fs::create_directory(m_dir / "out");
    fs::create_directory(m_dir / "single");
    const std::vector<std::string> inputs = {MakeInput("in.d/photo.v1.bmp", 13, 7, 1),
                                             MakeInput("in.d/photo.v2.bmp", 13, 7, 2),
                                             MakeInput("in.d/photo.v2.final.bmp", 6, 5, 3)};
    std::vector<std::string> batch = {"--format", "png", "-o", Path("out")};
    batch.insert(batch.end(), inputs.begin(), inputs.end());
    const RunResult result = Run(batch);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(FolderListing(Path("out")),
              (std::vector<std::string>{"photo.v1.png", "photo.v2.final.png", "photo.v2.png"}));
    for (const std::string& input : inputs) {
        const std::string name = fs::path(input).stem().string() + ".png";
        SCOPED_TRACE(name);
        ASSERT_EQ(Run({input, Path("single/" + name)}).exitCode, 0);
        const Bytes alone = ReadFileBytes(Path("single/" + name));
        ASSERT_FALSE(alone.empty());
        EXPECT_EQ(ReadFileBytes(Path("out/" + name)), alone);
    }
}

}  // namespace
