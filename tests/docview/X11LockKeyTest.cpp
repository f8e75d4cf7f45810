// The CAP and NUM panes on a real X server: a private Xvfb, its lock keys
// switched by xdotool, read back through the keyboard extension when a key
// is released in the frame.

#include "TestProgram.h"

#include "platform/3-window/private/WndQt.h"
#include "tests/support/PrivateXServer.h"

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs CTestApp inside the test process against a private X server. No message loop runs, so the
// tests call OnIdle and send the key release themselves.
class X11LockKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString xvfb = QStandardPaths::findExecutable("Xvfb");
        m_xdotool = QStandardPaths::findExecutable("xdotool");
        if (xvfb.isEmpty() || m_xdotool.isEmpty())
            GTEST_SKIP() << "Xvfb and xdotool are needed to switch lock keys on a real X server";
        ASSERT_TRUE(m_server.Start(xvfb.toStdString(), "640x480x24")) << "Xvfb did not report a display";
        m_display = QString::fromStdString(m_server.Display());
        // Both variables must be set before QApplication is constructed, as it picks its platform
        // and connects to the display there.
        qputenv("DISPLAY", m_display.toLatin1());
        qputenv("QT_QPA_PLATFORM", "xcb");
        // QApplication keeps references to argc and argv, so they must outlive it.
        static int argc = 1;
        static char name[] = "framework-x11-test";
        static char* argv[] = {name, nullptr};
        m_pApplication = std::make_unique<QApplication>(argc, argv);
        ASSERT_TRUE(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("config"));
        m_strFolder = m_dir.path().toStdString();
        // The bitmap has to be in the folder before InitInstance creates the frame, whose OnCreate
        // fails without its toolbar.
        ASSERT_TRUE(WriteToolbarBitmap(m_strFolder.c_str()));
        AfxSetResourceTable(TestResources(m_strFolder.c_str()));
        AfxSetCommandLine(0, nullptr);
        m_pApp = std::make_unique<CTestApp>();
        m_pApp->InitApplication();
        ASSERT_TRUE(m_pApp->InitInstance());
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped or failed SetUp, when there may be no application or
        // window yet.
        if (m_pApp && m_pApp->m_pMainWnd)
            m_pApp->m_pMainWnd->DestroyWindow();
        // Without an event loop, deferred deletions are delivered by hand, while the application
        // objects still exist.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_pApp.reset();
        AfxSetResourceTable(nullptr);
        m_pApplication.reset();
    }

    void PressKey(const char* pszKeySym)
    {
        QProcess xdotool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", m_display);
        xdotool.setProcessEnvironment(environment);
        xdotool.start(m_xdotool, {"key", pszKeySym});
        ASSERT_TRUE(xdotool.waitForFinished(20000));
        ASSERT_EQ(xdotool.exitCode(), 0);
        // The key is released in the frame, which reads the states again.
        CFrameWnd* pFrame = dynamic_cast<CFrameWnd*>(m_pApp->m_pMainWnd);
        // The release is Caps Lock even after Num_Lock was pressed: it only prompts the reading,
        // and the states come from the server.
        QTest::keyRelease(AfxGetWidget(pFrame->GetActiveView()), Qt::Key_CapsLock);
    }

    // The index follows the indicators array in CTestFrame::OnCreate.
    CString Pane(int nIndex) const
    {
        return dynamic_cast<CTestFrame*>(m_pApp->m_pMainWnd)->m_statusBar.GetPaneText(nIndex);
    }

    // Declared first and so destroyed last, after the objects that use its display.
    dibtest::CPrivateXServer m_server;
    QString m_display;
    QString m_xdotool;
    QTemporaryDir m_dir;
    std::string m_strFolder;
    std::unique_ptr<QApplication> m_pApplication;
    std::unique_ptr<CTestApp> m_pApp;
};

TEST_F(X11LockKeyTest, PanesShowTheirTextWhileTheLockKeyIsOn)
{
    m_pApp->OnIdle(0);
    EXPECT_TRUE(Pane(1).IsEmpty());
    EXPECT_TRUE(Pane(2).IsEmpty());
    PressKey("Caps_Lock");
    EXPECT_EQ(Pane(1), "CAP");
    EXPECT_TRUE(Pane(2).IsEmpty());
    PressKey("Num_Lock");
    EXPECT_EQ(Pane(1), "CAP");
    EXPECT_EQ(Pane(2), "NUM");
    // A second press switches each lock off again, so both panes must empty; Scroll Lock was not
    // pressed at all.
    PressKey("Caps_Lock");
    PressKey("Num_Lock");
    EXPECT_TRUE(Pane(1).IsEmpty());
    EXPECT_TRUE(Pane(2).IsEmpty());
    EXPECT_TRUE(Pane(3).IsEmpty());
}

}  // namespace
