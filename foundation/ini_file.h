// INI files with the semantics the program's data files rely on:
//  - section and key names compared without regard to case; the spelling of
//    the first write is kept;
//  - one text codec per reader/writer (UTF-8 or the local "System" codec);
//  - a value is read whole as text (a comma does not split it);
//  - comments, blank lines and the order of untouched entries are kept;
//  - rewrites are atomic, and a failed write is reported.
// Keys are addressed as "Section/Key"; a key without a section lives in
// [General], as the toolkit's settings class does it.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <deque>
#include <functional>
#include <vector>

class IniFile {
public:
    enum class Codec { Utf8, System };

    IniFile() = default;
    // Reads the file if it exists; a missing file is an empty document.
    explicit IniFile(const QString &path, Codec codec = Codec::System);

    bool load(const QString &path, Codec codec = Codec::System);
    // Parses text as if it were the file's content (for tests and generators).
    void parse(const QString &text);
    // Parses count lines already split from their line ends and decoded
    // (line(i) gives line i), each taken as parse takes a line.
    void parseLines(int count, const std::function<QString(int)> &line);

    // What a line (without its line end) is to parse. name: the section's
    // name or the entry's key, trimmed.
    enum class LineKind { Blank, Comment, Section, Entry };
    static LineKind lineKind(const QString &row, QString *name = nullptr);

    const QString &path() const { return m_path; }
    bool existed() const { return m_existed; }

    bool contains(const QString &key) const;
    // The raw text of the key, or def when missing.
    QString value(const QString &key, const QString &def = QString()) const;
    // def when missing; 0 when present but not a whole decimal number.
    int intValue(const QString &key, int def) const;
    double doubleValue(const QString &key, double def) const;

    void setValue(const QString &key, const QString &value);
    void setValue(const QString &key, const char *value) { setValue(key, QString::fromUtf8(value)); }
    void setValue(const QString &key, int value);
    void setValue(const QString &key, double value);
    // Removes one key, or a whole section when key names only a section.
    void remove(const QString &key);

    QStringList childGroups() const;
    QStringList childKeys(const QString &section) const;

    // The document as it would be written.
    QString toText() const;
    // A value as toText writes it: quoted when it would not read back as it
    // is (or always).
    static QString quoteIfNeeded(const QString &v, bool always = false);
    // Writes the document (atomically) when it changed. A new file is private
    // to the user (0600). false when the write failed.
    bool sync();
    bool isDirty() const { return m_dirty; }
    // Makes the next sync write the document even when no value changed.
    void markDirty() { m_dirty = true; }

    // For tests and measurement: the most slots one lookup of a name held in
    // the index visits, over sections and keys.
    int longestNameProbe() const;
    // For tests: the number of records the document is kept in. A run of
    // blank and comment lines is one.
    int recordCount() const { return static_cast<int>(m_lines.size()); }
    // For tests and measurement: the characters of text the object holds
    // room for, the parsed text and the text made since.
    qsizetype heldTextSize() const { return m_text.size() + m_more.capacity(); }

private:
    // Lines are kept in the order they were made and chained in the order
    // the file holds them, so that a key added in the middle of a large
    // document moves nothing. Their text is where the parsed text holds it
    // (m_text), or in one buffer of text made since (m_more), not in a
    // string each: a file of short lines would otherwise cost several times
    // its size in headers. A run of blank and comment lines is one record,
    // whatever its length.
    struct Line {
        enum Kind : unsigned char { Blank, Comment, Section, Entry } kind = Blank; // of a run: its last line's
        int next = -1;          // the next line of the document, -1 after the last
        int section = -1;       // Section and Entry: the section it belongs to
        int nextInSection = -1; // an indexed Entry: the section's next one, -1 after its last
        int at = 0;             // where its text starts (textOf)
        int size = 0;           // Blank/Comment: the lines as they stand, a line end between them; else the name
        int valueAt = 0;        // Entry: its value
        int valueSize = 0;
    };
    struct Section {
        int headerLine = -1; // its name's line; -1: the implicit [General] at the top
        int firstEntry = -1; // the entries in order, chained by nextInSection
        int lastEntry = -1;
    };
    // Numbers (of sections or lines) found by the hash of a name; the names
    // themselves decide among those of one hash. A table of our own, not
    // QMultiHash: a node allocated per name read a file of distinct names
    // three to four times slower than an ordinary one.
    class NameIndex {
    public:
        void clear();
        void insert(uint hash, int id);
        // The first id of that hash for which same(id) holds, or -1.
        template <typename Same>
        int find(uint hash, const Same &same) const;
        int longestProbe() const;

    private:
        struct Slot {
            uint hash = 0;
            int id = -1; // -1: free
        };
        void grow();
        std::vector<Slot> m_slots; // a power of two, at most half used
        size_t m_used = 0;
    };

    void clearDocument();
    void appendLine(QStringView row);
    // Where text is found by textOf: where it stands when it is text of the
    // document already, else where it is appended.
    int place(QStringView text);
    int appendText(QStringView text);
    int addLine(const Line &line);
    void linkAfter(int after, int id);
    void rebuildIndex();
    // at counts through m_text and then through m_more.
    QStringView textOf(int at, int size) const
    {
        return at < m_text.size() ? QStringView(m_text).mid(at, size)
                                  : QStringView(m_more).mid(at - m_text.size(), size);
    }
    QStringView nameOf(const Line &l) const { return textOf(l.at, l.size); }
    QStringView valueOf(const Line &l) const { return textOf(l.valueAt, l.valueSize); }
    QStringView nameOf(const Section &s) const;
    void storeValue(Line &l, QStringView value);
    // name: headerLine's, or General's for -1. hash: the name's, when the
    // caller has it already.
    int addSection(QStringView name, int headerLine);
    int addSection(int headerLine, uint hash);
    // Indexes line id as a key of section si unless the section has the key
    // already (the first of two equal keys wins); false when it had.
    bool addEntry(int si, int id);
    static void splitKey(const QString &key, QString *section, QString *name);
    int findSection(QStringView name) const;
    int findSection(QStringView name, uint hash) const;
    int findEntryIn(int section, QStringView name) const;
    int findEntryIn(int section, QStringView name, uint hash) const;
    int findEntry(const QString &section, const QString &name) const;
    // Places v without its quotes and escapes; where it is, and its length.
    int placeUnquoted(QStringView v, int *size);
    // The text made since holds what edits left behind: a value that outgrew
    // its place, a removed line. Once it has doubled since it was last made
    // anew, it is made anew from what the lines still use. Called where no
    // place in it is held outside the lines.
    void compactIfOutgrown();
    void compactText();

    QString m_path;
    Codec m_codec = Codec::System;
    bool m_existed = false;
    bool m_dirty = false;
    QString m_text;          // the text parsed, as it was given
    QString m_more;          // text made since: values unquoted or set, lines added
    int m_moreCompactAt = 0; // m_more's size that makes it anew (compactIfOutgrown)
    std::deque<Line> m_lines;
    int m_first = -1; // the document's first and last lines
    int m_last = -1;
    std::deque<Section> m_sections;
    NameIndex m_sectionIndex; // by the section's name
    NameIndex m_entryIndex;   // by the key's name and its section
};
