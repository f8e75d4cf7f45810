// The real program as a client of the Weston that with-weston started, with
// nothing but WAYLAND_DISPLAY to go by. What it asks the compositor for is
// read from the compositor's protocol log; every wait is on a condition,
// under a time limit.

#include "tests/support/ChildProcess.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using dibtest::Clock;

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// How many buffers the client that gave a toplevel the program's title has
// attached since, in the log from the offset on: one once the main window
// has drawn, two once it has also answered the compositor's activation.
int MainWindowFrames(const QString& log, qint64 offset)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return 0;
    const QString text = QString::fromUtf8(file.readAll());
    static const QRegularExpression title(
        QStringLiteral(R"(client (\S+) rq xdg_toplevel@\d+\.set_title\("Corvane -- Skin Effects"\))"));
    const QRegularExpressionMatch named = title.match(text);
    if (!named.hasMatch())
        return 0;
    const QRegularExpression attach(QStringLiteral(R"(client %1 rq wl_surface@\d+\.attach\(wl_buffer@)")
                                        .arg(QRegularExpression::escape(named.captured(1))));
    int frames = 0;
    for (auto it = attach.globalMatch(text, named.capturedEnd()); it.hasNext(); it.next())
        ++frames;
    return frames;
}

// TRUE when the log holds requests in the form MainWindowFrames reads, as
// Weston's protocol log writes them ("client 0x... rq wl_surface@3.attach(").
bool LogShowsRequests(const QString& log)
{
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    static const QRegularExpression request(QStringLiteral(R"(client \S+ rq \w+@\d+\.\w+\()"));
    return request.match(QString::fromUtf8(file.readAll())).hasMatch();
}

class WaylandProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_log = qEnvironmentVariable("CORVANE_WESTON_LOG");
        if (m_log.isEmpty() || qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            GTEST_SKIP() << "runs as a client of its own Weston: the wayland.program entry starts one";
        ASSERT_TRUE(m_dir.isValid());
    }

    // The program with the portrait, in the test's environment less any
    // platform and X display, plus what the case adds.
    void Start(const QStringList& extra)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("QT_QPA_PLATFORM");
        environment.remove("DISPLAY");
        environment.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        environment.insert("HOME", m_dir.path());
        for (const QString& setting : extra)
            environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
        m_program.setProcessEnvironment(environment);
        m_program.start(CORVANE_PROGRAM, {QString::fromUtf8(CORVANE_SOURCE_DIR) + "/examples/astronaut.bmp"});
        ASSERT_TRUE(m_program.waitForStarted(10000));
    }

    QString m_log;
    QTemporaryDir m_dir;
    QProcess m_program;
};

// Qt is left to choose, or pointed past an X display that is not there:
// either way the window comes up on Wayland, answers the compositor and
// runs on without a word on stderr.
TEST_F(WaylandProgramTest, StartsWithThePictureAndAQuietLog)
{
    for (const QStringList& extra : {QStringList{}, QStringList{"DISPLAY=:4093"}}) {
        SCOPED_TRACE(extra.join(' ').toStdString());
        const qint64 offset = QFileInfo(m_log).size();
        Start(extra);
        auto frames = [&] { return MainWindowFrames(m_log, offset); };
        // QProcess learns of the program's end only inside one of its waits.
        const bool drawn = WaitFor([&] { return frames() >= 2 || m_program.waitForFinished(10); }, 60s);
        // The log's form is Weston's own; one that writes no request in the
        // form read here says nothing of the program.
        if (!drawn && !LogShowsRequests(m_log)) {
            m_program.kill();
            m_program.waitForFinished(30000);
            GTEST_SKIP() << "Weston's protocol log holds no request in the form this test reads";
        }
        ASSERT_TRUE(drawn);
        EXPECT_GE(frames(), 2) << "the window did not draw, or not again once activated";
        EXPECT_EQ(m_program.state(), QProcess::Running);
        m_program.terminate();
        ASSERT_TRUE(m_program.waitForFinished(30000));
        EXPECT_EQ(m_program.readAllStandardError().toStdString(), "");
        EXPECT_EQ(m_program.readAllStandardOutput().toStdString(), "");
    }
}

// An X platform asked for by name is tried alone, as on X itself.
TEST_F(WaylandProgramTest, AskedForXWithoutAServerSaysSoInOneLine)
{
    Start({"QT_QPA_PLATFORM=xcb"});
    ASSERT_TRUE(m_program.waitForFinished(60000));
    EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_program.exitCode(), 1);
    EXPECT_EQ(m_program.readAllStandardError().toStdString(), "Corvane: no display to open; DISPLAY is not set.\n");
}

}  // namespace
