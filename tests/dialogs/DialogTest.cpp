#include "platform/4-dialogs/Dialog.h"
#include "platform/3-window/private/WndQt.h"
#include "platform/4-dialogs/Controls.h"
#include "platform/6-docview/WinApp.h"

#include "tests/support/QtTestApp.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

constexpr int IDC_FIRST = 201;
constexpr int IDC_FIRST_SPIN = 202;
constexpr int IDC_SECOND = 203;
constexpr int IDC_SECOND_SPIN = 204;
constexpr int IDC_PERCENT = 205;
constexpr int kNotClosed = -77;

constexpr DWORD kSpinStyle = UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY;

// A dialog shaped like a real one with two edit and up-down pairs that
// differ the way such pairs can: digits only or not, Up and Down or not, a
// tab stop on the up-down or not.
const CDialogItemTemplate kItems[] = {
    {"Button", IDOK, "&Go", BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 80, 50, 14},
    {"Button", IDCANCEL, "&Stop", BS_PUSHBUTTON | WS_TABSTOP, 70, 80, 50, 14},
    {"Button", 300, "Pair", BS_GROUPBOX, 5, 5, 90, 60},
    {"Edit", IDC_FIRST, "", WS_BORDER | WS_TABSTOP | ES_NUMBER, 10, 15, 40, 12},
    {"msctls_updown32", IDC_FIRST_SPIN, "", kSpinStyle | WS_TABSTOP, 50, 15, 10, 12},
    {"Edit", IDC_SECOND, "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 10, 35, 40, 12},
    {"msctls_updown32", IDC_SECOND_SPIN, "", kSpinStyle | UDS_ARROWKEYS, 50, 35, 10, 12},
    {"Static", -1, "&Rate (%):", SS_LEFT | WS_GROUP, 100, 15, 40, 9},
    {"Edit", IDC_PERCENT, "", WS_BORDER | WS_TABSTOP | ES_NUMBER | ES_AUTOHSCROLL, 145, 15, 30, 12},
};

const CDialogTemplate kTemplate = {900,
                                   WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                   0,
                                   0,
                                   0,
                                   200,
                                   100,
                                   "Test Pairs",
                                   "MS Sans Serif",
                                   8,
                                   kItems};

class CPairDialog : public CDialog {
public:
    explicit CPairDialog(CWnd* pParent = nullptr) { InitModalIndirect(&kTemplate, pParent); }

    int m_nFirst = 5;
    int m_nSecond = 2;
    int m_nPercent = 40;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        DDX_Text(pDX, IDC_PERCENT, m_nPercent);
        DDV_MinMaxUInt(pDX, m_nPercent, 1, 100);
        DDX_Text(pDX, IDC_SECOND, m_nSecond);
        DDV_MinMaxInt(pDX, m_nSecond, 0, 9);
        DDX_Text(pDX, IDC_FIRST, m_nFirst);
        DDV_MinMaxInt(pDX, m_nFirst, 0, 20);
    }

    BOOL OnInitDialog() override
    {
        SendDlgItemMessage(IDC_FIRST_SPIN, UDM_SETRANGE, 0, MAKELPARAM(20, 1));
        SendDlgItemMessage(IDC_SECOND_SPIN, UDM_SETRANGE, 0, 9);
        return CDialog::OnInitDialog();
    }
};

QWidget* WidgetOf(CDialog& dialog, int nID) { return AfxGetWidget(dialog.GetDlgItem(nID)); }

QLineEdit* EditOf(CDialog& dialog, int nID) { return qobject_cast<QLineEdit*>(WidgetOf(dialog, nID)); }

int FocusId()
{
    CWnd* pFocus = CWnd::GetFocus();
    return pFocus ? pFocus->GetDlgCtrlID() : 0;
}

void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
}

void Type(CDialog& dialog, int nID, const QString& text)
{
    QLineEdit* pEdit = EditOf(dialog, nID);
    pEdit->setFocus();
    pEdit->clear();
    QTest::keyClicks(pEdit, text);
}

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dibtest::TestApplication();
        m_previous = SetMessageBoxSink([this](const CMessageBoxRequest& request) {
            m_messages.push_back(request.text);
            return IDOK;
        });
    }
    void TearDown() override { SetMessageBoxSink(std::move(m_previous)); }

    // Runs the dialog; the script acts on it from inside its message loop.
    // A dialog the script leaves open is ended with kNotClosed.
    int RunModal(CDialog& dialog, const std::function<void()>& script)
    {
        QTimer::singleShot(0, [&] {
            QWidget* pWidget = AfxGetWidget(&dialog);
            if (pWidget && QTest::qWaitForWindowActive(pWidget))
                script();
            if (AfxGetWidget(&dialog) && AfxGetWidget(&dialog)->isVisible())
                dialog.EndDialog(kNotClosed);
        });
        return dialog.DoModal();
    }

    std::vector<CString> m_messages;
    MessageBoxSink m_previous;
};

TEST_F(DialogTest, InitDialogFillsTheEditsAndFocusesTheFirstTabStop)
{
    CPairDialog dialog;
    QString first, second, percent;
    int focus = 0;
    const int result = RunModal(dialog, [&] {
        first = EditOf(dialog, IDC_FIRST)->text();
        second = EditOf(dialog, IDC_SECOND)->text();
        percent = EditOf(dialog, IDC_PERCENT)->text();
        focus = FocusId();
        Press(Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(first, "5");
    EXPECT_EQ(second, "2");
    EXPECT_EQ(percent, "40");
    EXPECT_EQ(focus, IDOK);
}

// Tab stops on the first up-down, which has WS_TABSTOP, and passes over the
// second, which has not; the group box and the static never take it.
TEST_F(DialogTest, TabOrderIsCreationOrderOverTabStops)
{
    CPairDialog dialog;
    std::vector<int> forward, backward;
    RunModal(dialog, [&] {
        for (int i = 0; i < 6; ++i) {
            Press(Qt::Key_Tab);
            forward.push_back(FocusId());
        }
        for (int i = 0; i < 6; ++i) {
            Press(Qt::Key_Backtab, Qt::ShiftModifier);
            backward.push_back(FocusId());
        }
    });
    EXPECT_EQ(forward, (std::vector<int>{IDCANCEL, IDC_FIRST, IDC_FIRST_SPIN, IDC_SECOND, IDC_PERCENT, IDOK}));
    EXPECT_EQ(backward, (std::vector<int>{IDC_PERCENT, IDC_SECOND, IDC_FIRST_SPIN, IDC_FIRST, IDCANCEL, IDOK}));
}

TEST_F(DialogTest, UpAndDownStepOnlyThroughAnUpDownWithArrowKeys)
{
    CPairDialog dialog;
    struct Step {
        int nEdit;
        Qt::Key key;
        QString text;
    };
    const Step steps[] = {
        {IDC_FIRST, Qt::Key_Up, "5"},    {IDC_FIRST, Qt::Key_Down, "5"},  {IDC_SECOND, Qt::Key_Up, "3"},
        {IDC_SECOND, Qt::Key_Down, "2"}, {IDC_SECOND, Qt::Key_Down, "1"}, {IDC_SECOND, Qt::Key_Down, "0"},
        {IDC_SECOND, Qt::Key_Down, "0"},
    };
    std::vector<QString> texts;
    std::vector<int> focus;
    RunModal(dialog, [&] {
        for (const Step& step : steps) {
            EditOf(dialog, step.nEdit)->setFocus();
            Press(step.key);
            texts.push_back(EditOf(dialog, step.nEdit)->text());
            focus.push_back(FocusId());
        }
        // The upper limit holds as well.
        EditOf(dialog, IDC_SECOND)->setText("9");
        EditOf(dialog, IDC_SECOND)->setFocus();
        Press(Qt::Key_Up);
        texts.push_back(EditOf(dialog, IDC_SECOND)->text());
        Press(Qt::Key_Escape);
    });
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(texts[i], steps[i].text) << i;
        EXPECT_EQ(focus[i], steps[i].nEdit) << i;
    }
    EXPECT_EQ(texts.back(), "9");
}

// A key sent to a window as WM_KEYDOWN and WM_KEYUP goes the way the
// keyboard's does, as a program that drives this one sends it: an up-down
// with arrow keys steps its buddy, one without leaves it, a digit or a
// backspace edits the text, Esc ends the dialog. The dialog is the window
// that takes the keyboard meanwhile.
TEST_F(DialogTest, KeysSentAsMessagesGoTheKeyboardsWay)
{
    CPairDialog dialog;
    struct Step {
        int nEdit;
        WORD vk;
        QString text;
    };
    const Step steps[] = {
        {IDC_SECOND, VK_UP, "3"},  {IDC_SECOND, VK_DOWN, "2"},   {IDC_FIRST, VK_UP, "5"},
        {IDC_PERCENT, '7', "407"}, {IDC_PERCENT, VK_BACK, "40"},
    };
    std::vector<QString> texts;
    CWnd* pActive = nullptr;
    const int nResult = RunModal(dialog, [&] {
        pActive = CWnd::GetActiveWindow();
        for (const Step& step : steps) {
            CWnd* pEdit = dialog.GetDlgItem(step.nEdit);
            pEdit->SetFocus();
            pEdit->SendMessage(WM_KEYDOWN, step.vk);
            pEdit->SendMessage(WM_KEYUP, step.vk);
            texts.push_back(EditOf(dialog, step.nEdit)->text());
        }
        dialog.GetDlgItem(IDC_SECOND)->SendMessage(WM_KEYDOWN, VK_ESCAPE);
    });
    EXPECT_EQ(pActive, &dialog);
    ASSERT_EQ(texts.size(), std::size(steps));
    for (std::size_t i = 0; i < std::size(steps); ++i)
        EXPECT_EQ(texts[i], steps[i].text) << i;
    EXPECT_EQ(nResult, IDCANCEL);
}

TEST_F(DialogTest, ArrowClicksStepWithinTheRange)
{
    CPairDialog dialog;
    std::vector<QString> texts;
    RunModal(dialog, [&] {
        auto arrows = WidgetOf(dialog, IDC_FIRST_SPIN)->findChildren<QToolButton*>();
        ASSERT_EQ(arrows.size(), 2);
        std::sort(arrows.begin(), arrows.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
        QToolButton* pUp = arrows[0];
        QToolButton* pDown = arrows[1];
        QTest::mouseClick(pUp, Qt::LeftButton);
        texts.push_back(EditOf(dialog, IDC_FIRST)->text());
        EditOf(dialog, IDC_FIRST)->setText("20");
        QTest::mouseClick(pUp, Qt::LeftButton);
        texts.push_back(EditOf(dialog, IDC_FIRST)->text());
        EditOf(dialog, IDC_FIRST)->setText("1");
        QTest::mouseClick(pDown, Qt::LeftButton);
        texts.push_back(EditOf(dialog, IDC_FIRST)->text());
        // Text that is no number steps from the last good position.
        EditOf(dialog, IDC_FIRST)->setText("");
        QTest::mouseClick(pUp, Qt::LeftButton);
        texts.push_back(EditOf(dialog, IDC_FIRST)->text());
    });
    EXPECT_EQ(texts, (std::vector<QString>{"6", "20", "1", "2"}));
}

TEST_F(DialogTest, UpDownSitsAtTheRightEdgeOfItsBuddy)
{
    CPairDialog dialog;
    QRect edit, spin;
    RunModal(dialog, [&] {
        edit = EditOf(dialog, IDC_FIRST)->geometry();
        spin = WidgetOf(dialog, IDC_FIRST_SPIN)->geometry();
    });
    EXPECT_EQ(spin.left(), edit.right() + 1);
    EXPECT_EQ(spin.top(), edit.top());
    EXPECT_EQ(spin.height(), edit.height());
}

TEST_F(DialogTest, EditsRefuseWhatTheirStyleForbids)
{
    CPairDialog dialog;
    struct Case {
        int nEdit;
        QString typed;
        QString kept;
    };
    const QString longDigits(60, '7');
    const Case cases[] = {
        {IDC_FIRST, "4a2b", "42"},                  // ES_NUMBER: digits only
        {IDC_SECOND, "4a", "4a"},                   // no ES_NUMBER: anything
        {IDC_PERCENT, longDigits, longDigits},      // ES_AUTOHSCROLL: scrolls on
        {IDC_PERCENT, "0123456789", "0123456789"},  // ES_NUMBER: every digit
    };
    std::vector<QString> kept;
    int firstLength = 0;
    RunModal(dialog, [&] {
        for (const Case& c : cases) {
            Type(dialog, c.nEdit, c.typed);
            kept.push_back(EditOf(dialog, c.nEdit)->text());
        }
        // Without ES_AUTOHSCROLL the text stops at the visible width.
        Type(dialog, IDC_FIRST, longDigits);
        firstLength = static_cast<int>(EditOf(dialog, IDC_FIRST)->text().size());
        // ES_NUMBER judges the keys, not the text the program put there.
        EditOf(dialog, IDC_FIRST)->setText("ab");
        QTest::keyClicks(EditOf(dialog, IDC_FIRST), "x5");
        kept.push_back(EditOf(dialog, IDC_FIRST)->text());
    });
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(kept[i], cases[i].kept) << i;
    EXPECT_EQ(kept.back(), "ab5");
    EXPECT_GT(firstLength, 0);
    EXPECT_LT(firstLength, longDigits.size());
}

TEST_F(DialogTest, GetPosReadsTheBuddyAndFlagsTextOutOfRange)
{
    CPairDialog dialog;
    struct Case {
        QString text;
        short position;
        bool bError;
    };
    // In this order: each position is the last good one before it.
    const Case cases[] = {{"abc", 1, true},  {"7", 7, false},   {"0", 7, true}, {"abc", 7, true}, {"99", 7, true},
                          {"20", 20, false}, {" 3 ", 3, false}, {"", 3, true},  {"1", 1, false},  {"21", 1, true}};
    std::vector<DWORD> results;
    RunModal(dialog, [&] {
        for (const Case& c : cases) {
            // Digits are typed; the digits-only edit refuses other keys, so
            // the program puts those texts there itself.
            if (!c.text.isEmpty() && std::all_of(c.text.begin(), c.text.end(), [](QChar ch) { return ch.isDigit(); }))
                Type(dialog, IDC_FIRST, c.text);
            else
                EditOf(dialog, IDC_FIRST)->setText(c.text);
            results.push_back(static_cast<DWORD>(dialog.SendDlgItemMessage(IDC_FIRST_SPIN, UDM_GETPOS)));
        }
    });
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(static_cast<short>(LOWORD(results[i])), cases[i].position) << cases[i].text.toStdString();
        EXPECT_EQ(HIWORD(results[i]) != 0, cases[i].bError) << cases[i].text.toStdString();
    }
}

// A look at the position while values are typed must not change what the
// dialog's own GetPos reads later: the position stays the last good one that
// a step or a GetPos took, however many numbers were peeked at in between.
TEST_F(DialogTest, PeekPosReportsWhatGetPosWouldAndKeepsThePosition)
{
    CPairDialog dialog;
    struct Case {
        QString text;
        short position;
        bool bError;
    };
    const Case cases[] = {{"7", 7, false}, {"0", 1, true}, {"20", 20, false}, {"21", 1, true}, {"", 1, true}};
    std::vector<DWORD> peeked;
    DWORD read = 0;
    RunModal(dialog, [&] {
        auto* pSpin = dynamic_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(IDC_FIRST_SPIN));
        ASSERT_NE(pSpin, nullptr);
        for (const Case& c : cases) {
            EditOf(dialog, IDC_FIRST)->setText(c.text);
            peeked.push_back(pSpin->PeekPos());
        }
        EditOf(dialog, IDC_FIRST)->setText("0");
        read = static_cast<DWORD>(dialog.SendDlgItemMessage(IDC_FIRST_SPIN, UDM_GETPOS));
    });
    ASSERT_EQ(peeked.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(static_cast<short>(LOWORD(peeked[i])), cases[i].position) << cases[i].text.toStdString();
        EXPECT_EQ(HIWORD(peeked[i]) != 0, cases[i].bError) << cases[i].text.toStdString();
    }
    EXPECT_EQ(static_cast<short>(LOWORD(read)), 1);
    EXPECT_NE(HIWORD(read), 0);
}

TEST_F(DialogTest, FailedCheckShowsItsMessageAndFocusesTheField)
{
    struct Case {
        const char* percent;
        const char* second;
        const char* first;
        const char* message;
        int nFocus;
    };
    const Case cases[] = {
        {"0", "2", "5", "Please enter an integer between 1 and 100.", IDC_PERCENT},
        {"-1", "2", "5", "Please enter an integer between 1 and 100.", IDC_PERCENT},
        {"", "2", "5", "Please enter an integer.", IDC_PERCENT},
        {"40", "abc", "5", "Please enter an integer.", IDC_SECOND},
        {"40", "10", "5", "Please enter an integer between 0 and 9.", IDC_SECOND},
        {"40", "-1", "5", "Please enter an integer between 0 and 9.", IDC_SECOND},
        {"40", "2", "21", "Please enter an integer between 0 and 20.", IDC_FIRST},
        {"101", "2", "5", "Please enter an integer between 1 and 100.", IDC_PERCENT},
        {"40", "2", "-1", "Please enter an integer between 0 and 20.", IDC_FIRST},
    };
    for (const Case& c : cases) {
        m_messages.clear();
        CPairDialog dialog;
        int focus = 0;
        bool bSelected = false;
        const int result = RunModal(dialog, [&] {
            dialog.SetDlgItemText(IDC_PERCENT, c.percent);
            dialog.SetDlgItemText(IDC_SECOND, c.second);
            dialog.SetDlgItemText(IDC_FIRST, c.first);
            EditOf(dialog, IDC_FIRST)->setFocus();
            Press(Qt::Key_Return);
            focus = FocusId();
            QLineEdit* pEdit = EditOf(dialog, c.nFocus);
            bSelected = pEdit->selectedText() == pEdit->text();
        });
        EXPECT_EQ(result, kNotClosed) << c.message;
        EXPECT_EQ(m_messages, std::vector<CString>{c.message});
        EXPECT_EQ(focus, c.nFocus) << c.message;
        EXPECT_TRUE(bSelected) << c.message;
    }
}

// The bounds themselves pass; one beyond each fails (the test above).
TEST_F(DialogTest, ValuesOnTheBoundsPass)
{
    struct Case {
        const char* percent;
        const char* second;
        const char* first;
        int nPercent;
        int nSecond;
        int nFirst;
    };
    const Case cases[] = {
        {"1", "0", "0", 1, 0, 0},
        {"100", "9", "20", 100, 9, 20},
        // The smoothness edit takes any character; spaces around a number are fine.
        {"40", " 9 ", "20", 40, 9, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent);
        m_messages.clear();
        CPairDialog dialog;
        const int result = RunModal(dialog, [&] {
            dialog.SetDlgItemText(IDC_PERCENT, c.percent);
            dialog.SetDlgItemText(IDC_SECOND, c.second);
            dialog.SetDlgItemText(IDC_FIRST, c.first);
            EditOf(dialog, IDC_FIRST)->setFocus();
            Press(Qt::Key_Return);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_TRUE(m_messages.empty());
        EXPECT_EQ(dialog.m_nPercent, c.nPercent);
        EXPECT_EQ(dialog.m_nSecond, c.nSecond);
        EXPECT_EQ(dialog.m_nFirst, c.nFirst);
    }
}

TEST_F(DialogTest, EnterEscAndCloseBoxEndTheDialog)
{
    struct Case {
        const char* name;
        std::function<void(CDialog&)> act;
        int result;
        int percent;
    };
    const Case cases[] = {
        {"Enter in an edit", [](CDialog&) { Press(Qt::Key_Return); }, IDOK, 55},
        {"Enter on Stop",
         [](CDialog& d) {
             WidgetOf(d, IDCANCEL)->setFocus();
             Press(Qt::Key_Return);
         },
         IDCANCEL, 40},
        {"Click on Go", [](CDialog& d) { QTest::mouseClick(WidgetOf(d, IDOK), Qt::LeftButton); }, IDOK, 55},
        {"Esc", [](CDialog&) { Press(Qt::Key_Escape); }, IDCANCEL, 40},
        {"Close box", [](CDialog& d) { AfxGetWidget(&d)->close(); }, IDCANCEL, 40},
        // A button's mnemonic clicks it the way a mouse click looks, a moment later.
        {"Alt mnemonic",
         [](CDialog& d) {
             Press(Qt::Key_S, Qt::AltModifier);
             EXPECT_TRUE(QTest::qWaitFor([&d] { return !AfxGetWidget(&d)->isVisible(); }, 2000));
         },
         IDCANCEL, 40},
    };
    for (const Case& c : cases) {
        CPairDialog dialog;
        const int result = RunModal(dialog, [&] {
            Type(dialog, IDC_PERCENT, "55");
            c.act(dialog);
        });
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(dialog.m_nPercent, c.percent) << c.name;
        EXPECT_EQ(dialog.GetSafeHwnd(), nullptr) << c.name;
    }
}

// A program that drives another answers its dialogs through the observer:
// it is called once per dialog, from inside the dialog's loop with the
// controls filled, and what it does there is what a user's OK does. Once
// removed, it sees no more dialogs.
TEST_F(DialogTest, ModalDialogObserverAnswersEachDialogOnceFromInsideItsLoop)
{
    int nCalls = 0;
    const ModalDialogObserver previous = SetModalDialogObserver([&nCalls](CDialog& dialog) {
        ++nCalls;
        EXPECT_TRUE(AfxGetWidget(&dialog)->isVisible());
        EXPECT_EQ(EditOf(dialog, IDC_PERCENT)->text(), "40");
        EditOf(dialog, IDC_PERCENT)->setText("55");
        dialog.SendMessage(WM_COMMAND, IDOK);
    });
    EXPECT_FALSE(previous);
    for (int i = 1; i <= 2; ++i) {
        CPairDialog dialog;
        // Calls of the guard still queued when the dialog ends go with it.
        QObject guardContext;
        // A dialog that the observer has not ended after its turn (a few
        // rounds of the loop) ends here instead of waiting for ever.
        std::function<void(int)> guard = [&](int nRounds) {
            if (!AfxGetWidget(&dialog) || !AfxGetWidget(&dialog)->isVisible())
                return;
            if (nCalls < i && nRounds > 0)
                QTimer::singleShot(0, &guardContext, [&guard, nRounds] { guard(nRounds - 1); });
            else
                dialog.EndDialog(kNotClosed);
        };
        QTimer::singleShot(0, &guardContext, [&guard] { guard(100); });
        EXPECT_EQ(dialog.DoModal(), IDOK);
        EXPECT_EQ(dialog.m_nPercent, 55);
        EXPECT_EQ(nCalls, i);
    }
    EXPECT_TRUE(SetModalDialogObserver({}));
    CPairDialog dialog;
    EXPECT_EQ(RunModal(dialog, [] {}), kNotClosed);
    EXPECT_EQ(nCalls, 2);
}

TEST_F(DialogTest, StaticMnemonicFocusesTheNextControl)
{
    CPairDialog dialog;
    int focus = 0;
    RunModal(dialog, [&] {
        Press(Qt::Key_R, Qt::AltModifier);
        focus = FocusId();
    });
    EXPECT_EQ(focus, IDC_PERCENT);
}

// With no parent the main window owns the dialog; either way the dialog
// placed at (0, 0) is centred over it, and the owner takes no input while the
// dialog runs, yet stays enabled: Qt would draw a disabled owner greyed out.
TEST_F(DialogTest, CentredOverItsOwnerWhichTakesNoInputMeanwhile)
{
    // Counts the keys that reach the owner.
    struct CKeyCounter : QObject {
        int keys = 0;
        bool eventFilter(QObject*, QEvent* pEvent) override
        {
            keys += pEvent->type() == QEvent::KeyPress;
            return false;
        }
    };
    for (const bool bMainWindow : {false, true}) {
        CWnd owner;
        ASSERT_TRUE(owner.Create(nullptr, "Owner", WS_POPUP | WS_VISIBLE, CRect(100, 80, 900, 680), nullptr, 0));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(AfxGetWidget(&owner)));
        CWinApp app("Dialog Test");
        if (bMainWindow)
            app.m_pMainWnd = &owner;
        CKeyCounter counter;
        AfxGetWidget(&owner)->installEventFilter(&counter);

        CPairDialog dialog(bMainWindow ? nullptr : &owner);
        BOOL bOwnerEnabled = FALSE;
        int keysWhileOpen = -1;
        QRect frame;
        QSize client;
        RunModal(dialog, [&] {
            bOwnerEnabled = owner.IsWindowEnabled();
            QTest::keyClick(AfxGetWidget(&owner)->windowHandle(), Qt::Key_A);
            keysWhileOpen = counter.keys;
            frame = AfxGetWidget(&dialog)->frameGeometry();
            client = AfxGetWidget(&dialog)->size();
        });
        EXPECT_TRUE(bOwnerEnabled) << bMainWindow;
        EXPECT_EQ(keysWhileOpen, 0) << bMainWindow;
        QTest::keyClick(AfxGetWidget(&owner)->windowHandle(), Qt::Key_A);
        EXPECT_EQ(counter.keys, 1) << "the owner takes keys again once the dialog is closed";
        AfxGetWidget(&owner)->removeEventFilter(&counter);

        const QRect ownerRect(AfxGetWidget(&owner)->mapToGlobal(QPoint(0, 0)), AfxGetWidget(&owner)->size());
        EXPECT_LE(std::abs(frame.center().x() - ownerRect.center().x()), 2) << bMainWindow;
        EXPECT_LE(std::abs(frame.center().y() - ownerRect.center().y()), 2) << bMainWindow;

        // The size is the template's 200 x 100 units of its 8-point "MS Sans
        // Serif", which is laid out in Liberation Sans, a font of the same
        // widths: a horizontal unit is a quarter of the exact average width of
        // the 52 letters, a vertical one an eighth of the line height.
        ASSERT_TRUE(QFontDatabase::hasFamily("Liberation Sans")) << "scripts/install-deps installs fonts-liberation2";
        QFont font("Liberation Sans");
        font.setPointSize(8);
        const int letters =
            QFontMetrics(font).horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        const int lineHeight = static_cast<int>(std::ceil(QFontMetricsF(font).height()));
        EXPECT_EQ(client.width(), (200 * letters + 104) / 208);
        EXPECT_EQ(client.height(), (100 * lineHeight + 4) / 8);
        app.m_pMainWnd = nullptr;
    }
}

TEST_F(DialogTest, MissingTemplateGivesMinusOne)
{
    CDialog dialog(4711);
    EXPECT_EQ(dialog.DoModal(), -1);
}

}  // namespace
