/*
 * Gives single-key reads and writes of an INI file by path. Each call checks its arguments through
 * NullArgs, opens an IniFile on the path and lets it close on return. Integer reads use the UTF-8
 * codec; text reads and all writes use the local 8-bit codec. The three ChangeConfigInfo overloads
 * share ChangeKey, which refuses a missing file and writes through CommitConfigFile.
 */
#include "foundation/config_access.h"

#include <QFileInfo>

#include "foundation/config_file.h"
#include "foundation/debug_log.h"
#include "foundation/ini_file.h"
#include "foundation/text_codec.h"

namespace {

// Gives true, after logging one error under the caller's function name, when key or path is null.
// Callers go on only on false.
bool NullArgs(const char *function, const char *key, const char *path)
{
    if (key && path)
        return false;
    WriteDebugLog(LOG_GUI, function, LOG_LEVEL_ERROR, "config == NULL or szConfigFilePath == NULL");
    return true;
}

template <typename Value>
int ChangeKey(const char *key, const Value &value, const char *path)
{
    if (NullArgs("ChangeConfigInfo", key, path))
        return -1;
    // Checked before opening, so a missing file is reported and left uncreated.
    if (!QFileInfo::exists(FromLocal8(path))) {
        WriteDebugLog(LOG_GUI, "ChangeConfigInfo", LOG_LEVEL_NOTICE, "%s not exits", path);
        return -1;
    }
    IniFile ini(FromLocal8(path), IniFile::Codec::System);
    ini.setValue(FromLocal8(key), value);
    // The files of the configuration folder may hold stored passwords.
    if (!CommitConfigFile(ini)) {
        // The caller learns of the failure; the old file stays as it was.
        WriteDebugLog(LOG_GUI, "ChangeConfigInfo", LOG_LEVEL_WARNING, "cannot write %s to %s", key, path);
        return -1;
    }
    return 0;
}

} // namespace

int GetConfigValue(const char *key, const char *path)
{
    if (NullArgs("GetConfigValue", key, path))
        return -1;
    IniFile ini(FromLocal8(path), IniFile::Codec::Utf8);
    // The -100 default passes straight to intValue, so a key that is absent from the file comes
    // back as CONFIG_VALUE_MISSING.
    return ini.intValue(FromLocal8(key), CONFIG_VALUE_MISSING);
}

QString GetConfigString(const char *key, const char *path)
{
    if (NullArgs("GetConfigString", key, path))
        return QString();
    IniFile ini(FromLocal8(path), IniFile::Codec::System);
    return ini.value(FromLocal8(key));
}

int ChangeConfigInfo(const char *key, int value, const char *path)
{
    return ChangeKey(key, value, path);
}

int ChangeConfigInfo(const char *key, const QString &value, const char *path)
{
    return ChangeKey(key, value, path);
}

int ChangeConfigInfo(const char *key, const char *value, const char *path)
{
    // A null value writes an empty text rather than failing.
    return ChangeKey(key, FromLocal8(value ? value : ""), path);
}
