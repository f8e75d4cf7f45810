#include "platform/4-dialogs/QtMessageBox.h"

#include "tests/support/QtTestApp.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct CSeenBox {
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool bModal = false;
};

// Waits for the box to open, notes what it shows and answers it with a click
// on a button or, with no button given, with the Esc key.
void AnswerNextBox(CSeenBox& seen, QMessageBox::StandardButton click)
{
    QTimer::singleShot(0, [&seen, click] {
        auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox)
            return;
        seen = {pBox->windowTitle(), pBox->text(), pBox->standardButtons(), pBox->icon(), pBox->isModal()};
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

}  // namespace
