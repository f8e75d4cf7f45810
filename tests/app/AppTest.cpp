// The whole program in the test's process on the offscreen platform: the real
// application, frame, view, document and resources, driven through menus,
// keys and the dialogs' own controls, and judged by the image's bits, the
// view's parameters and what the window shows.

#include "app/ControlsDialog.h"
#include "app/CorvaneApp.h"
#include "app/CorvaneView.h"
#include "app/EffectMessages.h"
#include "app/EffectPreview.h"
#include "app/MainFrm.h"
#include "doc/CorvaneDoc.h"
#include "effect/ColorShift.h"
#include "effect/RandomSource.h"
#include "effect/SkinEffectRun.h"
#include "res/CorvaneResources.h"
#include "res/Resource.h"
#include "tests/support/BmpBuilder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DibImage.h"
#include "tests/support/DrivenProgram.h"

#include "platform/1-core/Bitmap.h"
#include "platform/1-core/GlobalMemory.h"
#include "platform/3-window/private/WndQt.h"
#include "platform/4-dialogs/Controls.h"
#include "platform/4-dialogs/FileDialog.h"
#include "platform/5-clipboard/OleDataSource.h"
#include "platform/6-docview/private/CmdUIQt.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPaintEvent>
#include <QPointer>
#include <QProcess>
#include <QRegion>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr LPCTSTR kTitle = "Corvane -- Skin Effects";
constexpr int kNotClosed = -77;

// A 24-bit picture whose pixels all differ, so that any mix-up of rows
// shows. At the default size it has 48 blocks, enough that every run of the
// effect changes it whichever deviates the random source hands out; on a
// picture of two or three blocks a run may change nothing.
std::vector<BYTE> Portrait24(int nWidth = 24, int nHeight = 18)
{
    BmpRecipe recipe;
    recipe.width = nWidth;
    recipe.height = nHeight;
    const int nStride = static_cast<int>(GetDibRowBytes(24, nWidth));
    recipe.bits.assign(static_cast<std::size_t>(nStride * nHeight), 0);
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x) {
            BYTE* pPixel = &recipe.bits[static_cast<std::size_t>(y * nStride + 3 * x)];
            pPixel[0] = static_cast<BYTE>(60 + 7 * x);
            pPixel[1] = static_cast<BYTE>(90 + 5 * y);
            pPixel[2] = static_cast<BYTE>(150 + 3 * x + 2 * y);
        }
    }
    return BuildBmp(recipe);
}

// An 8-bit picture with a four-colour table: red, green, blue and white
// stripes, one column each.
std::vector<BYTE> Palette8(int nWidth, int nHeight)
{
    BmpRecipe recipe;
    recipe.width = nWidth;
    recipe.height = nHeight;
    recipe.bitCount = 8;
    recipe.clrUsed = 4;
    recipe.colorEntries = 4;
    const int nStride = static_cast<int>(GetDibRowBytes(8, nWidth));
    recipe.bits.assign(static_cast<std::size_t>(nStride * nHeight), 0);
    for (int y = 0; y < nHeight; ++y) {
        for (int x = 0; x < nWidth; ++x)
            recipe.bits[static_cast<std::size_t>(y * nStride + x)] = static_cast<BYTE>(x % 4);
    }
    std::vector<BYTE> file = BuildBmp(recipe);
    // The builder leaves room for the table after the info header; the
    // stripes' colours go there.
    const RGBQUAD table[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {255, 255, 255, 0}};
    std::memcpy(file.data() + sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER), table, sizeof(table));
    return file;
}

class AppTest : public CDrivenProgramTest<CCorvaneApp, CMainFrame, CCorvaneDoc, CCorvaneView> {
protected:
    AppTest() : CDrivenProgramTest("corvane") {}

    void SetUp() override
    {
        CDrivenProgramTest::SetUp();
        AfxSetResourceTable(GetCorvaneResources());
    }

    void StartWith(const std::vector<BYTE>& file)
    {
        const CString path = WriteFile("portrait.bmp", file);
        ASSERT_TRUE(StartApp({path}));
        ASSERT_NE(Doc()->m_pDib, nullptr);
    }

    CString Title() const
    {
        CString title;
        Frame()->GetWindowText(title);
        return title;
    }

    std::vector<BYTE> Bits() const { return BitsOf(*Doc()->m_pDib); }

    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(ViewWidget(), static_cast<Qt::Key>(key), modifiers);
        Flush();
    }

    static CDialog* ActiveDialog()
    {
        return dynamic_cast<CDialog*>(AfxWndFromWidget(QApplication::activeModalWidget()));
    }

    // Runs a command that opens a modal dialog; the script acts on the
    // dialog from inside the dialog's own loop. A dialog that the script
    // leaves open is ended with kNotClosed, so that no test hangs on it.
    void WithDialog(const std::function<void()>& command, const std::function<void(CDialog&)>& script)
    {
        QTimer::singleShot(0, [&] {
            CDialog* pDialog = nullptr;
            // On the offscreen platform the dialog does not take over the
            // activation from the main window by itself.
            if (QTest::qWaitFor([&] { return (pDialog = ActiveDialog()) != nullptr; })) {
                QWidget* pWidget = AfxGetWidget(pDialog);
                pWidget->activateWindow();
                if (QTest::qWaitFor([pWidget] { return QApplication::activeWindow() == pWidget; }))
                    script(*pDialog);
            }
            if (pDialog && IsOpen(*pDialog))
                pDialog->EndDialog(kNotClosed);
        });
        command();
        Flush();
    }

    static bool IsOpen(CDialog& dialog)
    {
        QWidget* pWidget = AfxGetWidget(&dialog);
        return pWidget && pWidget->isVisible();
    }

    static QLineEdit* EditOf(CDialog& dialog, int nID)
    {
        return qobject_cast<QLineEdit*>(AfxGetWidget(dialog.GetDlgItem(nID)));
    }

    static void Type(CDialog& dialog, int nID, const QString& text)
    {
        QLineEdit* pEdit = EditOf(dialog, nID);
        pEdit->setFocus();
        pEdit->clear();
        QTest::keyClicks(pEdit, text);
    }

    // A key pressed where the dialog has its focus. A dialog that has closed
    // already takes no more keys, and the test says so.
    static void PressInDialog(CDialog& dialog, Qt::Key key)
    {
        QWidget* pDialog = AfxGetWidget(&dialog);
        if (!pDialog || !pDialog->isVisible()) {
            ADD_FAILURE() << "the dialog closed before key " << key;
            return;
        }
        QWidget* pFocus = QApplication::focusWidget();
        // The key may close the dialog.
        AwaitShownFrames();
        QTest::keyClick(pFocus && pDialog->isAncestorOf(pFocus) ? pFocus : pDialog, key);
    }

    // Opens Controls with Ctrl+T, types what is given (an empty text leaves
    // the edit alone) and presses Enter.
    void ApplyControls(const QString& detail = {}, const QString& smoothness = {}, const QString& percent = {})
    {
        WithDialog([this] { Press(Qt::Key_T, Qt::ControlModifier); },
                   [&](CDialog& dialog) {
                       if (!detail.isEmpty())
                           Type(dialog, IDC_DETAIL_VARIATION, detail);
                       if (!smoothness.isEmpty())
                           Type(dialog, IDC_SMOOTHNESS, smoothness);
                       if (!percent.isEmpty())
                           Type(dialog, IDC_CENTER_WEIGHT, percent);
                       PressInDialog(dialog, Qt::Key_Return);
                   });
    }

    // The three edits of the Controls dialog as it opens.
    std::vector<QString> ShownControls()
    {
        std::vector<QString> shown;
        WithDialog([this] { Press(Qt::Key_T, Qt::ControlModifier); },
                   [&](CDialog& dialog) {
                       for (int nID : {IDC_DETAIL_VARIATION, IDC_SMOOTHNESS, IDC_CENTER_WEIGHT})
                           shown.push_back(EditOf(dialog, nID)->text());
                       PressInDialog(dialog, Qt::Key_Escape);
                   });
        return shown;
    }

    // TRUE when the view shows exactly this picture from its top-left corner.
    bool ViewShows(const CDib& dib) const { return Shows(ViewWidget()->grab().toImage(), dib); }

    static bool Shows(const QImage& shown, const CDib& dib)
    {
        const CSize size = dib.GetSizeInPixels();
        if (shown.width() < size.cx || shown.height() < size.cy)
            return false;
        for (int y = 0; y < size.cy; ++y) {
            for (int x = 0; x < size.cx; ++x) {
                const RGBTRIPLE pixel = dib.GetPixelRGB(x, y);
                const QRgb rgb = shown.pixel(x, y);
                if (qRed(rgb) != pixel.rgbtRed || qGreen(rgb) != pixel.rgbtGreen || qBlue(rgb) != pixel.rgbtBlue)
                    return false;
            }
        }
        return true;
    }

    // The document's image as the effect leaves it with these values, drawn
    // from a copy of the random state, which it then holds as the run left
    // it.
    std::unique_ptr<CDibSkin> WithEffect(int nDetail, int nSmoothness, int nPercent, CRandomSourceState& state) const
    {
        auto dib = CloneDib(*Doc()->m_pDib);
        CSkinEffectRun run;
        EXPECT_EQ(run.Execute(*dib, CSkinEffectParameters{nDetail, nSmoothness, nPercent * 0.01}, &state),
                  SkinEffectResult::Applied);
        return dib;
    }

    // Waits until the preview has nothing left to do and the view has taken
    // what it posted.
    void WaitForIdlePreview() const
    {
        ASSERT_NE(View()->GetPreview(), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([this] { return View()->GetPreview()->IsIdle(); }, 30000));
        Flush();
    }

    // The bits of the BMP file that the clipboard offers.
    static std::vector<BYTE> CopiedBits()
    {
        const QMimeData* pData = QGuiApplication::clipboard()->mimeData();
        const QByteArray file = pData ? pData->data("image/bmp") : QByteArray();
        if (file.size() < 14)
            return {};
        DWORD dwOffBits = 0;
        std::memcpy(&dwOffBits, file.constData() + 10, sizeof(dwOffBits));
        if (dwOffBits > static_cast<DWORD>(file.size()))
            return {};
        return std::vector<BYTE>(file.begin() + dwOffBits, file.end());
    }
};

TEST_F(AppTest, StartsWithBarsAndTheFixedTitleAndShowsTheImageAtTheTopLeft)
{
    StartWith(Portrait24(6, 5));
    EXPECT_EQ(Title(), kTitle);
    EXPECT_FALSE(FrameWidget()->windowIcon().isNull());
    EXPECT_EQ(Frame()->m_toolBar.GetCount(), 6);
    const UINT expectedButtons[] = {ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR, ID_EDIT_COPY, ID_SEPARATOR, ID_APP_ABOUT};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Frame()->m_toolBar.GetItemID(i), expectedButtons[i]) << i;
    ASSERT_EQ(Frame()->m_statusBar.GetCount(), 4);
    EXPECT_EQ(Frame()->m_statusBar.GetPaneText(0), "Ready");

    // One image pixel to one device pixel from (0, 0); the rest is background.
    const QImage shown = ViewWidget()->grab().toImage();
    const std::vector<BYTE> file = Portrait24(6, 5);
    const QImage expected = QImage::fromData(file.data(), static_cast<int>(file.size()), "BMP");
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(shown.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
    }
    EXPECT_EQ(shown.pixelColor(6, 2), ViewWidget()->palette().color(QPalette::Base));
    EXPECT_EQ(shown.pixelColor(2, 5), ViewWidget()->palette().color(QPalette::Base));
}

// Before any open, and after a file that failed to load left an empty
// image, Ctrl+T says so before any dialog opens.
enum class CNoImage { NeverOpened, FailedToLoad };

class NoImageTest : public AppTest, public ::testing::WithParamInterface<CNoImage> {};

TEST_P(NoImageTest, ControlsSaysLoadAnImageFirstAndNothingElse)
{
    ASSERT_TRUE(StartApp());
    EXPECT_EQ(Title(), kTitle);
    if (GetParam() == CNoImage::FailedToLoad) {
        m_fileAnswers = {WriteFile("notes.bmp", std::string("notes"))};
        ASSERT_TRUE(Run(ID_FILE_OPEN));
        ASSERT_EQ(CountBoxes("Error in reading DIB"), 1);
        ASSERT_NE(Doc()->m_pDib, nullptr);
        m_boxes.clear();
    } else {
        EXPECT_EQ(Doc()->m_pDib, nullptr);
    }
    bool bDialog = false;
    // A dialog that opened all the same is ended, so that the test fails
    // rather than waits in its loop.
    QTimer::singleShot(0, [&] {
        if (CDialog* pDialog = ActiveDialog()) {
            bDialog = true;
            pDialog->EndDialog(kNotClosed);
        }
    });
    Press(Qt::Key_T, Qt::ControlModifier);
    EXPECT_FALSE(bDialog);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "Load an image first");
    EXPECT_EQ(m_boxes[0].caption, "Error");
    EXPECT_EQ(m_boxes[0].type, MB_OK);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_FALSE(Doc()->m_bUndoAvailable);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, NoImageTest, ::testing::Values(CNoImage::NeverOpened, CNoImage::FailedToLoad),
                         [](const ::testing::TestParamInfo<CNoImage>& info) {
                             return std::string(info.param == CNoImage::NeverOpened ? "NeverOpened" : "FailedToLoad");
                         });

TEST_F(AppTest, CommandLineFileThatDoesNotExistEndsStartUp)
{
    const CString missing(m_dir.filePath("missing.bmp").toStdString());
    EXPECT_FALSE(StartApp({missing}));
    EXPECT_EQ(m_pApp->m_pMainWnd, nullptr);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].text.find("missing.bmp"), std::string::npos);
    EXPECT_EQ(m_boxes[0].caption, "Corvane");
}

// After "--" an argument is the file to open even when it is named like an
// option: here one that does not exist, which ends start-up naming it.
TEST_F(AppTest, ArgumentAfterDoubleDashIsTheFileWhateverItsName)
{
    EXPECT_FALSE(StartApp({"--", "-missing.bmp"}));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].text.find("-missing.bmp"), std::string::npos) << m_boxes[0].text;
}

TEST_F(AppTest, FirstOpeningShowsTheStartValuesAndApplyTakesThemWithAnUndoSnapshot)
{
    StartWith(Portrait24());
    EXPECT_EQ(ShownControls(), (std::vector<QString>{"5", "2", "40"}));
    const std::vector<BYTE> before = Bits();
    EXPECT_FALSE(Doc()->m_bUndoAvailable);

    ApplyControls();
    EXPECT_EQ(View()->m_nDetailVariation, 5);
    EXPECT_EQ(View()->m_nSmoothness, 2);
    EXPECT_EQ(View()->m_dCenterWeight, 0.4);
    EXPECT_NE(Bits(), before);
    EXPECT_TRUE(Doc()->m_bUndoAvailable);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(AfxIsWaitCursorShown());
}

// The view's result is the effect library's, run with the dialog's values,
// for the first Apply after the open (which finds its draws made while the
// picture was shown) and for the next: the bytes and the random state that
// each leaves. The reference runs on a copy of the random state, which
// leaves the program's own as the open found it.
TEST_F(AppTest, ApplyGivesWhatTheEffectPassGivesWithTheTypedValues)
{
    const std::vector<BYTE> file = Portrait24(7, 9);
    StartWith(file);
    CDibSkin reference;
    CFile input;
    ASSERT_TRUE(input.Open(WriteFile("reference.bmp", file), CFile::modeRead));
    ASSERT_TRUE(reference.Read(&input));
    CRandomSourceState state = TakeRandomSourceSnapshot();
    CSkinEffectRun run;
    const CControlsValues runs[] = {{17, 4, 73}, {3, 0, 1}};
    for (const CControlsValues& values : runs) {
        SCOPED_TRACE(values.nDetailVariation);
        const CSkinEffectParameters params{values.nDetailVariation, values.nSmoothness,
                                           CenterWeightOfPercent(values.nCenterWeightPercent)};
        ASSERT_EQ(run.Execute(reference, params, &state), SkinEffectResult::Applied);
        const std::vector<BYTE> expected = BitsOf(reference);
        ASSERT_NE(expected, Bits());
        ApplyControls(QString::number(values.nDetailVariation), QString::number(values.nSmoothness),
                      QString::number(values.nCenterWeightPercent));
        EXPECT_EQ(Bits(), expected);
        EXPECT_EQ(TakeRandomSourceSnapshot(), state);
    }
}

// The pass runs with the parameters it is handed; the view's own stay those
// of the last Apply.
TEST_F(AppTest, ApplyWithParametersLeavesTheViewsOwnAlone)
{
    StartWith(Portrait24());
    CRandomSourceState state = TakeRandomSourceSnapshot();
    const std::unique_ptr<CDibSkin> expected = WithEffect(17, 4, 73, state);
    ASSERT_NE(BitsOf(*expected), Bits());

    EXPECT_EQ(View()->ApplySkinEffectWith(CSkinEffectParameters{17, 4, CenterWeightOfPercent(73)}),
              SkinEffectResult::Applied);
    EXPECT_EQ(Bits(), BitsOf(*expected));
    EXPECT_EQ(TakeRandomSourceSnapshot(), state);
    EXPECT_EQ(View()->m_nDetailVariation, 5);
    EXPECT_EQ(View()->m_nSmoothness, 2);
    EXPECT_EQ(View()->m_dCenterWeight, 0.4);
    EXPECT_FALSE(AfxIsWaitCursorShown());
}

TEST_F(AppTest, PercentageIsStoredAsHundredthsAndShownAgainAsTyped)
{
    StartWith(Portrait24());
    for (int k = 1; k <= 100; ++k) {
        SCOPED_TRACE(k);
        ApplyControls({}, {}, QString::number(k));
        EXPECT_EQ(View()->m_dCenterWeight, k * 0.01);
        EXPECT_EQ(ShownControls().at(2), QString::number(k));
    }
    EXPECT_TRUE(m_boxes.empty());
}

struct RangeCase {
    int nID;
    const char* pszTyped;
    const char* pszMessage;
};

class ControlsRangeTest : public AppTest, public ::testing::WithParamInterface<RangeCase> {};

// A value outside its range names the range, keeps the dialog open with the
// focus on the field, and Cancel then leaves everything as it was.
TEST_P(ControlsRangeTest, NamesTheRangeAndKeepsTheDialogOpen)
{
    const RangeCase& c = GetParam();
    StartWith(Portrait24());
    const std::vector<BYTE> before = Bits();
    bool bStillOpen = false;
    int nFocus = 0;
    int nResult = 0;
    WithDialog([this] { Press(Qt::Key_T, Qt::ControlModifier); },
               [&](CDialog& dialog) {
                   Type(dialog, c.nID, QString::fromUtf8(c.pszTyped));
                   PressInDialog(dialog, Qt::Key_Return);
                   bStillOpen = IsOpen(dialog);
                   nFocus = CWnd::GetFocus() ? CWnd::GetFocus()->GetDlgCtrlID() : 0;
                   PressInDialog(dialog, Qt::Key_Escape);
                   nResult = IsOpen(dialog) ? kNotClosed : IDCANCEL;
               });
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, c.pszMessage);
    EXPECT_TRUE(bStillOpen);
    EXPECT_EQ(nFocus, c.nID);
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_EQ(View()->m_nDetailVariation, 5);
    EXPECT_EQ(View()->m_nSmoothness, 2);
    EXPECT_EQ(View()->m_dCenterWeight, 0.4);
    EXPECT_EQ(Bits(), before);
    EXPECT_FALSE(Doc()->IsModified());
}

INSTANTIATE_TEST_SUITE_P(
    EachBound, ControlsRangeTest,
    ::testing::Values(RangeCase{IDC_CENTER_WEIGHT, "0", "Please enter an integer between 1 and 100."},
                      RangeCase{IDC_CENTER_WEIGHT, "101", "Please enter an integer between 1 and 100."},
                      RangeCase{IDC_SMOOTHNESS, "10", "Please enter an integer between 0 and 9."},
                      RangeCase{IDC_SMOOTHNESS, "-1", "Please enter an integer between 0 and 9."},
                      RangeCase{IDC_DETAIL_VARIATION, "21", "Please enter an integer between 0 and 20."}));

// The keyboard follows the template: Apply has the focus first, Tab goes in
// creation order and stops on the detail up-down only, Up and Down step the
// smoothness alone, and only the smoothness edit takes other than digits.
TEST_F(AppTest, ControlsKeyboardFollowsTheTemplate)
{
    StartWith(Portrait24());
    std::vector<int> focus;
    QString detailAfterUp, smoothnessAfterUp, detailTyped, smoothnessTyped, percentTyped;
    WithDialog([this] { Press(Qt::Key_T, Qt::ControlModifier); },
               [&](CDialog& dialog) {
                   auto focusId = [] { return CWnd::GetFocus() ? CWnd::GetFocus()->GetDlgCtrlID() : 0; };
                   focus.push_back(focusId());
                   for (int i = 0; i < 6; ++i) {
                       PressInDialog(dialog, Qt::Key_Tab);
                       focus.push_back(focusId());
                   }
                   EditOf(dialog, IDC_DETAIL_VARIATION)->setFocus();
                   PressInDialog(dialog, Qt::Key_Up);
                   detailAfterUp = EditOf(dialog, IDC_DETAIL_VARIATION)->text();
                   EditOf(dialog, IDC_SMOOTHNESS)->setFocus();
                   PressInDialog(dialog, Qt::Key_Up);
                   smoothnessAfterUp = EditOf(dialog, IDC_SMOOTHNESS)->text();
                   Type(dialog, IDC_DETAIL_VARIATION, "a7");
                   detailTyped = EditOf(dialog, IDC_DETAIL_VARIATION)->text();
                   Type(dialog, IDC_SMOOTHNESS, "a7");
                   smoothnessTyped = EditOf(dialog, IDC_SMOOTHNESS)->text();
                   Type(dialog, IDC_CENTER_WEIGHT, "a7");
                   percentTyped = EditOf(dialog, IDC_CENTER_WEIGHT)->text();
                   PressInDialog(dialog, Qt::Key_Escape);
               });
    EXPECT_EQ(focus, (std::vector<int>{IDOK, IDCANCEL, IDC_DETAIL_VARIATION, IDC_DETAIL_SPIN, IDC_SMOOTHNESS,
                                       IDC_CENTER_WEIGHT, IDOK}));
    EXPECT_EQ(detailAfterUp, "5");
    EXPECT_EQ(smoothnessAfterUp, "3");
    EXPECT_EQ(detailTyped, "7");
    EXPECT_EQ(smoothnessTyped, "a7");
    EXPECT_EQ(percentTyped, "7");
}

// The fields are checked percentage first, then smoothness, then detail:
// with two wrong, the message and the focus are the earlier one's.
TEST_F(AppTest, FirstWrongFieldInCheckingOrderIsReported)
{
    struct Case {
        const char* pszDetail;
        const char* pszSmoothness;
        const char* pszPercent;
        int nFocus;
        const char* pszMessage;
    };
    const Case cases[] = {
        {"21", "10", "0", IDC_CENTER_WEIGHT, "Please enter an integer between 1 and 100."},
        {"21", "10", "50", IDC_SMOOTHNESS, "Please enter an integer between 0 and 9."},
    };
    StartWith(Portrait24());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nFocus);
        m_boxes.clear();
        int nFocus = 0;
        WithDialog([this] { Press(Qt::Key_T, Qt::ControlModifier); },
                   [&](CDialog& dialog) {
                       Type(dialog, IDC_DETAIL_VARIATION, c.pszDetail);
                       Type(dialog, IDC_SMOOTHNESS, c.pszSmoothness);
                       Type(dialog, IDC_CENTER_WEIGHT, c.pszPercent);
                       PressInDialog(dialog, Qt::Key_Return);
                       nFocus = CWnd::GetFocus() ? CWnd::GetFocus()->GetDlgCtrlID() : 0;
                       PressInDialog(dialog, Qt::Key_Escape);
                   });
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, c.pszMessage);
        EXPECT_EQ(nFocus, c.nFocus);
    }
    EXPECT_FALSE(Doc()->IsModified());
}

// The bounds themselves pass; the values stored are the up-downs' positions.
TEST_F(AppTest, BoundsPassAndDetailAndSmoothnessComeFromTheUpDowns)
{
    struct Case {
        const char* pszDetail;
        const char* pszSmoothness;
        const char* pszPercent;
        int nDetail;
        int nSmoothness;
        double dCenterWeight;
    };
    const Case cases[] = {
        {"20", "9", "100", 20, 9, 1.0},
        {"1", "0", "1", 1, 0, 0.01},
    };
    StartWith(Portrait24());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszDetail);
        ApplyControls(c.pszDetail, c.pszSmoothness, c.pszPercent);
        EXPECT_EQ(View()->m_nDetailVariation, c.nDetail);
        EXPECT_EQ(View()->m_nSmoothness, c.nSmoothness);
        EXPECT_EQ(View()->m_dCenterWeight, c.dCenterWeight);
    }
    EXPECT_TRUE(m_boxes.empty());
}

// 0 passes the detail check, but the up-down counts from 1: what is stored
// is the position it reports, the last one it held, not the typed 0.
TEST_F(AppTest, DetailZeroPassesAndStoresTheUpDownPosition)
{
    StartWith(Portrait24());
    int nResult = 0;
    WithDialog([this] { Press(Qt::Key_T, Qt::ControlModifier); },
               [&](CDialog& dialog) {
                   // One click on the up arrow: 5 becomes 6.
                   dynamic_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(IDC_DETAIL_SPIN))->Step(1);
                   EXPECT_EQ(EditOf(dialog, IDC_DETAIL_VARIATION)->text(), "6");
                   Type(dialog, IDC_DETAIL_VARIATION, "0");
                   PressInDialog(dialog, Qt::Key_Return);
                   nResult = IsOpen(dialog) ? kNotClosed : IDOK;
               });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(View()->m_nDetailVariation, 6);
    EXPECT_TRUE(Doc()->IsModified());
}

enum class CCancelWay { Button, Escape, CloseBox };

class ControlsCancelTest : public AppTest, public ::testing::WithParamInterface<CCancelWay> {};

TEST_P(ControlsCancelTest, ChangesNothing)
{
    StartWith(Portrait24());
    ApplyControls("7", "3", "55");
    // A second image state: the undo buffer holds the opened bits.
    const std::vector<BYTE> applied = Bits();
    Doc()->SetModifiedFlag(FALSE);
    const CRandomSourceState random = TakeRandomSourceSnapshot();
    CRandomSourceState previewState = random;
    const std::unique_ptr<CDibSkin> preview = WithEffect(12, 8, 90, previewState);

    WithDialog([this] { Press(Qt::Key_T, Qt::ControlModifier); },
               [&](CDialog& dialog) {
                   Type(dialog, IDC_DETAIL_VARIATION, "12");
                   Type(dialog, IDC_SMOOTHNESS, "8");
                   Type(dialog, IDC_CENTER_WEIGHT, "90");
                   // The view behind shows the effect at the typed values.
                   EXPECT_TRUE(QTest::qWaitFor([&] { return ViewShows(*preview); }, 30000));
                   switch (GetParam()) {
                   case CCancelWay::Button:
                       QTest::mouseClick(AfxGetWidget(dialog.GetDlgItem(IDCANCEL)), Qt::LeftButton);
                       break;
                   case CCancelWay::Escape:
                       PressInDialog(dialog, Qt::Key_Escape);
                       break;
                   case CCancelWay::CloseBox:
                       AfxGetWidget(&dialog)->close();
                       break;
                   }
                   EXPECT_FALSE(IsOpen(dialog));
               });
    EXPECT_EQ(View()->m_nDetailVariation, 7);
    EXPECT_EQ(View()->m_nSmoothness, 3);
    EXPECT_EQ(View()->m_dCenterWeight, 55 * 0.01);
    EXPECT_EQ(Bits(), applied);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(View()->GetPreview(), nullptr);
    EXPECT_TRUE(ViewShows(*Doc()->m_pDib));
    EXPECT_EQ(TakeRandomSourceSnapshot(), random);
    // The snapshot is still the one of the Apply.
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(Bits(), applied);
    EXPECT_EQ(ShownControls(), (std::vector<QString>{"7", "3", "55"}));
}

INSTANTIATE_TEST_SUITE_P(EveryWay, ControlsCancelTest,
                         ::testing::Values(CCancelWay::Button, CCancelWay::Escape, CCancelWay::CloseBox));

TEST_F(AppTest, TwoAppliesThenUndoGoesBackOneRunAndUndoAgainForward)
{
    StartWith(Portrait24());
    const std::vector<BYTE> opened = Bits();
    ApplyControls();
    const std::vector<BYTE> once = Bits();
    ApplyControls();
    const std::vector<BYTE> twice = Bits();
    EXPECT_NE(once, opened);
    EXPECT_NE(twice, once);
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Bits(), once);
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Bits(), twice);
    EXPECT_TRUE(Doc()->IsModified());
}

// Alt+Backspace is Undo as Ctrl+Z is, Ctrl+Insert Copy as Ctrl+C is.
TEST_F(AppTest, SecondKeysOfUndoAndCopyDoWhatTheFirstDo)
{
    struct Case {
        Qt::Key undoKey;
        Qt::KeyboardModifiers undoModifiers;
        Qt::Key copyKey;
        Qt::KeyboardModifiers copyModifiers;
    };
    const Case cases[] = {
        {Qt::Key_Z, Qt::ControlModifier, Qt::Key_C, Qt::ControlModifier},
        {Qt::Key_Backspace, Qt::AltModifier, Qt::Key_Insert, Qt::ControlModifier},
    };
    StartWith(Portrait24());
    const std::vector<BYTE> opened = Bits();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.undoKey);
        ApplyControls();
        const std::vector<BYTE> applied = Bits();
        ASSERT_NE(applied, opened);
        QGuiApplication::clipboard()->clear();
        Press(c.copyKey, c.copyModifiers);
        EXPECT_EQ(CopiedBits(), applied);

        Press(c.undoKey, c.undoModifiers);
        EXPECT_EQ(Bits(), opened);
        Press(c.undoKey, c.undoModifiers);
        EXPECT_EQ(Bits(), applied);
        Press(c.undoKey, c.undoModifiers);
    }
}

// The route a user takes with a photograph, every dialog answered: Apply,
// Copy, Undo, and Save As under a new name, which holds what is shown.
TEST_F(AppTest, ApplyCopyUndoAndSaveAsGiveTheShownBits)
{
    StartWith(Portrait24());
    const std::vector<BYTE> opened = Bits();
    ApplyControls();
    const std::vector<BYTE> applied = Bits();
    ASSERT_NE(applied, opened);
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(CopiedBits(), applied);
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Bits(), opened);
    EXPECT_EQ(CopiedBits(), applied);

    const CString saved = PathOf("saved.bmp");
    m_fileAnswers = {saved};
    ChooseMenuItem(ID_FILE_SAVE_AS);
    ASSERT_EQ(m_fileDialogs.size(), 1u);
    EXPECT_TRUE(m_boxes.empty());
    const Bytes file = ReadFileBytes(saved);
    ASSERT_GT(file.size(), sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER));
    EXPECT_EQ(std::vector<BYTE>(file.begin() + sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER), file.end()),
              opened);
    EXPECT_EQ(Doc()->m_strPath, saved);
}

// Another program reads the copy through the compositor, as a user's paste
// would: wl-paste, in the entries that run these tests under Weston.
TEST_F(AppTest, CopyIsOfferedToOtherProgramsAsBmpAndPng)
{
    if (QGuiApplication::platformName() != "wayland")
        GTEST_SKIP() << "needs a Wayland compositor; the wayland.AppTest entries run it under Weston";
    const QString wlPaste = QString::fromStdString(dibtest::FindProgram("wl-paste"));
    if (wlPaste.isEmpty())
        GTEST_SKIP() << "wl-paste (wl-clipboard) is needed to read the clipboard";
    const std::vector<BYTE> file = Portrait24();
    StartWith(file);
    ApplyControls();
    const std::vector<BYTE> applied = Bits();
    Press(Qt::Key_C, Qt::ControlModifier);

    // The program serves the data from its own event loop while the reader
    // waits for it.
    auto paste = [&](const QStringList& arguments) {
        QProcess reader;
        reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        reader.start(wlPaste, arguments);
        EXPECT_TRUE(reader.waitForStarted(5000));
        EXPECT_TRUE(WaitInEventLoop([&] { return reader.state() == QProcess::NotRunning; }, 60000));
        EXPECT_EQ(reader.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(reader.exitCode(), 0) << arguments.join(' ').toStdString();
        return reader.readAllStandardOutput();
    };
    std::set<std::string> types;
    for (const QString& type : QString::fromUtf8(paste({"--list-types"})).split('\n', Qt::SkipEmptyParts))
        types.insert(type.toStdString());
    EXPECT_EQ(types, (std::set<std::string>{"image/bmp", "image/png"}));

    // The BMP file of the applied picture: a file header for the packed
    // picture, the opened file's info header, the applied bits.
    const QByteArray bmp = paste({"--type", "image/bmp"});
    const std::size_t headers = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    ASSERT_EQ(static_cast<std::size_t>(bmp.size()), headers + applied.size());
    BITMAPFILEHEADER fileHeader{};
    std::memcpy(&fileHeader, bmp.constData(), sizeof fileHeader);
    // The header is packed: its fields are read out before they are compared.
    const WORD wType = fileHeader.bfType;
    const DWORD dwSize = fileHeader.bfSize;
    const DWORD dwOffBits = fileHeader.bfOffBits;
    EXPECT_EQ(wType, kBitmapSignature);
    EXPECT_EQ(dwSize, static_cast<DWORD>(bmp.size()));
    EXPECT_EQ(dwOffBits, headers);
    EXPECT_EQ(std::vector<BYTE>(bmp.begin() + sizeof fileHeader, bmp.begin() + headers),
              std::vector<BYTE>(file.begin() + sizeof fileHeader, file.begin() + headers));
    EXPECT_EQ(std::vector<BYTE>(bmp.begin() + headers, bmp.end()), applied);

    const QImage png = QImage::fromData(paste({"--type", "image/png"}), "PNG");
    const QImage expected = QImage::fromData(bmp, "BMP");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
}

// Qt's Wayland clipboard keeps the content object of a copy until the next
// copy; once another program has put its own content there, the program
// still lets go of the picture's block and its PNG, which nothing can paste
// any more.
TEST_F(AppTest, CopyIsGivenBackOnceAnotherProgramTakesTheClipboard)
{
    if (QGuiApplication::platformName() != "wayland")
        GTEST_SKIP() << "needs a Wayland compositor; the wayland.AppTest entries run it under Weston";
    const QString wlCopy = QString::fromStdString(dibtest::FindProgram("wl-copy"));
    if (wlCopy.isEmpty())
        GTEST_SKIP() << "wl-copy (wl-clipboard) is needed to take the clipboard";
    StartWith(Portrait24());
    Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(CountClipboardCopiesHeld(), 1);

    // wl-copy holds the clipboard, in the foreground, until it is ended.
    QProcess taker;
    taker.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    taker.start(wlCopy, {"--foreground", "taken"});
    ASSERT_TRUE(taker.waitForStarted(5000));
    EXPECT_TRUE(WaitInEventLoop([] { return CountClipboardCopiesHeld() == 0; }, 60000));
    EXPECT_EQ(CountClipboardCopiesHeld(), 0);
    taker.terminate();
    taker.waitForFinished(5000);
}

// Paste, Cut and the pane keys have accelerators but nothing answers them.
TEST_F(AppTest, InertKeysChangeNothingAndSayNothing)
{
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key keys[] = {{Qt::Key_V, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ShiftModifier},
                        {Qt::Key_X, Qt::ControlModifier}, {Qt::Key_Delete, Qt::ShiftModifier},
                        {Qt::Key_F6, Qt::NoModifier},     {Qt::Key_F6, Qt::ShiftModifier}};
    StartWith(Portrait24());
    ApplyControls();
    const std::vector<BYTE> applied = Bits();
    QGuiApplication::clipboard()->setText("kept");
    for (const Key& k : keys) {
        SCOPED_TRACE(k.key);
        Press(k.key, k.modifiers);
        EXPECT_EQ(Bits(), applied);
        EXPECT_TRUE(Doc()->IsModified());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
        EXPECT_EQ(Title(), kTitle);
    }
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(ActiveDialog(), nullptr);
}

// Records the region of every paint of a widget.
class CPaintRecorder : public QObject {
public:
    explicit CPaintRecorder(QWidget* pWidget) : m_pWidget(pWidget) { pWidget->installEventFilter(this); }
    ~CPaintRecorder() override
    {
        if (m_pWidget)
            m_pWidget->removeEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            m_painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }

    void Reset() { m_painted = QRegion(); }

    // Waits until a paint has covered the whole widget, then starts afresh.
    bool WaitForWholePaint()
    {
        const bool bWhole = QTest::qWaitFor([this] { return m_painted.contains(m_pWidget->rect()); });
        m_painted = QRegion();
        return bWhole;
    }

private:
    QPointer<QWidget> m_pWidget;
    QRegion m_painted;
};

// Apply, Undo, an open and the pass each repaint the whole view, whatever
// part of the picture changed.
TEST_F(AppTest, EveryChangeRepaintsTheWholeView)
{
    StartWith(Portrait24());
    const CString other = WriteFile("other.bmp", Portrait24(5, 5));
    CPaintRecorder recorder(ViewWidget());

    ApplyControls();
    EXPECT_TRUE(recorder.WaitForWholePaint()) << "after Apply";
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(recorder.WaitForWholePaint()) << "after Undo";
    // The changed picture is offered for saving first; No drops it.
    m_boxAnswers = {IDNO};
    m_fileAnswers = {other};
    Press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Doc()->m_pDib->GetSizeInPixels(), CSize(5, 5));
    EXPECT_TRUE(recorder.WaitForWholePaint()) << "after File>Open";

    // The pass repaints by itself, without the dialog's closing.
    Flush();
    recorder.Reset();
    EXPECT_EQ(View()->ApplySkinEffect(), SkinEffectResult::Applied);
    EXPECT_TRUE(recorder.WaitForWholePaint()) << "after the pass alone";
}

// An open gets the first Apply to the new picture ready, and only an open
// does: the Apply takes what is ready, Undo gets nothing ready, and a
// picture that the pass refuses has nothing ready. The results are those
// of the pass without it (ApplyGivesWhatTheEffectPassGivesWithTheTypedValues).
TEST_F(AppTest, OpenGetsTheFirstApplyReadyAndNothingElseDoes)
{
    StartWith(Portrait24());
    const CString other = WriteFile("other.bmp", Portrait24(5, 5));
    const CString palette = WriteFile("palette.bmp", Palette8(8, 2));
    EXPECT_TRUE(View()->GetApplyPreparation().IsStarted()) << "at start-up";

    ApplyControls();
    EXPECT_FALSE(View()->GetApplyPreparation().IsStarted()) << "after Apply";
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(View()->GetApplyPreparation().IsStarted()) << "after Undo";
    m_boxAnswers = {IDNO};
    m_fileAnswers = {other};
    Press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(Doc()->m_pDib->GetSizeInPixels(), CSize(5, 5));
    EXPECT_TRUE(View()->GetApplyPreparation().IsStarted()) << "after File>Open";
    m_fileAnswers = {palette};
    Press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(Doc()->m_pDib->GetSizeInPixels(), CSize(8, 2));
    EXPECT_FALSE(View()->GetApplyPreparation().IsStarted()) << "after opening an 8-bit picture";
}

// Ctrl+N is the framework's File New: it asks to save the changed picture,
// initialises the document and the view again, and keeps the picture.
TEST_F(AppTest, CtrlNKeepsTheImageAndShowsItAgain)
{
    StartWith(Portrait24());
    ApplyControls();
    const std::vector<BYTE> applied = Bits();
    const QImage shown = ViewWidget()->grab().toImage();
    const CString path = Doc()->m_strPath;
    Frame()->SetWindowText("changed");
    m_boxAnswers = {IDNO};
    Press(Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].type & MB_TYPEMASK, MB_YESNOCANCEL);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Title(), kTitle);
    ASSERT_NE(Doc()->m_pDib, nullptr);
    EXPECT_EQ(Bits(), applied);
    EXPECT_EQ(Doc()->m_strPath, path);
    EXPECT_TRUE(Doc()->m_bUndoAvailable);
    EXPECT_EQ(ViewWidget()->grab().toImage(), shown);
}

// The frame never writes the document's name into the title, and the view
// sets it again at every initialisation.
TEST_F(AppTest, TitleStaysAfterOpenSaveAndFileNew)
{
    ASSERT_TRUE(StartApp());
    EXPECT_EQ(Title(), kTitle);
    const CString first = WriteFile("first.bmp", Portrait24(3, 3));
    const CString second = WriteFile("second.bmp", Portrait24(4, 3));

    m_fileAnswers = {first};
    Press(Qt::Key_O, Qt::ControlModifier);
    ASSERT_NE(Doc()->m_pDib, nullptr);
    EXPECT_EQ(Title(), kTitle);
    EXPECT_TRUE(m_pApp->OpenDocumentFile(second));
    EXPECT_EQ(Doc()->m_pDib->GetSizeInPixels(), CSize(4, 3));
    EXPECT_EQ(Title(), kTitle);
    ApplyControls();
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(Title(), kTitle);
    Press(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Title(), kTitle);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(AppTest, ControlsPromptInTheStatusBarAndAboutButtonTip)
{
    StartWith(Portrait24());
    QMenu* pMenu = OpenMenu(ID_EDIT_CONTROLS);
    ASSERT_NE(pMenu, nullptr);
    pMenu->setActiveAction(FindAction(pMenu, ID_EDIT_CONTROLS));
    EXPECT_EQ(Frame()->m_statusBar.GetPaneText(0), "Lets you set parameters and apply them");
    pMenu->hide();
    Flush();
    EXPECT_EQ(Frame()->m_statusBar.GetPaneText(0), "Ready");

    QToolButton* pAbout = ToolButton(ID_APP_ABOUT);
    ASSERT_NE(pAbout, nullptr);
    const QPoint centre = pAbout->rect().center();
    QHelpEvent help(QEvent::ToolTip, centre, pAbout->mapToGlobal(centre));
    QApplication::sendEvent(pAbout, &help);
    EXPECT_EQ(QToolTip::isVisible() ? QToolTip::text() : QString(), "About");
    QToolTip::hideText();
    QTest::mouseMove(pAbout, centre);
    Flush();
    EXPECT_EQ(Frame()->m_statusBar.GetPaneText(0), "Display program information, version number and copyright");
}

enum class CAboutClose { OkButton, Enter, Escape };

class AboutBoxTest : public AppTest, public ::testing::WithParamInterface<CAboutClose> {};

TEST_P(AboutBoxTest, ClosesAndChangesNothing)
{
    StartWith(Portrait24());
    ApplyControls();
    const std::vector<BYTE> applied = Bits();
    CString caption;
    CString version;
    bool bOwnerEnabled = false;
    bool bIcon = false;
    bool bClosed = false;
    WithDialog([this] { ChooseMenuItem(ID_APP_ABOUT); },
               [&](CDialog& dialog) {
                   dialog.GetWindowText(caption);
                   // The first static holds the version line.
                   dialog.GetDlgItemText(IDC_STATIC, version);
                   for (QLabel* pLabel : AfxGetWidget(&dialog)->findChildren<QLabel*>())
                       bIcon = bIcon || !pLabel->pixmap().isNull();
                   // The modality keeps input from the frame; it stays enabled,
                   // so that it is not drawn greyed out.
                   bOwnerEnabled = Frame()->IsWindowEnabled();
                   QTest::keyClick(AfxGetWidget(Frame())->windowHandle(), Qt::Key_Z, Qt::ControlModifier);
                   switch (GetParam()) {
                   case CAboutClose::OkButton:
                       QTest::mouseClick(AfxGetWidget(dialog.GetDlgItem(IDOK)), Qt::LeftButton);
                       break;
                   case CAboutClose::Enter:
                       PressInDialog(dialog, Qt::Key_Return);
                       break;
                   case CAboutClose::Escape:
                       PressInDialog(dialog, Qt::Key_Escape);
                       break;
                   }
                   bClosed = !IsOpen(dialog);
               });
    EXPECT_EQ(caption, "About Corvane");
    EXPECT_EQ(version, "Corvane Version 1.0");
    EXPECT_TRUE(bIcon);
    EXPECT_TRUE(bOwnerEnabled);
    EXPECT_TRUE(bClosed);
    EXPECT_TRUE(Frame()->IsWindowEnabled());
    EXPECT_EQ(Bits(), applied);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_TRUE(m_boxes.empty());
}

// A modal dialog keeps input from the main window without drawing it
// disabled: the picture, its background and the toolbar's pictures look the
// same with the Controls dialog open as without it.
TEST_F(AppTest, MainWindowLooksTheSameWhileTheControlsDialogIsOpen)
{
    StartWith(Portrait24());
    QWidget* pToolBar = AfxGetWidget(&Frame()->m_toolBar);
    ASSERT_NE(pToolBar, nullptr);
    const QImage viewBefore = ViewWidget()->grab().toImage();
    const QImage toolBarBefore = pToolBar->grab().toImage();
    QImage viewOpen;
    QImage toolBarOpen;
    WithDialog([this] { Press(Qt::Key_T, Qt::ControlModifier); },
               [&](CDialog& dialog) {
                   viewOpen = ViewWidget()->grab().toImage();
                   toolBarOpen = pToolBar->grab().toImage();
                   PressInDialog(dialog, Qt::Key_Escape);
               });
    ASSERT_FALSE(viewOpen.isNull());
    EXPECT_TRUE(viewOpen == viewBefore) << "the view is drawn otherwise while the dialog is open";
    EXPECT_TRUE(toolBarOpen == toolBarBefore) << "the toolbar is drawn otherwise while the dialog is open";
    EXPECT_TRUE(ViewWidget()->grab().toImage() == viewBefore);
}

INSTANTIATE_TEST_SUITE_P(EveryWay, AboutBoxTest,
                         ::testing::Values(CAboutClose::OkButton, CAboutClose::Enter, CAboutClose::Escape));

// The message box tells each form the pass refuses apart.
TEST(EffectMessagesTest, EachRefusedFormHasItsOwnSentence)
{
    EXPECT_STREQ(GetSkinEffectResultText(SkinEffectResult::NotPlain24Bit),
                 "The skin effect works on 24-bit images only.");
    EXPECT_STREQ(GetSkinEffectResultText(SkinEffectResult::TopDown),
                 "The skin effect works on 24-bit images stored bottom-up only; this one is stored top-down.");
    EXPECT_STREQ(GetSkinEffectResultText(SkinEffectResult::BitsShorterThanRows),
                 "The skin effect cannot treat this 24-bit image: its bits end before its rows do.");
}

// An 8-bit image is drawn through its colour table, but the effect works on
// 24-bit rows only: Apply says so with the pass's own words and changes
// nothing, not the parameters, not the undo state, not the modified flag.
TEST_F(AppTest, EightBitImageIsDrawnAndApplyRefusesItWithThePassReason)
{
    StartWith(Palette8(8, 2));
    const QImage shown = ViewWidget()->grab().toImage();
    const QRgb stripes[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(shown.pixel(x, 0) & 0xFFFFFF, stripes[x % 4] & 0xFFFFFF) << x;
        EXPECT_EQ(shown.pixel(x, 1) & 0xFFFFFF, stripes[x % 4] & 0xFFFFFF) << x;
    }
    const std::vector<BYTE> before = Bits();

    ApplyControls("9", "4", "60");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, "The skin effect works on 24-bit images only.");
    EXPECT_EQ(m_boxes[0].caption, "Error");
    EXPECT_EQ(m_boxes[0].type, MB_OK);
    EXPECT_EQ(Bits(), before);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_FALSE(Doc()->m_bUndoAvailable);
    EXPECT_EQ(View()->m_nDetailVariation, 5);
    EXPECT_EQ(View()->m_nSmoothness, 2);
    EXPECT_EQ(View()->m_dCenterWeight, 0.4);
    EXPECT_FALSE(AfxIsWaitCursorShown());
}

TEST_F(AppTest, ShiftPixelColorIsTheEffectsColourShift)
{
    StartWith(Portrait24());
    const RGBTRIPLE pixels[] = {{123, 59, 110}, {0, 0, 0}, {255, 255, 255}, {10, 200, 90}};
    for (double amount : {-57.0, 0.0, 6.5, 72.0 / 11}) {
        for (const RGBTRIPLE& pixel : pixels) {
            const RGBTRIPLE got = View()->ShiftPixelColor(amount, pixel);
            const RGBTRIPLE want = ShiftPixelColorValue(amount, pixel);
            EXPECT_EQ(std::make_tuple(got.rgbtBlue, got.rgbtGreen, got.rgbtRed),
                      std::make_tuple(want.rgbtBlue, want.rgbtGreen, want.rgbtRed));
        }
    }
}

// One change of a value in the Controls dialog while it is open.
struct CValueChange {
    enum Kind { Typed, ArrowClick, KeyInSmoothness } kind;
    int nID;         // the edit typed into, or the up-down clicked
    QString text;    // typed
    int nDirection;  // +1 up, -1 down
};

struct CPreviewCase {
    const char* pszName;
    std::vector<CValueChange> changes;
    // What Apply takes at the end.
    int nDetail;
    int nSmoothness;
    int nPercent;
};

void PrintTo(const CPreviewCase& c, std::ostream* os) { *os << c.pszName; }

class PreviewApplyTest : public AppTest, public ::testing::WithParamInterface<CPreviewCase> {};

// However the values got there, and however many frames were drawn or cut
// short on the way, the view ends up showing what Apply then gives, and
// Apply gives the bytes and leaves the random state that it does without
// any preview. The picture has an even number of blocks, so that every run
// changes the kept deviate that the next one starts from: a preview that
// drew from the process-wide random state would change what Apply gives.
TEST_P(PreviewApplyTest, ApplyAfterPreviewsGivesWhatItGivesWithout)
{
    const CPreviewCase& c = GetParam();
    StartWith(Portrait24());
    // One Apply first, so that a deviate waits for the next run.
    ApplyControls();
    CRandomSourceState expectedState = TakeRandomSourceSnapshot();
    const std::unique_ptr<CDibSkin> expected = WithEffect(c.nDetail, c.nSmoothness, c.nPercent, expectedState);
    ASSERT_NE(BitsOf(*expected), Bits());

    bool bShown = false;
    WithDialog([this] { Press(Qt::Key_T, Qt::ControlModifier); },
               [&](CDialog& dialog) {
                   for (const CValueChange& change : c.changes) {
                       switch (change.kind) {
                       case CValueChange::Typed:
                           Type(dialog, change.nID, change.text);
                           break;
                       case CValueChange::ArrowClick:
                           dynamic_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(change.nID))->Step(change.nDirection);
                           break;
                       case CValueChange::KeyInSmoothness:
                           EditOf(dialog, IDC_SMOOTHNESS)->setFocus();
                           PressInDialog(dialog, change.nDirection > 0 ? Qt::Key_Up : Qt::Key_Down);
                           break;
                       }
                   }
                   // Opening the dialog is no change: the image shows as it is
                   // until a value changes.
                   const CDib& shown = c.changes.empty() ? *Doc()->m_pDib : *expected;
                   bShown = QTest::qWaitFor([&] { return ViewShows(shown); }, 30000);
                   PressInDialog(dialog, Qt::Key_Return);
               });
    EXPECT_TRUE(bShown) << "the view did not show the effect at the last values, or the image before any change";
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(View()->m_nDetailVariation, c.nDetail);
    EXPECT_EQ(View()->m_nSmoothness, c.nSmoothness);
    EXPECT_EQ(View()->m_dCenterWeight, c.nPercent * 0.01);
    EXPECT_EQ(Bits(), BitsOf(*expected));
    EXPECT_EQ(TakeRandomSourceSnapshot(), expectedState);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_TRUE(ViewShows(*Doc()->m_pDib));
}

std::vector<CValueChange> Repeated(const CValueChange& change, int nTimes)
{
    return std::vector<CValueChange>(static_cast<std::size_t>(nTimes), change);
}

std::vector<CValueChange> Joined(std::vector<CValueChange> first, const std::vector<CValueChange>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

INSTANTIATE_TEST_SUITE_P(
    ValueSequences, PreviewApplyTest,
    ::testing::Values(CPreviewCase{"NoChange", {}, 5, 2, 40},
                      CPreviewCase{"TypedAtTheOuterBounds",
                                   {{CValueChange::Typed, IDC_DETAIL_VARIATION, "20", 0},
                                    {CValueChange::Typed, IDC_SMOOTHNESS, "0", 0},
                                    {CValueChange::Typed, IDC_CENTER_WEIGHT, "100", 0}},
                                   20,
                                   0,
                                   100},
                      // Each step cancels the frame of the one before, if it is not done.
                      CPreviewCase{"HeldArrowsRunIntoTheirLimits",
                                   Joined(Repeated({CValueChange::ArrowClick, IDC_DETAIL_SPIN, {}, +1}, 17),
                                          Repeated({CValueChange::KeyInSmoothness, 0, {}, -1}, 4)),
                                   20, 0, 40},
                      CPreviewCase{"InvalidValuesOnTheWay",
                                   {{CValueChange::Typed, IDC_DETAIL_VARIATION, "25", 0},
                                    {CValueChange::Typed, IDC_CENTER_WEIGHT, "0", 0},
                                    {CValueChange::Typed, IDC_DETAIL_VARIATION, "3", 0},
                                    {CValueChange::Typed, IDC_SMOOTHNESS, "9", 0},
                                    {CValueChange::Typed, IDC_CENTER_WEIGHT, "1", 0}},
                                   3,
                                   9,
                                   1},
                      // The preview reads the up-down without taking the typed 12 as its
                      // position, so Apply still falls back on the 6 of the click.
                      CPreviewCase{"DetailZeroFallsBackOnTheClickedPosition",
                                   {{CValueChange::ArrowClick, IDC_DETAIL_SPIN, {}, +1},
                                    {CValueChange::Typed, IDC_DETAIL_VARIATION, "12", 0},
                                    {CValueChange::Typed, IDC_DETAIL_VARIATION, "0", 0}},
                                   6,
                                   2,
                                   40}),
    [](const ::testing::TestParamInfo<CPreviewCase>& info) { return std::string(info.param.pszName); });

// In a window smaller than the picture the preview computes only what the
// window shows: that part is what Apply gives there, value after value; when
// the window grows, the part it newly shows follows; and Escape leaves the
// picture, the random state, the undo state and the modified flag as they
// were.
TEST_F(AppTest, PreviewInAWindowSmallerThanThePictureShowsWhatApplyGivesThere)
{
    static constexpr int kWidth = 720;
    static constexpr int kHeight = 330;
    StartWith(Portrait24(kWidth, kHeight));
    QWidget* pMain = AfxGetWidget(Frame());
    pMain->resize(260, 240);
    ASSERT_TRUE(QTest::qWaitFor([this] { return ViewWidget()->width() < kWidth && ViewWidget()->height() < kHeight; }))
        << ViewWidget()->width() << "x" << ViewWidget()->height() << " main " << pMain->width() << "x"
        << pMain->height() << " min " << pMain->minimumWidth() << "x" << pMain->minimumHeight();
    const std::vector<BYTE> original = Bits();
    const CRandomSourceState random = TakeRandomSourceSnapshot();
    struct Values {
        const char* pszDetail;
        const char* pszSmoothness;
        const char* pszPercent;
    };
    const Values sequence[] = {{"9", "2", "40"}, {"20", "9", "1"}, {"1", "0", "100"}, {"13", "5", "62"}};
    // The view shows the picture's top-left part as far as the view reaches.
    auto showsCorner = [this](const CDib& dib) {
        const QImage shown = ViewWidget()->grab().toImage();
        const int width = std::min(shown.width(), kWidth);
        const int height = std::min(shown.height(), kHeight);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const RGBTRIPLE pixel = dib.GetPixelRGB(x, y);
                const QRgb rgb = shown.pixel(x, y);
                if (qRed(rgb) != pixel.rgbtRed || qGreen(rgb) != pixel.rgbtGreen || qBlue(rgb) != pixel.rgbtBlue)
                    return false;
            }
        }
        return true;
    };
    WithDialog([this] { Press(Qt::Key_T, Qt::ControlModifier); },
               [&](CDialog& dialog) {
                   for (const Values& values : sequence) {
                       SCOPED_TRACE(values.pszDetail);
                       Type(dialog, IDC_DETAIL_VARIATION, values.pszDetail);
                       Type(dialog, IDC_SMOOTHNESS, values.pszSmoothness);
                       Type(dialog, IDC_CENTER_WEIGHT, values.pszPercent);
                       CRandomSourceState state = random;
                       const std::unique_ptr<CDibSkin> expected =
                           WithEffect(std::atoi(values.pszDetail), std::atoi(values.pszSmoothness),
                                      std::atoi(values.pszPercent), state);
                       EXPECT_TRUE(QTest::qWaitFor([&] { return showsCorner(*expected); }, 30000));
                   }
                   // Taller and wider than the picture: the whole of it shows.
                   pMain->resize(kWidth + 200, kHeight + 200);
                   CRandomSourceState state = random;
                   const std::unique_ptr<CDibSkin> expected = WithEffect(13, 5, 62, state);
                   EXPECT_TRUE(QTest::qWaitFor([&] { return ViewWidget()->width() > kWidth; }));
                   EXPECT_TRUE(QTest::qWaitFor([&] { return ViewShows(*expected); }, 30000));
                   PressInDialog(dialog, Qt::Key_Escape);
               });
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Bits(), original);
    EXPECT_EQ(TakeRandomSourceSnapshot(), random);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_FALSE(Doc()->m_bUndoAvailable);
    EXPECT_TRUE(ViewShows(*Doc()->m_pDib));
}

// A value that Apply would refuse, or an edit left empty, starts no frame:
// the frame of the last good values stays on the screen.
TEST_F(AppTest, InvalidValueKeepsTheLastFrame)
{
    StartWith(Portrait24());
    CRandomSourceState state = TakeRandomSourceSnapshot();
    const std::unique_ptr<CDibSkin> frame = WithEffect(9, 2, 40, state);
    struct Case {
        int nID;
        const char* pszText;
        const char* pszGood;
    };
    const Case cases[] = {
        {IDC_DETAIL_VARIATION, "", "9"},  {IDC_DETAIL_VARIATION, "21", "9"}, {IDC_SMOOTHNESS, "10", "2"},
        {IDC_SMOOTHNESS, "-1", "2"},      {IDC_SMOOTHNESS, "x", "2"},        {IDC_CENTER_WEIGHT, "0", "40"},
        {IDC_CENTER_WEIGHT, "101", "40"}, {IDC_CENTER_WEIGHT, "", "40"},
    };
    WithDialog([this] { Press(Qt::Key_T, Qt::ControlModifier); },
               [&](CDialog& dialog) {
                   Type(dialog, IDC_DETAIL_VARIATION, "9");
                   ASSERT_TRUE(QTest::qWaitFor([&] { return ViewShows(*frame); }, 30000));
                   for (const Case& c : cases) {
                       SCOPED_TRACE(c.pszText);
                       // The digits-only edits refuse a typed minus or
                       // letter; the text is put there directly.
                       EditOf(dialog, c.nID)->setText(QString::fromUtf8(c.pszText));
                       WaitForIdlePreview();
                       EXPECT_TRUE(ViewShows(*frame));
                       EditOf(dialog, c.nID)->setText(QString::fromUtf8(c.pszGood));
                       WaitForIdlePreview();
                   }
                   PressInDialog(dialog, Qt::Key_Escape);
               });
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(Doc()->IsModified());
}

// The preview numbers its requests and says whose frame each drawing of the
// view showed, 0 for the image itself; the preview's timing tells by them
// when a value has reached the screen. Each drawing is checked against what
// it showed: the image while a pass runs, the frame of an older request
// until the pass of a newer one begins, and the frame of each new value.
TEST_F(AppTest, PreviewNamesTheRequestWhoseFrameADrawingShowed)
{
    StartWith(Portrait24(480, 320));
    const CRandomSourceState state = TakeRandomSourceSnapshot();
    CRandomSourceState stateA = state;
    CRandomSourceState stateB = state;
    const std::unique_ptr<CDibSkin> frameA = WithEffect(9, 2, 40, stateA);
    const std::unique_ptr<CDibSkin> frameB = WithEffect(9, 7, 40, stateB);
    WithDialog([this] { Press(Qt::Key_T, Qt::ControlModifier); },
               [&](CDialog& dialog) {
                   const CEffectPreview* pPreview = View()->GetPreview();
                   ASSERT_NE(pPreview, nullptr);
                   // The image, frame A and frame B, and the request whose
                   // frame shows each (0 for the image: none).
                   const CDib* pictures[] = {Doc()->m_pDib, frameA.get(), frameB.get()};
                   std::uint64_t requestOf[] = {0, 0, 0};
                   // One drawing: which of them it showed, -1 for none.
                   auto drawAndCheck = [&]() -> int {
                       const QImage shown = ViewWidget()->grab().toImage();
                       const std::uint64_t nDrawn = pPreview->LastDrawnRequest();
                       for (int i = 0; i < 3; ++i) {
                           if (Shows(shown, *pictures[i])) {
                               EXPECT_EQ(nDrawn, requestOf[i]) << "a drawing of picture " << i;
                               return i;
                           }
                       }
                       ADD_FAILURE() << "the view showed neither the image nor a frame";
                       return -1;
                   };
                   // Opening the dialog asks for no frame.
                   EXPECT_EQ(pPreview->LatestRequest(), 0u);
                   EXPECT_EQ(drawAndCheck(), 0);

                   Type(dialog, IDC_DETAIL_VARIATION, "9");
                   requestOf[1] = pPreview->LatestRequest();
                   ASSERT_GE(requestOf[1], 1u);
                   EXPECT_TRUE(QTest::qWaitFor([&] { return drawAndCheck() == 1; }, 30000));

                   // A value Apply would refuse asks for none: frame A stays.
                   EditOf(dialog, IDC_SMOOTHNESS)->setText("10");
                   WaitForIdlePreview();
                   EXPECT_EQ(pPreview->LatestRequest(), requestOf[1]);
                   EXPECT_EQ(drawAndCheck(), 1);

                   // Each new value is the next request; the drawings just
                   // after it mostly come while its pass runs.
                   for (int nRound = 0; nRound < 5; ++nRound) {
                       for (const auto& [pszSmoothness, nPicture] : {std::pair{"7", 2}, std::pair{"2", 1}}) {
                           const std::uint64_t nBefore = pPreview->LatestRequest();
                           EditOf(dialog, IDC_SMOOTHNESS)->setText(pszSmoothness);
                           requestOf[nPicture] = pPreview->LatestRequest();
                           EXPECT_EQ(requestOf[nPicture], nBefore + 1);
                           EXPECT_TRUE(QTest::qWaitFor([&] { return drawAndCheck() == nPicture; }, 30000));
                       }
                   }
                   PressInDialog(dialog, Qt::Key_Escape);
               });
    EXPECT_TRUE(m_boxes.empty());
}

// CORVANE_PREVIEW=0 turns the preview off; any other value leaves it on.
TEST_F(AppTest, PreviewIsOnUnlessTheEnvironmentTurnsItOff)
{
    StartWith(Portrait24());
    const std::vector<BYTE> original = Bits();
    struct Case {
        const char* pszValue;  // null: not set
        bool bPreview;
    };
    const Case cases[] = {{nullptr, true}, {"1", true}, {"", true}, {"0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszValue ? c.pszValue : "not set");
        if (c.pszValue)
            qputenv("CORVANE_PREVIEW", c.pszValue);
        else
            qunsetenv("CORVANE_PREVIEW");
        CRandomSourceState state = TakeRandomSourceSnapshot();
        const std::unique_ptr<CDibSkin> frame = WithEffect(11, 2, 40, state);
        bool bPreviewShown = false;
        bool bHasPreview = false;
        WithDialog([this] { Press(Qt::Key_T, Qt::ControlModifier); },
                   [&](CDialog& dialog) {
                       Type(dialog, IDC_DETAIL_VARIATION, "11");
                       bHasPreview = View()->GetPreview() != nullptr;
                       if (bHasPreview)
                           bPreviewShown = QTest::qWaitFor([&] { return ViewShows(*frame); }, 30000);
                       else
                           bPreviewShown = !ViewShows(*Doc()->m_pDib);
                       PressInDialog(dialog, Qt::Key_Escape);
                   });
        EXPECT_EQ(bHasPreview, c.bPreview);
        EXPECT_EQ(bPreviewShown, c.bPreview);
        EXPECT_EQ(Bits(), original);
    }
    qunsetenv("CORVANE_PREVIEW");
}

// Apply, Undo and Copy are all or nothing: with one block refused as if
// memory had run out, each ends in a message (or, for Undo, which needs no
// block, exchanges all the same), and the picture, the snapshot, the undo
// state and the modified flag are as they were. The picture has been applied
// once and saved, so that a snapshot replaced by mistake and a flag set by
// mistake both show.
TEST_F(AppTest, CommandThatLacksABlockLeavesImageUndoAndModifiedFlagAsTheyWere)
{
    const std::vector<BYTE> file = Portrait24();
    constexpr std::size_t kBitsBytes = 72 * 18;
    constexpr std::size_t kNoiseFieldBytes = 8 * 6 * sizeof(std::int16_t);
    struct Case {
        const char* name;
        // The sizes that GlobalAlloc refuses.
        std::function<bool(std::size_t)> refuses;
        // The open could not allocate the undo buffer either.
        bool bOpenedWithoutUndoBuffer;
        UINT nCommand;
        const char* pszBox;  // null: no message
    };
    const Case cases[] = {
        {"noise field of the pass", [](std::size_t n) { return n == kNoiseFieldBytes; }, false, ID_EDIT_CONTROLS,
         "There is not enough memory for the skin effect. The image was not changed."},
        {"snapshot", [](std::size_t n) { return n == kBitsBytes; }, true, ID_EDIT_CONTROLS,
         "There is not enough memory for the skin effect. The image was not changed."},
        {"clipboard block", [](std::size_t n) { return n == 40 + kBitsBytes; }, false, ID_EDIT_COPY,
         "There is not enough memory to copy the image."},
        {"every block, in the undo exchange", [](std::size_t) { return true; }, false, ID_EDIT_UNDO, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StopApp();
        StartWith(file);
        ApplyControls();
        ASSERT_TRUE(Run(ID_FILE_SAVE));
        ASSERT_FALSE(Doc()->IsModified());
        ASSERT_TRUE(Doc()->m_bUndoAvailable);
        if (c.bOpenedWithoutUndoBuffer) {
            const GlobalAllocFilter previous = SetGlobalAllocFilter([&](std::size_t n) { return !c.refuses(n); });
            m_fileAnswers.push_back(PathOf("portrait.bmp"));
            Run(ID_FILE_OPEN);
            SetGlobalAllocFilter(previous);
            ASSERT_EQ(Doc()->m_pUndoBits, nullptr);
        }
        const std::vector<BYTE> bits = Bits();
        const bool bUndoAvailable = Doc()->m_bUndoAvailable != FALSE;
        const std::vector<BYTE> undoBits = Doc()->m_pUndoBits
                                               ? std::vector<BYTE>(Doc()->m_pUndoBits, Doc()->m_pUndoBits + kBitsBytes)
                                               : std::vector<BYTE>();
        QGuiApplication::clipboard()->setText("before");
        m_boxes.clear();

        const GlobalAllocFilter previous = SetGlobalAllocFilter([&](std::size_t n) { return !c.refuses(n); });
        if (c.nCommand == ID_EDIT_CONTROLS)
            ApplyControls();
        else
            Run(c.nCommand);
        SetGlobalAllocFilter(previous);

        if (!c.pszBox) {
            // The exchange trades the two blocks' bytes in place.
            EXPECT_TRUE(m_boxes.empty());
            EXPECT_EQ(Bits(), undoBits);
            EXPECT_EQ(std::vector<BYTE>(Doc()->m_pUndoBits, Doc()->m_pUndoBits + kBitsBytes), bits);
            continue;
        }
        ASSERT_EQ(m_boxes.size(), 1u);
        EXPECT_EQ(m_boxes[0].text, c.pszBox);
        EXPECT_EQ(m_boxes[0].type, MB_OK);
        EXPECT_EQ(Bits(), bits);
        EXPECT_EQ(Doc()->m_bUndoAvailable != FALSE, bUndoAvailable);
        if (!undoBits.empty()) {
            EXPECT_EQ(std::vector<BYTE>(Doc()->m_pUndoBits, Doc()->m_pUndoBits + kBitsBytes), undoBits);
        }
        EXPECT_FALSE(Doc()->IsModified());
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
        EXPECT_FALSE(AfxIsWaitCursorShown());
    }
}

}  // namespace
