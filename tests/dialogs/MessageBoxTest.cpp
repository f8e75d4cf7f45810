#include "platform/4-dialogs/QtMessageBox.h"

#include "tests/support/QtTestApp.h"

#include <QAbstractButton>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct CSeenBox {
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool bModal = false;
    int width = 0;
};

// Waits for the box to open, notes what it shows and answers it with a click
// on a button or, with no button given, with the Esc key.
void AnswerNextBox(CSeenBox& seen, QMessageBox::StandardButton click)
{
    QTimer::singleShot(0, [&seen, click] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox)
            return;
        seen = {pBox->windowTitle(), pBox->text(),    pBox->standardButtons(),
                pBox->icon(),        pBox->isModal(), pBox->width()};
        if (click == QMessageBox::NoButton)
            QTest::keyClick(pBox, Qt::Key_Escape);
        else
            pBox->button(click)->click();
    });
}

class QtMessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dibtest::TestApplication();
        m_previous = SetMessageBoxSink(nullptr);
        InstallQtMessageBoxSink();
    }
    void TearDown() override { SetMessageBoxSink(std::move(m_previous)); }

    MessageBoxSink m_previous;
};

TEST_F(QtMessageBoxTest, ButtonsIconsAndAnswers)
{
    using SB = QMessageBox::StandardButton;
    const struct {
        UINT type;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        SB click;
        int result;
    } cases[] = {
        {MB_OK, SB::Ok, QMessageBox::NoIcon, SB::Ok, IDOK},
        {MB_OK, SB::Ok, QMessageBox::NoIcon, SB::NoButton, IDOK},
        {MB_OKCANCEL | MB_ICONWARNING, SB::Ok | SB::Cancel, QMessageBox::Warning, SB::Cancel, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, SB::Yes | SB::No, QMessageBox::Question, SB::No, IDNO},
        {MB_YESNOCANCEL | MB_ICONQUESTION, SB::Yes | SB::No | SB::Cancel, QMessageBox::Question, SB::Yes, IDYES},
        {MB_YESNOCANCEL, SB::Yes | SB::No | SB::Cancel, QMessageBox::NoIcon, SB::NoButton, IDCANCEL},
        {MB_OK | MB_ICONERROR, SB::Ok, QMessageBox::Critical, SB::Ok, IDOK},
    };
    for (const auto& c : cases) {
        CSeenBox seen;
        AnswerNextBox(seen, c.click);
        EXPECT_EQ(MessageBox(nullptr, "Load an image first", "Error", c.type), c.result) << c.type;
        EXPECT_EQ(seen.title, "Error");
        EXPECT_EQ(seen.text, "Load an image first");
        EXPECT_EQ(seen.buttons, c.buttons) << c.type;
        EXPECT_EQ(seen.icon, c.icon) << c.type;
        EXPECT_TRUE(seen.bModal);
    }
}

TEST_F(QtMessageBoxTest, AfxMessageBoxIsCaptionedWithTheApplicationName)
{
    CSeenBox seen;
    AnswerNextBox(seen, QMessageBox::Ok);
    EXPECT_EQ(AfxMessageBox("Write error", MB_OK), IDOK);
    EXPECT_EQ(seen.title, QString::fromUtf8(AfxGetAppName()));
    EXPECT_EQ(seen.text, "Write error");
}

// Every box the program shows, with the texts it gives them; the sizes are
// checked once at scale 1 and once, in a second run of this test, with
// QT_SCALE_FACTOR=2. A title bar shows the caption in a bold font, beside
// the window's icon and close button, each about as wide as the title's line
// is high, and a margin on either side: the box must be at least as wide.
TEST_F(QtMessageBoxTest, EveryBoxIsWideEnoughForItsWholeCaption)
{
    const struct {
        const char* pszText;
        const char* pszCaption;
        UINT type;
    } boxes[] = {
        {"Error in reading DIB", "CDib::Read", MB_OK},
        {"There is no file to save", "File Save Error", MB_OK},
        {"Load an image first", "Error", MB_OK},
        {"The skin effect works on 24-bit images only.", "Error", MB_OK},
        {"There is not enough memory for the skin effect. The image was not changed.", "Error", MB_OK},
        {"Write error", "Corvane", MB_OK},
        {"Unable to write file, disk is full!", "Corvane", MB_OK},
        {"Please enter an integer.", "Corvane", MB_OK | MB_ICONWARNING},
        {"Please enter a positive integer.", "Corvane", MB_OK | MB_ICONWARNING},
        {"Please enter an integer between 1 and 20.", "Corvane", MB_OK | MB_ICONWARNING},
        {"Save changes to /tmp/original.bmp?", "Corvane", MB_YESNOCANCEL},
        {"Failed to create empty document.", "Corvane", MB_OK | MB_ICONERROR},
        {"copy.bmp already exists.\nDo you want to replace it?", "Save As", MB_YESNO | MB_ICONWARNING},
        {"The values in the dialog could not be exchanged.", "Corvane", MB_OK | MB_ICONERROR},
        // A caption far longer than its text.
        {"Write error", "A caption much longer than the text of its message box", MB_OK},
    };
    QFont titleFont = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.pszCaption);
        SCOPED_TRACE(box.pszText);
        CSeenBox seen;
        AnswerNextBox(seen, QMessageBox::NoButton);
        MessageBox(nullptr, box.pszText, box.pszCaption, box.type);
        ASSERT_EQ(seen.title, box.pszCaption);
        // No box grows wider than the screen, whatever its caption.
        const int needed = std::min(metrics.horizontalAdvance(box.pszCaption) + 4 * metrics.height(),
                                    QGuiApplication::primaryScreen()->availableGeometry().width());
        EXPECT_GE(seen.width, needed) << "at scale " << qgetenv("QT_SCALE_FACTOR").toStdString();
    }
}

}  // namespace
