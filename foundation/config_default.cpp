/*
 * Builds the default serverconfig.dat from the key table. FillDefaultConfig goes through
 * kDefaultFileSections in order and, within each section, through every table row with a default
 * text and without kNotInFile. It then adds the calibration groups and two empty preset tables.
 * CreateDefaultConfig zeroes the points and IEEE values before filling, and
 * CreateDefaultConfigIfMissing creates folder and file only when the file is absent.
 */
#include "foundation/config_default.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>

#include "foundation/calibration_config.h"
#include "foundation/config_file.h"
#include "foundation/config_globals.h"
#include "foundation/config_keys.h"
#include "foundation/debug_log.h"
#include "foundation/driver_version.h"
#include "foundation/ini_file.h"
#include "foundation/text_codec.h"

namespace {

// kDefaultIsVersion wins first. Next comes the current value of an Int global flagged
// kDefaultIsGlobal (COMMON/threshold). Any other row writes its default text.
QString DefaultValue(const ConfigKey &k, const char *version)
{
    if (k.flags & kDefaultIsVersion)
        return QString::fromLatin1(version);
    if ((k.flags & kDefaultIsGlobal) && k.type == ConfigType::Int && k.target)
        return QString::number(*static_cast<const int *>(k.target));
    return QString::fromUtf8(k.defaultFile);
}

} // namespace

int CreateDefaultConfig(const char *path)
{
    if (!path)
        return -1;
    // Zeroed first because WriteCalibrationGroups writes the groups from g_pCalibratePoints, so
    // the new file holds zero points.
    memset(g_pCalibratePoints, 0, sizeof g_pCalibratePoints);
    g_nIEEE1 = 0;
    g_nIEEE2 = 0;

    IniFile ini(FromLocal8(path), IniFile::Codec::Utf8);
    FillDefaultConfig(ini);
    if (!ini.sync()) {
        WriteDebugLog(LOG_GUI, "CreateDefaultConfig", LOG_LEVEL_WARNING, "cannot write %s", path);
        return -1;
    }
    return 0;
}

void FillDefaultConfig(IniFile &ini)
{
    char version[16] = {0};
    GetDriverVersion(version);
    // Rows of sections missing from kDefaultFileSections, such as MT or TUIO, never reach the
    // default file, whatever their default text.
    for (const char *const *section = kDefaultFileSections; *section; ++section)
        for (const ConfigKey &k : ConfigKeys())
            if (strcmp(k.section, *section) == 0 && k.defaultFile && !(k.flags & kNotInFile))
                ini.setValue(QString::fromLatin1(k.section) + '/' + QString::fromLatin1(k.key),
                             DefaultValue(k, version));
    WriteCalibrationGroups(ini);
    // Static and zero-initialised: eight entries with empty names and hasCalInfo 0, shared by both
    // preset prefixes.
    static const CLASSCALINFO kEmpty[CAL_PRESET_NUM] = {};
    WriteCalPresets(ini, "Class", kEmpty);
    WriteCalPresets(ini, "Auto", kEmpty);
}

void CreateDefaultConfigIfMissing()
{
    const std::string file = DefaultConfigFile();
    if (QFileInfo::exists(QString::fromStdString(file)))
        return;
    // Creates any missing parent folders, because CreateDefaultConfig writes only the file itself.
    QDir().mkpath(QFileInfo(QString::fromStdString(file)).absolutePath());
    CreateDefaultConfig(file.c_str());
}
