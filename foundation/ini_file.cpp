#include "foundation/ini_file.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTextCodec>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cstring>
#include <sodium.h>

#include "foundation/guarded_file.h"
#include "foundation/text_codec.h"

namespace {
const QString kGeneral = QStringLiteral("General");

QTextCodec *CodecOf(IniFile::Codec c)
{
    return c == IniFile::Codec::Utf8 ? Utf8Codec() : SystemCodec();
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
    const QString text = CodecOf(codec)->toUnicode(bytes);
    bytes = QByteArray(); // not held beside its text and the parse
    parse(text);
    return true;
}

void IniFile::clearDocument()
{
    m_lines.clear();
    m_text = QString();
    m_more = QString();
    m_moreCompactAt = 0;
    m_first = m_last = -1;
}

namespace {
// Below this many characters the text made since is never made anew: a
// few edits are not worth a walk over every line.
constexpr int kCompactFloor = 32 * 1024;
} // namespace

void IniFile::compactIfOutgrown()
{
    if (m_more.size() > std::max(m_moreCompactAt, kCompactFloor))
        compactText();
}

void IniFile::compactText()
{
    // Every record in m_lines is part of the document (remove drops its
    // records), so what they point at is all the text still in use.
    const int base = m_text.size();
    qsizetype live = 0;
    for (const Line &l : m_lines) {
        if (l.at >= base)
            live += l.size;
        if (l.kind == Line::Entry && l.valueAt >= base)
            live += l.valueSize;
    }
    // Room up to the next compaction is taken at once, so the string does
    // not grow its buffer (by doubling) on the way there.
    const qsizetype next = 2 * live + kCompactFloor;
    QString more;
    more.reserve(static_cast<int>(next + 1024));
    const auto move = [&](int &at, int size) {
        if (at < base)
            return;
        const QStringView text = QStringView(m_more).mid(at - base, size);
        at = base + more.size();
        more.append(text.data(), size);
    };
    for (Line &l : m_lines) {
        move(l.at, l.size);
        if (l.kind == Line::Entry)
            move(l.valueAt, l.valueSize);
    }
    m_more = more;
    m_moreCompactAt = static_cast<int>(next);
}

void IniFile::parse(const QString &text)
{
    clearDocument();
    // The lines are kept as places in the text, which is shared, not copied:
    // a large file is held once as text, with a small record per line that
    // is not blank or a comment. It is walked in place, not split into a
    // list of rows first.
    m_text = text;
    QStringView body(m_text);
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
    clearDocument();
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

// The key of every name hash: drawn once per run from the system's random
// source, so that a file cannot know it. A hash without a secret key (and
// the toolkit's seeded one is such a hash: a CRC, where names that collide
// under one seed collide under every seed) lets a file be made of names
// that all fall on one slot, and every name read then compares with all
// those before it. SipHash is keyed and made for this.
const unsigned char *NameHashKey()
{
    static const std::array<unsigned char, crypto_shorthash_KEYBYTES> key = [] {
        // It fails only where the system has no random source at all.
        if (sodium_init() < 0)
            qFatal("no random source for the settings files' name hash");
        std::array<unsigned char, crypto_shorthash_KEYBYTES> k{};
        randombytes_buf(k.data(), k.size());
        return k;
    }();
    return key.data();
}

// A hash of name that is the same for every name QString::compare takes as
// equal without regard to case: each character folded as that comparison
// folds it (a pair of surrogates as the character it makes). A key's hash
// takes its section's number too (section >= 0): one index serves every
// section.
uint FoldedHash(QStringView name, int section)
{
    // Folded into a buffer rather than by QString::toCaseFolded, whose new
    // string for every name read was a third of an ordinary file's reading.
    // Folding never lengthens a name: a pair of surrogates folds to a pair.
    // The section's number follows the name, in two more units.
    const size_t n = static_cast<size_t>(name.size());
    ushort onStack[64] = {};
    std::vector<ushort> onHeap;
    ushort *folded = onStack;
    if (n + 2 > sizeof onStack / sizeof onStack[0]) {
        onHeap.resize(n + 2);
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
    if (section >= 0) {
        folded[len++] = static_cast<ushort>(static_cast<uint>(section) & 0xFFFFu);
        folded[len++] = static_cast<ushort>(static_cast<uint>(section) >> 16);
    }
    unsigned char out[crypto_shorthash_BYTES];
    crypto_shorthash(out, reinterpret_cast<const unsigned char *>(folded), len * sizeof(ushort), NameHashKey());
    quint64 h = 0;
    std::memcpy(&h, out, sizeof h);
    return static_cast<uint>(h ^ (h >> 32));
}

uint SectionHash(QStringView name)
{
    return FoldedHash(name, -1);
}

uint EntryHash(int section, QStringView name)
{
    return FoldedHash(name, section);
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
    QStringView name;
    const LineKind kind = KindOf(row, &name);
    if (kind == LineKind::Blank || kind == LineKind::Comment) {
        const Line::Kind k = kind == LineKind::Blank ? Line::Blank : Line::Comment;
        // A line after blank or comment lines joins their record: in the
        // parsed text the record reaches to its end, line ends and all.
        if (m_last >= 0) {
            Line &prev = m_lines[static_cast<size_t>(m_last)];
            if (prev.kind == Line::Blank || prev.kind == Line::Comment) {
                const int base = m_text.size();
                const int rowAt = place(row);
                if (prev.at < base && rowAt < base) {
                    prev.size = rowAt + static_cast<int>(row.size()) - prev.at;
                    prev.kind = k;
                    return;
                }
                if (prev.at >= base && prev.at + prev.size == base + m_more.size() - row.size()) {
                    // Placed right after it: a line end goes between.
                    m_more.insert(rowAt - base, QLatin1Char('\n'));
                    prev.size += 1 + static_cast<int>(row.size());
                    prev.kind = k;
                    return;
                }
                Line line;
                line.kind = k;
                line.at = rowAt;
                line.size = static_cast<int>(row.size());
                linkAfter(m_last, addLine(line));
                return;
            }
        }
        Line line;
        line.kind = k;
        line.at = place(row);
        line.size = static_cast<int>(row.size());
        linkAfter(m_last, addLine(line));
        return;
    }
    Line line;
    line.kind = kind == LineKind::Section ? Line::Section : Line::Entry;
    line.at = place(name);
    line.size = static_cast<int>(name.size());
    if (kind == LineKind::Entry) {
        const QStringView t = row.trimmed();
        line.valueAt = placeUnquoted(t.mid(t.indexOf(QLatin1Char('=')) + 1).trimmed(), &line.valueSize);
    }
    linkAfter(m_last, addLine(line));
}

int IniFile::place(QStringView text)
{
    const QChar *const parsed = m_text.constData();
    if (text.data() >= parsed && text.data() + text.size() <= parsed + m_text.size())
        return static_cast<int>(text.data() - parsed);
    const QChar *const more = m_more.constData();
    if (text.data() >= more && text.data() + text.size() <= more + m_more.size())
        return m_text.size() + static_cast<int>(text.data() - more);
    return appendText(text);
}

int IniFile::appendText(QStringView text)
{
    const int at = m_text.size() + m_more.size();
    m_more.append(text.data(), static_cast<int>(text.size()));
    return at;
}

int IniFile::addLine(const Line &line)
{
    m_lines.push_back(line);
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

// A value that fits where the old one stood in the text made since takes
// its place; any other goes to the end of that text.
void IniFile::storeValue(Line &l, QStringView value)
{
    const int size = static_cast<int>(value.size());
    const int base = m_text.size();
    if (l.valueAt >= base && size <= l.valueSize) {
        std::copy(value.begin(), value.end(), m_more.begin() + (l.valueAt - base));
        l.valueSize = size;
        return;
    }
    l.valueAt = appendText(value);
    l.valueSize = size;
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

int IniFile::NameIndex::longestProbe() const
{
    const size_t mask = m_slots.empty() ? 0 : m_slots.size() - 1;
    size_t longest = 0;
    for (size_t at = 0; at < m_slots.size(); ++at)
        if (m_slots[at].id >= 0)
            longest = std::max(longest, ((at - (m_slots[at].hash & mask)) & mask) + 1);
    return static_cast<int>(longest);
}

int IniFile::longestNameProbe() const
{
    return std::max(m_sectionIndex.longestProbe(), m_entryIndex.longestProbe());
}

QStringView IniFile::nameOf(const Section &s) const
{
    return s.headerLine < 0 ? QStringView(kGeneral) : nameOf(m_lines[static_cast<size_t>(s.headerLine)]);
}

int IniFile::addSection(QStringView name, int headerLine)
{
    return addSection(headerLine, SectionHash(name));
}

int IniFile::addSection(int headerLine, uint hash)
{
    const int si = static_cast<int>(m_sections.size());
    Section sec;
    sec.headerLine = headerLine;
    m_sections.push_back(sec);
    m_sectionIndex.insert(hash, si);
    return si;
}

bool IniFile::addEntry(int si, int id)
{
    Line &l = m_lines[static_cast<size_t>(id)];
    l.section = si;
    l.nextInSection = -1;
    const uint hash = EntryHash(si, nameOf(l));
    if (findEntryIn(si, nameOf(l), hash) >= 0)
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
            const uint hash = SectionHash(nameOf(l));
            const int si = findSection(nameOf(l), hash);
            // A repeated section continues the first one.
            current = si >= 0 ? si : addSection(idx, hash);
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

int IniFile::findSection(QStringView name) const
{
    return findSection(name, SectionHash(name));
}

int IniFile::findSection(QStringView name, uint hash) const
{
    return m_sectionIndex.find(hash, [&](int si) {
        return nameOf(m_sections[static_cast<size_t>(si)]).compare(name, Qt::CaseInsensitive) == 0;
    });
}

int IniFile::findEntryIn(int section, QStringView name) const
{
    return findEntryIn(section, name, EntryHash(section, name));
}

int IniFile::findEntryIn(int section, QStringView name, uint hash) const
{
    return m_entryIndex.find(hash, [&](int li) {
        const Line &l = m_lines[static_cast<size_t>(li)];
        return l.section == section && nameOf(l).compare(name, Qt::CaseInsensitive) == 0;
    });
}

int IniFile::findEntry(const QString &section, const QString &name) const
{
    const int s = findSection(section);
    return s < 0 ? -1 : findEntryIn(s, name);
}

int IniFile::placeUnquoted(QStringView v, int *size)
{
    if (!(v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))) {
        *size = static_cast<int>(v.size());
        return place(v);
    }
    const int at = m_text.size() + m_more.size();
    const QStringView inner = v.mid(1, v.size() - 2);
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
        m_more.append(c);
    }
    *size = m_text.size() + m_more.size() - at;
    return at;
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
    return li < 0 ? def : valueOf(m_lines[static_cast<size_t>(li)]).toString();
}

int IniFile::intValue(const QString &key, int def) const
{
    QString s, k;
    splitKey(key, &s, &k);
    const int li = findEntry(s, k);
    if (li < 0)
        return def;
    bool ok = false;
    const int v = valueOf(m_lines[static_cast<size_t>(li)]).trimmed().toInt(&ok);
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
    const double v = valueOf(m_lines[static_cast<size_t>(li)]).trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

void IniFile::setValue(const QString &key, const QString &value)
{
    // Before any place in the text is taken: a value edited again and again
    // leaves each outgrown copy behind.
    compactIfOutgrown();
    QString s, k;
    splitKey(key, &s, &k);
    int si = findSection(s);
    const int li = si < 0 ? -1 : findEntryIn(si, k);
    if (li >= 0) {
        Line &l = m_lines[static_cast<size_t>(li)];
        if (valueOf(l).compare(value) != 0) {
            storeValue(l, value);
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
        header.at = appendText(s);
        header.size = s.size();
        const int h = addLine(header);
        linkAfter(m_last, h);
        si = addSection(nameOf(header), h);
        m_lines[static_cast<size_t>(h)].section = si;
    }
    // Insert after the section's last entry (or its header), before trailing blanks.
    const Section &sec = m_sections[static_cast<size_t>(si)];
    const int after = sec.lastEntry >= 0 ? sec.lastEntry : sec.headerLine;
    Line entry;
    entry.kind = Line::Entry;
    entry.at = appendText(k);
    entry.size = k.size();
    entry.valueAt = appendText(value);
    entry.valueSize = value.size();
    const int id = addLine(entry);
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
            inTarget = nameOf(l).compare(s, Qt::CaseInsensitive) == 0;
            d = inTarget && wholeSection;
        } else if (l.kind == Line::Entry && inTarget) {
            d = wholeSection || nameOf(l).compare(k, Qt::CaseInsensitive) == 0;
        }
        drop[static_cast<size_t>(idx)] = d;
        removed = removed || d;
    }
    if (!removed)
        return;
    // The lines left, in file order, chained anew.
    std::deque<Line> kept;
    for (int idx = m_first; idx >= 0;) {
        const Line &l = m_lines[static_cast<size_t>(idx)];
        if (!drop[static_cast<size_t>(idx)])
            kept.push_back(l);
        idx = l.next;
    }
    m_lines.swap(kept);
    const int n = static_cast<int>(m_lines.size());
    for (int i = 0; i < n; ++i)
        m_lines[static_cast<size_t>(i)].next = i + 1 < n ? i + 1 : -1;
    m_first = n > 0 ? 0 : -1;
    m_last = n - 1;
    rebuildIndex();
    // The removed lines' text is not used any more: what is left is made
    // anew, so removing gives back what adding took.
    compactText();
    m_dirty = true;
}

QStringList IniFile::childGroups() const
{
    QStringList out;
    for (const Section &s : m_sections)
        if (s.headerLine >= 0 || s.firstEntry >= 0)
            if (s.headerLine >= 0 || nameOf(s).compare(kGeneral) != 0)
                out << nameOf(s).toString();
    return out;
}

QStringList IniFile::childKeys(const QString &section) const
{
    QStringList out;
    const int si = findSection(section);
    if (si >= 0)
        for (int li = m_sections[static_cast<size_t>(si)].firstEntry; li >= 0;
             li = m_lines[static_cast<size_t>(li)].nextInSection)
            out << nameOf(m_lines[static_cast<size_t>(li)]).toString();
    return out;
}

QString IniFile::toText() const
{
    QString out;
    for (int idx = m_first; idx >= 0; idx = m_lines[static_cast<size_t>(idx)].next) {
        const Line &l = m_lines[static_cast<size_t>(idx)];
        switch (l.kind) {
        case Line::Blank:
        case Line::Comment: {
            // A run in the parsed text keeps its line ends, where each
            // "\r\n" is a line end a line's own text lost; the document is
            // written with "\n" alone, as every other line. A run made
            // since holds "\n" alone between its lines.
            const QStringView run = nameOf(l);
            if (l.at < m_text.size() && run.contains(QLatin1Char('\r')))
                out.append(run.toString().replace(QLatin1String("\r\n"), QLatin1String("\n")));
            else
                out.append(run);
            break;
        }
        case Line::Section:
            out += QLatin1Char('[');
            out.append(nameOf(l));
            out += QLatin1Char(']');
            break;
        case Line::Entry: {
            // "[k=v]" would read back as a section header: a key that starts
            // with "[" keeps a value that ends with "]" in quotes.
            const QStringView name = nameOf(l);
            const QStringView value = valueOf(l);
            out.append(name);
            out += QLatin1Char('=');
            out +=
                quoteIfNeeded(value.toString(), name.startsWith(QLatin1Char('[')) && value.endsWith(QLatin1Char(']')));
            break;
        }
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
    const QByteArray bytes = CodecOf(m_codec)->fromUnicode(toText());
    if (!WriteFileWhole(m_path, bytes, &why, true)) {
        ReportFailedSave(m_path, bytes.size(), why);
        return false;
    }
    m_dirty = false;
    m_existed = true;
    return true;
}
