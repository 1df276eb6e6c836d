#include "platform/process_launcher.h"

#include <QProcess>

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
};

} // namespace

template <>
ProcessLauncher *linuxService<ProcessLauncher>()
{
    static QProcessLauncher l;
    return &l;
}

} // namespace tavimo::platform
