// Every damaged or unusual file of the BMP suite's b/ and q/ folders goes
// through every command of the document and ends cleanly. Some of them
// declare bits blocks of nearly 2 GB in a file of a few kilobytes, which the
// reader refuses; the test still runs on its own, so that a reader that took
// them would not share the machine's memory with other tests.

#include "DocTestFixture.h"

#include <algorithm>
#include <cstdio>

namespace {

TEST_F(DocTest, EverySuiteFileSurvivesEveryCommand)
{
    const std::filesystem::path suite = std::filesystem::path(CORVANE_SHARED_DIR) / "bmpsuite";
    if (!std::filesystem::is_directory(suite / "b") || !std::filesystem::is_directory(suite / "q"))
        GTEST_SKIP() << "the BMP suite is not in " << suite;
    std::vector<std::filesystem::path> files;
    for (const char* pszFolder : {"b", "q"}) {
        for (const auto& entry : std::filesystem::directory_iterator(suite / pszFolder))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    ASSERT_TRUE(StartApp());
    CFileSizeLimit fileSize;
    ASSERT_TRUE(fileSize.Known());
    for (const std::filesystem::path& file : files) {
        SCOPED_TRACE(file.string());
        // The commands work on a copy: File>Save writes where the image
        // came from.
        const CString copy = PathOf("suite.bmp");
        const Bytes original = ReadFileBytes(CString(file.string()));
        ASSERT_TRUE(WriteFileBytes(copy, original));
        m_boxes.clear();
        m_fileAnswers.clear();
        m_boxAnswers = {IDNO};
        OpenThroughDialog(copy);
        ASSERT_EQ(Doc()->m_strPath, copy);
        ASSERT_NE(Doc()->m_pDib, nullptr);

        Doc()->SaveUndoSnapshot();
        EXPECT_TRUE(Run(ID_EDIT_UNDO));
        // Reading the clipboard back would copy the block twice more; the
        // block's layout is tested on small pictures.
        QGuiApplication::clipboard()->setText("before");
        EXPECT_TRUE(Run(ID_EDIT_COPY));
        EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->hasFormat("image/bmp"),
                  static_cast<LONG>(Doc()->m_pDib->m_dwImageBytes) > 0);
        QGuiApplication::clipboard()->clear();

        // Files of more than a megabyte do not fit; their save must fail
        // cleanly and keep the copy as it was.
        ASSERT_TRUE(fileSize.Lower(1 << 20));
        EXPECT_TRUE(Run(ID_FILE_SAVE));
        fileSize.Restore();
        if (!Doc()->m_pDib->m_pInfoHeader) {
            EXPECT_EQ(CountBoxes("There is no file to save"), 1);
            EXPECT_EQ(ReadFileBytes(copy), original);
        } else if (CountBoxes("Unable to write file, disk is full!") == 1) {
            EXPECT_EQ(ReadFileBytes(copy), original);
            EXPECT_TRUE(Doc()->IsModified());
        } else {
            EXPECT_EQ(FileBits(copy), Bits());
            EXPECT_FALSE(Doc()->IsModified());
        }
        EXPECT_EQ(QDir(m_dir.path()).entryList({"suite*"}, QDir::Files | QDir::Hidden), QStringList{"suite.bmp"});
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident set size over the suite: %ld MB\n", usage.ru_maxrss / 1024);
}

}  // namespace
