// A batch's plan, made before any work with nothing read or written: each
// input's result name and format, the inputs refused and the one in their
// way, and how many files go at once with how many threads each.

#include "tools/BatchPlan.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

struct CExpectedFile {
    const char* pszOutput;
    PictureFormat eFormat;
    BatchRefusal eRefusal;
    std::size_t nOther;
};

struct CPlanCase {
    const char* pszWhat;
    std::vector<std::string> inputs;
    std::optional<PictureFormat> format;
    // The names that name a file, by the file they name; the others none.
    std::map<std::string, ino_t> identities;
    std::vector<CExpectedFile> expected;
};

constexpr auto kNone = BatchRefusal::none;

TEST(BatchPlanTest, NamesFormatsAndRefusalsOfEachInputInItsOrder)
{
    const CPlanCase cases[] = {
        {"each extension its format",
         {"in/a.jpg", "b.png", "c.tiff", "d.bmp"},
         std::nullopt,
         {},
         {{"out/a.jpg", PictureFormat::Jpeg, kNone, 0},
          {"out/b.png", PictureFormat::Png, kNone, 0},
          {"out/c.tiff", PictureFormat::Tiff, kNone, 0},
          {"out/d.bmp", PictureFormat::Bmp, kNone, 0}}},
        {"--format for all",
         {"a.jpg", "b.gif"},
         PictureFormat::Png,
         {},
         {{"out/a.png", PictureFormat::Png, kNone, 0}, {"out/b.png", PictureFormat::Png, kNone, 0}}},
        {"an extension no format has",
         {"a.gif", "b", "c.bmp"},
         std::nullopt,
         {},
         {{"out/a.gif", PictureFormat::Bmp, BatchRefusal::formatUnnamed, 0},
          {"out/b", PictureFormat::Bmp, kNone, 0},
          {"out/c.bmp", PictureFormat::Bmp, kNone, 0}}},
        {"two inputs of one name from two folders",
         {"x/a.bmp", "y/b.bmp", "z/a.bmp", "w/a.bmp"},
         std::nullopt,
         {},
         {{"out/a.bmp", PictureFormat::Bmp, kNone, 0},
          {"out/b.bmp", PictureFormat::Bmp, kNone, 0},
          {"out/a.bmp", PictureFormat::Bmp, BatchRefusal::resultOfAnother, 0},
          {"out/a.bmp", PictureFormat::Bmp, BatchRefusal::resultOfAnother, 0}}},
        {"--format that makes two names one",
         {"a.bmp", "a.jpg"},
         PictureFormat::Png,
         {},
         {{"out/a.png", PictureFormat::Png, kNone, 0},
          {"out/a.png", PictureFormat::Png, BatchRefusal::resultOfAnother, 0}}},
        // The folder holds the inputs: a result would be an input itself,
        // through another name of it too (a link).
        {"results that are inputs",
         {"out/a.bmp", "b.bmp", "c.bmp"},
         std::nullopt,
         {{"out/a.bmp", 1}, {"b.bmp", 2}, {"out/b.bmp", 2}, {"c.bmp", 3}},
         {{"out/a.bmp", PictureFormat::Bmp, BatchRefusal::replacesInput, 0},
          {"out/b.bmp", PictureFormat::Bmp, BatchRefusal::replacesInput, 1},
          {"out/c.bmp", PictureFormat::Bmp, kNone, 0}}},
        // One file named twice is in the way as its first name.
        {"an input named twice",
         {"a.bmp", "./a.bmp", "out/z.bmp"},
         std::nullopt,
         {{"a.bmp", 1}, {"./a.bmp", 1}, {"out/z.bmp", 1}, {"out/a.bmp", 9}},
         {{"out/a.bmp", PictureFormat::Bmp, kNone, 0},
          {"out/a.bmp", PictureFormat::Bmp, BatchRefusal::resultOfAnother, 0},
          {"out/z.bmp", PictureFormat::Bmp, BatchRefusal::replacesInput, 0}}},
        // An input in the way comes first, then a name taken, then a format.
        {"refusals in their order",
         {"p/a.gif", "out/a.gif", "q/a.gif"},
         std::nullopt,
         {{"out/a.gif", 5}},
         {{"out/a.gif", PictureFormat::Bmp, BatchRefusal::replacesInput, 1},
          {"out/a.gif", PictureFormat::Bmp, BatchRefusal::replacesInput, 1},
          {"out/a.gif", PictureFormat::Bmp, BatchRefusal::replacesInput, 1}}},
        {"a name taken before a format",
         {"p/a.gif", "q/a.gif"},
         std::nullopt,
         {},
         {{"out/a.gif", PictureFormat::Bmp, BatchRefusal::formatUnnamed, 0},
          {"out/a.gif", PictureFormat::Bmp, BatchRefusal::resultOfAnother, 0}}},
    };
    for (const CPlanCase& test : cases) {
        SCOPED_TRACE(test.pszWhat);
        CApplyOptions options;
        options.strOutputFolder = "out";
        options.files = test.inputs;
        options.format = test.format;
        std::vector<std::string> asked;
        const CBatchPlan plan = PlanBatch(options, 4, [&](const std::string& path) -> std::optional<FileIdentity> {
            asked.push_back(path);
            const auto found = test.identities.find(path);
            if (found == test.identities.end())
                return std::nullopt;
            return FileIdentity{7, found->second};
        });
        ASSERT_EQ(plan.files.size(), test.expected.size());
        for (std::size_t i = 0; i < test.expected.size(); ++i) {
            SCOPED_TRACE("input " + std::to_string(i));
            const CBatchFile& file = plan.files[i];
            const CExpectedFile& expected = test.expected[i];
            EXPECT_EQ(file.strInput, test.inputs[i]);
            EXPECT_EQ(file.strOutput, expected.pszOutput);
            EXPECT_EQ(file.eOutputFormat, expected.eFormat);
            EXPECT_EQ(file.eRefusal, expected.eRefusal);
            if (expected.eRefusal == BatchRefusal::replacesInput ||
                expected.eRefusal == BatchRefusal::resultOfAnother) {
                EXPECT_EQ(file.nOther, expected.nOther);
            }
        }
        // Every input and every result is looked up, and nothing else.
        EXPECT_EQ(asked.size(), 2 * test.inputs.size());
    }
}

// As many files at once as the budget gives threads, never more than the
// files; each worker's threads are its even share of the budget.
TEST(BatchPlanTest, FilesAtOnceAndTheirThreadsShareTheBudget)
{
    const struct {
        std::size_t files;
        int budget;
        int workers;
        std::vector<int> shares;
    } cases[] = {
        {1, 1, 1, {1}},           {1, 15, 1, {15}},  {3, 15, 3, {5, 5, 5}}, {4, 15, 4, {4, 4, 4, 3}},
        {20, 4, 4, {1, 1, 1, 1}}, {2, 3, 2, {2, 1}}, {5, 0, 1, {1}},        {5, -2, 1, {1}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.files) + " files, " + std::to_string(test.budget) + " threads");
        CApplyOptions options;
        options.strOutputFolder = "out";
        for (std::size_t i = 0; i < test.files; ++i)
            options.files.push_back("in" + std::to_string(i) + ".bmp");
        const CBatchPlan plan = PlanBatch(options, test.budget, [](const std::string&) { return std::nullopt; });
        EXPECT_EQ(plan.nWorkers, test.workers);
        std::vector<int> shares;
        for (int worker = 0; worker < plan.nWorkers; ++worker)
            shares.push_back(plan.ThreadsOfWorker(worker));
        EXPECT_EQ(shares, test.shares);
    }
}

}  // namespace
