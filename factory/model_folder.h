// Model folders of the firmware tool, the checksum file that guards them and
// the serial-number rule: widget-free, so the rules are tested without a
// screen.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A model folder's three burn files, classified by name.
struct ModelFolderFiles {
    QString app; // full paths; empty when the role is missing
    QString config;
    QString priv;
    bool countWrong = false; // not exactly three "*.bin"/"*.dat" entries
    // The refusal texts, in the order they are shown.
    QStringList errors;
    bool complete() const { return !countWrong && !app.isEmpty() && !config.isEmpty() && !priv.isEmpty(); }
};

// Lists folder (root + "/" + model) and gives each of its three burn files
// its role: a name containing "bin" is the firmware, else "com…" the common
// and "pri…" the private configuration; a later name wins a role twice taken.
ModelFolderFiles ClassifyModelFolder(const QString &root, const QString &model);

// The checksum of a model: the MD5 of the three files' bytes one after the
// other, 32 lower-case hexadecimal characters.
QString BurnFilesDigest(const QByteArray &app, const QByteArray &config, const QByteArray &priv);
// Whether the text of MD5Code.txt (blanks at both ends stripped, compared
// case-sensitively) is that digest.
bool MD5CodeMatches(const QByteArray &md5FileText, const QString &digest);

// A valid serial number, for both burning tools: 14 characters without a
// blank that begin with the 8-character prefix of the model.
bool SerialNumberValid(const QString &text, const QString &prefix);

// The result of the serial-number rule for the typed text against the
// reference taken from the model's common configuration.
struct SerialVerdict {
    QString hint; // "(长度为14位)", "(前八位不同)", "(不能包含空格)" or "(正确)"
    bool ok = false;
};
SerialVerdict CheckSerialText(const QString &text, const QString &reference);

// Mode 2's reference: the first 8 characters of the first "serialnum" line
// of the common configuration (the last line when none holds it), with
// "serialnum=" removed and blanks stripped.
QString ReferenceSerialFromCommon(const QByteArray &commonFile);

// The serial text into a record's field of width bytes: at most width - 1
// bytes of the local code page, the rest of the field zeroed.
void CopySerialField(char *field, int width, const QString &serial);
