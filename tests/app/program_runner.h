// Runs the real program in its own temporary folders: start it, wait until it
// is resident (it says on stderr what it cannot offer without a display or a
// tray), end it with SIGTERM as a desktop session does at log-out.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <csignal>
#include <functional>

namespace tavimo::test {

class ProgramRun {
public:
    // root holds data/, config/ and run/; program is the executable to run.
    // adjust, when given, changes the environment last.
    ProgramRun(const QString &root, const QString &program, const QString &display = QString(),
               const std::function<void(QProcessEnvironment &)> &adjust = {})
    {
        QDir().mkpath(root + "/run");
        QFile::setPermissions(root + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root);
        env.insert("XDG_DATA_HOME", root + "/data");
        env.insert("XDG_CONFIG_HOME", root + "/config");
        env.insert("XDG_RUNTIME_DIR", root + "/run");
        if (display.isEmpty()) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            env.insert("DISPLAY", display);
            env.remove("QT_QPA_PLATFORM");
        }
        if (adjust)
            adjust(env);
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(root);
        m_process.start(program, QStringList());
    }
    ~ProgramRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Waits for a stderr line holding text; false on time-out or exit.
    bool waitForStderr(const QString &text, int timeoutMs = 30000)
    {
        QElapsedTimer t;
        t.start();
        while (!m_stderr.contains(text.toUtf8())) {
            if (m_process.state() == QProcess::NotRunning || t.elapsed() > timeoutMs)
                return false;
            m_process.waitForReadyRead(100);
            m_stderr += m_process.readAllStandardError();
        }
        return true;
    }
    // Waits for the end; the exit code, or -1000 on time-out or a crash.
    int waitForExit(int timeoutMs = 30000)
    {
        if (!m_process.waitForFinished(timeoutMs))
            return -1000;
        m_stderr += m_process.readAllStandardError();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1000;
    }
    int terminate(int timeoutMs = 30000)
    {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
        return waitForExit(timeoutMs);
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 pid() const { return m_process.processId(); }
    const QByteArray &stderrText() const { return m_stderr; }

private:
    QProcess m_process;
    QByteArray m_stderr;
};

// What the program says once it is resident without a display.
constexpr const char *kResidentHeadless = "no display";

} // namespace tavimo::test
