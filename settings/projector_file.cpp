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

// projector.dat as the reader takes it (ProjectorDatLines). A write changes
// only the lines of the model it edits and the section headers it renumbers:
// every other byte stays as it was (names in the file's own encoding,
// hand-made spacing, comments, values the editor has no field for). Lines
// are found by what the reader makes of them.
class RawProjectorFile {
public:
    explicit RawProjectorFile(ProjectorDatLines &file) : m_file(file), m_lines(file.lines)
    {
        for (const Line &l : m_lines)
            if (l.eol == ProjectorDatLines::EolLf || l.eol == ProjectorDatLines::EolCrLf) {
                m_eol = l.eol;
                break;
            }
    }

    QTextCodec *codec() const { return m_file.codec(); }

    // Whether the file's encoding holds text unchanged.
    bool canHold(const QString &text) const
    {
        QTextCodec::ConverterState state;
        const QByteArray b = codec()->fromUnicode(text.constData(), text.size(), &state);
        return state.invalidChars == 0 && codec()->toUnicode(b) == text;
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
        size_t kept = 0;
        bool inside = false;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            QString name;
            if (header(i, &name))
                inside = isNamed(name, n);
            if (!inside)
                m_lines[kept++] = std::move(m_lines[i]);
        }
        m_lines.resize(kept);
    }

    void renameSection(int from, int to)
    {
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (!isHeader(i, from))
                continue;
            const QByteArray &t = m_lines[i].bytes;
            const int open = t.indexOf('[');
            const int close = t.lastIndexOf(']');
            m_lines[i] = m_file.line(t.left(open + 1) + QByteArray::number(to) + t.mid(close), m_lines[i].eol);
        }
    }

    // Sets key of section n: its line keeps everything up to the value; a
    // missing key goes after the section's last entry.
    void setValue(int n, const QString &key, const QString &value)
    {
        const QByteArray v = codec()->fromUnicode(IniFile::quoteIfNeeded(value));
        const int at = findEntry(n, key);
        if (at >= 0) {
            const Line &l = m_lines[static_cast<size_t>(at)];
            const QByteArray &t = l.bytes;
            int from = t.indexOf('=') + 1;
            while (from < t.size() && (t[from] == ' ' || t[from] == '\t'))
                ++from;
            m_lines[static_cast<size_t>(at)] = m_file.line(t.left(from) + v, l.eol);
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
            } else if (inside && kindOf(i) == IniFile::LineKind::Entry) {
                after = static_cast<int>(i);
            }
        }
        insertAfter(after, codec()->fromUnicode(key) + '=' + v);
    }

    // A new section at the end, after a blank line.
    void appendSection(int n)
    {
        if (!m_lines.empty() && kindOf(m_lines.size() - 1) != IniFile::LineKind::Blank)
            insertAfter(static_cast<int>(m_lines.size()) - 1, QByteArray());
        insertAfter(static_cast<int>(m_lines.size()) - 1, '[' + QByteArray::number(n) + ']');
    }

private:
    using Line = ProjectorDatLines::Line;

    static bool isNamed(const QString &name, int n) { return name == QString::number(n); }

    IniFile::LineKind kindOf(size_t i) const { return static_cast<IniFile::LineKind>(m_lines[i].kind); }

    bool header(size_t i, QString *name) const
    {
        return kindOf(i) == IniFile::LineKind::Section &&
               IniFile::lineKind(m_lines[i].text, name) == IniFile::LineKind::Section;
    }

    bool isHeader(size_t i, int n) const
    {
        QString name;
        return header(i, &name) && isNamed(name, n);
    }

    // The first line of key in section n, as the reader takes it.
    int findEntry(int n, const QString &key) const
    {
        bool inside = false;
        for (size_t i = 0; i < m_lines.size(); ++i) {
            QString name;
            if (header(i, &name)) {
                inside = isNamed(name, n);
            } else if (inside && kindOf(i) == IniFile::LineKind::Entry) {
                IniFile::lineKind(m_lines[i].text, &name);
                if (name.compare(key, Qt::CaseInsensitive) == 0)
                    return static_cast<int>(i);
            }
        }
        return -1;
    }

    // New lines end as the file's lines do, and so does a last line they
    // follow: one without an end, or one the file ends with a lone "\r",
    // which the reader would take as part of the next line once one follows.
    void insertAfter(int at, const QByteArray &text)
    {
        const Line l = m_file.line(text, m_eol);
        if (at < 0) {
            m_lines.insert(m_lines.begin(), l);
            return;
        }
        Line &before = m_lines[static_cast<size_t>(at)];
        if (before.eol == ProjectorDatLines::EolNone || before.eol == ProjectorDatLines::EolCr)
            before.eol = m_eol;
        m_lines.insert(m_lines.begin() + at + 1, l);
    }

    ProjectorDatLines &m_file;
    std::vector<Line> &m_lines;
    unsigned char m_eol = ProjectorDatLines::EolLf;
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

// The indexes of the models of that name, in table order.
std::vector<int> Namesakes(const PROJECTORINFO *table, int count, const QByteArray &name)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i)
        if (std::memcmp(table[i].name, name.constData(), PROJECTOR_NAME_LEN) == 0)
            out.push_back(i);
    return out;
}

// Where model `at` of the editor's list stands in the file now, or -1 when
// the file changed under the editor. A hand-edited file may hold two models
// of one name: the picked one is the k-th of its name, which holds only while
// every model of that name is in the file as the editor read it, in the same
// order. Models of other names may have gone before it (another editor's
// delete): it is then found in a lower section.
int Locate(const PROJECTORINFO *fresh, int count, const QVector<PROJECTORINFO> &known, int at)
{
    const QByteArray name(known[at].name, PROJECTOR_NAME_LEN);
    const std::vector<int> mine = Namesakes(known.constData(), known.size(), name);
    const std::vector<int> now = Namesakes(fresh, count, name);
    if (mine.size() != now.size())
        return -1;
    int found = -1;
    for (size_t k = 0; k < mine.size(); ++k) {
        if (!ProjectorInfo_Same(known[mine[k]], fresh[now[k]]))
            return -1;
        if (mine[k] == at)
            found = now[k];
    }
    return found;
}

// The file's bytes, Ok; Missing or Refused (and logged) when they cannot be
// read whole: a folder or a FIFO in its place is there, but no file.
ProjectorWrite ReadWhole(const QString &path, QByteArray *bytes, const char *fn)
{
    FileRefusal refusal;
    const FileCheck check = ReadGuardedFile(path, bytes, &refusal);
    if (check == FileCheck::Ok)
        return ProjectorWrite::Ok;
    if (check == FileCheck::Missing) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "%s not exits", path.toLocal8Bit().constData());
        return ProjectorWrite::Missing;
    }
    ReportRefusedFile(path, refusal);
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "read %s failed", path.toLocal8Bit().constData());
    return ProjectorWrite::Refused;
}

// Whether the reader takes the file, as the edit leaves it, for the wanted
// models (and maybe more after them). Checked rather than assumed: where the
// file's encoding is guessed, it depends on every byte, and an edit that
// takes away the only bytes that are not UTF-8 turns a GBK file into a
// UTF-8 one, in which the names left would read as other characters.
bool ReadsAsWanted(ProjectorDatLines &file, const std::vector<PROJECTORINFO> &want, const char *fn)
{
    file.redecide();
    static PROJECTORINFO after[PROJECTOR_MAX_NUM];
    int count = 0;
    ParseProjectorLines(file, after, &count);
    bool same = count >= static_cast<int>(want.size());
    for (size_t k = 0; same && k < want.size(); ++k)
        same = ProjectorInfo_Same(after[k], want[k]);
    if (!same)
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "the edit would change how the file reads (as %s); not written",
                      file.codec()->name().constData());
    return same;
}

// The model as the reader takes the lines the editor writes for it: what
// stored holds (a new model: a name and LenBit and StopBit of 0x00), with the
// check bit and the baud rate where they are written, and every code.
PROJECTORINFO Meant(const PROJECTORINFO *stored, const QString &name, const QString &checkBit, int baud,
                    const ProjectorForm &form)
{
    PROJECTORINFO m;
    if (stored) {
        m = *stored;
    } else {
        ProjectorName_Set(&m, name);
        m.serial[0] = PROJECTOR_SERIAL_COUNT;
        m.text[PJT_TEXT_LEN_BIT] = m.text[PJT_TEXT_STOP_BIT] = QStringLiteral("0x00");
    }
    if (!checkBit.isEmpty()) {
        m.text[PJT_TEXT_CHECK_BIT] = checkBit;
        m.serial[1] = static_cast<unsigned char>(checkBit.toUInt(nullptr, 16) & 0xFF);
    }
    if (baud > 0) {
        m.text[PJT_TEXT_BAUDRATE] = QString::number(baud);
        ProjectorSerial_SetBaud(m.serial, baud);
    }
    for (int c : kWriteOrder) {
        const QString code = form.code[c].simplified();
        m.text[ProjectorCodeText(c)] = code;
        ProjectorSlot_SetCode(m.cmd[c], code);
    }
    return m;
}

// Writes the file as the lines now stand, over the bytes the edit was made
// from: when another writer changed the file since, nothing is written.
ProjectorWrite WriteBack(const QString &path, const QByteArray &before, const ProjectorDatLines &file, const char *fn)
{
    const QByteArray after = file.bytes();
    if (after == before)
        return ProjectorWrite::Ok;
    ConfigDirHideSet(g_szConfigPath, 0);
    QString why;
    const ReplaceResult rc = ReplaceFileIfUnchanged(path, before, after, &why);
    ConfigDirHideSet(g_szConfigPath, 1);
    if (rc == ReplaceResult::Written)
        return ProjectorWrite::Ok;
    if (rc == ReplaceResult::Changed) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "%s changed while it was saved; not written",
                      path.toLocal8Bit().constData());
        return ProjectorWrite::Changed;
    }
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "write %s failed", path.toLocal8Bit().constData());
    ReportFailedSave(path, after.size(), why);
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

QString ProjectorDatRefusalText()
{
    FileRefusal refusal;
    const FileCheck check = CheckDataFile(ProjectorDatPath(), &refusal);
    if (check == FileCheck::Ok || check == FileCheck::Missing)
        return QString();
    // It is always the one in the configuration folder, as the other texts
    // of the dialogs name it.
    return UserNoticeText(RefusalNotice(QLatin1String(kProjectorDatName), refusal));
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

ProjectorWrite ProjectorDat_Save(const QString &path, const ProjectorForm &form, const QVector<PROJECTORINFO> &known,
                                 int at, int *section)
{
    static const char *const fn = "projectorCodeEdit::on_pushButtonSave_clicked";
    const QString name = form.name.trimmed();
    if (at >= known.size() ||
        (at >= 0 && std::memcmp(known[at].name, NameBytes(name).constData(), PROJECTOR_NAME_LEN) != 0))
        return ProjectorWrite::NotSelected;
    QByteArray bytes;
    if (const ProjectorWrite read = ReadWhole(path, &bytes, fn); read != ProjectorWrite::Ok)
        return read;
    ProjectorDatLines file(bytes);
    static PROJECTORINFO fresh[PROJECTOR_MAX_NUM];
    int count = 0;
    ParseProjectorLines(file, fresh, &count);

    int i = -1;
    int n;
    if (at >= 0) {
        i = Locate(fresh, count, known, at);
        if (i < 0)
            return ProjectorWrite::Changed;
        n = i + 1;
    } else {
        if (FindModel(fresh, count, NameBytes(name)) >= 0)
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

    RawProjectorFile raw(file);
    const QString checkBit = keepParity ? QString() : QLatin1String(kProjectorParities[form.parityIndex - 1]);
    const int baud = keepBaud ? 0 : kProjectorBauds[form.baudIndex - 1];
    std::vector<PROJECTORINFO> want(fresh, fresh + count);
    if (i >= 0) {
        // The stored model keeps its Name line (the typed name is its name),
        // LenBit and StopBit (the form has no field for them), and every
        // value the form leaves as it is, byte for byte.
        const PROJECTORINFO &stored = fresh[i];
        const bool parity = !keepParity && ProjectorParityIndex(stored) != form.parityIndex;
        const bool rate = !keepBaud && ProjectorBaudIndex(stored) != form.baudIndex;
        if (parity)
            raw.setValue(n, QStringLiteral("CheckBit"), checkBit);
        if (rate)
            raw.setValue(n, QStringLiteral("Baudrate"), QString::number(baud));
        for (int c : kWriteOrder) {
            const QString key = QLatin1String(ProjectorCodeKey(c));
            const QString code = form.code[c].simplified();
            if (!raw.hasKey(n, key) || stored.text[ProjectorCodeText(c)] != code)
                raw.setValue(n, key, code);
        }
        want[static_cast<size_t>(i)] = Meant(&stored, name, parity ? checkBit : QString(), rate ? baud : 0, form);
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
        want.push_back(Meant(nullptr, name, checkBit, baud, form));
    }
    if (!ReadsAsWanted(file, want, fn))
        return ProjectorWrite::ReadsDifferently;
    const ProjectorWrite rc = WriteBack(path, bytes, file, fn);
    if (rc == ProjectorWrite::Ok && section)
        *section = n;
    return rc;
}

ProjectorWrite ProjectorDat_Delete(const QString &path, const QVector<PROJECTORINFO> &known, int at, int *section)
{
    static const char *const fn = "projectorCodeEdit::on_pushButtonDelete_clicked";
    if (at < 0 || at >= known.size())
        return ProjectorWrite::NotSelected;
    QByteArray bytes;
    if (const ProjectorWrite read = ReadWhole(path, &bytes, fn); read != ProjectorWrite::Ok)
        return read;
    ProjectorDatLines file(bytes);
    static PROJECTORINFO fresh[PROJECTOR_MAX_NUM];
    int count = 0;
    ParseProjectorLines(file, fresh, &count);
    const int i = Locate(fresh, count, known, at);
    if (i < 0)
        return ProjectorWrite::Changed;
    const int s = i + 1;
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "  currentIndex:%d, ValidPjtNum:%d", s, count);

    // The models behind the deleted one move one section down as they stand
    // in the file: only their headers change.
    RawProjectorFile raw(file);
    raw.removeSection(s);
    for (int k = s + 1; k <= count; ++k)
        raw.renameSection(k, k - 1);
    std::vector<PROJECTORINFO> want(fresh, fresh + count);
    want.erase(want.begin() + i);
    if (!ReadsAsWanted(file, want, fn))
        return ProjectorWrite::ReadsDifferently;
    const ProjectorWrite rc = WriteBack(path, bytes, file, fn);
    if (rc == ProjectorWrite::Ok && section)
        *section = s;
    return rc;
}
