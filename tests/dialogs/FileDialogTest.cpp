/*
 * Checks CFileDialog on two routes. The fixture tests replace the file dialog and the message box
 * with sinks, so DoModal returns at once with a canned answer and the recorded requests show what
 * the user would have been asked. The Qt tests let the real QFileDialog open and drive it from a
 * timer queued before DoModal, since that call blocks until the dialog closes. Both routes then
 * compare DoModal's result and the names the dialog object reports.
 */
#include "platform/4-dialogs/FileDialog.h"

#include "platform/1-core/MessageBox.h"

#include "tests/support/QtTestApp.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Label and pattern alternate between single bars and a double bar ends the list, so this string
// yields two pairs.
constexpr const char* kFilter = "Bitmap Files (*.bmp)|*.bmp|All Files (*.*)|*.*||";

// Answers every dialog with one path (or a cancel) and keeps what it was asked.
class FileDialogSinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both sinks capture this, so they must not outlive the fixture; the ones they replace are
        // kept for TearDown.
        m_previous = SetFileDialogSink([this](const CFileDialogRequest& request) {
            m_requests.push_back(request);
            return m_answer;
        });
        m_previousBox = SetMessageBoxSink([this](const CMessageBoxRequest& request) {
            m_boxes.push_back(request);
            return m_boxAnswer;
        });
    }
    void TearDown() override
    {
        // Putting the earlier sinks back also keeps this fixture's canned answers out of the tests
        // that expect the real dialog.
        SetFileDialogSink(std::move(m_previous));
        SetMessageBoxSink(std::move(m_previousBox));
    }

    // An empty optional stands for a cancelled dialog and makes DoModal return IDCANCEL.
    std::optional<CString> m_answer;
    int m_boxAnswer = IDYES;
    std::vector<CFileDialogRequest> m_requests;
    std::vector<CMessageBoxRequest> m_boxes;
    FileDialogSink m_previous;
    MessageBoxSink m_previousBox;
};

struct CExtensionCase {
    BOOL bOpen;
    const char* chosen;
    const char* path;
    const char* fileName;
};

TEST_F(FileDialogSinkTest, SaveAppendsTheDefaultExtensionOnlyToANameWithout)
{
    // The dot in the directory corvane.d does not count as an extension, nor does the leading dot
    // of .hidden, so both names gain .bmp. An extension already there stays as typed, even .BMP or
    // .txt, and an open dialog appends nothing.
    const CExtensionCase cases[] = {
        {FALSE, "/tmp/corvane-none/picture", "/tmp/corvane-none/picture.bmp", "picture.bmp"},
        {FALSE, "/tmp/corvane-none/picture.BMP", "/tmp/corvane-none/picture.BMP", "picture.BMP"},
        {FALSE, "/tmp/corvane-none/notes.txt", "/tmp/corvane-none/notes.txt", "notes.txt"},
        {FALSE, "/tmp/corvane.d/picture", "/tmp/corvane.d/picture.bmp", "picture.bmp"},
        {FALSE, "/tmp/corvane-none/.hidden", "/tmp/corvane-none/.hidden.bmp", ".hidden.bmp"},
        {TRUE, "/tmp/corvane-none/picture", "/tmp/corvane-none/picture", "picture"},
    };
    for (const CExtensionCase& c : cases) {
        m_answer = CString(c.chosen);
        CFileDialog dialog(c.bOpen, "bmp", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
        ASSERT_EQ(dialog.DoModal(), IDOK) << c.chosen;
        EXPECT_EQ(dialog.GetPathName(), c.path);
        EXPECT_EQ(dialog.GetFileName(), c.fileName);
    }
    // The prompt flag is set in each case, yet no box appears, because the chosen files are not
    // expected to exist.
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(FileDialogSinkTest, RequestCarriesTitleNameFlagsAndSplitFilter)
{
    m_answer = std::nullopt;
    // The extension is passed with a dot and must arrive without it; the initial directory is
    // taken from the path of the file name.
    CFileDialog dialog(TRUE, ".bmp", "/srv/pictures/face.bmp", OFN_FILEMUSTEXIST, kFilter);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The initial name must not show through as a result after a cancel.
    EXPECT_EQ(dialog.GetPathName(), "");

    ASSERT_EQ(m_requests.size(), 1u);
    const CFileDialogRequest& request = m_requests.front();
    EXPECT_TRUE(request.bOpenFileDialog);
    EXPECT_EQ(request.title, "Open");
    EXPECT_EQ(request.defaultExtension, "bmp");
    EXPECT_EQ(request.initialFileName, "/srv/pictures/face.bmp");
    EXPECT_EQ(request.initialDir, "/srv/pictures");
    EXPECT_EQ(request.flags, OFN_FILEMUSTEXIST);
    const std::vector<std::pair<CString, CString>> filters = {{"Bitmap Files (*.bmp)", "*.bmp"},
                                                              {"All Files (*.*)", "*.*"}};
    EXPECT_EQ(request.filters, filters);
}

TEST_F(FileDialogSinkTest, OverwritePromptAsksOnlyForAnExistingFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string existing = dir.filePath("old.bmp").toStdString();
    // The temporary stream is closed at the end of this statement, so the file is on disk before
    // any dialog looks for it.
    std::ofstream(existing) << "x";

    // "old" matches old.bmp only once the extension is appended, so the first two rows prove that
    // the existence check uses the completed name. Answering IDNO there turns the result into
    // IDCANCEL.
    struct {
        const char* chosen;
        DWORD flags;
        int boxAnswer;
        int result;
        std::size_t boxes;
    } cases[] = {
        {"old", OFN_OVERWRITEPROMPT, IDYES, IDOK, 1},
        {"old", OFN_OVERWRITEPROMPT, IDNO, IDCANCEL, 1},
        {"old.bmp", 0, IDNO, IDOK, 0},
        {"new", OFN_OVERWRITEPROMPT, IDNO, IDOK, 0},
    };
    for (const auto& c : cases) {
        // The expected box count is per case, so earlier boxes must go.
        m_boxes.clear();
        m_boxAnswer = c.boxAnswer;
        m_answer = CString(dir.filePath(c.chosen).toStdString());
        CFileDialog dialog(FALSE, "bmp", nullptr, c.flags, kFilter);
        EXPECT_EQ(dialog.DoModal(), c.result) << c.chosen;
        ASSERT_EQ(m_boxes.size(), c.boxes) << c.chosen;
        if (c.boxes) {
            EXPECT_NE(m_boxes.front().text.find("old.bmp already exists."), std::string::npos);
            // The mask drops the icon bits, leaving only the button set to compare.
            EXPECT_EQ(m_boxes.front().type & MB_TYPEMASK, MB_YESNO);
        }
    }
}

// Without a sink the real QFileDialog opens; the test fills it in as a user
// would and looks at what the dialog object reports.
TEST(FileDialogQtTest, RealDialogTranslatesFilterAndAppendsSuffix)
{
    dibtest::TestApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    QStringList seenFilters;
    QString seenSuffix;
    // The zero timer fires inside DoModal's own event loop, when the dialog is already the active
    // modal widget.
    QTimer::singleShot(0, [&] {
        auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(pDialog, nullptr);
        seenFilters = pDialog->nameFilters();
        seenSuffix = pDialog->defaultSuffix();
        pDialog->setDirectory(dir.path());
        pDialog->selectFile("portrait");
        // QFileDialog declares accept as protected, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(pDialog, "accept");
    });
    CFileDialog dialog(FALSE, "bmp", "start.bmp", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    // In Qt "*.*" would match only names containing a dot, hence the plain "*".
    EXPECT_EQ(seenFilters, QStringList({"Bitmap Files (*.bmp)", "All Files (*)"}));
    EXPECT_EQ(seenSuffix, "bmp");
    EXPECT_EQ(dialog.GetPathName(), QDir(dir.path()).filePath("portrait.bmp").toStdString());
    EXPECT_EQ(dialog.GetFileName(), "portrait.bmp");
    EXPECT_EQ(dialog.GetFileTitle(), "portrait");
    EXPECT_EQ(dialog.GetFileExt(), "bmp");

    // Queued only after the first dialog has closed, so it meets the second one.
    QTimer::singleShot(0, [] {
        if (auto* pDialog = QApplication::activeModalWidget())
            static_cast<QDialog*>(pDialog)->reject();
    });
    CFileDialog cancelled(TRUE, "bmp", nullptr, OFN_FILEMUSTEXIST, kFilter);
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
}

// A popup of the dialog's, as the completion list of a name typed with
// Enter, holds the keyboard: it closes before the dialog hides, so that the
// window manager hands the focus back to a window that can take keys.
TEST(FileDialogQtTest, PopupClosesBeforeTheDialogHides)
{
    dibtest::TestApplication();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    class CHideWatcher : public QObject {
    public:
        bool eventFilter(QObject*, QEvent* pEvent) override
        {
            if (pEvent->type() == QEvent::Hide)
                m_bPopupAtHide = QApplication::activePopupWidget() != nullptr;
            // Returning false lets the dialog handle the event as usual.
            return false;
        }
        // Starts as true so that the test fails if no hide event is ever seen.
        bool m_bPopupAtHide = true;
    } watcher;
    // The menu is a child of the dialog and may be deleted with it; QPointer then becomes null
    // instead of dangling.
    QPointer<QMenu> pPopup;
    bool bPopupShown = false;
    QTimer::singleShot(0, [&] {
        auto* pDialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(pDialog, nullptr);
        pDialog->installEventFilter(&watcher);
        pDialog->setDirectory(dir.path());
        pDialog->selectFile("typed.bmp");
        pPopup = new QMenu(pDialog);
        pPopup->addAction("typed.bmp");
        pPopup->popup(pDialog->mapToGlobal(QPoint(10, 10)));
        // Noted before accept, because without a popup really open the check at hide time would
        // pass while proving nothing.
        bPopupShown = QApplication::activePopupWidget() == pPopup;
        QMetaObject::invokeMethod(pDialog, "accept");
    });
    CFileDialog dialog(FALSE, "bmp", nullptr, OFN_HIDEREADONLY, kFilter);
    ASSERT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(bPopupShown);
    EXPECT_FALSE(watcher.m_bPopupAtHide) << "the dialog hid while its popup held the keyboard";
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

}  // namespace
