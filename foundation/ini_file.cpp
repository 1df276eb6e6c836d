#include "foundation/ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextCodec>

#include "foundation/guarded_file.h"
#include "foundation/text_codec.h"
#include "foundation/user_notice.h"

namespace {
const QString kGeneral = QStringLiteral("General");

QTextCodec *CodecOf(IniFile::Codec c)
{
    return c == IniFile::Codec::Utf8 ? Utf8Codec() : SystemCodec();
}

// Every writer of settings goes through sync: a save that fails is told
// here, once for all of them.
void ReportFailedSave(const QString &path, const QString &why)
{
    NoticeToUser((QStringLiteral("the settings could not be saved to ") + path + QStringLiteral(" (") + why +
                  QStringLiteral("); the file keeps its previous contents"))
                     .toLocal8Bit()
                     .toStdString(),
                 kStrSaveFailed, {path, why});
}
} // namespace

IniFile::IniFile(const QString &path, Codec codec)
{
    load(path, codec);
}

bool IniFile::load(const QString &path, Codec codec)
{
    m_path = path;
    m_codec = codec;
    m_existed = false;
    m_dirty = false;
    // A FIFO, a device, a folder or a huge file under the name reads as a
    // missing file (and is reported), never as a hang.
    QByteArray bytes;
    if (!ReadDataFile(path, &bytes)) {
        parse(QString());
        return false;
    }
    m_existed = true;
    parse(CodecOf(codec)->toUnicode(bytes));
    return true;
}

void IniFile::parse(const QString &text)
{
    m_lines.clear();
    QString body = text;
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    const QStringList rows = body.split('\n');
    for (int i = 0; i < rows.size(); ++i) {
        QString row = rows[i];
        if (row.endsWith('\r'))
            row.chop(1);
        if (i == rows.size() - 1 && row.isEmpty())
            break; // the final line end
        appendLine(row);
    }
    rebuildIndex();
}

void IniFile::parseLines(int count, const std::function<QString(int)> &line)
{
    m_lines.clear();
    m_lines.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        appendLine(line(i));
    rebuildIndex();
}

IniFile::LineKind IniFile::lineKind(const QString &row, QString *name)
{
    const QString t = row.trimmed();
    if (t.isEmpty())
        return LineKind::Blank;
    if (t.startsWith(';') || t.startsWith('#'))
        return LineKind::Comment;
    if (t.startsWith('[') && t.endsWith(']')) {
        if (name)
            *name = t.mid(1, t.size() - 2).trimmed();
        return LineKind::Section;
    }
    const int eq = t.indexOf('=');
    if (eq <= 0)
        return LineKind::Comment; // not an entry: kept as it stands
    if (name)
        *name = t.left(eq).trimmed();
    return LineKind::Entry;
}

void IniFile::appendLine(const QString &row)
{
    Line line;
    line.raw = row;
    QString name;
    switch (lineKind(row, &name)) {
    case LineKind::Blank: line.kind = Line::Blank; break;
    case LineKind::Comment: line.kind = Line::Comment; break;
    case LineKind::Section:
        line.kind = Line::Section;
        line.raw = name;
        break;
    case LineKind::Entry: {
        const QString t = row.trimmed();
        line.kind = Line::Entry;
        line.raw = name;
        line.value = unquote(t.mid(t.indexOf('=') + 1).trimmed());
        break;
    }
    }
    m_lines.push_back(line);
}

void IniFile::rebuildIndex()
{
    m_sections.clear();
    m_sections.push_back(Section{kGeneral, -1, {}});
    int current = 0;
    for (size_t idx = 0; idx < m_lines.size(); ++idx) {
        const Line &l = m_lines[idx];
        if (l.kind == Line::Section) {
            const int si = findSection(l.raw);
            if (si >= 0) {
                current = si; // a repeated section continues the first one
            } else {
                m_sections.push_back(Section{l.raw, static_cast<int>(idx), {}});
                current = static_cast<int>(m_sections.size()) - 1;
            }
        } else if (l.kind == Line::Entry) {
            // The first of two equal keys wins, as for the toolkit.
            bool dup = false;
            for (int li : m_sections[current].lines)
                dup = dup || m_lines[li].raw.compare(l.raw, Qt::CaseInsensitive) == 0;
            if (!dup)
                m_sections[current].lines.push_back(static_cast<int>(idx));
        }
    }
}

void IniFile::splitKey(const QString &key, QString *section, QString *name)
{
    const int slash = key.indexOf('/');
    if (slash < 0) {
        *section = kGeneral;
        *name = key;
    } else {
        *section = key.left(slash);
        *name = key.mid(slash + 1);
    }
}

int IniFile::findSection(const QString &name) const
{
    for (size_t i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

int IniFile::findEntry(const QString &section, const QString &name) const
{
    const int s = findSection(section);
    if (s < 0)
        return -1;
    for (int li : m_sections[s].lines)
        if (m_lines[li].raw.compare(name, Qt::CaseInsensitive) == 0)
            return li;
    return -1;
}

QString IniFile::unquote(const QString &v)
{
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"')) {
        QString out;
        const QString inner = v.mid(1, v.size() - 2);
        for (int i = 0; i < inner.size(); ++i) {
            QChar c = inner[i];
            if (c == '\\' && i + 1 < inner.size()) {
                const QChar n = inner[++i];
                if (n == 'n')
                    c = '\n';
                else if (n == 't')
                    c = '\t';
                else if (n == 'r')
                    c = '\r';
                else
                    c = n;
            }
            out.append(c);
        }
        return out;
    }
    return v;
}

QString IniFile::quoteIfNeeded(const QString &v, bool always)
{
    const bool needs =
        always || (!v.isEmpty() && (v.front().isSpace() || v.back().isSpace() || v.startsWith('"') ||
                                    v.contains('\n') || v.contains('\r') || v.startsWith(';') || v.startsWith('#')));
    if (!needs)
        return v;
    QString out = QStringLiteral("\"");
    for (QChar c : v) {
        if (c == '"' || c == '\\')
            out.append('\\').append(c);
        else if (c == '\n')
            out.append(QStringLiteral("\\n"));
        else if (c == '\r')
            out.append(QStringLiteral("\\r"));
        else
            out.append(c);
    }
    out.append('"');
    return out;
}

bool IniFile::contains(const QString &key) const
{
    QString s, k;
    splitKey(key, &s, &k);
    return findEntry(s, k) >= 0;
}

QString IniFile::value(const QString &key, const QString &def) const
{
    QString s, k;
    splitKey(key, &s, &k);
    const int li = findEntry(s, k);
    return li < 0 ? def : m_lines[li].value;
}

int IniFile::intValue(const QString &key, int def) const
{
    QString s, k;
    splitKey(key, &s, &k);
    const int li = findEntry(s, k);
    if (li < 0)
        return def;
    bool ok = false;
    const int v = m_lines[li].value.trimmed().toInt(&ok);
    return ok ? v : 0;
}

double IniFile::doubleValue(const QString &key, double def) const
{
    QString s, k;
    splitKey(key, &s, &k);
    const int li = findEntry(s, k);
    if (li < 0)
        return def;
    bool ok = false;
    const double v = m_lines[li].value.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

void IniFile::setValue(const QString &key, const QString &value)
{
    QString s, k;
    splitKey(key, &s, &k);
    int li = findEntry(s, k);
    if (li >= 0) {
        if (m_lines[li].value != value) {
            m_lines[li].value = value;
            m_dirty = true;
        }
        return;
    }
    int si = findSection(s);
    if (si < 0) {
        // A new section goes to the end, after a blank line like the toolkit writes.
        if (!m_lines.empty() && m_lines.back().kind != Line::Blank) {
            Line blank;
            m_lines.push_back(blank);
        }
        Line header;
        header.kind = Line::Section;
        header.raw = s;
        m_lines.push_back(header);
        rebuildIndex();
        si = findSection(s);
    }
    // Insert after the section's last entry (or its header), before trailing blanks.
    Section &sec = m_sections[si];
    int at;
    if (!sec.lines.empty())
        at = sec.lines.back() + 1;
    else if (sec.headerLine >= 0)
        at = sec.headerLine + 1;
    else
        at = 0;
    Line entry;
    entry.kind = Line::Entry;
    entry.raw = k;
    entry.value = value;
    m_lines.insert(m_lines.begin() + at, entry);
    rebuildIndex();
    m_dirty = true;
}

void IniFile::setValue(const QString &key, int value)
{
    setValue(key, QString::number(value));
}

void IniFile::setValue(const QString &key, double value)
{
    setValue(key, QString::number(value, 'g', QLocale::FloatingPointShortest));
}

void IniFile::remove(const QString &key)
{
    // A section may appear more than once and a key may repeat within it; the
    // index only shows the first copy, so a later copy would surface once the
    // first is gone. Walk the lines themselves and drop every copy.
    const bool wholeSection = !key.contains('/');
    QString s, k;
    if (wholeSection)
        s = key;
    else
        splitKey(key, &s, &k);
    bool inTarget = s.compare(kGeneral, Qt::CaseInsensitive) == 0; // lines before any header
    std::vector<Line> kept;
    kept.reserve(m_lines.size());
    bool removed = false;
    for (const Line &l : m_lines) {
        bool drop = false;
        if (l.kind == Line::Section) {
            inTarget = l.raw.compare(s, Qt::CaseInsensitive) == 0;
            drop = inTarget && wholeSection;
        } else if (l.kind == Line::Entry && inTarget) {
            drop = wholeSection || l.raw.compare(k, Qt::CaseInsensitive) == 0;
        }
        if (drop)
            removed = true;
        else
            kept.push_back(l);
    }
    if (!removed)
        return;
    m_lines.swap(kept);
    rebuildIndex();
    m_dirty = true;
}

QStringList IniFile::childGroups() const
{
    QStringList out;
    for (const Section &s : m_sections)
        if (s.headerLine >= 0 || !s.lines.empty())
            if (s.headerLine >= 0 || s.name != kGeneral)
                out << s.name;
    return out;
}

QStringList IniFile::childKeys(const QString &section) const
{
    QStringList out;
    const int si = findSection(section);
    if (si >= 0)
        for (int li : m_sections[si].lines)
            out << m_lines[li].raw;
    return out;
}

QString IniFile::toText() const
{
    QString out;
    for (const Line &l : m_lines) {
        switch (l.kind) {
        case Line::Blank:
        case Line::Comment: out += l.raw; break;
        case Line::Section: out += '[' + l.raw + ']'; break;
        case Line::Entry:
            // "[k=v]" would read back as a section header: a key that starts
            // with "[" keeps a value that ends with "]" in quotes.
            out += l.raw + '=' + quoteIfNeeded(l.value, l.raw.startsWith('[') && l.value.endsWith(']'));
            break;
        }
        out += '\n';
    }
    return out;
}

bool IniFile::sync()
{
    if (!m_dirty)
        return true;
    if (m_path.isEmpty())
        return false;
    // Written beside the file, synced and renamed over it: a full disk, a
    // read-only folder or a crash leaves the old file whole.
    QString why;
    if (!WriteFileWhole(m_path, CodecOf(m_codec)->fromUnicode(toText()), &why, true)) {
        ReportFailedSave(m_path, why);
        return false;
    }
    m_dirty = false;
    m_existed = true;
    return true;
}
