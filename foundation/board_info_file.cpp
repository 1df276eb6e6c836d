#include "foundation/board_info_file.h"

#include <QFileInfo>
#include <QString>
#include <climits>
#include <cstring>

#include "foundation/board_records.h"
#include "foundation/debug_log.h"
#include "foundation/ini_file.h"
#include "foundation/text_codec.h"

namespace {

// The text GetBoardInfoCfgString hands out; overwritten by its next call.
char g_szBoardInfoCfgText[BOARDINFO_FILE_TEXT_LEN];

// The path checks every reader starts with; false (after its log line) when
// there is nothing to read.
bool FileThere(const char *fn, const char *filePath, const char *notThereFormat)
{
    if (!filePath) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "pszBoardInfoDatPath == NULL");
        return false;
    }
    if (!QFileInfo(FromLocal8(filePath)).isFile()) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, notThereFormat, filePath);
        return false;
    }
    return true;
}

// One board-information file, read and parsed once for any number of keys.
class BoardInfoDoc {
public:
    explicit BoardInfoDoc(const char *filePath) : m_ini(FromLocal8(filePath), IniFile::Codec::Utf8) {}

    // The value of group/key up to its first "/", trimmed; "-1" when missing.
    QString text(int group, const char *key) const
    {
        QString v =
            m_ini.value(QString::number(group) + '/' + QString::fromLatin1(key ? key : ""), QStringLiteral("-1"));
        const int slash = v.indexOf('/');
        if (slash >= 0)
            v.truncate(slash);
        return v.trimmed();
    }

    const char *string(int group, const char *key) const
    {
        std::memset(g_szBoardInfoCfgText, 0, sizeof g_szBoardInfoCfgText);
        // A longer value is cut to the buffer; it never runs past it.
        CopyToBuffer(g_szBoardInfoCfgText, sizeof g_szBoardInfoCfgText, text(group, key));
        return g_szBoardInfoCfgText;
    }

    int value(int group, const char *key) const { return text(group, key).toInt(); } // 0 when not a number

    int hex(int group, const char *key, unsigned char *out) const
    {
        const QString t = text(group, key);
        bool ok = false;
        const ushort v = t.toUShort(&ok, 16);
        if (out)
            *out = static_cast<unsigned char>(v & 0xFF);
        if (!ok) {
            WriteDebugLog(LOG_GUI, "GetBoardInfoCfgCharHex", LOG_LEVEL_DETAIL, "(Num:%d)(%s)  %s toUShort() error",
                          group, key ? key : "", t.toLocal8Bit().constData());
            return BOARDINFO_FILE_NOT_HEX;
        }
        return 0;
    }

    // An integer key of the record; false (after the not-found line) when it
    // is missing, which ends the read.
    bool required(int group, const char *key, const char *filePath, int32_t *out) const
    {
        const int v = value(group, key);
        if (v == -1) {
            CfgBoardInfoError(group, key, filePath);
            return false;
        }
        *out = v;
        return true;
    }

    // A required key whose value must lie in lo..hi: BOARDINFO_FILE_OK with
    // the value stored, KEY_MISSING, or OUT_OF_RANGE (logged, named in
    // *refused, the field untouched).
    int ranged(int group, const char *key, const char *filePath, int lo, int hi, int32_t *out, QString *refused) const
    {
        int32_t v = 0;
        if (!required(group, key, filePath, &v))
            return BOARDINFO_FILE_KEY_MISSING;
        if (v < lo || v > hi) {
            WriteDebugLog(LOG_GUI, "GetBoardCommonInfo", LOG_LEVEL_NOTICE, "%d/%s=%d out of %d..%d in %s, refused",
                          group, key, v, lo, hi, filePath);
            if (refused)
                *refused = QString::fromLatin1(key) + '=' + QString::number(v);
            return BOARDINFO_FILE_OUT_OF_RANGE;
        }
        *out = v;
        return BOARDINFO_FILE_OK;
    }

    int optional(int group, const char *key, int missing) const
    {
        const int v = value(group, key);
        return v == -1 ? missing : v;
    }

    // Integer values read into byte fields keep their low 8 bits.
    uint8_t optionalByte(int group, const char *key, int missing) const
    {
        return static_cast<uint8_t>(optional(group, key, missing) & 0xFF);
    }

private:
    IniFile m_ini;
};

// Copies a text into a fixed field: at most width - 1 bytes and a terminator,
// the rest of the field zero, so the field always ends inside itself.
void CopyField(char *field, size_t width, const char *text)
{
    std::memset(field, 0, width);
    std::strncpy(field, text, width - 1);
}

} // namespace

const char *GetBoardInfoCfgString(int group, const char *key, const char *filePath)
{
    if (!FileThere("GetBoardInfoCfgString", filePath, "file: %s not exists"))
        return nullptr;
    return BoardInfoDoc(filePath).string(group, key);
}

int GetBoardInfoCfgValue(int group, const char *key, const char *filePath)
{
    if (!FileThere("GetBoardInfoCfgValue", filePath, "file:%s not exists"))
        return -1;
    return BoardInfoDoc(filePath).value(group, key);
}

int GetBoardInfoCfgCharHex(int group, const char *key, unsigned char *out, const char *filePath)
{
    if (!FileThere("GetBoardInfoCfgCharHex", filePath, "file:%s not exists"))
        return -1;
    return BoardInfoDoc(filePath).hex(group, key, out);
}

void CfgBoardInfoError(int group, const char *key, const char *filePath)
{
    static const char *const fn = "CfgBoardInfoError";
    if (!filePath) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "szBoardInfoDatPath == NULL");
        return;
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "%d/%s not found in %s", group, key ? key : "", filePath);
}

namespace {

// The keys every board has: hotkeys, and (but for the composite board of the
// first design) the screen and hotkey zones. BOARDINFO_FILE_OK, or the
// outcome of the first key that is missing or out of range.
int ReadLayoutKeys(const BoardInfoDoc &doc, int group, BOARDINFO *record, const char *filePath, bool emir,
                   QString *refused)
{
    struct Span {
        int lo, hi;
    };
    constexpr Span kAny{INT_MIN, INT_MAX}; // not a layout value: any number the file gives
    constexpr Span kStrip{0, BOARDINFO_STRIP_KEY_MAX};
    constexpr Span kSize{0, BOARDINFO_KEY_SIZE_MAX};
    constexpr Span kPosition{0, BOARDINFO_POSITION_MAX};
    const struct {
        const char *key;
        int32_t *field;
        bool screenOrZone; // not read for board type 7
        Span range;
    } required[] = {
        {"expresskey", &record->nExpressKey, false, kAny},
        {"lefthotkeynum", &record->nLeftHotkeyNum, false, kStrip},
        {"righthotkeynum", &record->nRightHotkeyNum, false, kStrip},
        {"bottomhotkeynum", &record->nBottomHotkeyNum, false, kStrip},
        {"hotkeywidth", &record->nHotkeyWidth, false, kSize},
        {"hotkeyheight", &record->nHotkeyHeight, false, kSize},
        {"hotkeyinterval", &record->nHotkeyInterval, false, kSize},
        {"hardkeynum", &record->nHardkeyNum, false, kAny},
        {"keytype", &record->nKeyType, false, kAny},
        {"SCRX0", &record->nScrX0, true, kPosition},
        {"SCRY0", &record->nScrY0, true, kPosition},
        {"SCRX1", &record->nScrX1, true, kPosition},
        {"SCRY1", &record->nScrY1, true, kPosition},
        {"hotLX0", &record->nHotLX0, true, kPosition},
        {"hotLY0", &record->nHotLY0, true, kPosition},
        {"hotLX1", &record->nHotLX1, true, kPosition},
        {"hotLY1", &record->nHotLY1, true, kPosition},
        {"hotRX0", &record->nHotRX0, true, kPosition},
        {"hotRY0", &record->nHotRY0, true, kPosition},
        {"hotRX1", &record->nHotRX1, true, kPosition},
        {"hotRY1", &record->nHotRY1, true, kPosition},
        {"hotBX0", &record->nHotBX0, true, kPosition},
        {"hotBY0", &record->nHotBY0, true, kPosition},
        {"hotBX1", &record->nHotBX1, true, kPosition},
        {"hotBY1", &record->nHotBY1, true, kPosition},
    };
    for (const auto &r : required) {
        if (r.screenOrZone && emir)
            continue;
        const int rc = doc.ranged(group, r.key, filePath, r.range.lo, r.range.hi, r.field, refused);
        if (rc != BOARDINFO_FILE_OK)
            return rc;
    }
    return BOARDINFO_FILE_OK;
}

// The keys of the extended record: the no-driver mapping, the pins, and the
// extra parameters.
void ReadExtendedKeys(const BoardInfoDoc &doc, int group, BOARDINFO *record)
{
    static const char *const fn = "GetBoardCommonInfo";
    int maxPoints = doc.value(group, "maxpoints");
    if (maxPoints == -1)
        maxPoints = doc.optional(group, "maxpointsnum", 0);
    record->nMaxPoints = maxPoints;
    record->nMirroring = doc.optional(group, "mirroring", 0);
    record->nNoDriverKx = doc.optional(group, "nodriverkx", 4096);
    record->nNoDriverKy = doc.optional(group, "nodriverky", 4096);
    record->nNoDriverXOff = doc.optional(group, "nodriverxoff", 0);
    record->nNoDriverYOff = doc.optional(group, "nodriveryoff", 0);
    record->ucNlPort = doc.optionalByte(group, "nlport", 0x42);
    record->ucNlPin = doc.optionalByte(group, "nlpin", 5);
    record->ucI2cType = doc.optionalByte(group, "i2ctype", 1);
    record->ucSclPort = doc.optionalByte(group, "sclport", 0x42);
    record->ucSclPin = doc.optionalByte(group, "sclpin", 6);
    record->ucSdaPort = doc.optionalByte(group, "sdaport", 0x42);
    record->ucSdaPin = doc.optionalByte(group, "sdapin", 7);
    record->ucGesSupport = static_cast<uint8_t>(record->nSupportGes & 0xFF);
    record->nGesStartY2 = record->nGesStartY;
    record->nGesEndY2 = record->nGesEndY;
    record->ucSinPort = doc.optionalByte(group, "sinport", 0x43);
    record->ucSinPin = doc.optionalByte(group, "sinpin", 10);
    record->ucAckPort = doc.optionalByte(group, "ackport", 0x43);
    record->ucAckPin = doc.optionalByte(group, "ackpin", 11);
    record->ucLedPort = doc.optionalByte(group, "ledport", 0x42);
    record->ucLedPin = doc.optionalByte(group, "ledpin", 2);
    record->ucPenSupport = doc.optionalByte(group, "supportpen", 1);
    record->ucPenReserve = doc.optionalByte(group, "penreserve", 255);
    // The count comes from the file; the record has room for this many bytes.
    int extra = doc.optional(group, "extranum", 0);
    if (extra < 0 || extra > BOARDINFO_EXTRA_PARM_NUM) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "extranum(%d) out of 0..%d", extra, BOARDINFO_EXTRA_PARM_NUM);
        extra = extra < 0 ? 0 : BOARDINFO_EXTRA_PARM_NUM;
    }
    record->nExtraGenParmNum = extra;
    for (int i = 0; i < extra; ++i) {
        const QByteArray key = "P" + QByteArray::number(i);
        record->aucExtraGenParm[i] = doc.optionalByte(group, key.constData(), 0);
    }
}

} // namespace

int GetBoardCommonInfo(int group, BOARDINFO *record, const char *filePath, bool extended, QString *refused)
{
    static const char *const fn = "GetBoardCommonInfo";
    if (!record) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "pstBoardInfo == NULL");
        return BOARDINFO_FILE_NO_FILE;
    }
    if (!filePath) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "pszBoardInfoDatPath == NULL");
        return BOARDINFO_FILE_NO_FILE;
    }
    const struct {
        const char *key;
        char *field;
        size_t width;
    } texts[] = {
        {"subtype", record->acSubType, sizeof record->acSubType},
        {"serialnum", record->acSerialNum, sizeof record->acSerialNum},
        {"bomno", record->acBomNo, sizeof record->acBomNo},
    };
    for (const auto &t : texts) {
        if (!GetBoardInfoCfgString(group, t.key, filePath)) {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "GetBoardInfoCfgString() == NULL");
            return BOARDINFO_FILE_NO_FILE;
        }
    }
    const BoardInfoDoc doc(filePath);
    for (const auto &t : texts)
        CopyField(t.field, t.width, doc.string(group, t.key));

    if (!doc.required(group, "boardtype", filePath, &record->nBoardType))
        return BOARDINFO_FILE_KEY_MISSING;
    const bool emir = record->nBoardType == BOARD_TYPE_EMIR;
    const int layout = ReadLayoutKeys(doc, group, record, filePath, emir, refused);
    if (layout != BOARDINFO_FILE_OK)
        return layout;

    record->nSpecialKey = doc.optional(group, "specialkey", 0);
    if (record->nSpecialKey == 1) {
        static const char *const keys[BOARDINFO_SPECIAL_KEY_NUM] = {
            "leftk0", "leftk1", "leftk2", "rightk0", "rightk1", "rightk2", "bottomk0", "bottomk1", "bottomk2",
        };
        for (int i = 0; i < BOARDINFO_SPECIAL_KEY_NUM; ++i) {
            // A value that is not hexadecimal leaves 0 and the read goes on.
            doc.hex(group, keys[i], &record->aucSpecialKey[i]);
        }
    }
    const auto counted = [&](const char *key) {
        const int v = doc.value(group, key);
        if (v != -1)
            return v;
        CfgBoardInfoError(group, key, filePath);
        return 0;
    };
    record->nParmNum = counted("parmnum");
    if (emir)
        record->nParmNum2 = counted("parmnum2");
    static const char *const gains[4] = {"bottomGain", "rightGain", "topGain", "leftGain"};
    for (int i = 0; i < 4; ++i)
        record->anGain[i] = doc.optional(group, gains[i], -1);
    record->nSupportGes = doc.optional(group, "supportges", 0);
    record->nGesStartY = doc.optional(group, "gesstartY", 0);
    record->nGesEndY = doc.optional(group, "gesendy", 0);
    if (!extended)
        return BOARDINFO_FILE_OK;

    ReadExtendedKeys(doc, group, record);
    return BOARDINFO_FILE_OK;
}
