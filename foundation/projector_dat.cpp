#include "foundation/projector_dat.h"

#include <QFileInfo>
#include <QTextCodec>
#include <cstring>

#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/guarded_file.h"
#include "foundation/ini_file.h"
#include "foundation/note_cfg.h"
#include "foundation/text_codec.h"

const char *const kProjectorDatName = "projector.dat";

namespace {

constexpr const char *kFn = "ReadProjectorDat";

const char *const kCodeKeys[PROJECTOR_CMD_NUM] = {"PowerOff",      "PowerOn",       "RGBInput",  "HDMInput",
                                                  "StandbyNormal", "StandbySaving", "ECONormal", "ECOECO"};
const int kCodeTexts[PROJECTOR_CMD_NUM] = {PJT_TEXT_POWER_OFF,  PJT_TEXT_POWER_ON,       PJT_TEXT_RGB_INPUT,
                                           PJT_TEXT_HDM_INPUT,  PJT_TEXT_STANDBY_NORMAL, PJT_TEXT_STANDBY_SAVING,
                                           PJT_TEXT_ECO_NORMAL, PJT_TEXT_ECO_ECO};

QByteArray Key(int n, const char *name)
{
    return QByteArray::number(n) + '/' + name;
}

int Missing(const QByteArray &key)
{
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "no %s in %s", key.constData(), kProjectorDatName);
    return -1;
}

unsigned char HexByte(const QString &text)
{
    bool ok = false;
    const uint v = text.toUInt(&ok, 16);
    return ok ? static_cast<unsigned char>(v & 0xFF) : 0;
}

} // namespace

const char *ProjectorCodeKey(int command)
{
    return command >= 0 && command < PROJECTOR_CMD_NUM ? kCodeKeys[command] : "";
}

int ProjectorCodeText(int command)
{
    return command >= 0 && command < PROJECTOR_CMD_NUM ? kCodeTexts[command] : PJT_TEXT_POWER_ON;
}

bool ProjectorName_Set(PROJECTORINFO *info, const QString &name)
{
    std::memset(info->name, 0, sizeof info->name);
    QString text = name;
    QByteArray bytes = SystemCodec()->fromUnicode(text);
    bool whole = true;
    while (bytes.size() > PROJECTOR_NAME_LEN - 1) {
        whole = false;
        text.chop(text.size() > 1 && text.at(text.size() - 1).isLowSurrogate() ? 2 : 1);
        bytes = SystemCodec()->fromUnicode(text);
    }
    std::memcpy(info->name, bytes.constData(), static_cast<size_t>(bytes.size()));
    return whole;
}

QString ProjectorName_Get(const PROJECTORINFO &info)
{
    return SystemCodec()->toUnicode(info.name, static_cast<int>(strnlen(info.name, sizeof info.name)));
}

bool ProjectorInfo_Same(const PROJECTORINFO &a, const PROJECTORINFO &b)
{
    if (std::memcmp(a.name, b.name, sizeof a.name) != 0 || std::memcmp(a.serial, b.serial, sizeof a.serial) != 0 ||
        std::memcmp(a.cmd, b.cmd, sizeof a.cmd) != 0)
        return false;
    for (int i = 0; i < PROJECTOR_TEXT_NUM; ++i)
        if (a.text[i] != b.text[i])
            return false;
    return true;
}

int ProjectorCode_Pieces(const QString &code)
{
    const QString trimmed = code.trimmed();
    return trimmed.isEmpty() ? 0 : trimmed.count(QLatin1Char(' ')) + 1;
}

int ReadProjectorDat(PROJECTORINFO *table, int *count)
{
    return ReadProjectorFile(FromLocal8(g_szConfigPath) + QLatin1Char('/') + QLatin1String(kProjectorDatName), table,
                             count);
}

QTextCodec *ProjectorDatCodec(const QByteArray &bytes)
{
    QTextCodec *local = SystemCodec();
    if (local->mibEnum() != Utf8Codec()->mibEnum())
        return local;
    QTextCodec::ConverterState state;
    Utf8Codec()->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars == 0 && state.remainingChars == 0)
        return local;
    static QTextCodec *const gbk = QTextCodec::codecForName("GBK");
    return gbk ? gbk : local;
}

int ReadProjectorFile(const QString &path, PROJECTORINFO *table, int *count)
{
    if (!table || !count)
        return -1;
    const QFileInfo info(path);
    if (!info.isFile()) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "file:%s not exists", path.toLocal8Bit().constData());
        return -1;
    }
    // A file refused as unreadable or oversized reads as one without models.
    QByteArray bytes;
    ReadDataFile(path, &bytes);
    return ParseProjectorDat(bytes, table, count);
}

int ParseProjectorDat(const QByteArray &bytes, PROJECTORINFO *table, int *count)
{
    if (!table || !count)
        return -1;
    *count = 0;
    // One parse per codec for all 32 entries: the texts in the file's
    // encoding, the baud rate (digits only) as UTF-8.
    QTextCodec *codec = ProjectorDatCodec(bytes);
    const NoteCfgFile note(bytes, codec);
    IniFile raw;
    raw.parse(codec->toUnicode(bytes));

    for (int n = 1; n <= PROJECTOR_MAX_NUM; ++n) {
        PROJECTORINFO entry;
        const QByteArray nameKey = Key(n, "Name");
        const QString name = note.string(nameKey.constData());
        if (name.isEmpty()) {
            table[n - 1] = entry;
            return Missing(nameKey);
        }
        ProjectorName_Set(&entry, name);

        struct {
            const char *key;
            int text;
        } const serialKeys[] = {
            {"CheckBit", PJT_TEXT_CHECK_BIT}, {"LenBit", PJT_TEXT_LEN_BIT}, {"StopBit", PJT_TEXT_STOP_BIT}};
        for (int i = 0; i < 3; ++i) {
            const QByteArray key = Key(n, serialKeys[i].key);
            const QString text = note.string(key.constData());
            if (text.isEmpty()) {
                table[n - 1] = entry;
                return Missing(key);
            }
            entry.text[serialKeys[i].text] = text;
            entry.serial[1 + i] = HexByte(text);
        }
        entry.serial[0] = PROJECTOR_SERIAL_COUNT;

        const QByteArray baudKey = Key(n, "Baudrate");
        const int baud = note.value(baudKey.constData());
        if (baud == NOTE_CFG_MISSING || baud == NOTE_CFG_EMPTY) {
            table[n - 1] = entry;
            return Missing(baudKey);
        }
        entry.text[PJT_TEXT_BAUDRATE] = QString::number(baud);
        const unsigned int b = static_cast<unsigned int>(baud);
        entry.serial[4] = static_cast<unsigned char>(b & 0xFF);
        entry.serial[5] = static_cast<unsigned char>((b >> 8) & 0xFF);
        entry.serial[6] = static_cast<unsigned char>((b >> 16) & 0xFF);
        ++*count;

        for (int c = 0; c < PROJECTOR_CMD_NUM; ++c) {
            const QByteArray key = Key(n, kCodeKeys[c]);
            const QString text = raw.value(QString::fromLatin1(key));
            entry.text[kCodeTexts[c]] = text;
            // An empty code empties its slot: bytes of an earlier read never
            // go to the module under another model's name.
            ProjectorSlot_SetCode(entry.cmd[c], text);
            if (text.isEmpty())
                Missing(key);
        }
        table[n - 1] = entry;
    }
    return 0;
}
