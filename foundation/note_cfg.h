// Key-by-key readers of the program's data files (commpcb.dat, pcbdesign.dat,
// ir_usb.dat, multi_ir.dat, projector.dat). Keys are "Group/Key". In a value,
// everything from the first "/" on is a comment ("12 / twelve rows" reads 12).
// The free functions open the file, read one key and close it; a loader that
// reads many keys of one file uses a NoteCfgFile, which reads and parses the
// file once. A missing file reads like a file without the key.
#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class IniFile;

constexpr int NOTE_CFG_MISSING = -100; // the key is not in the file
constexpr int NOTE_CFG_EMPTY = -99;    // the key is there with an empty value

// UTF-8. -100 for a missing key, -99 for an empty value, 0 when the text is
// not a decimal number, -1 for a null argument.
int GetNoteCfgValue(const char *key, const char *filePath);

// UTF-8. 0.0 for a missing key, -99.0 for an empty value, 0.0 when the text is
// not a number, -1.0 for a null argument.
double GetNoteCfgDoubleValue(const char *key, const char *filePath);

// Local 8-bit codec. The text before the first "/", trimmed; empty for a
// missing key or a null argument.
QString GetNoteCfgString(const char *key, const char *filePath);

// GetNoteCfgValue and GetNoteCfgString on a file already parsed, for a file
// read in one encoding for all its keys.
int NoteCfgValue(const IniFile &ini, const char *key);
QString NoteCfgString(const IniFile &ini, const char *key);

// One data file read once, answering the readers above with the same values
// (and the same sentinels) for as many keys as asked.
class NoteCfgFile {
public:
    explicit NoteCfgFile(const char *filePath);
    ~NoteCfgFile();
    NoteCfgFile(const NoteCfgFile &) = delete;
    NoteCfgFile &operator=(const NoteCfgFile &) = delete;

    int value(const char *key) const;
    double doubleValue(const char *key) const;
    QString string(const char *key) const;

private:
    const IniFile &utf8() const;
    const IniFile &local8() const;

    QByteArray m_bytes;
    bool m_valid = false; // false for a null path
    // Parsed on first use: the numeric readers decode UTF-8, the string reader
    // the local codec (the same parse when the two agree).
    mutable std::unique_ptr<IniFile> m_utf8;
    mutable std::unique_ptr<IniFile> m_local8;
};
