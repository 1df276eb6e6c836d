// What the program asks of the system: its name and edition, the display
// adapters with their monitors, a change of the screen resolution, and the
// entry that starts the program at log-on.
#pragma once

#include <QString>
#include <vector>

#include "platform/service_registry.h"

namespace tavimo::platform {

class OsInfoService {
public:
    virtual ~OsInfoService() = default;
    // The system's name with its edition; false when it cannot be had.
    virtual bool prettyName(QString *name) = 0;
};

// Result codes of a display-mode change.
constexpr int DISP_CHANGE_SUCCESSFUL = 0;
constexpr int DISP_CHANGE_FAILED = -1;
constexpr int DISP_CHANGE_BADMODE = -2;

class DisplayService {
public:
    struct Adapter {
        QString name;
        bool attachedToDesktop = false;
        std::vector<bool> monitorActive; // per monitor, in index order
    };
    virtual ~DisplayService() = default;
    virtual std::vector<Adapter> adapters() = 0;
    // Changes width and height only, for this session.
    virtual int changeResolution(int width, int height) = 0;
};

class AutoStartService {
public:
    enum Result { Done, FolderFailed, WriteFailed };
    virtual ~AutoStartService() = default;
    // enable: the program is started at log-on; otherwise it is not.
    virtual Result set(bool enable, const QString &programPath) = 0;
};

template <>
OsInfoService *linuxService<OsInfoService>();
template <>
DisplayService *linuxService<DisplayService>();
template <>
AutoStartService *linuxService<AutoStartService>();

// The Linux autostart entry: $XDG_CONFIG_HOME/autostart/tavimo.desktop.
QString AutoStartEntryPath();
// The Exec value that starts the program file, quoted and escaped for a
// desktop entry; empty for a path that cannot be put there (control
// characters).
QString DesktopExecValue(const QString &programPath);

} // namespace tavimo::platform
