/*
 * Reads projector.dat into a table of PROJECTORINFO records, and keeps the file as decoded lines
 * so that an editor finds keys where the reader does. ProjectorDatLines splits the bytes into
 * lines and decodes each one in a single codec, chosen after a first UTF-8 pass, then classifies
 * each line with IniFile::lineKind. ParseProjectorLines hands the non-blank lines to IniFile and
 * walks sections 1 to 32, filling the name, the serial bytes, the baud rate and the eight command
 * slots. ReadProjectorDat, ReadProjectorFile and ParseProjectorDat all end in ParseProjectorLines.
 */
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

// The function name put on every log line of this file, including those written by Missing.
constexpr const char *kFn = "ReadProjectorDat";

// kCodeKeys and kCodeTexts are both in ProjectorCommand order, so entry c of each describes the
// same command. The text slot is not the command index: power off is command 0 but text
// PJT_TEXT_POWER_OFF, which is 5.
const char *const kCodeKeys[PROJECTOR_CMD_NUM] = {"PowerOff",      "PowerOn",       "RGBInput",  "HDMInput",
                                                  "StandbyNormal", "StandbySaving", "ECONormal", "ECOECO"};
const int kCodeTexts[PROJECTOR_CMD_NUM] = {PJT_TEXT_POWER_OFF,  PJT_TEXT_POWER_ON,       PJT_TEXT_RGB_INPUT,
                                           PJT_TEXT_HDM_INPUT,  PJT_TEXT_STANDBY_NORMAL, PJT_TEXT_STANDBY_SAVING,
                                           PJT_TEXT_ECO_NORMAL, PJT_TEXT_ECO_ECO};

// The IniFile key of one entry of section [n]; for example, Key(3, "Name") gives "3/Name".
QByteArray Key(int n, const char *name)
{
    return QByteArray::number(n) + '/' + name;
}

// Logs the absent key and returns -1, so a caller can return Missing(key) as its own result.
int Missing(const QByteArray &key)
{
    WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "no %s in %s", key.constData(), kProjectorDatName);
    return -1;
}

// A text that is not hexadecimal gives 0; a larger value keeps only its low byte, so "1FF" (511)
// gives 0xFF.
unsigned char HexByte(const QString &text)
{
    bool ok = false;
    const uint v = text.toUInt(&ok, 16);
    return ok ? static_cast<unsigned char>(v & 0xFF) : 0;
}

} // namespace

const char *ProjectorCodeKey(int command)
{
    // A command outside 0..7 gives an empty key rather than reading past the table.
    return command >= 0 && command < PROJECTOR_CMD_NUM ? kCodeKeys[command] : "";
}

int ProjectorCodeText(int command)
{
    // A command outside 0..7 falls back to the power-on text slot.
    return command >= 0 && command < PROJECTOR_CMD_NUM ? kCodeTexts[command] : PJT_TEXT_POWER_ON;
}

// The name buffer is zeroed first, then the text is shortened one character at a time and encoded
// again until it fits in 63 bytes. The 64th byte therefore stays zero and no multibyte character
// is split; for example, a 70-byte ASCII name is chopped 7 times and the call returns false.
bool ProjectorName_Set(PROJECTORINFO *info, const QString &name)
{
    std::memset(info->name, 0, sizeof info->name);
    QString text = name;
    QByteArray bytes = SystemCodec()->fromUnicode(text);
    bool whole = true;
    while (bytes.size() > PROJECTOR_NAME_LEN - 1) {
        whole = false;
        // A low surrogate at the end is dropped together with its high surrogate, so half a pair
        // is never encoded.
        text.chop(text.size() > 1 && text.at(text.size() - 1).isLowSurrogate() ? 2 : 1);
        bytes = SystemCodec()->fromUnicode(text);
    }
    std::memcpy(info->name, bytes.constData(), static_cast<size_t>(bytes.size()));
    return whole;
}

QString ProjectorName_Get(const PROJECTORINFO &info)
{
    // strnlen stops at the 64-byte array, so a record with no zero byte still decodes only its own
    // bytes.
    return SystemCodec()->toUnicode(info.name, static_cast<int>(strnlen(info.name, sizeof info.name)));
}

bool ProjectorInfo_Same(const PROJECTORINFO &a, const PROJECTORINFO &b)
{
    // The whole arrays are compared, including the bytes after the name's terminator and after
    // each slot's count, so equal visible values with different trailing bytes count as different.
    // The QString texts are compared one by one, since they cannot be compared with memcmp.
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
    // One more than the number of blanks in the trimmed text, matching how ProjectorSlot_SetCode
    // splits it: "01 02  03" gives 4, because the double blank makes an empty token. An empty or
    // all-blank text gives 0.
    return trimmed.isEmpty() ? 0 : trimmed.count(QLatin1Char(' ')) + 1;
}

int ReadProjectorDat(PROJECTORINFO *table, int *count)
{
    // The configuration folder's path is decoded with the local code page before the file name is
    // appended.
    return ReadProjectorFile(FromLocal8(g_szConfigPath) + QLatin1Char('/') + QLatin1String(kProjectorDatName), table,
                             count);
}

namespace {

bool LocalIsUtf8()
{
    // The mib numbers are compared rather than the pointers, so two codec objects for UTF-8 still
    // count as the same.
    return SystemCodec()->mibEnum() == Utf8Codec()->mibEnum();
}

// Returns the local codec unless that codec is UTF-8 and some line failed to decode as UTF-8; in
// that case GBK is used when Qt provides it. The GBK lookup runs only once because of the static.
QTextCodec *GuessCodec(bool allUtf8)
{
    QTextCodec *local = SystemCodec();
    if (allUtf8 || !LocalIsUtf8())
        return local;
    static QTextCodec *const gbk = QTextCodec::codecForName("GBK");
    return gbk ? gbk : local;
}

QString Decode(QTextCodec *codec, const QByteArray &bytes, bool *valid = nullptr)
{
    // An empty input returns before *valid is set, so a Line's default utf8 of true stays.
    if (bytes.isEmpty())
        return QString();
    // A byte-order mark inside the file is text, as the reader has always
    // taken it: the decoder must not drop one at the start of a line.
    QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
    const QString text = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (valid)
        *valid = state.invalidChars == 0 && state.remainingChars == 0;
    return text;
}

QByteArray EolBytes(unsigned char eol)
{
    switch (eol) {
    // EolNone gives no bytes, so a last line without an end is written back without one.
    case ProjectorDatLines::EolLf: return QByteArrayLiteral("\n");
    case ProjectorDatLines::EolCrLf: return QByteArrayLiteral("\r\n");
    case ProjectorDatLines::EolCr: return QByteArrayLiteral("\r");
    default: return QByteArray();
    }
}

} // namespace

ProjectorDatLines::ProjectorDatLines(const QByteArray &bytes)
{
    static const char kBom[] = "\xEF\xBB\xBF";
    int at = 0;
    // Every byte-order mark in the leading run is skipped and kept in m_bom for bytes(). For
    // example, two marks followed by "[1]" give 6 bytes of m_bom and a first line of "[1]".
    while (bytes.size() - at >= 3 && std::memcmp(bytes.constData() + at, kBom, 3) == 0)
        at += 3;
    m_bom = bytes.left(at);
    // With room for the lines an edit adds: a file of millions of lines is
    // not moved for each.
    lines.reserve(static_cast<size_t>(bytes.count('\n')) + 64);
    // Where the encoding is guessed, the lines are read as UTF-8 first: that
    // is their text when every one of them is UTF-8. An empty line is blank
    // in any encoding.
    const bool guess = LocalIsUtf8();
    // When the local codec is UTF-8, the first pass decodes in UTF-8 and records each line's
    // validity. Otherwise the local codec is final, and the utf8 flags stay true.
    QTextCodec *first = guess ? Utf8Codec() : SystemCodec();
    bool allUtf8 = true;
    const char *const data = bytes.constData();
    while (at < bytes.size()) {
        const char *const nl = static_cast<const char *>(std::memchr(data + at, '\n', size_t(bytes.size() - at)));
        int end = nl ? int(nl - data) : bytes.size();
        // A "\r" directly before the "\n", or at the very end of the file, is split off into eol.
        // A lone "\r" inside a line stays in its bytes.
        const bool cr = end > at && data[end - 1] == '\r';
        Line l;
        l.eol = nl ? (cr ? EolCrLf : EolLf) : (cr ? EolCr : EolNone);
        if (cr)
            --end;
        // An empty line keeps its default text, kind 0 and utf8 of true, so it never counts
        // against UTF-8.
        if (end > at) {
            l.bytes = QByteArray(data + at, end - at);
            l.text = Decode(first, l.bytes, guess ? &l.utf8 : nullptr);
            l.kind = static_cast<unsigned char>(IniFile::lineKind(l.text));
            allUtf8 = allUtf8 && l.utf8;
        }
        lines.push_back(std::move(l));
        // A file ending in "\n" adds no empty last line, because the loop stops once at reaches
        // the size.
        at = nl ? int(nl - data) + 1 : bytes.size();
    }
    m_codec = GuessCodec(allUtf8);
    // The lines are decoded again only when the chosen encoding differs from the one used in the
    // first pass. When the local codec is not UTF-8, GuessCodec returns that codec, so the second
    // pass never runs.
    if (m_codec != first && m_codec->mibEnum() != first->mibEnum())
        for (Line &l : lines)
            if (!l.bytes.isEmpty()) {
                l.text = Decode(m_codec, l.bytes);
                l.kind = static_cast<unsigned char>(IniFile::lineKind(l.text));
            }
}

QByteArray ProjectorDatLines::bytes() const
{
    // Two bytes per line are reserved for the longest line end. Each line's bytes plus its
    // recorded end rebuild the input, so unedited lines give back the bytes they were built from.
    int size = m_bom.size();
    for (const Line &l : lines)
        size += l.bytes.size() + 2;
    QByteArray out;
    out.reserve(size);
    out += m_bom;
    for (const Line &l : lines) {
        out += l.bytes;
        out += EolBytes(l.eol);
    }
    return out;
}

ProjectorDatLines::Line ProjectorDatLines::line(const QByteArray &bytes, unsigned char eol) const
{
    Line l;
    l.bytes = bytes;
    l.eol = eol;
    // The UTF-8 check is made even though the text is decoded in m_codec, so that redecide() can
    // later see a new line that is not UTF-8.
    if (LocalIsUtf8())
        Decode(Utf8Codec(), bytes, &l.utf8);
    l.text = Decode(m_codec, bytes);
    l.kind = static_cast<unsigned char>(IniFile::lineKind(l.text));
    return l;
}

// Runs GuessCodec again over the current flags. For example, once the only line that is not UTF-8
// is replaced by a UTF-8 line, a file read as GBK returns to the local codec, and every non-empty
// line is decoded again.
bool ProjectorDatLines::redecide()
{
    bool allUtf8 = true;
    for (const Line &l : lines)
        allUtf8 = allUtf8 && l.utf8;
    QTextCodec *codec = GuessCodec(allUtf8);
    if (codec == m_codec)
        return false;
    m_codec = codec;
    for (Line &l : lines) {
        if (l.bytes.isEmpty())
            continue;
        l.text = Decode(m_codec, l.bytes);
        l.kind = static_cast<unsigned char>(IniFile::lineKind(l.text));
    }
    return true;
}

QTextCodec *ProjectorDatCodec(const QByteArray &bytes)
{
    // Splits and decodes the whole file only to learn which codec it chose.
    return ProjectorDatLines(bytes).codec();
}

int ReadProjectorFile(const QString &path, PROJECTORINFO *table, int *count)
{
    // With a null table or count, nothing is touched; with a missing file, *count is left as it
    // was.
    if (!table || !count)
        return -1;
    const QFileInfo info(path);
    if (!info.isFile()) {
        WriteDebugLog(LOG_GUI, kFn, LOG_LEVEL_NOTICE, "file:%s not exists", path.toLocal8Bit().constData());
        return -1;
    }
    // A file refused as unreadable or oversized reads as one without models.
    QByteArray bytes;
    // The result of ReadDataFile is not checked: if it leaves bytes empty, the parse below reports
    // section 1 as missing.
    ReadDataFile(path, &bytes);
    return ParseProjectorDat(bytes, table, count);
}

int ParseProjectorDat(const QByteArray &bytes, PROJECTORINFO *table, int *count)
{
    if (!table || !count)
        return -1;
    return ParseProjectorLines(ProjectorDatLines(bytes), table, count);
}

int ParseProjectorLines(const ProjectorDatLines &file, PROJECTORINFO *table, int *count)
{
    if (!table || !count)
        return -1;
    *count = 0;
    // One parse, in the file's encoding, for every key: the baud rate holds
    // digits only, which read alike in any encoding, but the lines around it
    // do not always split into sections alike, and the editor must find a
    // key where the reader does. Blank lines make no difference to what is
    // read: a file of them parses as fast as one without.
    std::vector<size_t> read;
    // Only the indices of non-blank lines are kept, and the IniFile callback maps its index i to
    // file.lines[read[i]].
    for (size_t i = 0; i < file.lines.size(); ++i)
        if (file.lines[i].kind != static_cast<unsigned char>(IniFile::LineKind::Blank))
            read.push_back(i);
    IniFile ini;
    ini.parseLines(static_cast<int>(read.size()), [&](int i) { return file.lines[read[static_cast<size_t>(i)]].text; });

    // On the first section that lacks its name, check, length or stop bit, or baud rate, the
    // partial entry is stored at table[n-1] and -1 is returned; later slots are left as they were.
    // For example, with sections 1 to 5 complete and no 6/Name, table[5] is a default entry,
    // *count is 5, and the result is -1.
    for (int n = 1; n <= PROJECTOR_MAX_NUM; ++n) {
        PROJECTORINFO entry;
        const QByteArray nameKey = Key(n, "Name");
        const QString name = NoteCfgString(ini, nameKey.constData());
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
            const QString text = NoteCfgString(ini, key.constData());
            if (text.isEmpty()) {
                table[n - 1] = entry;
                return Missing(key);
            }
            entry.text[serialKeys[i].text] = text;
            entry.serial[1 + i] = HexByte(text);
        }
        // Serial byte 0 is the count 6, bytes 1 to 3 are the check, length and stop bits, and
        // bytes 4 to 6 are the baud rate.
        entry.serial[0] = PROJECTOR_SERIAL_COUNT;

        const QByteArray baudKey = Key(n, "Baudrate");
        const int baud = NoteCfgValue(ini, baudKey.constData());
        // Only these two results count as absent; any other value is stored as the baud rate.
        if (baud == NOTE_CFG_MISSING || baud == NOTE_CFG_EMPTY) {
            table[n - 1] = entry;
            return Missing(baudKey);
        }
        // The text slot holds the number as formatted by QString::number, not the file's own text.
        entry.text[PJT_TEXT_BAUDRATE] = QString::number(baud);
        ProjectorSerial_SetBaud(entry.serial, baud);
        // The entry is counted as soon as its serial settings are complete; a missing code below
        // is only logged, and the loop goes on to the next section.
        ++*count;

        for (int c = 0; c < PROJECTOR_CMD_NUM; ++c) {
            const QByteArray key = Key(n, kCodeKeys[c]);
            // Codes are read with ini.value directly, so an absent key gives an empty text that
            // clears its slot.
            const QString text = ini.value(QString::fromLatin1(key));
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
