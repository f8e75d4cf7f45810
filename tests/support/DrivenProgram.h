#pragma once
// A program on the framework run inside the test's process on the offscreen
// platform: started as AfxWinMain would start it (without its message
// loop), driven through its menus, buttons and command route, with its
// message boxes and file dialogs answered by the test (AnsweredDialogs.h).

#include "AnsweredDialogs.h"
#include "Files.h"
#include "QtTestApp.h"

#include "platform/3-window/private/WndQt.h"
#include "platform/6-docview/Framework.h"

#include <QMainWindow>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QAction;
class QToolButton;

// Lets the toolkit finish what the framework handed it: deleted windows,
// queued events.
void Flush();

// Runs an event loop that waits for events, looking every few milliseconds
// whether the condition holds, for at most nLimitMs. What the condition
// says at the end. (QTest::qWaitFor never lets the loop wait, so idle-time
// work never runs under it.)
bool WaitInEventLoop(const std::function<bool()>& condition, int nLimitMs = 5000);

// On Wayland, waits until the compositor has called back for the last frame
// of every shown window. Qt 6.4's Wayland client frees a window's frame
// callback both in its frame-event thread, when the callback comes, and in
// the window's hiding, without a lock between them: a window hidden within
// a frame of its last paint can have the callback freed twice, and the
// client library aborts. The tests close windows that fast; a user hardly
// ever does.
void AwaitShownFrames();

// The item with the command, in the menu or any menu below it.
QAction* FindAction(QMenu* pMenu, UINT nID);
// The menu bar's pop-up menu that holds the item. The recent-file entries
// after the first exist once their menu has opened, so they are looked for
// by the first.
QMenu* MenuOf(QMainWindow* pFrame, UINT nID);
// The pop-up that holds the item, opened near the frame's top left.
QMenu* OpenMenu(QMainWindow* pFrame, UINT nID);
// Opens the item's menu, highlights the item and presses Enter.
void ChooseMenuItem(QMainWindow* pFrame, UINT nID);
QToolButton* ToolButton(CToolBar& toolBar, UINT nID);
void ClickToolButton(CToolBar& toolBar, UINT nID);

// The fixture: each test gets its own settings folder, an application of
// type TApp started with StartApp and ended in TearDown, and its frame,
// document and view by their types.
template <class TApp, class TFrame = CFrameWnd, class TDoc = CDocument, class TView = CView>
class CDrivenProgramTest : public ::testing::Test, protected CAnsweredDialogs {
protected:
    explicit CDrivenProgramTest(std::string programName, CBoxAnswering answering = {})
        : CAnsweredDialogs(answering), m_strProgramName(std::move(programName))
    {
    }

    void SetUp() override
    {
        dibtest::TestApplication();
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
    }

    void TearDown() override
    {
        StopApp();
        AfxSetResourceTable(nullptr);
        AfxSetCommandLine(0, nullptr);
    }

    // The arguments follow the program's name on the command line.
    BOOL StartApp(std::vector<std::string> arguments = {})
    {
        std::vector<char*> argv;
        argv.push_back(m_strProgramName.data());
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        AfxSetCommandLine(static_cast<int>(argv.size()), argv.data());
        m_pApp = std::make_unique<TApp>();
        m_pApp->InitApplication();
        const BOOL bStarted = m_pApp->InitInstance();
        Flush();
        return bStarted;
    }

    // Ends the program as the message loop's end does: the main window is
    // gone (if it is not yet), the settings are saved, the application goes.
    void StopApp()
    {
        if (!m_pApp)
            return;
        AwaitShownFrames();
        if (m_pApp->m_pMainWnd)
            m_pApp->m_pMainWnd->DestroyWindow();
        Flush();
        m_pApp->ExitInstance();
        m_pApp.reset();
        Flush();
    }

    void Restart()
    {
        StopApp();
        ASSERT_TRUE(StartApp());
    }

    TFrame* Frame() const { return m_pApp ? dynamic_cast<TFrame*>(m_pApp->m_pMainWnd) : nullptr; }
    QMainWindow* FrameWidget() const { return qobject_cast<QMainWindow*>(AfxGetWidget(Frame())); }
    TDoc* Doc() const { return Frame() ? dynamic_cast<TDoc*>(Frame()->GetActiveDocument()) : nullptr; }
    TView* View() const { return Frame() ? dynamic_cast<TView*>(Frame()->GetActiveView()) : nullptr; }
    QWidget* ViewWidget() const { return AfxGetWidget(View()); }

    // Runs a command as its menu item does: the route is asked first, and a
    // disabled command does not run. TRUE when it ran.
    BOOL Run(UINT nID)
    {
        const BOOL bRan = Frame()->RunCommandFromUI(nID);
        Flush();
        return bRan;
    }

    QMenu* MenuOf(UINT nID) const { return ::MenuOf(FrameWidget(), nID); }
    QMenu* OpenMenu(UINT nID) const { return ::OpenMenu(FrameWidget(), nID); }
    void ChooseMenuItem(UINT nID) const { ::ChooseMenuItem(FrameWidget(), nID); }
    QToolButton* ToolButton(UINT nID) const { return ::ToolButton(Frame()->m_toolBar, nID); }
    void ClickToolButton(UINT nID) const { ::ClickToolButton(Frame()->m_toolBar, nID); }

    // A path in the test's folder.
    CString PathOf(const char* pszName) const { return CString(m_dir.filePath(pszName).toStdString()); }

    // Writes the file whole into the test's folder; its path.
    CString WriteFile(const char* pszName, const std::string& content)
    {
        const CString path = PathOf(pszName);
        EXPECT_TRUE(WriteFileText(path, content));
        return path;
    }
    CString WriteFile(const char* pszName, const Bytes& bytes)
    {
        const CString path = PathOf(pszName);
        EXPECT_TRUE(WriteFileBytes(path, bytes));
        return path;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TApp> m_pApp;

private:
    std::string m_strProgramName;
};
