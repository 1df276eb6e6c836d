#include "foundation/note_cfg.h"

#include "foundation/debug_log.h"
#include "foundation/ini_file.h"
#include "foundation/text_codec.h"

namespace {

bool ArgumentsValid(const char *key, const char *filePath, const char *reader)
{
    if (key != nullptr && filePath != nullptr)
        return true;
    WriteDebugLog(LOG_GUI, reader, 0, "config == NULL or szConfigFilePath == NULL");
    return false;
}

// Reads the raw value; false when the key is missing (or the file is).
bool ReadRaw(const char *key, const char *filePath, IniFile::Codec codec, QString *out)
{
    const IniFile ini(FromLocal8(filePath), codec);
    const QString k = QString::fromUtf8(key);
    if (!ini.contains(k))
        return false;
    *out = ini.value(k);
    return true;
}

QString BeforeComment(const QString &text)
{
    const int slash = text.indexOf('/');
    return (slash < 0 ? text : text.left(slash)).trimmed();
}

} // namespace

int GetNoteCfgValue(const char *key, const char *filePath)
{
    if (!ArgumentsValid(key, filePath, __func__))
        return -1;
    QString raw;
    if (!ReadRaw(key, filePath, IniFile::Codec::Utf8, &raw))
        return NOTE_CFG_MISSING;
    raw = raw.trimmed();
    if (raw.isEmpty())
        return NOTE_CFG_EMPTY;
    bool ok = false;
    const int v = BeforeComment(raw).toInt(&ok, 10);
    return ok ? v : 0;
}

double GetNoteCfgDoubleValue(const char *key, const char *filePath)
{
    if (!ArgumentsValid(key, filePath, __func__))
        return -1.0;
    QString raw;
    if (!ReadRaw(key, filePath, IniFile::Codec::Utf8, &raw))
        return 0.0;
    raw = raw.trimmed();
    if (raw.isEmpty())
        return static_cast<double>(NOTE_CFG_EMPTY);
    bool ok = false;
    const double v = BeforeComment(raw).toDouble(&ok);
    return ok ? v : 0.0;
}

QString GetNoteCfgString(const char *key, const char *filePath)
{
    if (!ArgumentsValid(key, filePath, __func__))
        return QString();
    QString raw;
    if (!ReadRaw(key, filePath, IniFile::Codec::System, &raw))
        return QString();
    return BeforeComment(raw);
}
