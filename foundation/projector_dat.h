// projector.dat: the projector models of the configuration folder. Model n
// (1 to 32) is section [n]; the models end at the first section that is not
// a complete entry.
#pragma once

#include <QByteArray>
#include <QString>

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
