/*
 * Starts programs detached through QProcess, replaces the current process with execv, and tells
 * from /proc whether a process id is still alive. The launcher is a single process-wide instance
 * returned by linuxService.
 */
#include "platform/process_launcher.h"

#include <QFile>
#include <QProcess>
#include <unistd.h>
#include <vector>

namespace tavimo::platform {

namespace {

class QProcessLauncher : public ProcessLauncher {
public:
    bool startDetached(const QString &program, const QStringList &arguments) override
    {
        if (program.isEmpty())
            return false;
        return QProcess::startDetached(program, arguments);
    }

    bool startDetachedIn(const QString &workingDir, const QString &program, const QStringList &arguments,
                         qint64 *pid) override
    {
        if (program.isEmpty())
            return false;
        return QProcess::startDetached(program, arguments, workingDir, pid);
    }

    bool replaceProcess(const QString &workingDir, const QString &program, const QStringList &arguments) override
    {
        // program must be a bare name run from workingDir. The current folder is changed first, so
        // a failed exec leaves it changed.
        if (program.isEmpty() || program.contains('/'))
            return false;
        const QByteArray dir = workingDir.toLocal8Bit();
        if (::chdir(dir.constData()) != 0)
            return false;
        const QByteArray path = (workingDir + '/' + program).toLocal8Bit();
        // args keeps the byte arrays alive while argv points into them; argv ends with the null
        // pointer execv needs.
        std::vector<QByteArray> args;
        for (const QString &a : arguments)
            args.push_back(a.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(path.constData(), argv.data());
        // execv returns only on failure.
        return false;
    }
};

} // namespace

bool ProcessRunning(qint64 pid)
{
    if (pid <= 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state ...": the name may hold anything, the state follows
    // its last parenthesis.
    const QByteArray line = stat.readAll();
    // In "42 (a) b) S 1 …" the last ')' comes before " S", so the state is S; Z (zombie) and X
    // (dead) count as not running.
    const int close = line.lastIndexOf(')');
    if (close < 0 || close + 2 >= line.size())
        return false;
    const char state = line.at(close + 2);
    return state != 'Z' && state != 'X';
}

template <>
ProcessLauncher *linuxService<ProcessLauncher>()
{
    static QProcessLauncher l;
    return &l;
}

} // namespace tavimo::platform
