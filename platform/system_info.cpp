#include "platform/system_info.h"
#include "platform/display_probe.h"

#include <chrono>
#include <thread>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QSysInfo>
#include <QTextStream>

// Xlib defines macros (None, Bool, Status) that clash with the toolkit's
// names: its headers come last.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace tavimo::platform {
namespace {

class LinuxOsInfo final : public OsInfoService {
public:
    bool prettyName(QString *name) override
    {
        for (const char *path : {"/etc/os-release", "/usr/lib/os-release"}) {
            QFile f(QString::fromLatin1(path));
            if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
                continue;
            while (!f.atEnd()) {
                QString line = QString::fromUtf8(f.readLine(4096)).trimmed();
                if (!line.startsWith(QLatin1String("PRETTY_NAME=")))
                    continue;
                line = line.mid(12);
                if (line.size() >= 2 && (line.startsWith('"') || line.startsWith('\'')) && line.endsWith(line[0]))
                    line = line.mid(1, line.size() - 2);
                if (!line.isEmpty()) {
                    *name = line;
                    return true;
                }
            }
        }
        *name = QSysInfo::prettyProductName();
        return !name->isEmpty();
    }
};

class LinuxDisplays final : public DisplayService {
public:
    // X has no adapter enumeration the program could use: the one "DISPLAY"
    // adapter drives every screen of the desktop.
    std::vector<Adapter> adapters() override
    {
        Adapter a;
        a.name = QStringLiteral("DISPLAY");
        a.attachedToDesktop = true;
        if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            a.monitorActive.assign(static_cast<size_t>(QGuiApplication::screens().size()), true);
        return {a};
    }

    int changeResolution(int width, int height) override
    {
        Display *dpy = OpenXDisplay(nullptr);
        if (dpy == nullptr)
            return DISP_CHANGE_FAILED;
        int result = DISP_CHANGE_FAILED;
        int eventBase = 0, errorBase = 0;
        if (XRRQueryExtension(dpy, &eventBase, &errorBase)) {
            const Window root = DefaultRootWindow(dpy);
            XRRScreenConfiguration *conf = XRRGetScreenInfo(dpy, root);
            if (conf != nullptr) {
                int count = 0;
                XRRScreenSize *sizes = XRRConfigSizes(conf, &count);
                int index = -1;
                for (int i = 0; i < count; ++i) {
                    if (sizes[i].width == width && sizes[i].height == height) {
                        index = i;
                        break;
                    }
                }
                if (index < 0) {
                    result = DISP_CHANGE_BADMODE;
                } else {
                    // The server refuses a set made against a configuration
                    // that changed meanwhile (its config time moved on): ask
                    // again with a fresh one, for up to about two seconds, as
                    // a server on a busy machine can take that long to settle.
                    for (int attempt = 0; attempt < 14 && result != DISP_CHANGE_SUCCESSFUL; ++attempt) {
                        if (attempt > 0) {
                            // A busy server needs a moment before the fresh
                            // configuration is one it will accept.
                            std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
                            if (conf != nullptr)
                                XRRFreeScreenConfigInfo(conf);
                            // A busy server may not answer the query either:
                            // that too is asked again.
                            conf = XRRGetScreenInfo(dpy, root);
                            if (conf == nullptr)
                                continue;
                        }
                        Rotation rotation = 0;
                        XRRConfigCurrentConfiguration(conf, &rotation);
                        const Status status = XRRSetScreenConfig(dpy, conf, root, index, rotation, CurrentTime);
                        result = status == RRSetConfigSuccess ? DISP_CHANGE_SUCCESSFUL : DISP_CHANGE_FAILED;
                    }
                }
                if (conf != nullptr)
                    XRRFreeScreenConfigInfo(conf);
            }
        }
        XCloseDisplay(dpy);
        return result;
    }
};

class XdgAutoStart final : public AutoStartService {
public:
    Result set(bool enable, const QString &programPath) override
    {
        const QString path = AutoStartEntryPath();
        const QString dir = path.left(path.lastIndexOf('/'));
        if (!QDir().mkpath(dir))
            return FolderFailed;
        if (!enable) {
            if (!QFile::exists(path) || QFile::remove(path))
                return Done;
            return WriteFailed;
        }
        const QString exec = DesktopExecValue(programPath);
        if (exec.isEmpty())
            return WriteFailed;
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return WriteFailed;
        QTextStream s(&out);
        s.setCodec("UTF-8");
        s << "[Desktop Entry]\n"
          << "Type=Application\n"
          << "Name=tavimo\n"
          << "Exec=" << exec << "\n"
          << "Terminal=false\n"
          << "X-GNOME-Autostart-enabled=true\n";
        s.flush();
        return out.commit() ? Done : WriteFailed;
    }
};

} // namespace

QString AutoStartEntryPath()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart/tavimo.desktop");
}

QString DesktopExecValue(const QString &programPath)
{
    if (programPath.isEmpty())
        return QString();
    for (const QChar c : programPath) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return QString();
    }
    // Quoted argument: ", `, $ and \ escaped with a backslash; then the
    // value's own escaping doubles every backslash; % is doubled for the
    // field codes.
    QString arg;
    for (const QChar c : programPath) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            arg += '\\';
        arg += c;
    }
    QString value = QLatin1Char('"') + arg + QLatin1Char('"');
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return value;
}

template <>
OsInfoService *linuxService<OsInfoService>()
{
    static LinuxOsInfo instance;
    return &instance;
}

template <>
DisplayService *linuxService<DisplayService>()
{
    static LinuxDisplays instance;
    return &instance;
}

template <>
AutoStartService *linuxService<AutoStartService>()
{
    static XdgAutoStart instance;
    return &instance;
}

} // namespace tavimo::platform
