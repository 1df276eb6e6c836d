#include "platform/process_launcher.h"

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

    bool replaceProcess(const QString &workingDir, const QString &program, const QStringList &arguments) override
    {
        if (program.isEmpty() || program.contains('/'))
            return false;
        const QByteArray dir = workingDir.toLocal8Bit();
        if (::chdir(dir.constData()) != 0)
            return false;
        const QByteArray path = (workingDir + '/' + program).toLocal8Bit();
        std::vector<QByteArray> args;
        for (const QString &a : arguments)
            args.push_back(a.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(path.constData(), argv.data());
        return false;
    }
};

} // namespace

template <>
ProcessLauncher *linuxService<ProcessLauncher>()
{
    static QProcessLauncher l;
    return &l;
}

} // namespace tavimo::platform
