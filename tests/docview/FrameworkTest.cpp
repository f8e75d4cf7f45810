// The framework driven through real Qt widgets on the offscreen platform, by
// a small program of its own (TestProgram.h).

#include "TestProgram.h"

#include "tests/support/DiskLimits.h"
#include "tests/support/DrivenProgram.h"
#include "tests/support/FifoReader.h"
#include "tests/support/SpecialFiles.h"

#include "platform/3-window/private/WndQt.h"
#include "platform/4-dialogs/FileDialog.h"
#include "platform/6-docview/private/CmdUIQt.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHelpEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSettings>
#include <QStatusBar>
#include <QStyleOptionToolBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QString Q(const CString& s) { return QString::fromUtf8(s.c_str()); }

class FrameworkTest : public CDrivenProgramTest<CTestApp, CTestFrame, CTestDoc, CTestView> {
protected:
    FrameworkTest() : CDrivenProgramTest("framework-test") {}

    void SetUp() override
    {
        CDrivenProgramTest::SetUp();
        m_strPictureFolder = m_dir.path().toStdString();
        ASSERT_TRUE(WriteToolbarBitmap(m_strPictureFolder.c_str()));
        AfxSetResourceTable(TestResources(m_strPictureFolder.c_str()));
        g_testLog = CTestLog{};
    }

    CString MessagePane() const { return Frame()->m_statusBar.GetPaneText(0); }

    static std::string ReadFile(const CString& path)
    {
        QFile file(Q(path));
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll().toStdString();
    }

    std::string m_strPictureFolder;
};

TEST_F(FrameworkTest, StartsWithNewDocumentFrameBarsAndTitle)
{
    ASSERT_TRUE(StartApp());
    ASSERT_NE(Frame(), nullptr);
    EXPECT_EQ(AfxGetMainWnd(), Frame());
    ASSERT_NE(Doc(), nullptr);
    EXPECT_EQ(Doc()->GetTitle(), "Untitled");
    EXPECT_TRUE(Doc()->GetPathName().IsEmpty());
    EXPECT_EQ(g_testLog.nInitialUpdates, 1);
    EXPECT_TRUE(FrameWidget()->isVisible());
    EXPECT_FALSE(FrameWidget()->windowIcon().isNull());
    // FWS_ADDTOTITLE is cleared, so the title is the template's first field.
    CString title;
    Frame()->GetWindowText(title);
    EXPECT_EQ(title, "Framework Test");
    EXPECT_EQ(FrameWidget()->toolBarArea(qobject_cast<QToolBar*>(AfxGetWidget(&Frame()->m_toolBar))),
              Qt::TopToolBarArea);
    EXPECT_EQ(Frame()->m_toolBar.GetCount(), 6);
    EXPECT_EQ(MessagePane(), "Ready");
    EXPECT_EQ(Frame()->m_statusBar.GetCount(), 4);
}

TEST_F(FrameworkTest, FrameWithAddToTitleShowsTheDocumentName)
{
    g_testLog.bKeepTitle = FALSE;
    CString path = WriteFile("named.txt", "text");
    ASSERT_TRUE(StartApp({path}));
    CString title;
    Frame()->GetWindowText(title);
    EXPECT_EQ(title, "named.txt - Framework Test");
    m_pApp->OnFileNew();
    Frame()->GetWindowText(title);
    EXPECT_EQ(title, "Untitled - Framework Test");
}

TEST_F(FrameworkTest, CommandLineOpensTheFileOrFails)
{
    CString path = WriteFile("start.txt", "hello");
    ASSERT_TRUE(StartApp({path}));
    EXPECT_EQ(Doc()->m_strContent, "hello");
    EXPECT_EQ(Doc()->GetPathName(), path);
    EXPECT_FALSE(Doc()->IsModified());
    ASSERT_EQ(m_pApp->GetRecentFileList()->GetCount(), 1);
    EXPECT_EQ((*m_pApp->GetRecentFileList())[0], path);
    StopApp();

    m_boxes.clear();
    CString missing(m_dir.filePath("missing.txt").toStdString());
    EXPECT_FALSE(StartApp({missing}));
    EXPECT_EQ(m_pApp->m_pMainWnd, nullptr);
    ASSERT_EQ(m_boxes.size(), 1u);
    // At start-up there is no document yet that could have been kept.
    EXPECT_EQ(m_boxes[0].text, "Cannot open \"" + missing + "\": " + std::strerror(ENOENT) + ".");
    EXPECT_EQ(m_boxes[0].caption, "Framework Test");
}

// A path that goes through a link and back with ".." names the file that
// the system opened; the framework's save and the recent-file entry keep
// naming that file, never the one that dropping the link's part would name.
TEST_F(FrameworkTest, PathThroughALinkAndBackKeepsNamingTheOpenedFile)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("real/inner"));
    ASSERT_TRUE(QFile::link(m_dir.filePath("real/inner"), m_dir.filePath("link")));
    const CString opened = WriteFile("real/x.txt", "opened");
    const CString beside = WriteFile("x.txt", "beside");
    const CString path = PathOf("link/../x.txt");
    ASSERT_TRUE(StartApp({path}));
    ASSERT_EQ(Doc()->m_strContent, "opened");
    EXPECT_EQ(Doc()->GetPathName(), path);

    Doc()->m_strContent = "saved";
    Doc()->SetModifiedFlag();
    ChooseMenuItem(ID_FILE_SAVE);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(ReadFile(opened), "saved");
    EXPECT_EQ(ReadFile(beside), "beside");

    ASSERT_TRUE(m_pApp->OpenDocumentFile(beside));
    ASSERT_EQ(m_pApp->GetRecentFileList()->GetCount(), 2);
    EXPECT_EQ((*m_pApp->GetRecentFileList())[1], path);
    ChooseMenuItem(ID_FILE_MRU_FILE2);
    EXPECT_EQ(Doc()->m_strContent, "saved");
}

// Of several files on the command line the first is opened.
TEST_F(FrameworkTest, CommandLineOpensTheFirstOfTwoFiles)
{
    CString first = WriteFile("first.txt", "first");
    CString second = WriteFile("second.txt", "second");
    ASSERT_TRUE(StartApp({first, second}));
    EXPECT_EQ(Doc()->GetPathName(), first);
    EXPECT_EQ(Doc()->m_strContent, "first");
}

// A frame whose OnCreate fails (here its toolbar bitmap is missing) makes the
// template report that the document could not be created, and start-up fail.
TEST_F(FrameworkTest, FrameThatCannotBeCreatedEndsStartUp)
{
    ASSERT_TRUE(QFile::remove(m_dir.filePath("toolbar.bmp")));
    EXPECT_FALSE(StartApp());
    EXPECT_EQ(m_pApp->m_pMainWnd, nullptr);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Failed to create empty document.");
    EXPECT_EQ(g_testLog.nInitialUpdates, 0);
}

// The same id sits in more or fewer maps along the route; the first map on
// the route view, document, frame, application runs it.
TEST_F(FrameworkTest, RouteRunsTheFirstMapThatListsTheCommand)
{
    struct Case {
        UINT nID;
        const char* pszExpected;
    };
    const Case cases[] = {
        {ID_ROUTE_ALL, "view"},
        {ID_ROUTE_DOC, "doc"},
        {ID_ROUTE_FRAME, "frame"},
        {ID_ROUTE_APP, "app"},
    };
    ASSERT_TRUE(StartApp());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszExpected);
        g_testLog.commands.clear();
        ChooseMenuItem(c.nID);
        ASSERT_EQ(g_testLog.commands.size(), 1u);
        EXPECT_EQ(g_testLog.commands[0], c.pszExpected);
    }
    // Accelerators take the same route.
    g_testLog.commands.clear();
    QTest::keyClick(ViewWidget(), Qt::Key_Backspace, Qt::AltModifier);
    QTest::keyClick(ViewWidget(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(g_testLog.commands, (std::vector<CString>{"view", "frame"}));
}

TEST_F(FrameworkTest, CommandThatNoMapHandlesIsGrayedAndDoesNothing)
{
    ASSERT_TRUE(StartApp());
    QMenu* pMenu = OpenMenu(ID_ROUTE_NONE);
    ASSERT_NE(pMenu, nullptr);
    EXPECT_FALSE(FindAction(pMenu, ID_ROUTE_NONE)->isEnabled());
    EXPECT_TRUE(FindAction(pMenu, ID_ROUTE_APP)->isEnabled());
    pMenu->hide();
    ChooseMenuItem(ID_ROUTE_NONE);
    QTest::keyClick(ViewWidget(), Qt::Key_Delete, Qt::ShiftModifier);
    // F6 is the frame's next-pane command, disabled with a single pane.
    QTest::keyClick(ViewWidget(), Qt::Key_F6);
    EXPECT_TRUE(g_testLog.commands.empty());
    EXPECT_TRUE(m_boxes.empty());
}

// The loop's idle moment goes through the application's OnIdle, again with a
// higher count for as long as it asks for more, and so updates the bars.
TEST_F(FrameworkTest, IdleLoopCallsTheApplicationsOnIdle)
{
    ASSERT_TRUE(StartApp());
    g_testLog.bGateOpen = FALSE;
    g_testLog.nIdleRounds = 3;
    g_testLog.idleCounts.clear();
    // QTest::qWaitFor never lets the loop wait, so run one that does, looking
    // every few milliseconds, for five seconds at most.
    WaitInEventLoop([] { return g_testLog.idleCounts.size() >= 3; }, 5000);
    ASSERT_GE(g_testLog.idleCounts.size(), 3u);
    const std::vector<LONG> firstRound(g_testLog.idleCounts.begin(), g_testLog.idleCounts.begin() + 3);
    EXPECT_EQ(firstRound, (std::vector<LONG>{0, 1, 2}));
    EXPECT_FALSE(ToolButton(ID_TEST_GATED)->isEnabled());
}

TEST_F(FrameworkTest, DisabledCommandRunsFromNoMenuItemAcceleratorOrButton)
{
    ASSERT_TRUE(StartApp());
    g_testLog.bGateOpen = FALSE;
    QMenu* pMenu = OpenMenu(ID_TEST_GATED);
    EXPECT_FALSE(FindAction(pMenu, ID_TEST_GATED)->isEnabled());
    pMenu->hide();
    ChooseMenuItem(ID_TEST_GATED);
    QTest::keyClick(ViewWidget(), Qt::Key_G, Qt::ControlModifier);
    // The buttons are updated when the event loop runs out of work.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !ToolButton(ID_TEST_GATED)->isEnabled(); }));
    ClickToolButton(ID_TEST_GATED);
    EXPECT_TRUE(g_testLog.commands.empty());

    // A button that the last idle update left enabled still asks the route
    // before it runs.
    g_testLog.bGateOpen = TRUE;
    m_pApp->OnIdle(0);
    EXPECT_TRUE(ToolButton(ID_TEST_GATED)->isEnabled());
    g_testLog.bGateOpen = FALSE;
    ClickToolButton(ID_TEST_GATED);
    EXPECT_TRUE(g_testLog.commands.empty());

    g_testLog.bGateOpen = TRUE;
    ChooseMenuItem(ID_TEST_GATED);
    QTest::keyClick(ViewWidget(), Qt::Key_G, Qt::ControlModifier);
    m_pApp->OnIdle(0);
    ClickToolButton(ID_TEST_GATED);
    EXPECT_EQ(g_testLog.commands, (std::vector<CString>{"gated", "gated", "gated"}));
}

enum class CTrigger { Exit, CloseBox, FileNew, RecentFile };

struct PromptCase {
    CTrigger trigger;
    int nAnswer;
};

class SavePromptTest : public FrameworkTest, public ::testing::WithParamInterface<PromptCase> {};

// A modified document is offered for saving before the frame closes, before
// File New and before a file from the recent-file list opens; Yes saves and
// goes on, No goes on, Cancel stops.
TEST_P(SavePromptTest, AsksAndFollowsTheAnswer)
{
    const PromptCase& c = GetParam();
    CString other = WriteFile("other.txt", "other");
    CString path = WriteFile("doc.txt", "old");
    ASSERT_TRUE(StartApp({other}));
    ASSERT_TRUE(m_pApp->OpenDocumentFile(path));
    Doc()->m_strContent = "new";
    Doc()->SetModifiedFlag();
    m_boxes.clear();
    m_boxAnswers = {c.nAnswer};

    switch (c.trigger) {
    case CTrigger::Exit:
        ChooseMenuItem(ID_APP_EXIT);
        break;
    case CTrigger::CloseBox:
        FrameWidget()->close();
        Flush();
        break;
    case CTrigger::FileNew:
        QTest::keyClick(ViewWidget(), Qt::Key_N, Qt::ControlModifier);
        break;
    case CTrigger::RecentFile:
        ChooseMenuItem(ID_FILE_MRU_FILE2);
        break;
    }

    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].type & MB_TYPEMASK, MB_YESNOCANCEL);
    EXPECT_EQ(m_boxes[0].text, "Save changes to " + path + "?");
    EXPECT_EQ(ReadFile(path), c.nAnswer == IDYES ? "new" : "old");
    bool bWentOn = c.nAnswer != IDCANCEL;
    switch (c.trigger) {
    case CTrigger::Exit:
    case CTrigger::CloseBox:
        EXPECT_EQ(Frame() == nullptr, bWentOn);
        break;
    case CTrigger::FileNew:
        EXPECT_EQ(Doc()->GetPathName().IsEmpty(), bWentOn);
        EXPECT_EQ(Doc()->IsModified() == FALSE, bWentOn);
        break;
    case CTrigger::RecentFile:
        EXPECT_EQ(Doc()->GetPathName(), bWentOn ? other : path);
        EXPECT_EQ(Doc()->m_strContent, bWentOn ? "other" : "new");
        break;
    }
    if (!bWentOn) {
        EXPECT_TRUE(Doc()->IsModified());
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryTriggerAndAnswer, SavePromptTest,
    ::testing::Values(PromptCase{CTrigger::Exit, IDYES}, PromptCase{CTrigger::Exit, IDNO},
                      PromptCase{CTrigger::Exit, IDCANCEL}, PromptCase{CTrigger::CloseBox, IDYES},
                      PromptCase{CTrigger::CloseBox, IDNO}, PromptCase{CTrigger::CloseBox, IDCANCEL},
                      PromptCase{CTrigger::FileNew, IDYES}, PromptCase{CTrigger::FileNew, IDNO},
                      PromptCase{CTrigger::FileNew, IDCANCEL}, PromptCase{CTrigger::RecentFile, IDYES},
                      PromptCase{CTrigger::RecentFile, IDNO}, PromptCase{CTrigger::RecentFile, IDCANCEL}));

TEST_F(FrameworkTest, YesWithoutPathAsksForANameAndCancelThereStops)
{
    ASSERT_TRUE(StartApp());
    Doc()->m_strContent = "fresh";
    Doc()->SetModifiedFlag();
    CString chosen(m_dir.filePath("chosen.txt").toStdString());

    m_boxAnswers = {IDYES};
    m_fileAnswers = {std::nullopt};
    QTest::keyClick(ViewWidget(), Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(m_fileDialogs.size(), 1u);
    EXPECT_FALSE(m_fileDialogs[0].bOpenFileDialog);
    EXPECT_EQ(m_fileDialogs[0].initialFileName, "Untitled");
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(Doc()->m_strContent, "fresh");

    m_boxAnswers = {IDYES};
    m_fileAnswers = {chosen};
    QTest::keyClick(ViewWidget(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(ReadFile(chosen), "fresh");
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_TRUE(Doc()->GetPathName().IsEmpty());
    ASSERT_GE(m_pApp->GetRecentFileList()->GetCount(), 1);
    EXPECT_EQ((*m_pApp->GetRecentFileList())[0], chosen);
}

// File>Save writes the document and clears the modified flag, so that
// closing the program afterwards asks nothing. A document without a name
// asks for one first and takes it.
TEST_F(FrameworkTest, FileSaveClearsTheModifiedFlagSoClosingAsksNothing)
{
    for (const bool bUntitled : {false, true}) {
        SCOPED_TRACE(bUntitled ? "untitled, Ctrl+S" : "named, File>Save");
        CString path = WriteFile("named.txt", "old");
        CString chosen(m_dir.filePath("chosen.txt").toStdString());
        ASSERT_TRUE(bUntitled ? StartApp() : StartApp({path}));
        Doc()->m_strContent = "new";
        Doc()->SetModifiedFlag();
        m_boxes.clear();
        m_fileAnswers = {chosen};
        if (bUntitled)
            QTest::keyClick(ViewWidget(), Qt::Key_S, Qt::ControlModifier);
        else
            ChooseMenuItem(ID_FILE_SAVE);
        const CString saved = bUntitled ? chosen : path;
        EXPECT_EQ(ReadFile(saved), "new");
        EXPECT_EQ(m_fileDialogs.size(), bUntitled ? 1u : 0u);
        EXPECT_FALSE(Doc()->IsModified());
        EXPECT_EQ(Doc()->GetPathName(), saved);
        EXPECT_EQ(Doc()->GetTitle(), bUntitled ? "chosen.txt" : "named.txt");

        ChooseMenuItem(ID_APP_EXIT);
        EXPECT_TRUE(m_boxes.empty());
        EXPECT_EQ(Frame(), nullptr);
        StopApp();
        m_fileDialogs.clear();
    }
}

// An open that fails says which file, why and that the document was not
// changed. A file that cannot be opened, or is no regular file, leaves the
// document as it was, modified flag and all; one that fails half-way through
// loading leaves a fresh, empty document rather than a mixture. A FIFO is
// refused without waiting for a writer (the writer here waits for a reader,
// and one that met it would have fed the document "piped"), and a device is
// never read.
TEST_F(FrameworkTest, FailedOpenIsReportedInFullAndKeepsOrClearsTheDocument)
{
    const std::string notRegular = "It is not a regular file";
    struct Case {
        const char* name;
        std::string reason;
        bool bHalfLoaded;
    };
    const Case cases[] = {
        {"missing.txt", std::strerror(ENOENT), false},
        {"folder", std::strerror(EISDIR), false},
        {"fifo", notRegular, false},
        {"socket", notRegular, false},
        {"/dev/null", notRegular, false},
        // A regular file whose first read fails.
        {"/proc/self/mem", std::strerror(EIO), true},
    };
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder"));
    CWaitingFifoWriter writer(PathOf("fifo"), "piped");
    ASSERT_TRUE(writer.IsValid());
    CBoundSocket socket(PathOf("socket"));
    ASSERT_TRUE(socket.IsValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CString kept = WriteFile("kept.txt", "kept");
        ASSERT_TRUE(StartApp({kept}));
        Doc()->m_strContent = "changed";
        Doc()->SetModifiedFlag();
        m_boxes.clear();
        m_boxAnswers = {IDNO};
        const CString path = c.name[0] == '/' ? CString(c.name) : PathOf(c.name);
        EXPECT_EQ(m_pApp->OpenDocumentFile(path), nullptr);

        ASSERT_EQ(m_boxes.size(), 2u);
        // The reason is the system's text for the error, in whatever language it speaks.
        // Only a document that the failure left alone is said to be unchanged.
        EXPECT_EQ(m_boxes[1].text, "Cannot open \"" + path + "\": " + c.reason + "." +
                                       (c.bHalfLoaded ? "" : "\nThe document was not changed."));
        EXPECT_EQ(m_boxes[1].caption, "Framework Test");
        EXPECT_EQ(Doc()->m_strContent, c.bHalfLoaded ? "" : "changed");
        EXPECT_EQ(Doc()->GetPathName(), c.bHalfLoaded ? CString() : kept);
        EXPECT_EQ(Doc()->GetTitle(), c.bHalfLoaded ? "Untitled" : "kept.txt");
        EXPECT_EQ(Doc()->IsModified(), c.bHalfLoaded ? FALSE : TRUE);
        StopApp();
    }
    EXPECT_FALSE(writer.Finish());
}

// The command line and the recent-file list refuse a FIFO in the same way:
// the program does not start, or keeps its document.
TEST_F(FrameworkTest, FifoOnTheCommandLineOrTheRecentFileListIsRefused)
{
    const CString fifo = PathOf("list.txt");
    CWaitingFifoWriter writer(fifo, "piped");
    ASSERT_TRUE(writer.IsValid());
    EXPECT_FALSE(StartApp({fifo}));
    ASSERT_EQ(m_boxes.size(), 1u);
    // At start-up there is no document yet that could be said to be unchanged.
    EXPECT_EQ(m_boxes[0].text, "Cannot open \"" + fifo + "\": It is not a regular file.");
    StopApp();

    // The list had the name while it was a regular file.
    CString kept = WriteFile("kept.txt", "kept");
    ASSERT_TRUE(StartApp({kept}));
    m_pApp->AddToRecentFileList(fifo);
    ASSERT_TRUE(m_pApp->OpenDocumentFile(kept));
    m_boxes.clear();
    ChooseMenuItem(ID_FILE_MRU_FILE2);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text.find("Cannot open \"" + fifo + "\": It is not a regular file."), 0u);
    EXPECT_EQ(Doc()->m_strContent, "kept");
    EXPECT_EQ(Doc()->GetPathName(), kept);
    EXPECT_FALSE(writer.Finish());
}

// A save that fails says which file and why; the document stays modified.
TEST_F(FrameworkTest, FailedFileSaveIsReportedInFullAndTheDocumentStaysModified)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("gone"));
    CString path(m_dir.filePath("gone/doc.txt").toStdString());
    {
        QFile file(Q(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(StartApp({path}));
    ASSERT_TRUE(QDir(m_dir.filePath("gone")).removeRecursively());
    Doc()->m_strContent = "new";
    Doc()->SetModifiedFlag();
    m_boxes.clear();
    ChooseMenuItem(ID_FILE_SAVE);
    ASSERT_EQ(m_boxes.size(), 1u);
    // The file went with its folder: there is none to say was kept.
    EXPECT_EQ(m_boxes[0].text, "Cannot save \"" + path + "\": " + std::strerror(ENOENT) + ".");
    EXPECT_EQ(m_boxes[0].caption, "Framework Test");
    EXPECT_TRUE(Doc()->IsModified());
}

// A save onto a FIFO, a socket or a device is refused before anything is
// opened for writing: no reader is waited for, nothing goes into the special
// file, which stays what it was, and the document stays modified. A reader
// holds the FIFO open, so that a save that wrote into it would not wait.
TEST_F(FrameworkTest, SaveOntoASpecialFileIsRefusedAndTheDocumentStaysModified)
{
    const CString fifo = PathOf("fifo.txt");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    CFifoReader reader(fifo);
    ASSERT_GE(reader.Handle(), 0);
    const CString socket = PathOf("socket.txt");
    CBoundSocket bound(socket);
    ASSERT_TRUE(bound.IsValid());
    struct Case {
        CString path;
        unsigned nKind;
    };
    const Case cases[] = {{fifo, S_IFIFO}, {socket, S_IFSOCK}, {"/dev/null", S_IFCHR}};
    ASSERT_TRUE(StartApp());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Doc()->SetPathName(c.path, FALSE);
        Doc()->m_strContent = "unsaved";
        Doc()->SetModifiedFlag();
        m_boxes.clear();
        ChooseMenuItem(ID_FILE_SAVE);
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, "Cannot save \"" + c.path + "\": It is not a regular file.");
        EXPECT_TRUE(Doc()->IsModified());
        EXPECT_EQ(Doc()->m_strContent, "unsaved");
        EXPECT_EQ(FileKind(c.path), c.nKind);
    }
    // A writer that comes and goes lets the reader end.
    ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_EQ(reader.Finish(), "");
}

// A recent file that is gone leaves the list when it is chosen, also the
// list that the program saves; the document keeps what it held.
TEST_F(FrameworkTest, RecentFileThatIsGoneLeavesTheList)
{
    CString gone = WriteFile("gone.txt", "gone");
    CString kept = WriteFile("kept.txt", "kept");
    ASSERT_TRUE(StartApp({gone}));
    ASSERT_TRUE(m_pApp->OpenDocumentFile(kept));
    Restart();
    ASSERT_TRUE(QFile::remove(Q(gone)));
    ASSERT_TRUE(m_pApp->OpenDocumentFile(kept));
    m_boxes.clear();
    ChooseMenuItem(ID_FILE_MRU_FILE2);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text.find("Cannot open \"" + gone + "\""), 0u);
    ASSERT_EQ(m_pApp->GetRecentFileList()->GetCount(), 1);
    EXPECT_EQ((*m_pApp->GetRecentFileList())[0], kept);
    EXPECT_EQ(Doc()->m_strContent, "kept");
    EXPECT_EQ(Doc()->GetPathName(), kept);

    Restart();
    ASSERT_EQ(m_pApp->GetRecentFileList()->GetCount(), 1);
    EXPECT_EQ((*m_pApp->GetRecentFileList())[0], kept);
}

// A '&' in a recent file's path shows as itself, not as a mnemonic.
TEST_F(FrameworkTest, RecentFileMenuShowsAnAmpersandAsItself)
{
    CString path = WriteFile("salt&pepper.txt", "x");
    ASSERT_TRUE(StartApp({path}));
    QMenu* pMenu = OpenMenu(ID_FILE_MRU_FILE1);
    QAction* pEntry = FindAction(pMenu, ID_FILE_MRU_FILE1);
    ASSERT_NE(pEntry, nullptr);
    EXPECT_EQ(pEntry->text(), QStringLiteral("&1 %1/salt&&pepper.txt").arg(m_dir.path()));
    pMenu->hide();
}

// UpdateAllViews tells every view of the document but the one that sent it,
// with the hint it was given.
TEST_F(FrameworkTest, UpdateAllViewsTellsEveryViewButTheSender)
{
    ASSERT_TRUE(StartApp());
    g_testLog.updateHints.clear();
    Doc()->UpdateAllViews(nullptr, 1);
    Doc()->UpdateAllViews(Frame()->GetActiveView(), 2);
    EXPECT_EQ(g_testLog.updateHints, std::vector<LPARAM>{1});
}

TEST_F(FrameworkTest, FrameworkOpenUsesItsOwnDialog)
{
    CString path = WriteFile("picked.txt", "picked");
    ASSERT_TRUE(StartApp());
    m_fileAnswers = {path};
    QTest::keyClick(ViewWidget(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(m_fileDialogs.size(), 1u);
    EXPECT_TRUE(m_fileDialogs[0].bOpenFileDialog);
    EXPECT_EQ(Doc()->m_strContent, "picked");
    EXPECT_EQ(Doc()->GetPathName(), path);
    EXPECT_EQ(g_testLog.nInitialUpdates, 2);

    m_fileAnswers = {std::nullopt};
    ClickToolButton(ID_FILE_OPEN);
    EXPECT_EQ(m_fileDialogs.size(), 2u);
    EXPECT_EQ(Doc()->GetPathName(), path);
}

TEST_F(FrameworkTest, RecentFileListKeepsFourNewestFirstAcrossRestarts)
{
    ASSERT_TRUE(StartApp());
    QMenu* pMenu = OpenMenu(ID_FILE_MRU_FILE1);
    QAction* pPlaceholder = FindAction(pMenu, ID_FILE_MRU_FILE1);
    EXPECT_EQ(pPlaceholder->text(), "Recent File");
    EXPECT_FALSE(pPlaceholder->isEnabled());
    pMenu->hide();

    std::vector<CString> paths;
    for (const char* pszName : {"one.txt", "two.txt", "three.txt", "four.txt", "five.txt"})
        paths.push_back(WriteFile(pszName, pszName));
    for (const CString& path : paths)
        ASSERT_TRUE(m_pApp->OpenDocumentFile(path));
    // Opening one again moves it to the front instead of adding it twice.
    ASSERT_TRUE(m_pApp->OpenDocumentFile(paths[2]));
    const std::vector<CString> expected = {paths[2], paths[4], paths[3], paths[1]};
    ASSERT_EQ(m_pApp->GetRecentFileList()->GetCount(), 4);

    ChooseMenuItem(ID_APP_EXIT);
    ASSERT_EQ(Frame(), nullptr);
    Restart();

    pMenu = OpenMenu(ID_FILE_MRU_FILE1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QAction* pEntry = FindAction(pMenu, ID_FILE_MRU_FILE1 + static_cast<UINT>(i));
        ASSERT_NE(pEntry, nullptr) << i;
        EXPECT_EQ(pEntry->text(), QStringLiteral("&%1 %2").arg(i + 1).arg(Q(expected[i])));
        EXPECT_TRUE(pEntry->isEnabled());
    }
    EXPECT_EQ(FindAction(pMenu, ID_FILE_MRU_FILE1 + 4), nullptr);
    pMenu->hide();

    ChooseMenuItem(ID_FILE_MRU_FILE3);
    EXPECT_EQ(Doc()->GetPathName(), paths[3]);
    EXPECT_EQ(Doc()->m_strContent, "four.txt");
    EXPECT_EQ((*m_pApp->GetRecentFileList())[0], paths[3]);
}

TEST_F(FrameworkTest, StatusBarShowsPromptsWhileHighlightedAndReadyOtherwise)
{
    ASSERT_TRUE(StartApp());
    QMenu* pMenu = OpenMenu(ID_APP_EXIT);
    pMenu->setActiveAction(FindAction(pMenu, ID_APP_EXIT));
    EXPECT_EQ(MessagePane(), "Quit the application; prompts to save documents");
    pMenu->setActiveAction(FindAction(pMenu, ID_FILE_OPEN));
    EXPECT_EQ(MessagePane(), "Open an existing document");
    pMenu->hide();
    Flush();
    EXPECT_EQ(MessagePane(), "Ready");

    QToolButton* pAbout = ToolButton(ID_APP_ABOUT);
    QTest::mouseMove(pAbout, pAbout->rect().center());
    Flush();
    EXPECT_EQ(MessagePane(), "Display program information, version number and copyright");
    QTest::mouseMove(ViewWidget(), ViewWidget()->rect().center());
    Flush();
    EXPECT_EQ(MessagePane(), "Ready");
}

TEST_F(FrameworkTest, ButtonsShowTheSecondFieldAsToolTip)
{
    struct Case {
        UINT nID;
        const char* pszTip;
    };
    const Case cases[] = {{ID_FILE_OPEN, "Open"}, {ID_FILE_SAVE, "Save"}, {ID_APP_ABOUT, "About"}, {ID_TEST_GATED, ""}};
    ASSERT_TRUE(StartApp());
    g_testLog.bGateOpen = TRUE;
    m_pApp->OnIdle(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszTip);
        QToolButton* pButton = ToolButton(c.nID);
        QPoint pos = pButton->rect().center();
        QHelpEvent help(QEvent::ToolTip, pos, pButton->mapToGlobal(pos));
        QApplication::sendEvent(pButton, &help);
        EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), QString::fromUtf8(c.pszTip));
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
    }
}

TEST_F(FrameworkTest, ViewMenuShowsAndHidesTheBarsWithCheckMarks)
{
    ASSERT_TRUE(StartApp());
    for (UINT nID : {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR}) {
        SCOPED_TRACE(nID);
        QWidget* pBar = AfxGetWidget(Frame()->GetControlBar(nID));
        ASSERT_NE(pBar, nullptr);
        QMenu* pMenu = OpenMenu(nID);
        EXPECT_TRUE(FindAction(pMenu, nID)->isChecked());
        pMenu->hide();
        ChooseMenuItem(nID);
        EXPECT_TRUE(pBar->isHidden());
        pMenu = OpenMenu(nID);
        EXPECT_FALSE(FindAction(pMenu, nID)->isChecked());
        pMenu->hide();
        ChooseMenuItem(nID);
        EXPECT_FALSE(pBar->isHidden());
    }
}

TEST_F(FrameworkTest, ToolbarFloatsDocksElsewhereAndStartsAtTheTopAgain)
{
    ASSERT_TRUE(StartApp());
    auto* pToolBar = qobject_cast<QToolBar*>(AfxGetWidget(&Frame()->m_toolBar));
    EXPECT_TRUE(pToolBar->isMovable());
    EXPECT_TRUE(pToolBar->isFloatable());
    EXPECT_EQ(pToolBar->allowedAreas(), Qt::AllToolBarAreas);

    // Drag the bar by its handle into the middle of the frame, away from
    // every edge: it floats in a window of its own.
    QStyleOptionToolBar option;
    option.initFrom(pToolBar);
    option.features = QStyleOptionToolBar::Movable;
    option.state |= QStyle::State_Horizontal;
    option.toolBarArea = Qt::TopToolBarArea;
    QPoint start = pToolBar->style()->subElementRect(QStyle::SE_ToolBarHandle, &option, pToolBar).center();
    QTest::mousePress(pToolBar, Qt::LeftButton, {}, start);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(pToolBar, start + QPoint(20 * i, 25 * i));
    QTest::mouseRelease(pToolBar, Qt::LeftButton, {}, start + QPoint(200, 250));
    Flush();
    EXPECT_TRUE(Frame()->m_toolBar.IsFloating());
    ClickToolButton(ID_APP_ABOUT);
    EXPECT_EQ(g_testLog.commands, std::vector<CString>{"about"});

    Frame()->DockControlBar(&Frame()->m_toolBar, AFX_IDW_DOCKBAR_LEFT);
    Flush();
    EXPECT_FALSE(Frame()->m_toolBar.IsFloating());
    EXPECT_EQ(FrameWidget()->toolBarArea(pToolBar), Qt::LeftToolBarArea);

    Restart();
    pToolBar = qobject_cast<QToolBar*>(AfxGetWidget(&Frame()->m_toolBar));
    EXPECT_FALSE(Frame()->m_toolBar.IsFloating());
    EXPECT_EQ(FrameWidget()->toolBarArea(pToolBar), Qt::TopToolBarArea);
}

TEST_F(FrameworkTest, LockKeyPanesStayEmptyWhereTheStateCannotBeRead)
{
    ASSERT_TRUE(StartApp());
    m_pApp->OnIdle(0);
    QTest::keyClick(ViewWidget(), Qt::Key_CapsLock);
    for (int i = 1; i < 4; ++i)
        EXPECT_TRUE(Frame()->m_statusBar.GetPaneText(i).IsEmpty()) << i;
}

TEST_F(FrameworkTest, ViewErasesItsBackgroundAndDrawsThroughTheDeviceContext)
{
    ASSERT_TRUE(StartApp());
    int nDraws = g_testLog.nDraws;
    QImage picture = ViewWidget()->grab().toImage();
    EXPECT_GT(g_testLog.nDraws, nDraws);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2),
              ViewWidget()->palette().color(QPalette::Base));
}

// The observer hears of each drawing once the view has drawn, and of none
// once it is taken away again.
TEST_F(FrameworkTest, ViewDrawnObserverHearsOfEachDrawingAfterIt)
{
    ASSERT_TRUE(StartApp());
    std::vector<int> drawsSeen;
    std::vector<CView*> viewsSeen;
    const ViewDrawnObserver before = SetViewDrawnObserver([&](CView& view) {
        drawsSeen.push_back(g_testLog.nDraws);
        viewsSeen.push_back(&view);
    });
    const int nDraws = g_testLog.nDraws;
    ViewWidget()->repaint();
    SetViewDrawnObserver(before);
    ViewWidget()->repaint();
    EXPECT_EQ(drawsSeen, std::vector<int>{nDraws + 1});
    EXPECT_EQ(viewsSeen, std::vector<CView*>{Frame()->GetActiveView()});
}

TEST_F(FrameworkTest, WaitCursorHoldsUntilEveryBeginHasItsEnd)
{
    CCmdTarget target;
    target.BeginWaitCursor();
    target.BeginWaitCursor();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    target.EndWaitCursor();
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    target.EndWaitCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(AfxIsWaitCursorShown());
}

TEST_F(FrameworkTest, WaitCursorScopeEndsItsWaitAlsoWhenAnExceptionLeavesIt)
{
    try {
        CWaitCursor waitCursor;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        throw std::runtime_error("leaves the scope");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(AfxIsWaitCursorShown());

    // A scope inside a Begin and End pair leaves the pair's wait in place.
    CCmdTarget target;
    target.BeginWaitCursor();
    {
        CWaitCursor waitCursor;
    }
    EXPECT_TRUE(AfxIsWaitCursorShown());
    target.EndWaitCursor();
    EXPECT_FALSE(AfxIsWaitCursorShown());
}

TEST_F(FrameworkTest, OpeningAFileShowsTheWaitCursorWhileTheDocumentReadsIt)
{
    CString path = WriteFile("doc.txt", "content");
    ASSERT_TRUE(StartApp({}));
    ASSERT_TRUE(m_pApp->OpenDocumentFile(path));
    EXPECT_TRUE(g_testLog.bReadUnderWaitCursor);
    EXPECT_FALSE(AfxIsWaitCursorShown());
}

// A failed save must leave the old file as it was, whether the write error
// reaches the framework or the document swallows it, and must be reported.
// The disk runs full in two ways: a file-size limit on the process, and a
// small tmpfs (where mounting is allowed).
enum class CDiskLimit { FileSize, FullTmpfs };

struct FailedSaveCase {
    CDiskLimit limit;
    BOOL bSwallowWriteErrors;
};

class FailedSaveTest : public FrameworkTest, public ::testing::WithParamInterface<FailedSaveCase> {
protected:
    CSmallTmpfs m_tmpfs;
};

TEST_P(FailedSaveTest, LeavesTheOldFileAndReports)
{
    const FailedSaveCase& c = GetParam();
    g_testLog.bSwallowWriteErrors = c.bSwallowWriteErrors;
    QString folder = m_dir.path();
    if (c.limit == CDiskLimit::FullTmpfs) {
        folder = m_dir.filePath("small");
        ASSERT_TRUE(QDir().mkpath(folder));
        if (!m_tmpfs.Mount(folder.toStdString(), "size=64k"))
            GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    }
    const std::string oldContent = "the old file\n";
    CString path(QDir(folder).filePath("keep.txt").toStdString());
    {
        QFile file(Q(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(oldContent.data(), static_cast<qint64>(oldContent.size()));
    }
    ASSERT_TRUE(StartApp({path}));
    Doc()->m_strContent = std::string(256 * 1024, 'x');
    Doc()->SetModifiedFlag();
    m_boxes.clear();

    CFileSizeLimit fileSize;
    ASSERT_TRUE(fileSize.Known());
    if (c.limit == CDiskLimit::FileSize) {
        ASSERT_TRUE(fileSize.Lower(4096));
    }
    BOOL bSaved = Doc()->OnSaveDocument(path);
    // Closing the program with Yes: the failed save keeps it open.
    m_boxAnswers = {IDYES};
    ChooseMenuItem(ID_APP_EXIT);
    fileSize.Restore();

    EXPECT_FALSE(bSaved);
    EXPECT_EQ(ReadFile(path), oldContent);
    ASSERT_NE(Frame(), nullptr);
    EXPECT_TRUE(Doc()->IsModified());
    int nReports = 0;
    for (const CMessageBoxRequest& box : m_boxes) {
        if (box.text.find("Cannot save \"" + path + "\"") == 0) {
            ++nReports;
            EXPECT_TRUE(box.text.ends_with(".\nThe file was not changed.")) << box.text;
        }
    }
    EXPECT_EQ(nReports, 2);
    // No temporary file is left beside the target.
    EXPECT_EQ(QDir(folder).entryList({"*keep*"}, QDir::Files | QDir::Hidden), QStringList{"keep.txt"});

    // With room again a save goes through.
    Doc()->m_strContent = "the new file\n";
    EXPECT_TRUE(Doc()->OnSaveDocument(path));
    EXPECT_EQ(ReadFile(path), Doc()->m_strContent);
}

INSTANTIATE_TEST_SUITE_P(EveryLimitWhetherTheErrorReachesTheFramework, FailedSaveTest,
                         ::testing::Values(FailedSaveCase{CDiskLimit::FileSize, FALSE},
                                           FailedSaveCase{CDiskLimit::FileSize, TRUE},
                                           FailedSaveCase{CDiskLimit::FullTmpfs, FALSE},
                                           FailedSaveCase{CDiskLimit::FullTmpfs, TRUE}));

TEST_F(FrameworkTest, SaveToAFolderThatCannotBeWrittenIsReported)
{
    ASSERT_TRUE(StartApp());
    Doc()->m_strContent = "x";
    CString path(m_dir.filePath("no/such/folder/file.txt").toStdString());
    EXPECT_FALSE(Doc()->OnSaveDocument(path));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text.find("Cannot save"), 0u);
}

// Makes the document and the toolbar bitmap in the folder and sets the test
// program up to run on its own with that document on its command line, its
// settings in the folder, and File>Exit chosen as soon as its loop runs.
void PrepareTestProgram(const QTemporaryDir& dir, QProcess& program, QString& document)
{
    ASSERT_TRUE(dir.isValid());
    document = dir.filePath("started.txt");
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("text");
    file.close();
    ASSERT_TRUE(WriteToolbarBitmap(dir.path().toUtf8().constData()));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    environment.insert("FRAMEWORK_TEST_PICTURES", dir.path());
    environment.insert("FRAMEWORK_TEST_EXIT", "1");
    program.setProcessEnvironment(environment);
}

// The whole program: the entry point makes the application, runs start-up
// and the message loop until File>Exit closes the main window, and the
// recent-file list is saved in the per-user settings when the program ends.
TEST(ProgramTest, RunsUntilTheMainWindowClosesAndSavesTheRecentFiles)
{
    QTemporaryDir dir;
    QProcess program;
    QString document;
    ASSERT_NO_FATAL_FAILURE(PrepareTestProgram(dir, program, document));
    program.start(FRAMEWORK_TEST_PROGRAM, {document});
    ASSERT_TRUE(program.waitForFinished(60000)) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    // Registry key "Corvane", application name "Framework Test".
    QSettings settings(dir.filePath("config/Corvane/Framework Test.conf"), QSettings::IniFormat);
    EXPECT_EQ(settings.value("Recent File List/File1").toString(), document);
    EXPECT_FALSE(settings.contains("Recent File List/File2"));
}

// A write past the file-size limit fails with EFBIG instead of ending the
// program with SIGXFSZ: here the settings that the program saves as it ends
// cannot be written at all. The child starts with the signal at its default
// action, whatever the test's own process does with it.
TEST(ProgramTest, WritePastTheFileSizeLimitDoesNotEndTheProgram)
{
    QTemporaryDir dir;
    QProcess program;
    QString document;
    ASSERT_NO_FATAL_FAILURE(PrepareTestProgram(dir, program, document));
    program.setChildProcessModifier([] {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        if (getrlimit(RLIMIT_FSIZE, &limit) == 0) {
            limit.rlim_cur = 0;
            setrlimit(RLIMIT_FSIZE, &limit);
        }
    });
    program.start(FRAMEWORK_TEST_PROGRAM, {document});
    ASSERT_TRUE(program.waitForFinished(60000)) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << program.readAllStandardError().toStdString();
    EXPECT_EQ(program.exitCode(), 0);
    QSettings settings(dir.filePath("config/Corvane/Framework Test.conf"), QSettings::IniFormat);
    EXPECT_FALSE(settings.contains("Recent File List/File1"));
}

// The first frame never reaches past its screen's free area, at any scale
// of the desktop; where today's 800 x 600 fits with room for the title bar,
// it keeps that size. The offscreen platform puts a frame around each
// window, as a window manager would.
TEST(ProgramTest, FirstFrameFitsTheScreen)
{
    struct Case {
        int nWidth;
        int nHeight;
        double dScale;
        bool bDefaultFits;
    };
    const Case cases[] = {
        {1920, 1080, 1, true},   {1024, 768, 1, true}, {1920, 1080, 2, false},
        {1024, 768, 1.5, false}, {800, 600, 1, false}, {640, 480, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nWidth) + "x" + std::to_string(c.nHeight) + " at " + std::to_string(c.dScale));
        QTemporaryDir dir;
        QProcess program;
        QString document;
        ASSERT_NO_FATAL_FAILURE(PrepareTestProgram(dir, program, document));
        const QString screens = dir.filePath("screens.json");
        {
            QFile file(screens);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QString("{\"windowFrameMargins\": true, \"screens\": [{\"name\": \"test\", \"x\": 0, \"y\": 0, "
                               "\"width\": %1, \"height\": %2, \"logicalDpi\": 96}]}")
                           .arg(c.nWidth)
                           .arg(c.nHeight)
                           .toUtf8());
        }
        QProcessEnvironment environment = program.processEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + screens);
        environment.insert("QT_SCALE_FACTOR", QString::number(c.dScale));
        environment.insert("FRAMEWORK_TEST_REPORT_FRAME", "1");
        program.setProcessEnvironment(environment);
        program.start(FRAMEWORK_TEST_PROGRAM, {document});
        ASSERT_TRUE(program.waitForFinished(60000)) << program.readAllStandardError().toStdString();
        EXPECT_EQ(program.exitCode(), 0);
        long left = -1, top = -1, right = -1, bottom = -1, width = -1, height = -1;
        const std::string report = program.readAllStandardOutput().toStdString();
        ASSERT_EQ(std::sscanf(report.c_str(), "frame %ld %ld %ld %ld client %ld %ld", &left, &top, &right, &bottom,
                              &width, &height),
                  6)
            << report;
        // The screen in the toolkit's pixels, which the scale makes fewer.
        const long nRoomWidth = static_cast<long>(c.nWidth / c.dScale);
        const long nRoomHeight = static_cast<long>(c.nHeight / c.dScale);
        EXPECT_GE(left, 0) << report;
        EXPECT_GE(top, 0) << report;
        EXPECT_LE(right, nRoomWidth) << report;
        EXPECT_LE(bottom, nRoomHeight) << report;
        if (c.bDefaultFits) {
            EXPECT_EQ(width, 800) << report;
            EXPECT_EQ(height, 600) << report;
        }
    }
}

// The list is written when it changes, merged with what another instance
// wrote in between: an instance that opens a file after the other one has
// ended keeps the other's entry, and ending writes no older list over it.
// No lock file stays behind.
TEST_F(FrameworkTest, RecentFileListKeepsTheEntriesOfAnotherInstance)
{
    const CString first = WriteFile("first.txt", "first");
    const CString last = WriteFile("last.txt", "last");
    ASSERT_TRUE(StartApp({first}));

    QProcess other;
    QString document;
    ASSERT_NO_FATAL_FAILURE(PrepareTestProgram(m_dir, other, document));
    other.start(FRAMEWORK_TEST_PROGRAM, {document});
    ASSERT_TRUE(other.waitForFinished(60000)) << other.readAllStandardError().toStdString();
    ASSERT_EQ(other.exitCode(), 0);

    ASSERT_TRUE(m_pApp->OpenDocumentFile(last));
    const std::vector<CString> expected = {last, CString(document.toStdString()), first};
    const auto names = [this] {
        std::vector<CString> names;
        for (int i = 0; i < m_pApp->GetRecentFileList()->GetCount(); ++i)
            names.push_back((*m_pApp->GetRecentFileList())[i]);
        return names;
    };
    EXPECT_EQ(names(), expected);
    Restart();
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(FolderListing(PathOf("config/Corvane")), std::vector<std::string>{"Framework Test.conf"});
}

// A name that is not valid UTF-8 is kept as its bytes: it comes back from
// the settings as it went in and reopens from the list.
TEST_F(FrameworkTest, RecentFileWhoseNameIsNotUtf8ReopensFromTheList)
{
    // Put together as bytes: the fixture's paths go through text.
    const CString odd = m_dir.path().toStdString() + "/odd\xff\xfe\x80.txt";
    ASSERT_TRUE(WriteFileText(odd, "odd"));
    ASSERT_NE(QString::fromUtf8(odd.c_str()).toUtf8().toStdString(), odd);
    const CString kept = WriteFile("kept.txt", "kept");
    ASSERT_TRUE(StartApp({odd}));
    ASSERT_TRUE(m_pApp->OpenDocumentFile(kept));
    // The valid name stays readable text; the other is stored as its bytes.
    const std::string settings = ReadFileText(PathOf("config/Corvane/Framework Test.conf"));
    EXPECT_NE(settings.find("File1=" + kept), std::string::npos) << settings;
    EXPECT_NE(settings.find("File2=@ByteArray("), std::string::npos) << settings;
    Restart();
    ASSERT_EQ(m_pApp->GetRecentFileList()->GetCount(), 2);
    EXPECT_EQ((*m_pApp->GetRecentFileList())[1], odd);

    ChooseMenuItem(ID_FILE_MRU_FILE2);
    EXPECT_EQ(Doc()->GetPathName(), odd);
    EXPECT_EQ(Doc()->m_strContent, "odd");
    ASSERT_EQ(m_pApp->GetRecentFileList()->GetCount(), 2);
    EXPECT_EQ((*m_pApp->GetRecentFileList())[0], odd);
}

// Settings that cannot be written (their folder is a file here, which
// stops root too) are said once in the status bar; the list keeps its new
// entries meanwhile, and the next write that succeeds saves them all.
TEST_F(FrameworkTest, RecentFileListThatCannotBeWrittenIsSaidOnceInTheStatusBar)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath("config"));
    const CString blocker = WriteFile("config/Corvane", "not a folder");
    const CString one = WriteFile("one.txt", "one");
    const CString two = WriteFile("two.txt", "two");
    const CString three = WriteFile("three.txt", "three");
    ASSERT_TRUE(StartApp({one}));
    const CString said = "Cannot save the recent-file list in \"" + PathOf("config/Corvane/Framework Test.conf") +
                         "\"; it is kept until Framework Test closes.";
    EXPECT_TRUE(WaitInEventLoop([&] { return MessagePane() == said; })) << MessagePane();

    Frame()->SetMessageText(AFX_IDS_IDLEMESSAGE);
    ASSERT_TRUE(m_pApp->OpenDocumentFile(two));
    m_pApp->OnIdle(0);
    EXPECT_EQ(MessagePane(), "Ready");
    ASSERT_EQ(m_pApp->GetRecentFileList()->GetCount(), 2);
    EXPECT_EQ((*m_pApp->GetRecentFileList())[0], two);
    EXPECT_TRUE(m_pApp->GetRecentFileList()->HasUnwrittenChanges());

    ASSERT_TRUE(QFile::remove(Q(blocker)));
    ASSERT_TRUE(m_pApp->OpenDocumentFile(three));
    EXPECT_FALSE(m_pApp->GetRecentFileList()->HasUnwrittenChanges());
    Restart();
    ASSERT_EQ(m_pApp->GetRecentFileList()->GetCount(), 3);
    EXPECT_EQ((*m_pApp->GetRecentFileList())[0], three);
    EXPECT_EQ((*m_pApp->GetRecentFileList())[1], two);
    EXPECT_EQ((*m_pApp->GetRecentFileList())[2], one);
}

TEST(ResourceTest, StringsSplitIntoFieldsAndPicturesResolveAgainstTheFolder)
{
    const CResourceTable* pTable = TestResources("/pictures");
    const CResourceTable* pOld = AfxSetResourceTable(pTable);
    CString field;
    EXPECT_TRUE(AfxExtractSubString(field, AfxLoadString(IDR_TESTFRAME), 2));
    EXPECT_EQ(field, "Test");
    EXPECT_TRUE(AfxExtractSubString(field, AfxLoadString(IDR_TESTFRAME), 1));
    EXPECT_TRUE(field.IsEmpty());
    EXPECT_FALSE(AfxExtractSubString(field, AfxLoadString(IDR_TESTFRAME), 7));
    EXPECT_EQ(AfxResolvePicturePath(AfxFindToolBar(IDR_TESTFRAME)->bitmap), "/pictures/toolbar.bmp");
    const CDialogTemplate* pDialog = AfxFindDialogTemplate(100);
    ASSERT_NE(pDialog, nullptr);
    EXPECT_EQ(pDialog->dwStyle, 0x80C800C0u);
    EXPECT_EQ(pDialog->items.size(), 3u);
    EXPECT_EQ(AfxFindDialogTemplate(101), nullptr);
    EXPECT_EQ(AfxFindVersion()->fileVersion[3], 2);
    AfxSetResourceTable(nullptr);
    // The framework's own idle text stands in when a program has none.
    EXPECT_EQ(AfxLoadString(AFX_IDS_IDLEMESSAGE), "Ready");
    EXPECT_FALSE(AfxLoadString(ID_FILE_OPEN, field));
    AfxSetResourceTable(pOld);
}

}  // namespace
