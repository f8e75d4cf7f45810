#pragma once
// Child processes for tests that need a real X server and real clipboard
// clients. Every wait has a deadline, and a child still running when its
// object goes is ended, so that no failing check leaves a process behind.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace dibtest {

using Clock = std::chrono::steady_clock;
// Variables set for a child on top of the test's own environment.
using Environment = std::map<std::string, std::string>;

// The full path of a program on PATH, empty when there is none.
inline std::string FindProgram(const std::string& name)
{
    return QStandardPaths::findExecutable(QString::fromStdString(name)).toStdString();
}

// A child whose stdin and stdout are pipes to the test; its stderr goes to
// the test's, so that what it complains about shows in the test log.
class CChildProcess {
public:
    CChildProcess() { m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel); }
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    ~CChildProcess() { Stop(); }

    bool Start(const std::vector<std::string>& argv, const Environment& environment)
    {
        if (argv.empty())
            return false;
        QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
        for (const auto& [key, value] : environment)
            processEnvironment.insert(QString::fromStdString(key), QString::fromStdString(value));
        m_process.setProcessEnvironment(processEnvironment);
        QStringList arguments;
        for (std::size_t i = 1; i < argv.size(); ++i)
            arguments << QString::fromStdString(argv[i]);
        m_process.start(QString::fromStdString(argv[0]), arguments);
        m_bStarted = m_process.waitForStarted(5000);
        return m_bStarted;
    }

    // Reads from the child's stdout until the text holds the marker, the
    // child ends or the deadline passes.
    std::string ReadUntil(const std::string& marker, std::chrono::milliseconds timeout)
    {
        std::string text = m_process.readAllStandardOutput().toStdString();
        const auto deadline = Clock::now() + timeout;
        while (text.find(marker) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || !m_process.waitForReadyRead(static_cast<int>(left)))
                break;
            text += m_process.readAllStandardOutput().toStdString();
        }
        return text;
    }

    // The child's process id while it runs, 0 otherwise.
    qint64 RunningPid() const { return m_process.state() == QProcess::Running ? m_process.processId() : 0; }

    // Everything the child wrote to its stdout so far.
    std::string Output() { return m_process.readAllStandardOutput().toStdString(); }

    // Writes to the child's stdin and waits until the bytes have gone.
    bool WriteStdin(const std::string& bytes)
    {
        m_process.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return m_process.waitForBytesWritten(5000);
    }

    void CloseStdin() { m_process.closeWriteChannel(); }

    // The exit status (-1 when the child crashed), or nothing when it is
    // still running at the deadline or never started.
    std::optional<int> Wait(std::chrono::milliseconds timeout)
    {
        if (!m_bStarted)
            return std::nullopt;
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(static_cast<int>(timeout.count())))
            return std::nullopt;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    // Asks the child to end with SIGTERM, which lets an X server remove its
    // lock file and socket, and kills it when it has not ended within a few
    // seconds.
    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

private:
    QProcess m_process;
    bool m_bStarted = false;
};

// Runs a program to its end and returns what it wrote, or nothing when it
// failed or overran the deadline.
inline std::optional<std::string> RunForOutput(const std::vector<std::string>& argv, const Environment& environment,
                                               std::chrono::milliseconds timeout)
{
    CChildProcess child;
    if (!child.Start(argv, environment))
        return std::nullopt;
    child.CloseStdin();
    const std::optional<int> status = child.Wait(timeout);
    if (!status || *status != 0)
        return std::nullopt;
    return child.Output();
}

}  // namespace dibtest
