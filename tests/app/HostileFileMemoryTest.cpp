// Small files whose headers declare huge blocks, taken through every step of
// the whole program (FileStepsProgram.cpp, run as a child so that its peak
// resident size is its own): none may take more than 256 MB over the
// program's baseline, nor make a save write more than 64 MB. A photograph cut
// short at 90 % still opens, draws the rows it holds, applies and saves.

#include "tests/support/BmpBuilder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr long kLargestPeakKilobytes = 256 * 1024;
constexpr std::uint64_t kLargestSave = 64u << 20;

struct CSteps {
    long peakKilobytes = -1;
    std::uint64_t imageBytes = 0;
    int modified = 0;
    long long pastedBytes = 0;
    std::uint64_t savedBytes = 0;
    unsigned topLeft = 0;
    unsigned row500 = 0;
};

// Runs the steps over the files in one child; what it printed for each file.
std::map<std::string, CSteps> RunSteps(const std::vector<std::string>& files, const std::string& configDir)
{
    std::vector<std::string> argv = {CORVANE_FILE_STEPS_PROGRAM};
    argv.insert(argv.end(), files.begin(), files.end());
    // Freed blocks go back at once rather than wait in the address
    // sanitizer's quarantine, so that a peak measures what the program holds.
    const char* pszAsan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string(pszAsan ? pszAsan : "") + ":quarantine_size_mb=0";
    dibtest::CChildProcess child;
    EXPECT_TRUE(child.Start(argv, {{"QT_QPA_PLATFORM", "offscreen"},
                                   {"XDG_CONFIG_HOME", configDir},
                                   {"HOME", configDir},
                                   {"ASAN_OPTIONS", asanOptions}}));
    child.CloseStdin();
    std::string output;
    std::optional<int> status;
    // The output is read as it comes, so that a full pipe never stops the
    // child.
    const auto deadline = dibtest::Clock::now() + 600s;
    while (!(status = child.Wait(100ms)) && dibtest::Clock::now() < deadline)
        output += child.Output();
    output += child.Output();
    EXPECT_EQ(status, std::optional<int>(0)) << output;

    std::map<std::string, CSteps> steps;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string marker;
        std::string path;
        CSteps s;
        if (fields >> marker >> path >> s.peakKilobytes >> s.imageBytes >> s.modified >> s.pastedBytes >>
                s.savedBytes >> std::hex >> s.topLeft >> s.row500 &&
            marker == "steps:")
            steps[path] = s;
    }
    return steps;
}

struct CSmallFile {
    const char* name;
    BmpRecipe recipe;
    // The bits the image holds once open; 0 for a file that is refused.
    std::uint64_t imageBytes;
};

std::vector<CSmallFile> SmallFilesDeclaringLargeBlocks()
{
    std::vector<CSmallFile> files;
    BmpRecipe rows = Plain24(2, 2);
    rows.width = 20000;
    rows.height = 35000;
    rows.bits = CountingBytes(6);
    files.push_back({"rows-of-2.1-GB-in-60-bytes", rows, 0});

    BmpRecipe sizeImage = Plain24(64, 48);
    sizeImage.sizeImage = 0x7FFFFFFE;
    files.push_back({"size-image-of-2-GB-in-9270-bytes", sizeImage, 0});

    BmpRecipe headerBlock = Indexed8(4, 2, 16, 0x1FFFFFE0);
    headerBlock.offBitsOverride = 0x7FFFFFF0;
    files.push_back({"header-block-of-2-GB", headerBlock, 0});

    BmpRecipe runLengths = Indexed8(10, 10, 256);
    runLengths.compression = BI_RLE8;
    runLengths.fileSizeOverride = 0x7FFFFFFF;
    files.push_back({"run-lengths-whose-file-size-says-2-GB", runLengths, 0});

    BmpRecipe topDown = Plain24(1000, -1000);
    topDown.sizeImage = 1500000000;
    topDown.bits = CountingBytes(100);
    files.push_back({"top-down-of-1.5-GB", topDown, 0});

    BmpRecipe oneBit = Indexed8(2, 2, 2);
    oneBit.bitCount = 1;
    oneBit.width = 60000;
    oneBit.height = 60000;
    files.push_back({"one-bit-of-450-MB-in-100-bytes", oneBit, 0});

    // A picture of 30000 x 30000 whose run-length bits are all there: every
    // row ends at once, then the picture. 900 megapixels in 802 bytes are
    // beyond the bounds of every reader.
    BmpRecipe hugeRuns = Indexed8(2, 2, 2, 2);
    hugeRuns.width = 30000;
    hugeRuns.height = 30000;
    hugeRuns.compression = BI_RLE8;
    hugeRuns.bits.clear();
    for (int i = 0; i < 400; ++i)
        hugeRuns.bits.insert(hugeRuns.bits.end(), {0, 0});
    hugeRuns.bits.insert(hugeRuns.bits.end(), {0, 1});
    files.push_back({"complete-run-lengths-of-30000-squared", hugeRuns, 0});

    // Exactly half of what it declares: the largest share that still loads.
    BmpRecipe half = Plain24(1000, 540);
    half.bits = CountingBytes((1620054 / 2) - 54);
    files.push_back({"half-of-1.6-MB", half, 1620000});
    return files;
}

// A PNG of one pixel whose text chunk declares a gigabyte: a reader that
// takes a chunk whole would allocate that for 57 bytes.
Bytes PngDeclaringAHugeTextChunk()
{
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&](const char* pszType, std::uint32_t length, const Bytes& data) {
        for (int i = 0; i < 4; ++i)
            png.push_back(static_cast<BYTE>(length >> (24 - 8 * i)));
        const std::size_t typeAt = png.size();
        png.insert(png.end(), pszType, pszType + 4);
        png.insert(png.end(), data.begin(), data.end());
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t i = typeAt; i < png.size(); ++i) {
            crc ^= png[i];
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        crc ^= 0xFFFFFFFFu;
        for (int i = 0; i < 4; ++i)
            png.push_back(static_cast<BYTE>(crc >> (24 - 8 * i)));
    };
    // 1 x 1, 8-bit RGB.
    chunk("IHDR", 13, {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
    chunk("tEXt", 0x3FFFFFF0u, {'C', 'o', 'r', 'v', 'a', 'n', 'e', 0});
    return png;
}

TEST(HostileFileMemory, SmallFilesDeclaringLargeBlocksStayWithinBounds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<std::string> paths;
    std::map<std::string, const CSmallFile*> byPath;
    const std::vector<CSmallFile> files = SmallFilesDeclaringLargeBlocks();
    for (const CSmallFile& file : files) {
        const std::string path = dir.filePath(QString(file.name) + ".bmp").toStdString();
        const Bytes bytes = BuildBmp(file.recipe);
        ASSERT_LT(bytes.size(), 1u << 20) << file.name;
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        paths.push_back(path);
        byPath[path] = &file;
    }
    // The BMP suite's damaged and unusual files, where it is at hand, go the
    // same way; each works on a copy, since Save writes where it came from.
    const std::filesystem::path suite = std::filesystem::path(CORVANE_SHARED_DIR) / "bmpsuite";
    for (const char* pszFolder : {"b", "q"}) {
        if (!std::filesystem::is_directory(suite / pszFolder))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(suite / pszFolder)) {
            if (!entry.is_regular_file() || entry.file_size() >= (1u << 20))
                continue;
            const std::string path =
                dir.filePath(QString("%1-%2").arg(pszFolder, QString::fromStdString(entry.path().filename())))
                    .toStdString();
            std::filesystem::copy_file(entry.path(), path);
            paths.push_back(path);
        }
    }

    const std::string hugeText = dir.filePath("huge-text.png").toStdString();
    ASSERT_TRUE(WriteFileBytes(hugeText, PngDeclaringAHugeTextChunk()));
    paths.push_back(hugeText);
    // So do the PNG suite's files, broken ones among them, which the window
    // program reads through the same decoder as corvane-apply.
    const std::filesystem::path pngs = std::filesystem::path(CORVANE_SHARED_DIR) / "pngsuite";
    if (std::filesystem::is_directory(pngs)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(pngs)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".png" || entry.file_size() >= (1u << 20))
                continue;
            const std::string name = std::filesystem::relative(entry.path(), pngs).string();
            QString flat = QString::fromStdString("png-" + name);
            flat.replace('/', '-');
            const std::string path = dir.filePath(flat).toStdString();
            std::filesystem::copy_file(entry.path(), path);
            paths.push_back(path);
        }
    }

    const std::map<std::string, CSteps> steps = RunSteps(paths, dir.filePath("config").toStdString());
    long largestPeak = 0;
    std::string largestName;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const auto found = steps.find(path);
        ASSERT_NE(found, steps.end()) << "the child printed nothing for the file";
        const CSteps& s = found->second;
        std::printf("%-48s peak %7ld kB over the baseline, %10llu bytes on disk after Save\n",
                    std::filesystem::path(path).filename().c_str(), s.peakKilobytes,
                    static_cast<unsigned long long>(s.savedBytes));
        EXPECT_LE(s.peakKilobytes, kLargestPeakKilobytes);
        EXPECT_LE(s.savedBytes, kLargestSave);
        if (s.peakKilobytes > largestPeak) {
            largestPeak = s.peakKilobytes;
            largestName = path;
        }
        if (const auto table = byPath.find(path); table != byPath.end()) {
            EXPECT_EQ(s.imageBytes, table->second->imageBytes);
            // A refused file leaves nothing to save; the file stays as it was.
            if (s.imageBytes == 0) {
                EXPECT_EQ(s.savedBytes, BuildBmp(table->second->recipe).size());
            }
        }
    }
    std::printf("%zu files, the largest peak %ld kB over the baseline (%s)\n", paths.size(), largestPeak,
                largestName.c_str());
}

TEST(HostileFileMemory, PhotographCutAtNinetyPercentOpensDrawsAppliesAndSaves)
{
    // 72 MB of bits in 1000 rows of 24000 pixels, each BGR 40 80 C0; the
    // file ends after 90 % of its bytes, so that the top hundred rows of the
    // picture (the last in the file) are missing.
    constexpr std::uint64_t kBits = 72000000;
    constexpr std::uint64_t kWhole = 54 + kBits;
    constexpr std::uint64_t kHeld = kWhole * 9 / 10;
    BmpRecipe recipe = Plain24(24000, 1000);
    recipe.bits.resize(kHeld - 54);
    const BYTE pixel[3] = {0x40, 0x80, 0xC0};
    for (std::size_t i = 0; i < recipe.bits.size(); ++i)
        recipe.bits[i] = pixel[i % 3];
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("cut.bmp").toStdString();
    ASSERT_TRUE(WriteFileBytes(path, BuildBmp(recipe)));
    recipe.bits.clear();

    const std::map<std::string, CSteps> steps = RunSteps({path}, dir.filePath("config").toStdString());
    ASSERT_EQ(steps.count(path), 1u);
    const CSteps& s = steps.at(path);
    EXPECT_EQ(s.imageBytes, kBits);
    EXPECT_EQ(s.modified, 1) << "Apply did not run";
    EXPECT_EQ(s.pastedBytes, static_cast<long long>(kWhole));
    EXPECT_EQ(s.savedBytes, kWhole);
    EXPECT_EQ(s.topLeft, 0x000000u) << "the missing rows draw black";
    EXPECT_EQ(s.row500, 0xC08040u) << "the rows the file holds draw as they are";
    std::printf("peak %ld kB over the baseline for the cut photograph\n", s.peakKilobytes);
}

}  // namespace
