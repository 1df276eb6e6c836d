// projector.dat: the projector models of the configuration folder. Model n
// (1 to 32) is section [n]; the models end at the first section that is not
// a complete entry.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "foundation/projector_info.h"

class QTextCodec;

constexpr int PROJECTOR_MAX_NUM = 32;
extern const char *const kProjectorDatName; // "projector.dat"

// The file's keys of the eight codes, in ProjectorCommand order.
const char *ProjectorCodeKey(int command);
// The text slot of a command's code text (ProjectorText).
int ProjectorCodeText(int command);

// Reads g_szConfigPath/projector.dat into table[0..31]; *count becomes the
// number of complete entries. 0 when all 32 entries were read, -1 otherwise
// (the file is missing, with *count untouched, or an entry lacks a key).
int ReadProjectorDat(PROJECTORINFO *table, int *count);
// The same for a file named by path.
int ReadProjectorFile(const QString &path, PROJECTORINFO *table, int *count);
// The same for the bytes of a file already read.
int ParseProjectorDat(const QByteArray &bytes, PROJECTORINFO *table, int *count);

// projector.dat as lines, split and decoded the one way the reader and the
// editor both take the file, so that a line the editor finds is the line the
// reader reads:
//  - a line ends at "\n", with a "\r" before it; a "\r" that ends the file
//    ends its last line;
//  - byte-order marks at the very start belong to no line; one anywhere else
//    is text of its line (as the reader has always taken it);
//  - every line is decoded on its own, in the file's encoding
//    (ProjectorDatCodec), so a change to one line changes no other's text
//    while that encoding stays.
class ProjectorDatLines {
public:
    enum Eol : unsigned char { EolNone, EolLf, EolCrLf, EolCr };
    struct Line {
        QByteArray bytes; // without its line end
        QString text;     // the bytes in the file's encoding
        unsigned char eol = EolNone;
        unsigned char kind = 0; // IniFile::LineKind of text; 0 is Blank
        bool utf8 = true;       // the bytes are UTF-8 (what the encoding depends on)
    };

    explicit ProjectorDatLines(const QByteArray &bytes);

    QTextCodec *codec() const { return m_codec; }
    // The file's bytes as the lines now stand.
    QByteArray bytes() const;
    // A line of these bytes as the file's encoding reads it.
    Line line(const QByteArray &bytes, unsigned char eol) const;
    // The encoding of the lines as they now stand; when that is not the one
    // they were decoded in, every line is decoded again. true when it changed.
    bool redecide();

    std::vector<Line> lines;

private:
    QByteArray m_bom;
    QTextCodec *m_codec = nullptr;
};

// ParseProjectorDat on lines already split and decoded.
int ParseProjectorLines(const ProjectorDatLines &file, PROJECTORINFO *table, int *count);

// The encoding the file's texts are in, for reading them and for writing a
// new text into it: the local code page; but where that is UTF-8 and the
// bytes are not, the file comes from a Chinese system's code page (GBK), and
// is read and extended in that.
QTextCodec *ProjectorDatCodec(const QByteArray &bytes);

// The name as the record holds it: at most 63 bytes of the local code page,
// cut before a character that would not fit whole. False when it was cut.
bool ProjectorName_Set(PROJECTORINFO *info, const QString &name);
QString ProjectorName_Get(const PROJECTORINFO &info);
// Whether two records hold the same model: name, bytes and texts alike.
bool ProjectorInfo_Same(const PROJECTORINFO &a, const PROJECTORINFO &b);
// The number of bytes a code text gives before the slot's 31-byte limit.
int ProjectorCode_Pieces(const QString &code);
