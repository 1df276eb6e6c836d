/*
 * Fills the OS-description globals and answers display, resolution, auto-start and random-number
 * queries by delegating to the platform services. Their results are turned into the 0/-1 and count
 * codes the callers expect. g_strOSVersion, g_nMTSupport and g_nIsWin8 start empty or 0 until
 * GetOSVersion has run.
 */
#include "foundation/platform_services.h"

#include <QCoreApplication>

#include "foundation/debug_log.h"
#include "foundation/ms_clock.h"
#include "platform/system_info.h"

QString g_strOSVersion;
int g_nMTSupport = 0;
int g_nIsWin8 = 0;

using namespace tavimo::platform;

int GetOSVersion()
{
    // The text is cleared first, so after a failure it is empty while the two flags keep their
    // previous values.
    g_strOSVersion.clear();
    QString name;
    if (!service<OsInfoService>().prettyName(&name)) {
        WriteDebugLog(LOG_PUB, __func__, LOG_LEVEL_NOTICE, "   GetVersionEx error! Windows7 Version");
        return -1;
    }
    g_strOSVersion = name;
    // Touch input can be injected on every supported desktop (a multi-touch
    // device); whether the program's injector is usable is its own state.
    g_nMTSupport = 1;
    g_nIsWin8 = 0;
    WriteDebugLog(LOG_PUB, __func__, LOG_LEVEL_DETAIL, "%s", g_strOSVersion.toLocal8Bit().constData());
    return 0;
}

int GetDisplayMonitorMode()
{
    const std::vector<DisplayService::Adapter> adapters = service<DisplayService>().adapters();
    for (size_t a = 0; a < adapters.size(); ++a) {
        if (!adapters[a].attachedToDesktop)
            continue;
        int active = 0;
        for (size_t m = 0; m < adapters[a].monitorActive.size(); ++m) {
            if (!adapters[a].monitorActive[m])
                continue;
            WriteDebugLog(LOG_PUB, __func__, LOG_LEVEL_DETAIL, "display[%d] monitor[%d]", static_cast<int>(a),
                          static_cast<int>(m));
            // The active count restarts for each attached adapter, and only monitors 0 and 1
            // count. The result 2 means both of one adapter's first two monitors are active; other
            // monitors are only logged.
            if (m <= 1 && ++active == 2)
                return 2;
        }
    }
    return 0;
}

int ChangeDesktopResolution(int width, int height)
{
    return service<DisplayService>().changeResolution(width, height);
}

int Pub_ConfigAppAutoStart(bool enable)
{
    const QString program = QCoreApplication::applicationFilePath();
    const AutoStartService::Result r = service<AutoStartService>().set(enable, program);
    // FolderFailed returns before the enable/disable log line. Any other result except Done logs
    // that line and then fails.
    if (r == AutoStartService::FolderFailed) {
        WriteDebugLog(LOG_PUB, __func__, LOG_LEVEL_DETAIL, "open regedit failed");
        return -1;
    }
    WriteDebugLog(LOG_PUB, __func__, LOG_LEVEL_DETAIL, enable ? "enable app to autostart" : "disable app to autostart");
    if (r != AutoStartService::Done) {
        WriteDebugLog(LOG_PUB, __func__, LOG_LEVEL_DETAIL, "operation failed");
        return -1;
    }
    return 0;
}

int GetRandomNumber()
{
    // The generator's state lives only for the call, so device threads share
    // nothing; the same millisecond gives the same number.
    uint32_t state = static_cast<uint32_t>(GetCurrentTimeMs());
    // The result is bits 16..30 of the updated state, so it is always in 0..32767.
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}
