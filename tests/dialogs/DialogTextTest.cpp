// The texts of dialogs against the room their controls give them: every
// caption of the program's own dialogs fits its control in the font the
// dialog really uses, and a static wraps only where a second line shows.

#include "platform/3-window/private/WndQt.h"
#include "platform/4-dialogs/Dialog.h"
#include "res/CorvaneResources.h"
#include "res/Resource.h"

#include "tests/support/QtTestApp.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The style options that the widgets paint with; their initStyleOption is
// protected.
struct CButtonAccess : QPushButton {
    using QPushButton::initStyleOption;
};
struct CGroupBoxAccess : QGroupBox {
    using QGroupBox::initStyleOption;
};

// Gives a rectangle as size, then position, so a 40 by 8 one at 5,5 reads "40x8 at 5,5" in a
// failure message.
std::string Describe(const QRect& rect)
{
    return std::to_string(rect.width()) + "x" + std::to_string(rect.height()) + " at " + std::to_string(rect.x()) +
           "," + std::to_string(rect.y());
}

// The room a control gives its text and the rectangle the text takes in it.
struct CTextRoom {
    QString text;
    // The part of the widget that the style or the label leaves for text, in the widget's own
    // coordinates like the two rectangles below.
    QRect room;
    // Where the font metrics lay the text out when given that room; it may be larger than the
    // room, and that is what the caller looks for.
    QRect needed;
    QRect widget;
};

// Takes a label, a push button or a group box and asks each for its text area in its own way.
// Whatever is neither of the first two is treated as a group box without a check, so callers must
// filter their widgets first.
CTextRoom MeasureText(QWidget* pWidget)
{
    if (auto* pLabel = qobject_cast<QLabel*>(pWidget)) {
        const QRect room = pLabel->contentsRect();
        // The measurement has to lay the text out as the label paints it. A label treats "&" as a
        // mnemonic only while it has a buddy; without one the character is drawn and takes up
        // width.
        const int flags = static_cast<int>(pLabel->alignment()) | (pLabel->wordWrap() ? Qt::TextWordWrap : 0) |
                          (pLabel->buddy() ? Qt::TextShowMnemonic : 0);
        return {pLabel->text(), room, QFontMetrics(pLabel->font()).boundingRect(room, flags, pLabel->text()),
                pLabel->rect()};
    }
    if (auto* pButton = qobject_cast<QPushButton*>(pWidget)) {
        // The member pointer is named through the access struct but has QPushButton's own type, so
        // it can be applied to any push button without casting the object.
        QStyleOptionButton option;
        (pButton->*&CButtonAccess::initStyleOption)(&option);
        // The contents rectangle excludes the frame and padding that the current style draws, so
        // the room depends on the style as well as on the widget's size.
        const QRect room = pButton->style()->subElementRect(QStyle::SE_PushButtonContents, &option, pButton);
        const QFontMetrics metrics(pButton->font());
        return {pButton->text(), room,
                metrics.boundingRect(room, Qt::AlignCenter | Qt::TextShowMnemonic, pButton->text()), pButton->rect()};
    }
    auto* pBox = qobject_cast<QGroupBox*>(pWidget);
    QStyleOptionGroupBox option;
    (pBox->*&CGroupBoxAccess::initStyleOption)(&option);
    const QRect room = pBox->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, pBox);
    return {pBox->title(), room,
            QFontMetrics(pBox->font()).boundingRect(room, Qt::AlignCenter | Qt::TextShowMnemonic, pBox->title()),
            pBox->rect()};
}

// Puts the program's resources in place for each test and the earlier table back afterwards, so
// that dialogs created by ID find their templates.
class DialogTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dibtest::TestApplication();
        m_pPrevious = AfxSetResourceTable(GetCorvaneResources());
    }
    void TearDown() override { AfxSetResourceTable(m_pPrevious); }

    // Runs the dialog, acts on it from inside its message loop and ends it.
    static void RunModal(CDialog& dialog, const std::function<void()>& script)
    {
        // DoModal blocks, so the script has to be queued before it; the zero timer fires once the
        // dialog's message loop runs. Capturing by reference is fine because DoModal returns only
        // after the dialog has ended.
        QTimer::singleShot(0, [&] {
            QWidget* pWidget = AfxGetWidget(&dialog);
            if (pWidget && QTest::qWaitForWindowExposed(pWidget))
                script();
            // Asked again because the script may have ended the dialog itself. When the script was
            // skipped, this still ends the loop, so the test does not hang.
            if (AfxGetWidget(&dialog))
                dialog.EndDialog(IDCANCEL);
        });
        dialog.DoModal();
    }

    const CResourceTable* m_pPrevious = nullptr;
};

struct CProgramDialog {
    UINT nID;
    std::vector<std::string> texts;  // every caption, in creation order
};

// GoogleTest finds this overload by its name and uses it to print the parameter in place of the
// struct's raw bytes.
void PrintTo(const CProgramDialog& dialog, std::ostream* pStream) { *pStream << "dialog " << dialog.nID; }

class ProgramDialogTextTest : public DialogTextTest, public ::testing::WithParamInterface<CProgramDialog> {};

// The font "MS Sans Serif" stands for has to be there for the texts to fit.
TEST_P(ProgramDialogTextTest, EveryCaptionFitsItsControl)
{
    ASSERT_TRUE(QFontDatabase::hasFamily("Liberation Sans"))
        << "Liberation Sans is missing; scripts/install-deps installs fonts-liberation2";
    CDialog dialog(GetParam().nID);
    std::vector<std::string> texts;
    RunModal(dialog, [&] {
        // Direct children only: a widget that a control builds inside itself is not a control of
        // the dialog and would add texts to the list.
        for (QWidget* pChild : AfxGetWidget(&dialog)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            const auto* pLabel = qobject_cast<QLabel*>(pChild);
            // Labels without text have nothing to measure. Buttons and group boxes are kept even
            // with an empty caption, which then shows up in the list.
            if (!(pLabel && !pLabel->text().isEmpty()) && !qobject_cast<QPushButton*>(pChild) &&
                !qobject_cast<QGroupBox*>(pChild))
                continue;
            const CTextRoom text = MeasureText(pChild);
            texts.push_back(text.text.toStdString());
            // Both steps matter: text may fit a room that itself reaches past the widget's edge,
            // where it would be cut off.
            EXPECT_TRUE(text.room.contains(text.needed) && text.widget.contains(text.room))
                << text.text.toStdString() << " needs " << Describe(text.needed) << " in " << Describe(text.room)
                << " of " << Describe(text.widget);
        }
    });
    // Catches a caption that is missing, added or moved, and also a script that did not run, since
    // the list is then empty.
    EXPECT_EQ(texts, GetParam().texts);
}

INSTANTIATE_TEST_SUITE_P(Program, ProgramDialogTextTest,
                         ::testing::Values(CProgramDialog{IDD_CONTROLS,
                                                          {"&Apply", "&Cancel", "Detail Variation", "Smoothness",
                                                           "Centerweight (%):"}},
                                           CProgramDialog{IDD_ABOUTBOX,
                                                          {"Corvane Version 1.0", "OK",
                                                           "Use of this program is entirely at user's own risk"}}),
                         [](const ::testing::TestParamInfo<CProgramDialog>& info) {
                             return info.param.nID == IDD_CONTROLS ? std::string("Controls") : std::string("About");
                         });

// A static wraps its text once it is tall enough for a second line, in
// whichever alignment, and not a pixel before; it follows its height.
TEST_F(DialogTextTest, StaticWrapsWhereItHasRoomForTwoLines)
{
    // Positions and sizes are in dialog units, where 8 vertical units are one character height, so
    // each static starts with room for a single line.
    static const CDialogItemTemplate kItems[] = {
        {"Static", 301, "Left aligned words", SS_LEFT, 5, 5, 40, 8},
        {"Static", 302, "Centred words", SS_CENTER, 5, 20, 40, 8},
        {"Static", 303, "Right aligned words", SS_RIGHT, 5, 35, 40, 8},
    };
    static const CDialogTemplate kTemplate = {
        901,   WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT, 0, 0, 0, 100, 60, "Statics", "MS Sans Serif", 8,
        kItems};
    CDialog dialog;
    dialog.InitModalIndirect(&kTemplate);
    RunModal(dialog, [&] {
        for (const int nID : {301, 302, 303}) {
            CWnd* pStatic = dialog.GetDlgItem(nID);
            auto* pLabel = qobject_cast<QLabel*>(AfxGetWidget(pStatic));
            // A failed ASSERT leaves only this lambda; RunModal then goes on and ends the dialog.
            ASSERT_NE(pLabel, nullptr);
            EXPECT_FALSE(pLabel->wordWrap()) << nID;
            // The threshold comes from a label with two lines in the same font, so the test holds
            // for whatever pixel height the font has.
            QLabel twoLineLabel("Two\nlines");
            twoLineLabel.setFont(pLabel->font());
            const int twoLines = twoLineLabel.sizeHint().height();
            // Goes up to the threshold, one pixel below it and back, so wrapping must switch on,
            // off and on again; a static that decided only once would fail.
            for (const int height : {twoLines, twoLines - 1, twoLines}) {
                pStatic->MoveWindow(pLabel->x(), pLabel->y(), pLabel->width(), height);
                EXPECT_EQ(pLabel->wordWrap(), height == twoLines) << nID << " at " << height;
            }
        }
    });
}

}  // namespace
