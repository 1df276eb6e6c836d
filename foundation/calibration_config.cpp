/*
 * Reads and writes the calibration data of the configuration INI files. It covers the point groups
 * in g_pCalibratePoints, kept as "PointInfo<g>/px<i>" and "py<i>", and two tables of named
 * presets: g_stBoardCalInfo under "Class<n>" and g_stAutoCalInfo under "Auto<n>". The readers take
 * an IniFile the caller has opened, fill the globals and use 0 for any missing point.
 * ChangeCalibrateInfo and SaveAutoCalInfo open their file in the system code page, write the
 * globals into it and commit it, returning 0 or -1.
 */
#include "foundation/calibration_config.h"

#include <QFileInfo>
#include <QTextCodec>
#include <cstring>

#include "foundation/config_file.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/ini_file.h"
#include "foundation/text_codec.h"

namespace {

// Builds "<section><n>/<axis><point>"; for example ("Auto", 2, "px", 3) gives "Auto2/px3".
QString PointKey(const char *section, int n, const char *axis, int point)
{
    return QString::asprintf("%s%d/%s%d", section, n, axis, point);
}

// Fills the CAL_PRESET_NUM entries of table from groups <prefix>1 upward, with group n going to
// entry n - 1. All points are overwritten, with 0 when a key is missing. Then it logs the whole
// table.
void ReadPresets(const IniFile &ini, const char *prefix, CLASSCALINFO *table, const char *function,
                 const char *nameLine, const char *tableName)
{
    for (int n = 1; n <= CAL_PRESET_NUM; ++n) {
        CLASSCALINFO &e = table[n - 1];
        const QString name = ini.value(QString::asprintf("%s%d/name", prefix, n));
        // The name is converted to the local code page only for the log line; SN gets its own copy
        // below.
        const QByteArray local = SystemCodec()->fromUnicode(name);
        WriteDebugLog(LOG_GUI, function, LOG_LEVEL_VERBOSE, nameLine, local.constData());
        // An empty or missing name leaves the entry's SN as it was, so a preset keeps its old name
        // while its points change.
        if (!name.isEmpty()) {
            // Clearing first leaves no bytes of a longer earlier name after the new one.
            memset(e.SN, 0, sizeof e.SN);
            CopyToBuffer(e.SN, sizeof e.SN, name);
        }
        for (int i = 0; i < CAL_POINT_NUM; ++i) {
            e.points[i].x = ini.intValue(PointKey(prefix, n, "px", i), 0);
            e.points[i].y = ini.intValue(PointKey(prefix, n, "py", i), 0);
        }
    }
    // The log uses the zero-based table index, so group "Class1" shows up as entry [0].
    for (int n = 0; n < CAL_PRESET_NUM; ++n) {
        WriteDebugLog(LOG_GUI, function, LOG_LEVEL_VERBOSE, "%s[%d].SN == %.32s", tableName, n, table[n].SN);
        for (int i = 0; i < CAL_POINT_NUM; ++i) {
            WriteDebugLog(LOG_GUI, function, LOG_LEVEL_VERBOSE, "%s[%d].points[%d].x == %d", tableName, n, i,
                          table[n].points[i].x);
            WriteDebugLog(LOG_GUI, function, LOG_LEVEL_VERBOSE, "%s[%d].points[%d].y == %d", tableName, n, i,
                          table[n].points[i].y);
        }
    }
}

} // namespace

void ReadCalibrationGroups(const IniFile &ini)
{
    // Point groups are numbered from 0 in the file, unlike the presets, which start at 1.
    for (int g = 0; g < CAL_GROUP_NUM; ++g)
        for (int i = 0; i < CAL_POINT_NUM; ++i) {
            g_pCalibratePoints[g][i].x = ini.intValue(QString::asprintf("PointInfo%d/px%d", g, i), 0);
            g_pCalibratePoints[g][i].y = ini.intValue(QString::asprintf("PointInfo%d/py%d", g, i), 0);
        }
}

void WriteCalibrationGroups(IniFile &ini)
{
    for (int g = 0; g < CAL_GROUP_NUM; ++g)
        for (int i = 0; i < CAL_POINT_NUM; ++i) {
            ini.setValue(QString::asprintf("PointInfo%d/px%d", g, i), g_pCalibratePoints[g][i].x);
            ini.setValue(QString::asprintf("PointInfo%d/py%d", g, i), g_pCalibratePoints[g][i].y);
        }
}

void ReadBoardClassField(const IniFile &ini)
{
    ReadPresets(ini, "Class", g_stBoardCalInfo, "ReadBoardClassField", "classname == %s", "g_stBoardCalInfo");
}

void ReadAutoClassField(const IniFile &ini)
{
    ReadPresets(ini, "Auto", g_stAutoCalInfo, "ReadAutoClassField", "autoCal classname == %s", "g_stAutoCalInfo");
}

void WriteCalPresets(IniFile &ini, const char *prefix, const CLASSCALINFO *table)
{
    for (int n = 1; n <= CAL_PRESET_NUM; ++n) {
        const CLASSCALINFO &e = table[n - 1];
        // The name field may be full without a terminator; never read past it.
        const QByteArray name(e.SN, static_cast<int>(strnlen(e.SN, sizeof e.SN)));
        // This is the reverse of the conversion in ReadPresets: the stored bytes are read in the
        // system code page.
        ini.setValue(QString::asprintf("%s%d/name", prefix, n), SystemCodec()->toUnicode(name));
        for (int i = 0; i < CAL_POINT_NUM; ++i) {
            ini.setValue(PointKey(prefix, n, "px", i), e.points[i].x);
            ini.setValue(PointKey(prefix, n, "py", i), e.points[i].y);
        }
    }
}

void LogCalibrationGroups(const char *functionName, const char *prefix)
{
    // Below debug level 7 the function returns before its loops, which would otherwise format a
    // line for every point.
    if (g_nDebugLevel.load() < 7)
        return;
    for (int g = 0; g < CAL_GROUP_NUM; ++g)
        for (int i = 0; i < CAL_POINT_NUM; ++i)
            WriteDebugLog(LOG_GUI, functionName, LOG_LEVEL_TRACE,
                          "%s(g_pCalibratePoints[%d][%d].x=%6d,    g_pCalibratePoints[%d][%d].y=%6d)!!!!", prefix, g, i,
                          g_pCalibratePoints[g][i].x, g, i, g_pCalibratePoints[g][i].y);
}

int ChangeCalibrateInfo(const char *path)
{
    if (!path) {
        WriteDebugLog(LOG_GUI, "ChangeCalibrateInfo", LOG_LEVEL_ERROR, "szConfigFilePath == NULL");
        return -1;
    }
    WriteDebugLog(LOG_GUI, "ChangeCalibrateInfo", LOG_LEVEL_DETAIL, "server.dat file full path == %s", path);
    // The path is not checked for existence here, unlike in SaveAutoCalInfo.
    IniFile ini(FromLocal8(path), IniFile::Codec::System);
    LogCalibrationGroups("ChangeCalibrateInfo", "");
    WriteCalibrationGroups(ini);
    // A commit that fails gives -1, even though the globals were already written into ini.
    if (!CommitConfigFile(ini)) {
        WriteDebugLog(LOG_GUI, "ChangeCalibrateInfo", LOG_LEVEL_WARNING, "cannot write %s", path);
        return -1;
    }
    return 0;
}

int SaveAutoCalInfo()
{
    // Only the Auto presets are written, and only into a user configuration file that already
    // exists; a missing file gives -1 and is not created.
    const std::string path = UserConfigFile();
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        WriteDebugLog(LOG_GUI, "SaveAutoCalInfo", LOG_LEVEL_NOTICE, "%s not exits", path.c_str());
        return -1;
    }
    IniFile ini(QString::fromStdString(path), IniFile::Codec::System);
    WriteDebugLog(LOG_GUI, "SaveAutoCalInfo", LOG_LEVEL_DETAIL, "SaveAutoCalInfo!!!!");
    WriteCalPresets(ini, "Auto", g_stAutoCalInfo);
    if (!CommitConfigFile(ini)) {
        WriteDebugLog(LOG_GUI, "SaveAutoCalInfo", LOG_LEVEL_WARNING, "cannot write %s", path.c_str());
        return -1;
    }
    return 0;
}
