/*
 * Writes the running configuration to the log when the debug level is 6 or more. For each section
 * of kDumpSectionOrder it writes a heading line. It then writes a line for each table row of that
 * section that is flagged kDumped and has a target, formatted by type from the live global.
 * ScreenResolution adds its resolution list after its rows, and the calibration groups close the
 * dump.
 */
#include "foundation/config_dump.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "foundation/calibration_config.h"
#include "foundation/config_globals.h"
#include "foundation/config_keys.h"
#include "foundation/debug_log.h"

namespace {

// One function name for every line, so the whole dump sits under a single name in the log.
const char *const kFunction = "PutConfigInfoToLog";

void Line(const char *text)
{
    WriteDebugLog(LOG_GUI, kFunction, LOG_LEVEL_DETAIL, "%s", text);
}

void ValueLine(const ConfigKey &k)
{
    // A row's label replaces its key name in the log; for example MT/mtpenwidth is logged as
    // mepenwidth and AP/ssid as SSID.
    const char *label = k.label ? k.label : k.key;
    char line[512];
    switch (k.type) {
    case ConfigType::Int: snprintf(line, sizeof line, "      %s:%d", label, *static_cast<const int *>(k.target)); break;
    case ConfigType::AtomicInt:
        snprintf(line, sizeof line, "      %s:%d", label, static_cast<const std::atomic<int> *>(k.target)->load());
        break;
    case ConfigType::Text:
        // Bounded by the field: a full field without a terminator is not overrun.
        snprintf(line, sizeof line, "      %s:%.*s", label, k.capacity, static_cast<const char *>(k.target));
        break;
    case ConfigType::Rate:
        snprintf(line, sizeof line, "      %s:%f", label, static_cast<double>(*static_cast<const float *>(k.target)));
        break;
    case ConfigType::Mac: {
        char mac[32];
        FormatMac(static_cast<const unsigned char *>(k.target), mac, sizeof mac);
        snprintf(line, sizeof line, "      %s:%s", label, mac);
        break;
    }
    // A second guard: the caller already filters passwords, and this branch returns before Line,
    // so nothing is written.
    case ConfigType::Password: return; // never
    }
    Line(line);
}

} // namespace

void PutConfigInfoToLog()
{
    // Below level 6 nothing at all is written, not even the calibration groups.
    if (g_nDebugLevel.load() < 6)
        return;
    // A blank line separates the dump from earlier log lines.
    WriteDebugLog(LOG_GUI, kFunction, LOG_LEVEL_DETAIL, "\n");
    for (const char *const *section = kDumpSectionOrder; *section; ++section) {
        char head[64];
        // The section line keeps the spelling the logs have always had.
        snprintf(head, sizeof head, "  %s", strcmp(*section, "BoardPosition") == 0 ? "BoardPositon" : *section);
        Line(head);
        for (const ConfigKey &k : ConfigKeys())
            if (strcmp(k.section, *section) == 0 && (k.flags & kDumped) && k.target && k.type != ConfigType::Password)
                ValueLine(k);
        // A blank value line closes the COMMON block.
        if (strcmp(*section, "COMMON") == 0)
            Line("      ");
        if (strcmp(*section, "ScreenResolution") == 0) {
            // Clamped to 0..MAX_RESOLUTION_NUM so g_astResolution is never read past its end. For
            // example, num 12 lists 10 entries and -3 lists none.
            const int num = g_nResolutionNum < 0                    ? 0
                            : g_nResolutionNum > MAX_RESOLUTION_NUM ? MAX_RESOLUTION_NUM
                                                                    : g_nResolutionNum;
            for (int i = 0; i < num; ++i) {
                char entry[80];
                // Entries are numbered from 1, for example "resolution1=1920*1080".
                snprintf(entry, sizeof entry, "resolution%d=%d*%d", i + 1, g_astResolution[i].width,
                         g_astResolution[i].height);
                WriteDebugLog(LOG_GUI, kFunction, LOG_LEVEL_DETAIL, "      %s", entry);
            }
        }
    }
    // The calibration groups follow at level 7, each line prefixed "MainWindow".
    LogCalibrationGroups(kFunction, "MainWindow");
}
