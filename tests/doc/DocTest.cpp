// The document driven through the real command route on the offscreen
// platform, by a small program of its own (DocTestProgram.h).

#include "DocTestFixture.h"

#include "codecs/PngCodec.h"
#include "dib/PlainDib.h"

#include "tests/support/FifoReader.h"
#include "tests/support/ResidentPages.h"
#include "tests/support/SpecialFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {
TEST_F(DocTest, RegistersItsClassAndStartsWithoutAnImage)
{
    const CRuntimeClass* pClass = CRuntimeClass::FromName("CCorvaneDoc");
    ASSERT_NE(pClass, nullptr);
    EXPECT_EQ(pClass, RUNTIME_CLASS(CCorvaneDoc));
    EXPECT_EQ(pClass->m_pBaseClass, RUNTIME_CLASS(CDocument));
    EXPECT_EQ(pClass->m_wSchema, 0xFFFFu);

    ASSERT_TRUE(StartApp());
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(Doc()->m_pDib, nullptr);
    EXPECT_TRUE(Doc()->m_strPath.IsEmpty());
    EXPECT_TRUE(Doc()->m_strFileName.IsEmpty());
    EXPECT_EQ(Doc()->m_pUndoBits, nullptr);
    EXPECT_FALSE(Doc()->m_bUndoAvailable);
    EXPECT_FALSE(Run(ID_EDIT_UNDO));
    EXPECT_FALSE(Run(ID_EDIT_COPY));
}

TEST_F(DocTest, CancelInOpenBeforeAnyImageLeavesNothingToSave)
{
    ASSERT_TRUE(StartApp());
    EXPECT_TRUE(Run(ID_FILE_OPEN));
    ASSERT_EQ(m_fileDialogs.size(), 1u);
    const CFileDialogRequest& request = m_fileDialogs[0];
    EXPECT_TRUE(request.bOpenFileDialog);
    EXPECT_EQ(request.defaultExtension, "*.bmp");
    EXPECT_EQ(request.initialFileName, "*.bmp");
    EXPECT_EQ(request.flags, 0u);
    // BMP first, as it always was, then every picture that can be opened.
    EXPECT_EQ(request.filters,
              (std::vector<std::pair<CString, CString>>{
                  {"BMP Files (*.bmp)", "*.bmp"},
                  {"All Pictures (*.bmp;*.png;*.jpg;*.jpeg;*.tif;*.tiff)", "*.bmp;*.png;*.jpg;*.jpeg;*.tif;*.tiff"}}));
    EXPECT_EQ(Doc()->m_pDib, nullptr);
    EXPECT_TRUE(m_boxes.empty());

    // Save and Save As refuse with one message each; Save As shows no dialog.
    EXPECT_TRUE(Run(ID_FILE_SAVE));
    EXPECT_TRUE(Run(ID_FILE_SAVE_AS));
    ASSERT_EQ(m_boxes.size(), 2u);
    for (const CMessageBoxRequest& box : m_boxes) {
        EXPECT_EQ(box.text, "There is no file to save");
        EXPECT_EQ(box.caption, "File Save Error");
        EXPECT_EQ(box.type, MB_OK);
    }
    EXPECT_EQ(m_fileDialogs.size(), 1u);

    // The framework's save refuses in the same words and creates nothing.
    const CString path = PathOf("never.bmp");
    EXPECT_FALSE(Doc()->OnSaveDocument(path));
    EXPECT_EQ(CountBoxes("There is no file to save"), 3);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

TEST_F(DocTest, OpenLoadsTheImageAndRecordsItsPath)
{
    const BmpRecipe recipe = Picture24(4, 3);
    const CString path = WriteBmp("first.bmp", recipe);
    ASSERT_TRUE(StartApp());
    View()->m_updateHints.clear();
    Doc()->SetModifiedFlag();
    m_boxAnswers = {IDNO};
    OpenThroughDialog(path);

    ASSERT_NE(Doc()->m_pDib, nullptr);
    EXPECT_EQ(Doc()->m_pDib->GetRuntimeClass(), RUNTIME_CLASS(CDibSkin));
    EXPECT_EQ(Bits(), recipe.bits);
    EXPECT_EQ(Doc()->m_strPath, path);
    EXPECT_EQ(Doc()->m_strFileName, "first.bmp");
    EXPECT_EQ(Doc()->m_nImageBytes, recipe.bits.size());
    ASSERT_NE(Doc()->m_pUndoBits, nullptr);
    EXPECT_EQ(GlobalSize(reinterpret_cast<HGLOBAL>(Doc()->m_pUndoBits)), recipe.bits.size());
    EXPECT_FALSE(Doc()->m_bUndoAvailable);
    EXPECT_FALSE(Doc()->IsModified());
    // The framework has the same path, and the title its file name.
    EXPECT_EQ(Doc()->GetPathName(), path);
    EXPECT_EQ(Doc()->GetTitle(), "first.bmp");
    ASSERT_GE(m_pApp->GetRecentFileList()->GetCount(), 1);
    EXPECT_EQ((*m_pApp->GetRecentFileList())[0], path);
    EXPECT_EQ(View()->m_updateHints, std::vector<LPARAM>{CCorvaneDoc::kHintPictureOpened});
    EXPECT_FALSE(Run(ID_EDIT_UNDO));
    EXPECT_TRUE(Run(ID_EDIT_COPY));
}

// The first Apply's snapshot copies into pages that are already there, as
// every later one does: the undo buffer is brought in, off the window's
// thread, once the file is read.
TEST_F(DocTest, OpenBringsTheUndoBufferInBeforeTheFirstSnapshot)
{
    std::vector<BYTE> probe(1 << 16);
    if (!BringInPages(probe.data(), probe.size()))
        GTEST_SKIP() << "this kernel cannot bring pages in without writing them (MADV_POPULATE_WRITE)";
    // Larger than any block the allocator hands out of memory it used
    // before, so that none of the buffer's pages is there by chance.
    const BmpRecipe recipe = Picture24(4000, 3000);
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(WriteBmp("large.bmp", recipe));
    ASSERT_NE(Doc()->m_pUndoBits, nullptr);
    const BYTE* pUndo = Doc()->m_pUndoBits;
    const std::size_t nPages = CountPagesOf(pUndo, Doc()->m_nImageBytes);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (CountResidentPages(pUndo, Doc()->m_nImageBytes) < nPages && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(CountResidentPages(pUndo, Doc()->m_nImageBytes), nPages);
    EXPECT_FALSE(Doc()->m_bUndoAvailable);
    // The snapshot into those pages holds the picture.
    ASSERT_TRUE(Doc()->SaveUndoSnapshot());
    EXPECT_EQ(Bytes(pUndo, pUndo + Doc()->m_nImageBytes), recipe.bits);
}

TEST_F(DocTest, CancelInOpenKeepsTheImagePathsFlagAndUndo)
{
    const BmpRecipe recipe = Picture24(4, 3);
    const CString path = WriteBmp("kept.bmp", recipe);
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(path);
    CDibSkin* pDib = Doc()->m_pDib;
    const Bytes changed = Apply(0x5A);
    m_boxes.clear();

    EXPECT_TRUE(Run(ID_FILE_OPEN));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Doc()->m_pDib, pDib);
    EXPECT_EQ(Bits(), changed);
    EXPECT_EQ(Doc()->m_strPath, path);
    EXPECT_EQ(Doc()->m_strFileName, "kept.bmp");
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_TRUE(Doc()->m_bUndoAvailable);
    EXPECT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(Bits(), recipe.bits);
}

TEST_F(DocTest, SaveAsThenSaveWritesTheNewFileAndSaveAsOffersItsName)
{
    const BmpRecipe recipe = Picture24(5, 2);
    const CString path = WriteBmp("opened.bmp", recipe);
    const Bytes original = ReadFileBytes(path);
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(path);
    const Bytes first = Apply(0x11);

    // The dialog completes a name without an extension with "bmp".
    m_fileAnswers = {PathOf("copy")};
    EXPECT_TRUE(Run(ID_FILE_SAVE_AS));
    ASSERT_EQ(m_fileDialogs.size(), 2u);
    const CFileDialogRequest& request = m_fileDialogs[1];
    EXPECT_FALSE(request.bOpenFileDialog);
    EXPECT_EQ(request.defaultExtension, "bmp");
    EXPECT_EQ(request.initialFileName, "opened.bmp");
    EXPECT_EQ(request.flags, OFN_OVERWRITEPROMPT);
    EXPECT_EQ(request.filters,
              (std::vector<std::pair<CString, CString>>{{"BMP File (*.bmp)", "*.bmp"},
                                                        {"PNG File (*.png)", "*.png"},
                                                        {"JPEG File (*.jpg;*.jpeg)", "*.jpg;*.jpeg"},
                                                        {"TIFF File (*.tif;*.tiff)", "*.tif;*.tiff"}}));
    const CString copy = PathOf("copy.bmp");
    EXPECT_EQ(FileBits(copy), first);
    EXPECT_EQ(ReadFileBytes(path), original);
    EXPECT_EQ(Doc()->m_strPath, copy);
    EXPECT_EQ(Doc()->m_strFileName, "copy.bmp");
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Doc()->GetPathName(), copy);

    const Bytes second = Apply(0x22);
    EXPECT_TRUE(Run(ID_FILE_SAVE));
    EXPECT_EQ(FileBits(copy), second);
    EXPECT_EQ(ReadFileBytes(path), original);
    EXPECT_FALSE(Doc()->IsModified());

    // Cancel in Save As keeps the path, and Save still writes there.
    EXPECT_TRUE(Run(ID_FILE_SAVE_AS));
    ASSERT_EQ(m_fileDialogs.size(), 3u);
    EXPECT_EQ(m_fileDialogs[2].initialFileName, "copy.bmp");
    EXPECT_EQ(Doc()->m_strPath, copy);
    const Bytes third = Apply(0x33);
    EXPECT_TRUE(Run(ID_FILE_SAVE));
    EXPECT_EQ(FileBits(copy), third);
    EXPECT_EQ(ReadFileBytes(path), original);
}

// Once Save As has written its file the document is that file: leaving the
// picture (closing, or opening another) asks about the copy and saves to
// it, and the opened file keeps its bytes. Whether the picture came from
// the command line or File>Open, which tell the framework its name in
// different ways, makes no difference.
enum class CEntry { CommandLine, FileOpen };
enum class CLeaving { Close, OpenAnother };

struct SaveAsCase {
    CEntry entry;
    CLeaving leaving;
    bool bApplyAgain;
};

class SaveAsTest : public DocTest, public ::testing::WithParamInterface<SaveAsCase> {};

TEST_P(SaveAsTest, MakesTheWrittenFileTheDocumentsOwn)
{
    const SaveAsCase& c = GetParam();
    const CString original = WriteBmp("original.bmp", Picture24(4, 3, 7));
    const BmpRecipe otherRecipe = Picture24(2, 2, 90);
    const CString other = WriteBmp("other.bmp", otherRecipe);
    const Bytes originalFile = ReadFileBytes(original);
    if (c.entry == CEntry::CommandLine) {
        ASSERT_TRUE(StartApp({original}));
    } else {
        ASSERT_TRUE(StartApp());
        OpenThroughDialog(original);
    }
    const Bytes first = Apply(0x11);
    const CString copy = PathOf("copy.bmp");
    m_fileAnswers = {copy};
    EXPECT_TRUE(Run(ID_FILE_SAVE_AS));
    EXPECT_EQ(FileBits(copy), first);
    EXPECT_EQ(Doc()->GetPathName(), copy);
    EXPECT_EQ(Doc()->m_strPath, copy);
    EXPECT_EQ(Doc()->m_strFileName, "copy.bmp");
    EXPECT_EQ((*m_pApp->GetRecentFileList())[0], copy);
    EXPECT_FALSE(Doc()->IsModified());

    const Bytes expected = c.bApplyAgain ? Apply(0x22) : first;
    m_boxes.clear();
    m_fileDialogs.clear();
    m_boxAnswers = {IDYES};
    if (c.leaving == CLeaving::Close) {
        Run(ID_APP_EXIT);
        EXPECT_EQ(Frame(), nullptr);
    } else {
        OpenThroughDialog(other);
        EXPECT_EQ(Bits(), otherRecipe.bits);
    }
    std::vector<CString> prompts;
    for (const CMessageBoxRequest& box : m_boxes)
        prompts.push_back(box.text);
    if (c.bApplyAgain) {
        EXPECT_EQ(prompts, std::vector<CString>{"Save changes to " + copy + "?"});
    } else {
        EXPECT_TRUE(prompts.empty());
    }
    // The only dialog is Open's own: the save needed no name.
    EXPECT_EQ(m_fileDialogs.size(), c.leaving == CLeaving::OpenAnother ? 1u : 0u);
    EXPECT_EQ(FileBits(copy), expected);
    EXPECT_EQ(ReadFileBytes(original), originalFile);
}

std::string SaveAsName(const ::testing::TestParamInfo<SaveAsCase>& info)
{
    const SaveAsCase& c = info.param;
    return std::string(c.entry == CEntry::CommandLine ? "CommandLine" : "FileOpen") +
           (c.leaving == CLeaving::Close ? "_Close" : "_OpenAnother") + (c.bApplyAgain ? "_AfterApply" : "");
}

INSTANTIATE_TEST_SUITE_P(EveryEntryAndLeaving, SaveAsTest,
                         ::testing::Values(SaveAsCase{CEntry::CommandLine, CLeaving::Close, false},
                                           SaveAsCase{CEntry::CommandLine, CLeaving::Close, true},
                                           SaveAsCase{CEntry::CommandLine, CLeaving::OpenAnother, false},
                                           SaveAsCase{CEntry::CommandLine, CLeaving::OpenAnother, true},
                                           SaveAsCase{CEntry::FileOpen, CLeaving::Close, false},
                                           SaveAsCase{CEntry::FileOpen, CLeaving::Close, true},
                                           SaveAsCase{CEntry::FileOpen, CLeaving::OpenAnother, false},
                                           SaveAsCase{CEntry::FileOpen, CLeaving::OpenAnother, true}),
                         SaveAsName);

// File>Open makes the file it opens the document's, however the document
// came by the file before it: the question before leaving the changed
// picture (closing, or the next File>Open) names the opened file, a Yes
// writes the picture there without asking for a name, and the earlier file
// keeps its bytes.
enum class CEarlier { None, CommandLine, RecentFileList, SaveAs, FileOpen, CommandLineThenFileNew };

struct OpenAnotherCase {
    CEarlier earlier;
    CLeaving leaving;
};

class OpenAnotherTest : public DocTest, public ::testing::WithParamInterface<OpenAnotherCase> {};

TEST_P(OpenAnotherTest, MakesTheOpenedFileTheOneTheQuestionNamesAndSaves)
{
    const OpenAnotherCase& c = GetParam();
    const CString start = WriteBmp("start.bmp", Picture24(3, 2, 5));
    // Save As writes the earlier file itself.
    const CString earlier =
        c.earlier == CEarlier::SaveAs ? PathOf("earlier.bmp") : WriteBmp("earlier.bmp", Picture24(4, 3, 7));
    const BmpRecipe openedRecipe = Picture24(2, 2, 90);
    const CString opened = WriteBmp("opened.bmp", openedRecipe);
    const BmpRecipe nextRecipe = Picture24(5, 1, 40);
    const CString next = WriteBmp("next.bmp", nextRecipe);
    switch (c.earlier) {
    case CEarlier::None:
        ASSERT_TRUE(StartApp());
        break;
    case CEarlier::CommandLine:
        ASSERT_TRUE(StartApp({earlier}));
        break;
    case CEarlier::RecentFileList:
        ASSERT_TRUE(StartApp());
        m_pApp->AddToRecentFileList(earlier);
        ASSERT_TRUE(Run(ID_FILE_MRU_FILE1));
        break;
    case CEarlier::SaveAs:
        ASSERT_TRUE(StartApp({start}));
        m_fileAnswers = {earlier};
        ASSERT_TRUE(Run(ID_FILE_SAVE_AS));
        break;
    case CEarlier::FileOpen:
        ASSERT_TRUE(StartApp());
        OpenThroughDialog(earlier);
        break;
    case CEarlier::CommandLineThenFileNew:
        ASSERT_TRUE(StartApp({earlier}));
        ASSERT_TRUE(Run(ID_FILE_NEW));
        break;
    }
    if (c.earlier != CEarlier::None) {
        ASSERT_EQ(Doc()->m_strPath, earlier);
    }
    const Bytes startFile = ReadFileBytes(start);
    const Bytes earlierFile = ReadFileBytes(earlier);

    OpenThroughDialog(opened);
    ASSERT_EQ(Bits(), openedRecipe.bits);
    EXPECT_EQ(Doc()->m_strPath, opened);
    EXPECT_EQ(Doc()->GetPathName(), opened);
    EXPECT_EQ(Doc()->GetTitle(), "opened.bmp");
    const Bytes applied = Apply(0x5A);

    m_boxes.clear();
    m_fileDialogs.clear();
    m_boxAnswers = {IDYES};
    if (c.leaving == CLeaving::Close) {
        Run(ID_APP_EXIT);
        EXPECT_EQ(Frame(), nullptr);
    } else {
        OpenThroughDialog(next);
        EXPECT_EQ(Bits(), nextRecipe.bits);
        EXPECT_EQ(Doc()->m_strPath, next);
        EXPECT_EQ(Doc()->GetPathName(), next);
    }
    std::vector<CString> prompts;
    for (const CMessageBoxRequest& box : m_boxes)
        prompts.push_back(box.text);
    EXPECT_EQ(prompts, std::vector<CString>{"Save changes to " + opened + "?"});
    // The only dialog is Open's own: the save needed no name.
    EXPECT_EQ(m_fileDialogs.size(), c.leaving == CLeaving::OpenAnother ? 1u : 0u);
    EXPECT_EQ(FileBits(opened), applied);
    EXPECT_EQ(ReadFileBytes(earlier), earlierFile);
    EXPECT_EQ(ReadFileBytes(start), startFile);
}

std::string OpenAnotherName(const ::testing::TestParamInfo<OpenAnotherCase>& info)
{
    static const char* const earlier[] = {"Nothing", "CommandLine", "RecentFileList",
                                          "SaveAs",  "FileOpen",    "CommandLineThenFileNew"};
    return std::string(earlier[static_cast<int>(info.param.earlier)]) +
           (info.param.leaving == CLeaving::Close ? "_Close" : "_OpenAnother");
}

INSTANTIATE_TEST_SUITE_P(EveryEarlierFileAndLeaving, OpenAnotherTest,
                         ::testing::Values(OpenAnotherCase{CEarlier::None, CLeaving::Close},
                                           OpenAnotherCase{CEarlier::CommandLine, CLeaving::Close},
                                           OpenAnotherCase{CEarlier::CommandLine, CLeaving::OpenAnother},
                                           OpenAnotherCase{CEarlier::RecentFileList, CLeaving::Close},
                                           OpenAnotherCase{CEarlier::RecentFileList, CLeaving::OpenAnother},
                                           OpenAnotherCase{CEarlier::SaveAs, CLeaving::Close},
                                           OpenAnotherCase{CEarlier::SaveAs, CLeaving::OpenAnother},
                                           OpenAnotherCase{CEarlier::FileOpen, CLeaving::Close},
                                           OpenAnotherCase{CEarlier::FileOpen, CLeaving::OpenAnother},
                                           OpenAnotherCase{CEarlier::CommandLineThenFileNew, CLeaving::Close},
                                           OpenAnotherCase{CEarlier::CommandLineThenFileNew, CLeaving::OpenAnother}),
                         OpenAnotherName);

// A command-line path that goes through a link and back with ".." names the
// file that was opened: File>Save and a Yes to the question before closing
// write that file, and the one that dropping the link's part would name
// keeps its bytes.
TEST_F(DocTest, PathThroughALinkAndBackIsTheFileThatIsSaved)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("real/inner"));
    ASSERT_TRUE(QFile::link(m_dir.filePath("real/inner"), m_dir.filePath("link")));
    const CString opened = WriteBmp("real/photo.bmp", Picture24(3, 2, 4));
    const CString beside = WriteBmp("photo.bmp", Picture24(2, 2, 60));
    const Bytes besideFile = ReadFileBytes(beside);
    const CString path = PathOf("link/../photo.bmp");
    ASSERT_TRUE(StartApp({path}));
    ASSERT_EQ(Bits(), Picture24(3, 2, 4).bits);
    EXPECT_EQ(Doc()->m_strPath, path);

    const Bytes first = Apply(0x3C);
    EXPECT_TRUE(Run(ID_FILE_SAVE));
    EXPECT_EQ(FileBits(opened), first);
    const Bytes second = Apply(0xC3);
    m_boxes.clear();
    m_boxAnswers = {IDYES};
    Run(ID_APP_EXIT);
    EXPECT_EQ(Frame(), nullptr);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Save changes to " + path + "?");
    EXPECT_EQ(FileBits(opened), second);
    EXPECT_EQ(ReadFileBytes(beside), besideFile);
}

// File New keeps the picture and the file that File>Save writes, but the
// framework forgets its name: the question before closing does not name the
// file, and a Yes asks where to save instead of writing any. The name chosen
// there becomes the document's file, for File>Save and the next question.
TEST_F(DocTest, AfterFileNewTheFrameworksSaveAsksForANameThatBecomesTheDocumentsFile)
{
    const CString path = WriteBmp("start.bmp", Picture24(3, 3));
    const Bytes startFile = ReadFileBytes(path);
    ASSERT_TRUE(StartApp({path}));
    Apply(0x42);
    m_boxAnswers = {IDNO};
    EXPECT_TRUE(Run(ID_FILE_NEW));
    EXPECT_EQ(Doc()->m_strPath, path);
    EXPECT_TRUE(Doc()->GetPathName().IsEmpty());
    const Bytes applied = Apply(0x24);

    // Yes, then Cancel in the framework's dialog: nothing is written, and
    // the program stays.
    m_boxes.clear();
    m_fileDialogs.clear();
    m_boxAnswers = {IDYES};
    Run(ID_APP_EXIT);
    ASSERT_NE(Frame(), nullptr);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Save changes to " + Doc()->GetTitle() + "?");
    EXPECT_EQ(m_boxes[0].text.find("start.bmp"), std::string::npos);
    ASSERT_EQ(m_fileDialogs.size(), 1u);
    EXPECT_FALSE(m_fileDialogs[0].bOpenFileDialog);
    EXPECT_EQ(ReadFileBytes(path), startFile);
    EXPECT_TRUE(Doc()->IsModified());

    // The framework's question answered Yes, and a name given.
    const CString chosen = PathOf("chosen.bmp");
    m_boxAnswers = {IDYES};
    m_fileAnswers = {chosen};
    EXPECT_TRUE(Doc()->SaveModified());
    EXPECT_EQ(FileBits(chosen), applied);
    EXPECT_EQ(Doc()->GetPathName(), chosen);
    EXPECT_EQ(Doc()->m_strPath, chosen);
    EXPECT_FALSE(Doc()->IsModified());

    const Bytes again = Apply(0x18);
    EXPECT_TRUE(Run(ID_FILE_SAVE));
    EXPECT_EQ(FileBits(chosen), again);
    const Bytes last = Apply(0x81);
    m_boxes.clear();
    m_boxAnswers = {IDYES};
    Run(ID_APP_EXIT);
    EXPECT_EQ(Frame(), nullptr);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Save changes to " + chosen + "?");
    EXPECT_EQ(FileBits(chosen), last);
    EXPECT_EQ(ReadFileBytes(path), startFile);
}

// A device takes the bytes but holds no picture: the document stays the
// opened file, still changed, so that closing asks.
TEST_F(DocTest, SaveAsToADeviceKeepsTheOpenedFileAsTheDocumentsOwn)
{
    const CString original = WriteBmp("original.bmp", Picture24(3, 2));
    ASSERT_TRUE(StartApp({original}));
    Apply(0x24);
    m_boxes.clear();
    // Through a link, since the dialog gives a name without an extension
    // one: /dev/null itself would become /dev/null.bmp.
    const CString device = PathOf("null.bmp");
    ASSERT_TRUE(QFile::link("/dev/null", QString::fromStdString(device)));
    m_fileAnswers = {device};
    m_boxAnswers = {IDYES};
    EXPECT_TRUE(Run(ID_FILE_SAVE_AS));
    // The dialog's question whether to replace the existing name, then the
    // refusal of a file that is not a regular one.
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_NE(m_boxes[0].text.find("already exists"), std::string::npos);
    EXPECT_EQ(m_boxes[1].text, "Cannot save \"" + device + "\": It is not a regular file.");
    EXPECT_EQ(Doc()->GetPathName(), original);
    EXPECT_EQ(Doc()->m_strPath, original);
    EXPECT_EQ((*m_pApp->GetRecentFileList())[0], original);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_TRUE(ClosingAsks());
}

// A Save As that cannot write its file leaves the document the opened file:
// its names, the recent-file list, the modified flag and the prompt that
// names it.
TEST_F(DocTest, FailedSaveAsKeepsTheOpenedFileAsTheDocumentsOwn)
{
    const CString original = WriteBmp("original.bmp", Picture24(200, 120));
    const Bytes originalFile = ReadFileBytes(original);
    ASSERT_TRUE(StartApp({original}));
    Apply(0x24);
    const CString recent = (*m_pApp->GetRecentFileList())[0];
    m_boxes.clear();

    const CString copy = PathOf("copy.bmp");
    m_fileAnswers = {copy};
    CFileSizeLimit fileSize;
    ASSERT_TRUE(fileSize.Known());
    ASSERT_TRUE(fileSize.Lower(4096));
    EXPECT_TRUE(Run(ID_FILE_SAVE_AS));
    fileSize.Restore();
    EXPECT_EQ(CountBoxes("Unable to write file, disk is full!"), 1);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(copy)));
    EXPECT_EQ(Doc()->GetPathName(), original);
    EXPECT_EQ(Doc()->m_strPath, original);
    EXPECT_TRUE(Doc()->m_strFileName.IsEmpty());
    EXPECT_EQ((*m_pApp->GetRecentFileList())[0], recent);
    EXPECT_TRUE(Doc()->IsModified());

    m_boxes.clear();
    m_boxAnswers = {IDNO};
    Run(ID_APP_EXIT);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Save changes to " + original + "?");
    EXPECT_EQ(ReadFileBytes(original), originalFile);
}

TEST_F(DocTest, SaveAsAfterAnOpenFromTheRecentFileListOffersTheFileOpenName)
{
    const CString earlier = WriteBmp("earlier.bmp", Picture24(2, 2, 3));
    const CString later = WriteBmp("later.bmp", Picture24(3, 1, 9));
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(earlier);
    OpenThroughDialog(later);
    ASSERT_EQ((*m_pApp->GetRecentFileList())[1], earlier);

    EXPECT_TRUE(Run(ID_FILE_MRU_FILE2));
    EXPECT_EQ(Doc()->m_strPath, earlier);
    EXPECT_EQ(Doc()->GetPathName(), earlier);
    EXPECT_EQ(Doc()->m_strFileName, "later.bmp");
    EXPECT_EQ(Bits(), Picture24(2, 2, 3).bits);
    EXPECT_FALSE(Doc()->m_bUndoAvailable);
    EXPECT_TRUE(Run(ID_FILE_SAVE_AS));
    ASSERT_EQ(m_fileDialogs.size(), 3u);
    EXPECT_EQ(m_fileDialogs[2].initialFileName, "later.bmp");
}

// The framework tests the file before the document loads it: a file gone
// from the recent-file list leaves the document as it was.
TEST_F(DocTest, RecentFileThatIsGoneLeavesTheDocumentAsItWas)
{
    const CString gone = WriteBmp("gone.bmp", Picture24(2, 1));
    const BmpRecipe recipe = Picture24(3, 2);
    const CString path = WriteBmp("stays.bmp", recipe);
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(gone);
    OpenThroughDialog(path);
    CDibSkin* pDib = Doc()->m_pDib;
    const Bytes applied = Apply(0x66);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(gone)));
    m_boxes.clear();
    m_boxAnswers = {IDNO};

    EXPECT_TRUE(Run(ID_FILE_MRU_FILE2));
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_NE(m_boxes[1].text.find("gone.bmp"), std::string::npos);
    EXPECT_EQ(Doc()->m_pDib, pDib);
    EXPECT_EQ(Bits(), applied);
    EXPECT_EQ(Doc()->m_strPath, path);
    EXPECT_TRUE(Doc()->m_bUndoAvailable);
}

// File>Open of a FIFO, a socket or a device refuses it with the framework's
// message and keeps the image, its paths, its undo state and its modified
// flag. The FIFO's writer waits for a reader: one that met it would have fed
// the document bytes that are no picture.
TEST_F(DocTest, OpenOfASpecialFileIsRefusedAndKeepsTheImage)
{
    const CString fifo = PathOf("fifo.bmp");
    CWaitingFifoWriter writer(fifo, "piped");
    ASSERT_TRUE(writer.IsValid());
    const CString socket = PathOf("socket.bmp");
    CBoundSocket bound(socket);
    ASSERT_TRUE(bound.IsValid());
    const CString path = WriteBmp("kept.bmp", Picture24(3, 2));
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(path);
    CDibSkin* pDib = Doc()->m_pDib;
    const Bytes applied = Apply(0x5A);
    for (const CString& special : {fifo, socket, CString("/dev/null")}) {
        SCOPED_TRACE(special);
        m_boxes.clear();
        m_boxAnswers = {IDNO};
        OpenThroughDialog(special);
        ASSERT_EQ(m_boxes.size(), 2u);
        EXPECT_EQ(m_boxes[1].text,
                  "Cannot open \"" + special + "\": It is not a regular file.\nThe document was not changed.");
        EXPECT_EQ(Doc()->m_pDib, pDib);
        EXPECT_EQ(Bits(), applied);
        EXPECT_EQ(Doc()->m_strPath, path);
        EXPECT_EQ(Doc()->m_strFileName, "kept.bmp");
        EXPECT_EQ((*m_pApp->GetRecentFileList())[0], path);
        EXPECT_TRUE(Doc()->m_bUndoAvailable);
        EXPECT_TRUE(Doc()->IsModified());
    }
    EXPECT_FALSE(writer.Finish());
}

// File>Save onto a path that has become a special file, and File>Save As
// onto one, refuse it with the framework's message instead of "Write error":
// nothing is written, the special file stays what it was, Save As keeps the
// document's path, and the image stays modified. The device is reached
// through a link, which a save follows. A reader holds the FIFO open, so
// that a save that wrote into it would not wait.
TEST_F(DocTest, SaveOntoASpecialFileIsRefusedAndKeepsThePath)
{
    const CString fifo = PathOf("fifo.bmp");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CFifoReader reader(fifo);
    ASSERT_GE(reader.Handle(), 0);
    const CString socket = PathOf("socket.bmp");
    CBoundSocket bound(socket);
    ASSERT_TRUE(bound.IsValid());
    const CString device = PathOf("device.bmp");
    ASSERT_EQ(::symlink("/dev/null", device.c_str()), 0);
    const CString path = WriteBmp("kept.bmp", Picture24(3, 2));
    const Bytes original = ReadFileBytes(path);
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(path);
    Apply(0x3C);
    for (const CString& target : {fifo, socket, device}) {
        for (const bool bSaveAs : {false, true}) {
            SCOPED_TRACE(target + (bSaveAs ? " by Save As" : " by Save"));
            m_boxes.clear();
            if (bSaveAs) {
                // Yes to the dialog's question whether to replace the file.
                m_boxAnswers = {IDYES};
                m_fileAnswers = {target};
                EXPECT_TRUE(Run(ID_FILE_SAVE_AS));
            } else {
                Doc()->m_strPath = target;
                EXPECT_TRUE(Run(ID_FILE_SAVE));
            }
            ASSERT_EQ(m_boxes.size(), bSaveAs ? 2u : 1u);
            // No file of that name held a picture, so none is said to be kept.
            EXPECT_EQ(m_boxes.back().text, "Cannot save \"" + target + "\": It is not a regular file.");
            EXPECT_EQ(Doc()->m_strPath, bSaveAs ? path : target);
            EXPECT_TRUE(Doc()->IsModified());
            Doc()->m_strPath = path;
        }
    }
    EXPECT_EQ(FileKind(fifo), unsigned{S_IFIFO});
    EXPECT_EQ(FileKind(socket), unsigned{S_IFSOCK});
    EXPECT_EQ(FileKind(device), unsigned{S_IFLNK});
    EXPECT_EQ(FileKind("/dev/null"), unsigned{S_IFCHR});
    EXPECT_EQ(ReadFileBytes(path), original);
    // A writer that comes and goes lets the reader end.
    ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_EQ(reader.Finish(), "");
}

// A text file and a name that does not exist both leave an empty image with
// the path recorded, and nothing to save or copy.
TEST_F(DocTest, UnreadableFileLeavesAnEmptyImage)
{
    const CString text = PathOf("notes.txt");
    const Bytes textBytes{'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'};
    ASSERT_TRUE(WriteFileBytes(text, textBytes));
    const CString missing = PathOf("missing.bmp");
    ASSERT_TRUE(StartApp());
    for (const CString& path : {text, missing}) {
        SCOPED_TRACE(path);
        OpenThroughDialog(WriteBmp("before.bmp", Picture24(2, 2)));
        QGuiApplication::clipboard()->setText("held before");
        m_boxes.clear();

        OpenThroughDialog(path);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, "Error in reading DIB");
        EXPECT_EQ(m_boxes[0].caption, "CDib::Read");
        ASSERT_NE(Doc()->m_pDib, nullptr);
        EXPECT_EQ(Doc()->m_pDib->m_pInfoHeader, nullptr);
        EXPECT_EQ(Doc()->m_pDib->m_dwImageBytes, 0u);
        EXPECT_EQ(Doc()->m_nImageBytes, 0u);
        EXPECT_EQ(Doc()->m_strPath, path);
        EXPECT_EQ((*m_pApp->GetRecentFileList())[0], path);
        EXPECT_FALSE(Doc()->IsModified());

        const std::size_t nDialogs = m_fileDialogs.size();
        EXPECT_TRUE(Run(ID_FILE_SAVE));
        EXPECT_TRUE(Run(ID_FILE_SAVE_AS));
        EXPECT_EQ(CountBoxes("There is no file to save"), 2);
        EXPECT_EQ(m_fileDialogs.size(), nDialogs);

        // Copy is enabled but leaves the clipboard as it was.
        EXPECT_TRUE(Run(ID_EDIT_COPY));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "held before");
        EXPECT_EQ(Doc()->CreateClipboardSource(), nullptr);
    }
    EXPECT_EQ(ReadFileBytes(text), textBytes);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missing)));
}

TEST_F(DocTest, UndoTogglesBetweenTheTwoLatestStatesByteForByte)
{
    // 68,400 bytes of bits: the exchange goes by pieces of 64 KB, so this
    // takes a whole piece and a part of one.
    const BmpRecipe recipe = Picture24(151, 150);
    const CString path = WriteBmp("toggle.bmp", recipe);
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(path);
    BYTE* pBits = Doc()->m_pDib->m_pBits;
    const Bytes applied = Apply(0x5A);
    View()->m_updateHints.clear();

    EXPECT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(Bits(), recipe.bits);
    EXPECT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(Bits(), applied);
    EXPECT_TRUE(Doc()->m_bUndoAvailable);
    // The image keeps its own bits block; each Undo repaints.
    EXPECT_EQ(Doc()->m_pDib->m_pBits, pBits);
    EXPECT_EQ(View()->m_updateHints,
              (std::vector<LPARAM>{CCorvaneDoc::kHintImageChanged, CCorvaneDoc::kHintImageChanged}));
}

TEST_F(DocTest, UndoAfterTwoAppliesGivesTheFirstApply)
{
    const BmpRecipe recipe = Picture24(3, 3);
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(WriteBmp("twice.bmp", recipe));
    const Bytes first = Apply(0x0F);
    const Bytes second = Apply(0xF0);
    ASSERT_NE(first, second);
    EXPECT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(Bits(), first);
    // Undo after Apply leaves the document modified.
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_TRUE(ClosingAsks());
}

TEST_F(DocTest, OpenOfAnotherImageDisablesUndo)
{
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(WriteBmp("one.bmp", Picture24(2, 2)));
    Apply(0x77);
    ASSERT_TRUE(Doc()->m_bUndoAvailable);
    m_boxAnswers = {IDNO};
    OpenThroughDialog(WriteBmp("two.bmp", Picture24(4, 1, 5)));
    EXPECT_EQ(Bits(), Picture24(4, 1, 5).bits);
    EXPECT_FALSE(Doc()->m_bUndoAvailable);
    EXPECT_FALSE(Run(ID_EDIT_UNDO));
}

// After Apply and Save, Undo shows an image that is in no file: closing must
// ask again.
TEST_F(DocTest, UndoAfterSaveMakesClosingAsk)
{
    const BmpRecipe recipe = Picture24(3, 2);
    const CString path = WriteBmp("saved.bmp", recipe);
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(path);
    const Bytes applied = Apply(0x3C);
    EXPECT_TRUE(Run(ID_FILE_SAVE));
    EXPECT_EQ(FileBits(path), applied);
    EXPECT_FALSE(Doc()->IsModified());

    EXPECT_TRUE(Run(ID_EDIT_UNDO));
    EXPECT_EQ(Bits(), recipe.bits);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_TRUE(ClosingAsks());
}

struct ClipboardCase {
    const char* pszName;
    BmpRecipe recipe;
    std::size_t nBitsOffset;  // where the bits start in the block
};

class ClipboardBlockTest : public DocTest, public ::testing::WithParamInterface<ClipboardCase> {};

// The block is the info header, the colour table (and the masks of a
// BI_BITFIELDS picture), then the bits; no file header.
TEST_P(ClipboardBlockTest, HoldsHeaderColourTableAndBits)
{
    const ClipboardCase& c = GetParam();
    const CString path = WriteBmp("clip.bmp", c.recipe);
    const Bytes file = ReadFileBytes(path);
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(path);
    EXPECT_TRUE(Run(ID_EDIT_COPY));

    Bytes expected(file.begin() + 14, file.begin() + 14 + static_cast<std::ptrdiff_t>(c.nBitsOffset));
    expected.insert(expected.end(), c.recipe.bits.begin(), c.recipe.bits.end());
    EXPECT_EQ(ClipboardBlock(), expected);

    std::unique_ptr<COleDataSource> pSource(Doc()->CreateClipboardSource());
    ASSERT_NE(pSource, nullptr);
    HGLOBAL hBlock = pSource->GetCachedData(CF_DIB);
    ASSERT_NE(hBlock, nullptr);
    EXPECT_EQ(GlobalSize(hBlock), expected.size());
    const auto* pBlock = static_cast<const BYTE*>(GlobalLock(hBlock));
    EXPECT_EQ(Bytes(pBlock, pBlock + GlobalSize(hBlock)), expected);
    GlobalUnlock(hBlock);
}

BmpRecipe Picture8() { return Indexed8(4, 2, 256); }

BmpRecipe PictureWithFiveColours()
{
    BmpRecipe recipe = Picture24(3, 2);
    recipe.clrUsed = 5;
    recipe.colorEntries = 5;
    return recipe;
}

BmpRecipe PictureWithMasks()
{
    BmpRecipe recipe = Masked32(2, 2, BI_BITFIELDS, 12);
    // Set, so that reading does not fill it in and the header stays as filed.
    recipe.sizeImage = 16;
    return recipe;
}

INSTANTIATE_TEST_SUITE_P(Pictures, ClipboardBlockTest,
                         ::testing::Values(ClipboardCase{"rgb24_3x2", Picture24(3, 2), 40},
                                           ClipboardCase{"pal8", Picture8(), 1064},
                                           ClipboardCase{"rgb24_clrused5", PictureWithFiveColours(), 60},
                                           ClipboardCase{"bitfields32", PictureWithMasks(), 52}),
                         [](const auto& info) { return std::string(info.param.pszName); });

TEST_F(DocTest, ClipboardBlockOfThreeByTwoIsSixtyFourBytes)
{
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(WriteBmp("small.bmp", Picture24(3, 2)));
    EXPECT_TRUE(Run(ID_EDIT_COPY));
    EXPECT_EQ(ClipboardBlock().size(), 64u);
}

TEST_F(DocTest, ClipboardKeepsTheImageAsCopied)
{
    const BmpRecipe recipe = Picture24(3, 2);
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(WriteBmp("copied.bmp", recipe));
    EXPECT_TRUE(Run(ID_EDIT_COPY));
    Apply(0xFF);
    const Bytes block = ClipboardBlock();
    ASSERT_EQ(block.size(), 40 + recipe.bits.size());
    EXPECT_EQ(Bytes(block.begin() + 40, block.end()), recipe.bits);
}

// The framework's own ways into the document: the command line, File New
// and its save from the save-changes prompt.
TEST_F(DocTest, FrameworkOpenNewAndSaveGoThroughTheDocument)
{
    const BmpRecipe recipe = Picture24(3, 3);
    const CString path = WriteBmp("start.bmp", recipe);
    ASSERT_TRUE(StartApp({path}));
    EXPECT_EQ(Bits(), recipe.bits);
    EXPECT_EQ(Doc()->m_strPath, path);
    EXPECT_TRUE(Doc()->m_strFileName.IsEmpty());
    EXPECT_EQ(Doc()->GetPathName(), path);
    EXPECT_FALSE(Doc()->IsModified());

    // File New keeps the image, its path and its undo state.
    const Bytes applied = Apply(0x42);
    CDibSkin* pDib = Doc()->m_pDib;
    m_boxAnswers = {IDNO};
    EXPECT_TRUE(Run(ID_FILE_NEW));
    EXPECT_EQ(Doc()->m_pDib, pDib);
    EXPECT_EQ(Bits(), applied);
    EXPECT_EQ(Doc()->m_strPath, path);
    EXPECT_TRUE(Doc()->m_bUndoAvailable);
    EXPECT_TRUE(Doc()->GetPathName().IsEmpty());
    EXPECT_FALSE(Doc()->IsModified());

    // The framework's save writes what File>Save writes.
    Doc()->SetModifiedFlag();
    const CString framework = PathOf("framework.bmp");
    m_boxAnswers = {IDYES};
    m_fileAnswers = {framework};
    Run(ID_APP_EXIT);
    EXPECT_EQ(Frame(), nullptr);
    const Bytes written = ReadFileBytes(framework);
    const Bytes opened = ReadFileBytes(path);
    ASSERT_EQ(written.size(), opened.size());
    EXPECT_EQ(FileBits(framework), applied);
    EXPECT_EQ(Bytes(written.begin() + 14, written.begin() + 54), Bytes(opened.begin() + 14, opened.begin() + 54));
}

TEST_F(DocTest, CommandLineFileThatCannotBeOpenedEndsStartUp)
{
    EXPECT_FALSE(StartApp({PathOf("absent.bmp")}));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].text.find("absent.bmp"), std::string::npos);
}

// File>Open of a changed image asks with the framework's prompt, after the
// dialog and before loading.
enum class COpenAnswer { Cancel, No, Yes, YesButSaveFails };

class OpenAfterChangeTest : public DocTest, public ::testing::WithParamInterface<COpenAnswer> {};

TEST_P(OpenAfterChangeTest, AsksFirstAndFollowsTheAnswer)
{
    const COpenAnswer answer = GetParam();
    // Larger than the file-size limit that makes the save fail.
    const BmpRecipe first = Picture24(200, 120, 1);
    const BmpRecipe second = Picture24(2, 2, 50);
    const CString path = WriteBmp("changed.bmp", first);
    const CString other = WriteBmp("other.bmp", second);
    const Bytes firstFile = ReadFileBytes(path);
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(path);
    const Bytes applied = Apply(0x99);
    m_events.clear();

    m_boxAnswers = {answer == COpenAnswer::Cancel ? IDCANCEL : answer == COpenAnswer::No ? IDNO : IDYES};
    m_fileAnswers = {other};
    CFileSizeLimit fileSize;
    ASSERT_TRUE(fileSize.Known());
    if (answer == COpenAnswer::YesButSaveFails) {
        ASSERT_TRUE(fileSize.Lower(4096));
    }
    EXPECT_TRUE(Run(ID_FILE_OPEN));
    fileSize.Restore();
    // The question names the changed file, and a Yes saves there without
    // asking for a name.
    ASSERT_GE(m_events.size(), 2u);
    EXPECT_EQ(m_events[0], "open dialog");
    EXPECT_EQ(m_events[1], "box: Save changes to " + path + "?");
    EXPECT_EQ(m_fileDialogs.size(), 2u);

    const bool bOpened = answer == COpenAnswer::No || answer == COpenAnswer::Yes;
    if (bOpened) {
        EXPECT_EQ(Bits(), second.bits);
        EXPECT_EQ(Doc()->m_strPath, other);
        EXPECT_FALSE(Doc()->IsModified());
        EXPECT_FALSE(Doc()->m_bUndoAvailable);
    } else {
        EXPECT_EQ(Bits(), applied);
        EXPECT_EQ(Doc()->m_strPath, path);
        EXPECT_EQ(Doc()->m_strFileName, "changed.bmp");
        EXPECT_TRUE(Doc()->IsModified());
        EXPECT_TRUE(Run(ID_EDIT_UNDO));
        EXPECT_EQ(Bits(), first.bits);
    }
    if (answer == COpenAnswer::Yes) {
        EXPECT_EQ(FileBits(path), applied);
    } else {
        EXPECT_EQ(ReadFileBytes(path), firstFile);
    }
    EXPECT_EQ(CountBoxes("Unable to write file, disk is full!"), answer == COpenAnswer::YesButSaveFails ? 1 : 0);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"changed.bmp", "other.bmp"}));
}

std::string OpenAnswerName(const ::testing::TestParamInfo<COpenAnswer>& info)
{
    static const char* const names[] = {"Cancel", "No", "Yes", "YesButSaveFails"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(EveryAnswer, OpenAfterChangeTest,
                         ::testing::Values(COpenAnswer::Cancel, COpenAnswer::No, COpenAnswer::Yes,
                                           COpenAnswer::YesButSaveFails),
                         OpenAnswerName);

// A save onto a disk that runs full leaves the old file byte for byte, no
// temporary file, the write's message, and a document that is still
// modified. The disk runs full in two ways: a file-size limit on the
// process, and a small tmpfs (where mounting is allowed).
enum class CDiskLimit { FileSize, FullTmpfs };
enum class CSaveWay { Save, SaveAs, FrameworkSave };

struct FullDiskCase {
    CDiskLimit limit;
    CSaveWay way;
    // The picture's file, written back in its own format.
    PictureFormat format = PictureFormat::Bmp;
};

// A PNG file of noise, which no compression makes much smaller than its
// pixels: 200 x 120, about 72 KB.
Bytes NoisyPng()
{
    CDibSkin dib;
    EXPECT_TRUE(AllocatePlain24BitDib(dib, 200, 120));
    std::uint32_t state = 99;
    for (DWORD i = 0; i < dib.m_dwImageBytes; ++i) {
        state = state * 1103515245u + 12345u;
        dib.m_pBits[i] = static_cast<BYTE>(state >> 16);
    }
    Bytes png;
    EXPECT_TRUE(EncodePng(dib, CPictureExtras(), png).Succeeded());
    return png;
}

class FullDiskTest : public DocTest, public ::testing::WithParamInterface<FullDiskCase> {
protected:
    CSmallTmpfs m_tmpfs;
};

TEST_P(FullDiskTest, KeepsTheOldFileAndTheModifiedFlag)
{
    const FullDiskCase& c = GetParam();
    QString folder = m_dir.path();
    if (c.limit == CDiskLimit::FullTmpfs) {
        folder = m_dir.filePath("small");
        ASSERT_TRUE(QDir().mkpath(folder));
        // Room for the old file, not for a second one beside it.
        if (!m_tmpfs.Mount(folder.toStdString(), "size=128k"))
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    const bool bPng = c.format == PictureFormat::Png;
    const char* pszName = bPng ? "photo.png" : "photo.bmp";
    const CString path(QDir(folder).filePath(pszName).toStdString());
    ASSERT_TRUE(WriteFileBytes(path, bPng ? NoisyPng() : BuildBmp(Picture24(200, 120))));
    const Bytes oldFile = ReadFileBytes(path);
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(path);
    Apply(0x24);
    m_boxes.clear();

    CFileSizeLimit fileSize;
    ASSERT_TRUE(fileSize.Known());
    if (c.limit == CDiskLimit::FileSize) {
        ASSERT_TRUE(fileSize.Lower(4096));
    }
    switch (c.way) {
    case CSaveWay::Save:
        EXPECT_TRUE(Run(ID_FILE_SAVE));
        break;
    case CSaveWay::SaveAs:
        // Over the same file, after the overwrite prompt.
        m_fileAnswers = {path};
        m_boxAnswers = {IDYES};
        EXPECT_TRUE(Run(ID_FILE_SAVE_AS));
        break;
    case CSaveWay::FrameworkSave:
        // Yes to the question before closing, which saves to the file.
        m_boxAnswers = {IDYES};
        Run(ID_APP_EXIT);
        ASSERT_NE(Frame(), nullptr);
        break;
    }
    fileSize.Restore();

    EXPECT_EQ(CountBoxes("Unable to write file, disk is full!"), 1);
    EXPECT_EQ(ReadFileBytes(path), oldFile);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{pszName});
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_TRUE(ClosingAsks());
}

std::string FullDiskName(const ::testing::TestParamInfo<FullDiskCase>& info)
{
    static const char* const limits[] = {"FileSizeLimit", "FullTmpfs"};
    static const char* const ways[] = {"Save", "SaveAs", "FrameworkSave"};
    return std::string(limits[static_cast<int>(info.param.limit)]) + "_" + ways[static_cast<int>(info.param.way)] +
           (info.param.format == PictureFormat::Png ? "_Png" : "");
}

INSTANTIATE_TEST_SUITE_P(
    EveryLimitAndWay, FullDiskTest,
    ::testing::Values(FullDiskCase{CDiskLimit::FileSize, CSaveWay::Save},
                      FullDiskCase{CDiskLimit::FileSize, CSaveWay::SaveAs},
                      FullDiskCase{CDiskLimit::FileSize, CSaveWay::FrameworkSave},
                      FullDiskCase{CDiskLimit::FullTmpfs, CSaveWay::Save},
                      FullDiskCase{CDiskLimit::FullTmpfs, CSaveWay::SaveAs},
                      FullDiskCase{CDiskLimit::FullTmpfs, CSaveWay::FrameworkSave},
                      FullDiskCase{CDiskLimit::FileSize, CSaveWay::Save, PictureFormat::Png},
                      FullDiskCase{CDiskLimit::FileSize, CSaveWay::SaveAs, PictureFormat::Png},
                      FullDiskCase{CDiskLimit::FileSize, CSaveWay::FrameworkSave, PictureFormat::Png},
                      FullDiskCase{CDiskLimit::FullTmpfs, CSaveWay::Save, PictureFormat::Png},
                      FullDiskCase{CDiskLimit::FullTmpfs, CSaveWay::SaveAs, PictureFormat::Png},
                      FullDiskCase{CDiskLimit::FullTmpfs, CSaveWay::FrameworkSave, PictureFormat::Png}),
    FullDiskName);

TEST_F(DocTest, SaveAsToAFolderThatCannotBeWrittenKeepsTheDocumentModifiedAndItsFile)
{
    ASSERT_TRUE(StartApp());
    OpenThroughDialog(WriteBmp("here.bmp", Picture24(2, 2)));
    Apply(0x01);
    m_fileAnswers = {PathOf("no/such/folder/there.bmp")};
    EXPECT_TRUE(Run(ID_FILE_SAVE_AS));
    EXPECT_EQ(CountBoxes("Write error"), 1);
    EXPECT_TRUE(Doc()->IsModified());
    // The document is still the file it came from, and Save writes there.
    EXPECT_EQ(Doc()->m_strPath, PathOf("here.bmp"));
    EXPECT_EQ(Doc()->m_strFileName, "here.bmp");
    EXPECT_TRUE(Run(ID_FILE_SAVE));
    EXPECT_EQ(CountBoxes("Write error"), 1);
    EXPECT_FALSE(Doc()->IsModified());
}

}  // namespace
