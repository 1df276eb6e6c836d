#include "foundation/ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextCodec>
#include <QtGlobal>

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
    m_first = m_last = -1;
    // Walked in place, not split into a list of rows first: a large file is
    // held once as text and once as lines, never a third time.
    QStringView body(text);
    if (body.startsWith(QChar(0xFEFF)))
        body = body.mid(1);
    qsizetype at = 0;
    while (at <= body.size()) {
        const qsizetype nl = body.indexOf(QLatin1Char('\n'), at);
        const qsizetype end = nl < 0 ? body.size() : nl;
        QStringView row = body.mid(at, end - at);
        if (row.endsWith(QLatin1Char('\r')))
            row.chop(1);
        if (nl < 0 && row.isEmpty())
            break; // the final line end
        appendLine(row);
        if (nl < 0)
            break;
        at = nl + 1;
    }
    rebuildIndex();
}

void IniFile::parseLines(int count, const std::function<QString(int)> &line)
{
    m_lines.clear();
    m_first = m_last = -1;
    m_lines.reserve(static_cast<size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i)
        appendLine(line(i));
    rebuildIndex();
}

namespace {

IniFile::LineKind KindOf(QStringView row, QStringView *name)
{
    const QStringView t = row.trimmed();
    if (t.isEmpty())
        return IniFile::LineKind::Blank;
    if (t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return IniFile::LineKind::Comment;
    if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
        *name = t.mid(1, t.size() - 2).trimmed();
        return IniFile::LineKind::Section;
    }
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return IniFile::LineKind::Comment; // not an entry: kept as it stands
    *name = t.left(eq).trimmed();
    return IniFile::LineKind::Entry;
}

// The seed of every name hash: random for each run of the program (unless
// QT_HASH_SEED fixes it), so that no file can be made whose names all fall
// on one hash.
uint HashSeed()
{
    static const uint seed = static_cast<uint>(qGlobalQHashSeed());
    return seed;
}

// A hash of name that is the same for every name QString::compare takes as
// equal without regard to case: each character folded as that comparison
// folds it (a pair of surrogates as the character it makes).
uint FoldedHash(QStringView name, uint seed)
{
    // Folded into a buffer rather than by QString::toCaseFolded, whose new
    // string for every name read was a third of an ordinary file's reading.
    // Folding never lengthens a name: a pair of surrogates folds to a pair.
    const size_t n = static_cast<size_t>(name.size());
    ushort onStack[64] = {};
    std::vector<ushort> onHeap;
    ushort *folded = onStack;
    if (n > sizeof onStack / sizeof onStack[0]) {
        onHeap.resize(n);
        folded = onHeap.data();
    }
    size_t len = 0;
    for (size_t i = 0; i < n; ++i) {
        const ushort c = name[static_cast<qsizetype>(i)].unicode();
        if (c < 0x80) {
            folded[len++] = c >= 'A' && c <= 'Z' ? ushort(c + ('a' - 'A')) : c;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && name[static_cast<qsizetype>(i + 1)].isLowSurrogate()) {
            const uint f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, name[static_cast<qsizetype>(++i)].unicode()));
            folded[len++] = QChar::highSurrogate(f);
            folded[len++] = QChar::lowSurrogate(f);
        } else {
            folded[len++] = static_cast<ushort>(QChar::toCaseFolded(uint(c)));
        }
    }
    // Mixed once more: the index takes the low bits, and names that differ
    // only in a digit must not fall on neighbouring slots.
    uint h = qHashBits(folded, len * sizeof(ushort), seed);
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}

uint SectionHash(const QString &name)
{
    return FoldedHash(name, HashSeed());
}

// A key's hash depends on its section too: one index serves every section.
uint EntryHash(int section, const QString &name)
{
    return FoldedHash(name, HashSeed() ^ (static_cast<uint>(section) * 0x9E3779B9u));
}

} // namespace

IniFile::LineKind IniFile::lineKind(const QString &row, QString *name)
{
    QStringView n;
    const LineKind kind = KindOf(row, &n);
    if (name && (kind == LineKind::Section || kind == LineKind::Entry))
        *name = n.toString();
    return kind;
}

void IniFile::appendLine(QStringView row)
{
    Line line;
    QStringView name;
    switch (KindOf(row, &name)) {
    case LineKind::Blank:
        line.kind = Line::Blank;
        line.raw = row.toString();
        break;
    case LineKind::Comment:
        line.kind = Line::Comment;
        line.raw = row.toString();
        break;
    case LineKind::Section:
        line.kind = Line::Section;
        line.raw = name.toString();
        break;
    case LineKind::Entry: {
        const QStringView t = row.trimmed();
        line.kind = Line::Entry;
        line.raw = name.toString();
        line.value = unquote(t.mid(t.indexOf(QLatin1Char('=')) + 1).trimmed());
        break;
    }
    }
    linkAfter(m_last, addLine(std::move(line)));
}

int IniFile::addLine(Line line)
{
    m_lines.push_back(std::move(line));
    return static_cast<int>(m_lines.size()) - 1;
}

// after -1: at the very top.
void IniFile::linkAfter(int after, int id)
{
    Line &l = m_lines[static_cast<size_t>(id)];
    if (after < 0) {
        l.next = m_first;
        m_first = id;
    } else {
        Line &prev = m_lines[static_cast<size_t>(after)];
        l.next = prev.next;
        prev.next = id;
    }
    if (l.next < 0)
        m_last = id;
}

void IniFile::NameIndex::clear()
{
    m_slots.clear();
    m_used = 0;
}

void IniFile::NameIndex::grow()
{
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.resize(old.empty() ? 16 : old.size() * 2);
    const size_t mask = m_slots.size() - 1;
    for (const Slot &s : old) {
        if (s.id < 0)
            continue;
        size_t at = s.hash & mask;
        while (m_slots[at].id >= 0)
            at = (at + 1) & mask;
        m_slots[at] = s;
    }
}

void IniFile::NameIndex::insert(uint hash, int id)
{
    if ((m_used + 1) * 2 > m_slots.size())
        grow();
    const size_t mask = m_slots.size() - 1;
    size_t at = hash & mask;
    while (m_slots[at].id >= 0)
        at = (at + 1) & mask;
    m_slots[at] = Slot{hash, id};
    ++m_used;
}

template <typename Same>
int IniFile::NameIndex::find(uint hash, const Same &same) const
{
    if (m_slots.empty())
        return -1;
    const size_t mask = m_slots.size() - 1;
    for (size_t at = hash & mask; m_slots[at].id >= 0; at = (at + 1) & mask)
        if (m_slots[at].hash == hash && same(m_slots[at].id))
            return m_slots[at].id;
    return -1;
}

int IniFile::addSection(const QString &name, int headerLine)
{
    return addSection(name, headerLine, SectionHash(name));
}

int IniFile::addSection(const QString &name, int headerLine, uint hash)
{
    const int si = static_cast<int>(m_sections.size());
    m_sections.push_back(Section{name, headerLine, -1, -1});
    m_sectionIndex.insert(hash, si);
    return si;
}

bool IniFile::addEntry(int si, int id)
{
    Line &l = m_lines[static_cast<size_t>(id)];
    l.section = si;
    l.nextInSection = -1;
    const uint hash = EntryHash(si, l.raw);
    if (findEntryIn(si, l.raw, hash) >= 0)
        return false;
    m_entryIndex.insert(hash, id);
    Section &sec = m_sections[static_cast<size_t>(si)];
    if (sec.lastEntry >= 0)
        m_lines[static_cast<size_t>(sec.lastEntry)].nextInSection = id;
    else
        sec.firstEntry = id;
    sec.lastEntry = id;
    return true;
}

void IniFile::rebuildIndex()
{
    m_sections.clear();
    m_sectionIndex.clear();
    m_entryIndex.clear();
    addSection(kGeneral, -1);
    int current = 0;
    for (int idx = m_first; idx >= 0; idx = m_lines[static_cast<size_t>(idx)].next) {
        Line &l = m_lines[static_cast<size_t>(idx)];
        if (l.kind == Line::Section) {
            const uint hash = SectionHash(l.raw);
            const int si = findSection(l.raw, hash);
            // A repeated section continues the first one.
            current = si >= 0 ? si : addSection(l.raw, idx, hash);
            l.section = current;
        } else if (l.kind == Line::Entry) {
            // The first of two equal keys wins, as for the toolkit.
            addEntry(current, idx);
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
    return findSection(name, SectionHash(name));
}

int IniFile::findSection(const QString &name, uint hash) const
{
    return m_sectionIndex.find(
        hash, [&](int si) { return m_sections[static_cast<size_t>(si)].name.compare(name, Qt::CaseInsensitive) == 0; });
}

int IniFile::findEntryIn(int section, const QString &name) const
{
    return findEntryIn(section, name, EntryHash(section, name));
}

int IniFile::findEntryIn(int section, const QString &name, uint hash) const
{
    return m_entryIndex.find(hash, [&](int li) {
        const Line &l = m_lines[static_cast<size_t>(li)];
        return l.section == section && l.raw.compare(name, Qt::CaseInsensitive) == 0;
    });
}

int IniFile::findEntry(const QString &section, const QString &name) const
{
    const int s = findSection(section);
    return s < 0 ? -1 : findEntryIn(s, name);
}

QString IniFile::unquote(QStringView v)
{
    if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) {
        QString out;
        const QStringView inner = v.mid(1, v.size() - 2);
        out.reserve(static_cast<int>(inner.size()));
        for (qsizetype i = 0; i < inner.size(); ++i) {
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
    return v.toString();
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
    int si = findSection(s);
    const int li = si < 0 ? -1 : findEntryIn(si, k);
    if (li >= 0) {
        Line &l = m_lines[static_cast<size_t>(li)];
        if (l.value != value) {
            l.value = value;
            m_dirty = true;
        }
        return;
    }
    if (si < 0) {
        // A new section goes to the end, after a blank line like the toolkit writes.
        if (m_last >= 0 && m_lines[static_cast<size_t>(m_last)].kind != Line::Blank)
            linkAfter(m_last, addLine(Line()));
        Line header;
        header.kind = Line::Section;
        header.raw = s;
        const int h = addLine(std::move(header));
        linkAfter(m_last, h);
        si = addSection(s, h);
        m_lines[static_cast<size_t>(h)].section = si;
    }
    // Insert after the section's last entry (or its header), before trailing blanks.
    const Section &sec = m_sections[static_cast<size_t>(si)];
    const int after = sec.lastEntry >= 0 ? sec.lastEntry : sec.headerLine;
    Line entry;
    entry.kind = Line::Entry;
    entry.raw = k;
    entry.value = value;
    const int id = addLine(std::move(entry));
    linkAfter(after, id);
    addEntry(si, id);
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
    std::vector<bool> drop(m_lines.size(), false);
    bool removed = false;
    for (int idx = m_first; idx >= 0; idx = m_lines[static_cast<size_t>(idx)].next) {
        const Line &l = m_lines[static_cast<size_t>(idx)];
        bool d = false;
        if (l.kind == Line::Section) {
            inTarget = l.raw.compare(s, Qt::CaseInsensitive) == 0;
            d = inTarget && wholeSection;
        } else if (l.kind == Line::Entry && inTarget) {
            d = wholeSection || l.raw.compare(k, Qt::CaseInsensitive) == 0;
        }
        drop[static_cast<size_t>(idx)] = d;
        removed = removed || d;
    }
    if (!removed)
        return;
    // The lines left, in file order, chained anew.
    std::vector<Line> kept;
    kept.reserve(m_lines.size());
    for (int idx = m_first; idx >= 0;) {
        Line &l = m_lines[static_cast<size_t>(idx)];
        const int next = l.next;
        if (!drop[static_cast<size_t>(idx)])
            kept.push_back(std::move(l));
        idx = next;
    }
    m_lines.swap(kept);
    const int n = static_cast<int>(m_lines.size());
    for (int i = 0; i < n; ++i)
        m_lines[static_cast<size_t>(i)].next = i + 1 < n ? i + 1 : -1;
    m_first = n > 0 ? 0 : -1;
    m_last = n - 1;
    rebuildIndex();
    m_dirty = true;
}

QStringList IniFile::childGroups() const
{
    QStringList out;
    for (const Section &s : m_sections)
        if (s.headerLine >= 0 || s.firstEntry >= 0)
            if (s.headerLine >= 0 || s.name != kGeneral)
                out << s.name;
    return out;
}

QStringList IniFile::childKeys(const QString &section) const
{
    QStringList out;
    const int si = findSection(section);
    if (si >= 0)
        for (int li = m_sections[static_cast<size_t>(si)].firstEntry; li >= 0;
             li = m_lines[static_cast<size_t>(li)].nextInSection)
            out << m_lines[static_cast<size_t>(li)].raw;
    return out;
}

QString IniFile::toText() const
{
    QString out;
    for (int idx = m_first; idx >= 0; idx = m_lines[static_cast<size_t>(idx)].next) {
        const Line &l = m_lines[static_cast<size_t>(idx)];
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
