#include "settings/projector_file.h"

#include <QFileInfo>
#include <QRegExp>
#include <QTextCodec>
#include <cstring>
#include <vector>

#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/guarded_file.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "foundation/text_codec.h"
#include "foundation/user_notice.h"

PROJECTORINFO g_stProjectorInfo[PROJECTOR_MAX_NUM];
int g_nValidPjtNum = 0;

const int kProjectorBauds[PROJECTOR_BAUD_NUM] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 128000, 256000};
const char *const kProjectorParities[3] = {"0x00", "0x80", "0xC0"};

namespace {

constexpr int kProjectorModelId = 764;
constexpr int kPleaseChooseId = 769;
constexpr int kBaudrateId = 762;
constexpr int kParityId = 763;
constexpr int kMustNotBeEmptyId = 599;
constexpr int kNotHexBytesId = 923; // ": hexadecimal bytes 00 to FF separated by blanks"
constexpr int kNoSlashId = 924;     // ": must not contain \"/\""
constexpr int kTooLongId = 925;     // ": too long"
constexpr int kTypeANameId = 927;   // ": type a name for a new model"

// The file's keys in the order the editor writes them.
const int kWriteOrder[PROJECTOR_CMD_NUM] = {PJT_POWER_ON,       PJT_POWER_OFF,      PJT_RGB_INPUT,  PJT_HDM_INPUT,
                                            PJT_STANDBY_NORMAL, PJT_STANDBY_SAVING, PJT_ECO_NORMAL, PJT_ECO_ECO};

QString T(int id)
{
    return GetLangStr(id);
}

// projector.dat as lines of bytes. A write changes only the lines of the
// model it edits and the section headers it renumbers: every other byte stays
// as it was (names in the file's own encoding, hand-made spacing, comments,
// values the editor has no field for). Lines are recognised as the reader
// recognises them, on their text in the file's encoding.
class RawProjectorFile {
public:
    explicit RawProjectorFile(const QByteArray &bytes) : m_codec(ProjectorDatCodec(bytes))
    {
        QByteArray body = bytes;
        if (body.startsWith("\xEF\xBB\xBF")) {
            m_bom = body.left(3);
            body.remove(0, 3);
        }
        const QList<QByteArray> rows = body.split('\n');
        for (int i = 0; i < rows.size(); ++i) {
            const bool last = i == rows.size() - 1;
            if (last && rows[i].isEmpty())
                break; // the final line end
            Line l;
            l.text = rows[i];
            if (!last)
                l.eol = "\n";
            if (l.text.endsWith('\r')) {
                l.text.chop(1);
                l.eol.prepend('\r');
            }
            m_lines.push_back(l);
        }
        m_eol = !m_lines.empty() && m_lines.front().eol == "\r\n" ? QByteArray("\r\n") : QByteArray("\n");
    }

    QTextCodec *codec() const { return m_codec; }

    QByteArray bytes() const
    {
        QByteArray out = m_bom;
        for (const Line &l : m_lines)
            out += l.text + l.eol;
        return out;
    }

    // Whether the file's encoding holds text unchanged.
    bool canHold(const QString &text) const
    {
        QTextCodec::ConverterState state;
        const QByteArray b = m_codec->fromUnicode(text.constData(), text.size(), &state);
        return state.invalidChars == 0 && m_codec->toUnicode(b) == text;
    }

    bool hasKey(int n, const QString &key) const { return findEntry(n, key) >= 0; }

    bool hasSection(int n) const
    {
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (isHeader(i, n))
                return true;
        return false;
    }

    // Every part of section n, with its header.
    void removeSection(int n)
    {
        std::vector<Line> kept;
        bool inside = false;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            QString name;
            if (header(i, &name))
                inside = isNamed(name, n);
            if (!inside)
                kept.push_back(m_lines[i]);
        }
        m_lines.swap(kept);
    }

    void renameSection(int from, int to)
    {
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (!isHeader(i, from))
                continue;
            QByteArray &t = m_lines[i].text;
            const int open = t.indexOf('[');
            const int close = t.lastIndexOf(']');
            t = t.left(open + 1) + QByteArray::number(to) + t.mid(close);
        }
    }

    // Sets key of section n: its line keeps everything up to the value; a
    // missing key goes after the section's last entry.
    void setValue(int n, const QString &key, const QString &value)
    {
        const QByteArray v = m_codec->fromUnicode(IniFile::quoteIfNeeded(value));
        const int at = findEntry(n, key);
        if (at >= 0) {
            QByteArray &t = m_lines[static_cast<size_t>(at)].text;
            int from = t.indexOf('=') + 1;
            while (from < t.size() && (t[from] == ' ' || t[from] == '\t'))
                ++from;
            t = t.left(from) + v;
            return;
        }
        int after = -1;
        bool inside = false;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            QString name;
            if (header(i, &name)) {
                inside = isNamed(name, n);
                if (inside && after < 0)
                    after = static_cast<int>(i);
            } else if (inside && isEntry(i)) {
                after = static_cast<int>(i);
            }
        }
        insertAfter(after, m_codec->fromUnicode(key) + '=' + v);
    }

    // A new section at the end, after a blank line.
    void appendSection(int n)
    {
        if (!m_lines.empty() && !m_codec->toUnicode(m_lines.back().text).trimmed().isEmpty())
            insertAfter(static_cast<int>(m_lines.size()) - 1, QByteArray());
        insertAfter(static_cast<int>(m_lines.size()) - 1, '[' + QByteArray::number(n) + ']');
    }

private:
    struct Line {
        QByteArray text; // without its line end
        QByteArray eol;  // "\n", "\r\n" or nothing on an unended last line
    };

    // The value as the settings files write it (quoted where the reader
    // would otherwise change it).

    static bool isNamed(const QString &name, int n) { return name == QString::number(n); }

    bool header(size_t i, QString *name) const
    {
        const QString t = m_codec->toUnicode(m_lines[i].text).trimmed();
        if (t.size() < 2 || !t.startsWith('[') || !t.endsWith(']'))
            return false;
        *name = t.mid(1, t.size() - 2).trimmed();
        return true;
    }

    bool isHeader(size_t i, int n) const
    {
        QString name;
        return header(i, &name) && isNamed(name, n);
    }

    bool isEntry(size_t i) const
    {
        const QString t = m_codec->toUnicode(m_lines[i].text).trimmed();
        return !t.startsWith(';') && !t.startsWith('#') && t.indexOf('=') > 0;
    }

    // The first line of key in section n, as the reader takes it.
    int findEntry(int n, const QString &key) const
    {
        bool inside = false;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            QString name;
            if (header(i, &name)) {
                inside = isNamed(name, n);
            } else if (inside && isEntry(i)) {
                const QString t = m_codec->toUnicode(m_lines[i].text).trimmed();
                if (t.left(t.indexOf('=')).trimmed().compare(key, Qt::CaseInsensitive) == 0)
                    return static_cast<int>(i);
            }
        }
        return -1;
    }

    void insertAfter(int at, const QByteArray &text)
    {
        Line l;
        l.text = text;
        if (at < 0) {
            l.eol = m_eol;
            m_lines.insert(m_lines.begin(), l);
            return;
        }
        Line &before = m_lines[static_cast<size_t>(at)];
        if (before.eol.isEmpty())
            before.eol = m_eol; // an unended last line ends now
        l.eol = before.eol;
        m_lines.insert(m_lines.begin() + at + 1, l);
    }

    QTextCodec *m_codec;
    QByteArray m_bom;
    QByteArray m_eol;
    std::vector<Line> m_lines;
};

QByteArray NameBytes(const QString &name)
{
    PROJECTORINFO p;
    ProjectorName_Set(&p, name);
    return QByteArray(p.name, PROJECTOR_NAME_LEN);
}

// Index of the model of that name among the first count entries, or -1.
int FindModel(const PROJECTORINFO *table, int count, const QByteArray &name)
{
    for (int i = 0; i < count; ++i)
        if (std::memcmp(table[i].name, name.constData(), PROJECTOR_NAME_LEN) == 0)
            return i;
    return -1;
}

bool Exists(const QString &path, const char *fn)
{
    if (QFileInfo(path).isFile())
        return true;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "%s not exits", path.toLocal8Bit().constData());
    return false;
}

// The file's bytes; false (and logged) when it cannot be read whole.
bool ReadWhole(const QString &path, QByteArray *bytes, const char *fn)
{
    if (ReadDataFile(path, bytes))
        return true;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "read %s failed", path.toLocal8Bit().constData());
    return false;
}

ProjectorWrite WriteBack(const QString &path, const QByteArray &before, const RawProjectorFile &raw, const char *fn)
{
    const QByteArray after = raw.bytes();
    if (after == before)
        return ProjectorWrite::Ok;
    ConfigDirHideSet(g_szConfigPath, 0);
    QString why;
    const bool ok = WriteFileWhole(path, after, &why, true);
    ConfigDirHideSet(g_szConfigPath, 1);
    if (ok)
        return ProjectorWrite::Ok;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "write %s failed", path.toLocal8Bit().constData());
    NoticeToUser((QStringLiteral("the settings could not be saved to ") + path + QStringLiteral(" (") + why +
                  QStringLiteral("); the file keeps its previous contents"))
                     .toLocal8Bit()
                     .toStdString(),
                 kStrSaveFailed, {path, why});
    return ProjectorWrite::Unwritable;
}

bool IsHexBytes(const QString &code)
{
    static const QRegExp piece(QStringLiteral("(0[xX])?[0-9A-Fa-f]{1,2}"));
    const QString s = code.simplified();
    if (s.isEmpty())
        return true;
    for (const QString &p : s.split(QLatin1Char(' ')))
        if (!piece.exactMatch(p))
            return false;
    return true;
}

} // namespace

int ProjectorBaudIndex(const PROJECTORINFO &info)
{
    const int baud = info.serial[4] | (info.serial[5] << 8) | (info.serial[6] << 16);
    for (int b = 0; b < PROJECTOR_BAUD_NUM; ++b)
        if (kProjectorBauds[b] == baud)
            return b + 1;
    return 0;
}

int ProjectorParityIndex(const PROJECTORINFO &info)
{
    for (int p = 0; p < 3; ++p)
        if (info.serial[1] == QString::fromLatin1(kProjectorParities[p]).toUInt(nullptr, 16))
            return p + 1;
    return 0;
}

QString ProjectorDatPath()
{
    return FromLocal8(g_szConfigPath) + QLatin1Char('/') + QLatin1String(kProjectorDatName);
}

QString ProjectorCodeLabel(int command)
{
    static const char *const labels[PROJECTOR_CMD_NUM] = {"Power Off",  "Power On",       "RGB Input",
                                                          "HDMI Input", "Standby Normal", "Standby Saving",
                                                          "ECO Normal", "ECO ECO"};
    return command >= 0 && command < PROJECTOR_CMD_NUM ? QLatin1String(labels[command]) : QString();
}

QString ProjectorForm_Check(const ProjectorForm &form, const QString &placeholder)
{
    const QString name = form.name.trimmed();
    if (name.isEmpty())
        return T(kProjectorModelId) + T(kMustNotBeEmptyId);
    if (name == placeholder.trimmed())
        return T(kProjectorModelId) + T(kTypeANameId);
    // The reader cuts a name at "/" and at 63 bytes: such a name would come
    // back as another, and a later save would add the model again.
    if (name.contains(QLatin1Char('/')))
        return T(kProjectorModelId) + T(kNoSlashId);
    if (SystemCodec()->fromUnicode(name).size() > PROJECTOR_NAME_LEN - 1)
        return T(kProjectorModelId) + T(kTooLongId);
    if (!form.keepBaud && (form.baudIndex < 1 || form.baudIndex > PROJECTOR_BAUD_NUM))
        return T(kPleaseChooseId) + T(kBaudrateId);
    if (!form.keepParity && (form.parityIndex < 1 || form.parityIndex > 3))
        return T(kPleaseChooseId) + T(kParityId);
    // A code of blanks is as empty as no code.
    for (int c : {PJT_POWER_ON, PJT_POWER_OFF})
        if (form.code[c].simplified().isEmpty())
            return ProjectorCodeLabel(c) + T(kMustNotBeEmptyId);
    // Anything but a byte would reach the projector as 0.
    for (int c : kWriteOrder)
        if (!IsHexBytes(form.code[c]))
            return ProjectorCodeLabel(c) + T(kNotHexBytesId);
    return QString();
}

QStringList ProjectorForm_Clamped(const ProjectorForm &form)
{
    QStringList out;
    for (int c : kWriteOrder)
        if (ProjectorCode_Pieces(form.code[c]) > PROJECTOR_SLOT_MAX_BYTES)
            out << ProjectorCodeLabel(c);
    return out;
}

QStringList ProjectorInfo_Clamped(const PROJECTORINFO &info)
{
    QStringList out;
    for (int c : kWriteOrder)
        if (ProjectorCode_Pieces(info.text[ProjectorCodeText(c)]) > PROJECTOR_SLOT_MAX_BYTES)
            out << ProjectorCodeLabel(c);
    return out;
}

ProjectorWrite ProjectorDat_Save(const QString &path, const ProjectorForm &form, const PROJECTORINFO *known,
                                 int *section)
{
    static const char *const fn = "projectorCodeEdit::on_pushButtonSave_clicked";
    if (!Exists(path, fn))
        return ProjectorWrite::Missing;
    QByteArray bytes;
    if (!ReadWhole(path, &bytes, fn))
        return ProjectorWrite::Unwritable;
    static PROJECTORINFO fresh[PROJECTOR_MAX_NUM];
    int count = 0;
    ParseProjectorDat(bytes, fresh, &count);

    const QString name = form.name.trimmed();
    const int i = FindModel(fresh, count, NameBytes(name));
    int n;
    if (i >= 0) {
        if (!known || !ProjectorInfo_Same(*known, fresh[i]))
            return ProjectorWrite::Changed;
        n = i + 1;
    } else {
        if (known)
            return ProjectorWrite::Changed;
        if (count >= PROJECTOR_MAX_NUM)
            return ProjectorWrite::Full;
        n = count + 1;
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  nIndex:%d", n);

    // Only a stored model has a value to keep.
    const bool keepBaud = form.keepBaud && i >= 0;
    const bool keepParity = form.keepParity && i >= 0;
    if ((!keepBaud && (form.baudIndex < 1 || form.baudIndex > PROJECTOR_BAUD_NUM)) ||
        (!keepParity && (form.parityIndex < 1 || form.parityIndex > 3)))
        return ProjectorWrite::Changed;

    RawProjectorFile raw(bytes);
    const QString checkBit = keepParity ? QString() : QLatin1String(kProjectorParities[form.parityIndex - 1]);
    const int baud = keepBaud ? 0 : kProjectorBauds[form.baudIndex - 1];
    if (i >= 0) {
        // The stored model keeps its Name line (the typed name is its name),
        // LenBit and StopBit (the form has no field for them), and every
        // value the form leaves as it is, byte for byte.
        const PROJECTORINFO &stored = fresh[i];
        if (!keepParity && ProjectorParityIndex(stored) != form.parityIndex)
            raw.setValue(n, QStringLiteral("CheckBit"), checkBit);
        if (!keepBaud && ProjectorBaudIndex(stored) != form.baudIndex)
            raw.setValue(n, QStringLiteral("Baudrate"), QString::number(baud));
        for (int c : kWriteOrder) {
            const QString key = QLatin1String(ProjectorCodeKey(c));
            const QString code = form.code[c].simplified();
            if (!raw.hasKey(n, key) || stored.text[ProjectorCodeText(c)] != code)
                raw.setValue(n, key, code);
        }
    } else {
        // A new name goes into the file in the file's own encoding; one that
        // encoding cannot hold would read back as another name.
        if (!raw.canHold(name)) {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "name %s not in the encoding %s of %s",
                          name.toLocal8Bit().constData(), raw.codec()->name().constData(),
                          path.toLocal8Bit().constData());
            return ProjectorWrite::Unencodable;
        }
        if (!raw.hasSection(n))
            raw.appendSection(n);
        raw.setValue(n, QStringLiteral("Name"), name);
        raw.setValue(n, QStringLiteral("CheckBit"), checkBit);
        // The module's serial slot takes only the parity from the editor.
        raw.setValue(n, QStringLiteral("LenBit"), QStringLiteral("0x00"));
        raw.setValue(n, QStringLiteral("StopBit"), QStringLiteral("0x00"));
        raw.setValue(n, QStringLiteral("Baudrate"), QString::number(baud));
        for (int c : kWriteOrder)
            raw.setValue(n, QLatin1String(ProjectorCodeKey(c)), form.code[c].simplified());
    }
    const ProjectorWrite rc = WriteBack(path, bytes, raw, fn);
    if (rc == ProjectorWrite::Ok && section)
        *section = n;
    return rc;
}

ProjectorWrite ProjectorDat_Delete(const QString &path, const PROJECTORINFO &known, int *section)
{
    static const char *const fn = "projectorCodeEdit::on_pushButtonDelete_clicked";
    if (!Exists(path, fn))
        return ProjectorWrite::Missing;
    QByteArray bytes;
    if (!ReadWhole(path, &bytes, fn))
        return ProjectorWrite::Unwritable;
    static PROJECTORINFO fresh[PROJECTOR_MAX_NUM];
    int count = 0;
    ParseProjectorDat(bytes, fresh, &count);
    const int i = FindModel(fresh, count, QByteArray(known.name, PROJECTOR_NAME_LEN));
    if (i < 0 || !ProjectorInfo_Same(known, fresh[i]))
        return ProjectorWrite::Changed;
    const int s = i + 1;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  currentIndex:%d, ValidPjtNum:%d", s, count);

    // The models behind the deleted one move one section down as they stand
    // in the file: only their headers change.
    RawProjectorFile raw(bytes);
    raw.removeSection(s);
    for (int k = s + 1; k <= count; ++k)
        raw.renameSection(k, k - 1);
    const ProjectorWrite rc = WriteBack(path, bytes, raw, fn);
    if (rc == ProjectorWrite::Ok && section)
        *section = s;
    return rc;
}
