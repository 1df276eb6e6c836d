/*
 * Reads single keys of the data files through IniFile and turns missing keys, empty values and
 * non-numbers into fixed sentinels. The free functions parse the file afresh on every call.
 * NoteCfgFile reads the bytes once and builds its UTF-8 and local-codec parses lazily, reusing the
 * UTF-8 parse when the local codec is UTF-8. Every value is cut at its first "/" and trimmed
 * before numbers are parsed or strings returned.
 */
#include "foundation/note_cfg.h"

#include <QFile>
#include <QTextCodec>

#include "foundation/debug_log.h"
#include "foundation/guarded_file.h"
#include "foundation/ini_file.h"
#include "foundation/text_codec.h"

namespace {

// A null key or path makes each reader return its own null-argument sentinel. NoteCfgFile passes
// "" or nullptr as the path so that its m_valid state goes through this same check.
bool ArgumentsValid(const char *key, const char *filePath, const char *reader)
{
    if (key != nullptr && filePath != nullptr)
        return true;
    WriteDebugLog(LOG_GUI, reader, LOG_LEVEL_ERROR, "config == NULL or szConfigFilePath == NULL");
    return false;
}

// The raw value; false when the key is missing (or the file is).
bool ReadRaw(const IniFile &ini, const char *key, QString *out)
{
    const QString k = QString::fromUtf8(key);
    if (!ini.contains(k))
        return false;
    *out = ini.value(k);
    return true;
}

// Everything from the first "/" on is dropped: "12 / rows" becomes "12 " and then "12". A value
// that starts with "/" becomes empty.
QString BeforeComment(const QString &text)
{
    const int slash = text.indexOf('/');
    return (slash < 0 ? text : text.left(slash)).trimmed();
}

// Emptiness is tested before the comment is cut, so a value of " / note" reads 0, not -99: the cut
// leaves an empty string, which toInt rejects.
int IntOf(const IniFile &ini, const char *key)
{
    QString raw;
    if (!ReadRaw(ini, key, &raw))
        return NOTE_CFG_MISSING;
    raw = raw.trimmed();
    if (raw.isEmpty())
        return NOTE_CFG_EMPTY;
    bool ok = false;
    const int v = BeforeComment(raw).toInt(&ok, 10);
    return ok ? v : 0;
}

// Unlike IntOf, a missing key reads 0.0 here, not the -100 sentinel.
double DoubleOf(const IniFile &ini, const char *key)
{
    QString raw;
    if (!ReadRaw(ini, key, &raw))
        return 0.0;
    raw = raw.trimmed();
    if (raw.isEmpty())
        return static_cast<double>(NOTE_CFG_EMPTY);
    bool ok = false;
    const double v = BeforeComment(raw).toDouble(&ok);
    return ok ? v : 0.0;
}

QString StringOf(const IniFile &ini, const char *key)
{
    QString raw;
    if (!ReadRaw(ini, key, &raw))
        return QString();
    return BeforeComment(raw);
}

} // namespace

int GetNoteCfgValue(const char *key, const char *filePath)
{
    if (!ArgumentsValid(key, filePath, __func__))
        return -1;
    return IntOf(IniFile(FromLocal8(filePath), IniFile::Codec::Utf8), key);
}

double GetNoteCfgDoubleValue(const char *key, const char *filePath)
{
    if (!ArgumentsValid(key, filePath, __func__))
        return -1.0;
    return DoubleOf(IniFile(FromLocal8(filePath), IniFile::Codec::Utf8), key);
}

QString GetNoteCfgString(const char *key, const char *filePath)
{
    if (!ArgumentsValid(key, filePath, __func__))
        return QString();
    return StringOf(IniFile(FromLocal8(filePath), IniFile::Codec::System), key);
}

int NoteCfgValue(const IniFile &ini, const char *key)
{
    return key ? IntOf(ini, key) : -1;
}

QString NoteCfgString(const IniFile &ini, const char *key)
{
    return key ? StringOf(ini, key) : QString();
}

// m_valid depends only on the path being non-null. The bytes are read here, but they are parsed
// only when the first key is asked for.
NoteCfgFile::NoteCfgFile(const char *filePath) : m_valid(filePath != nullptr)
{
    if (!m_valid)
        return;
    ReadDataFile(FromLocal8(filePath), &m_bytes);
}

NoteCfgFile::~NoteCfgFile() = default;

const IniFile &NoteCfgFile::utf8() const
{
    if (!m_utf8) {
        m_utf8.reset(new IniFile());
        m_utf8->parse(Utf8Codec()->toUnicode(m_bytes));
    }
    return *m_utf8;
}

// Comparing codec ids lets both readers share one parse when the system codec is UTF-8; m_local8
// then stays unset.
const IniFile &NoteCfgFile::local8() const
{
    QTextCodec *codec = SystemCodec();
    if (codec->mibEnum() == Utf8Codec()->mibEnum())
        return utf8();
    if (!m_local8) {
        m_local8.reset(new IniFile());
        m_local8->parse(codec->toUnicode(m_bytes));
    }
    return *m_local8;
}

int NoteCfgFile::value(const char *key) const
{
    if (!ArgumentsValid(key, m_valid ? "" : nullptr, "GetNoteCfgValue"))
        return -1;
    return IntOf(utf8(), key);
}

double NoteCfgFile::doubleValue(const char *key) const
{
    if (!ArgumentsValid(key, m_valid ? "" : nullptr, "GetNoteCfgDoubleValue"))
        return -1.0;
    return DoubleOf(utf8(), key);
}

QString NoteCfgFile::string(const char *key) const
{
    if (!ArgumentsValid(key, m_valid ? "" : nullptr, "GetNoteCfgString"))
        return QString();
    return StringOf(local8(), key);
}
