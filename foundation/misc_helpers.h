// Small shared helpers: checksums and digests, status texts of the dialogs,
// file copies, the light-test data file, number fields, hex and sensor texts.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "foundation/comm_board_info.h"

class QLineEdit;

// Sum of the record's first 780 bytes taken as unsigned values.
int CheckSumOfCommBoardInfo(COMMBOARDINFO info);

// MD5 of the bytes as 32 lower-case hexadecimal characters.
QString GetFileMD5(const QByteArray &bytes);

// "<h2><font color='red'>" text "</font></h2>", and the same in green.
QString GetHtmlRedText(const QString &text);
QString GetHtmlGreenText(const QString &text);

// Copies sourceDir/fileName to targetDir/fileName, replacing a file there.
// 0 copied; -1 source folder missing; -2 an existing target could not be
// removed; -3 the copy failed (or fileName is not a plain file name).
int CopyFileToDir(const QString &targetDir, const QString &sourceDir, const QString &fileName);

// Appends the formatted text and a blank to lighttestdata.txt in the
// configuration folder (opened, truncated, at the first call of the run).
void WriteLightTestData(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Closes the light-test data file (end of the run; tests).
void CloseLightTestData();

// The field's text as a decimal integer, or -99 (empty, not a number, no field).
int GetLineEditValue(const QLineEdit *lineEdit);

// Appends the bytes up to the first zero byte, from the local 8-bit code page.
void CharArrayToQString(QString *out, const QByteArray &bytes);
// Appends " XX" per byte and a line end, then turns the whole text upper case.
void BytesToHexText(const QByteArray &bytes, QString *out);

// The largest element, or -1 when the list is empty or holds nothing above -1.
int GetMaxOfIntList(const QList<int> &list);

// Where a sensor of the frame under test (g_stMultiIRInfo) sits: side, PCB and
// position texts. A sensor outside every side leaves out unchanged.
void GetSensorSideInfo(int sensorIndex, QString *out);
// The fault line of a sender seen by receiver number: "<receiver>:n, <sender>:
// index, <side> ... , AD:value". The side text follows g_nMultiIRMirroring.
void GetSensorSideInfoEx(int sensorIndex, int number, int value, bool valueFromList, QString *out);
// Where GetSensorSideInfoEx takes its value from when valueFromList is set:
// the entry at `number` of the frame test's list of signal values, which the
// test tools hand in (false when the list has no such entry; the value
// argument is shown then).
using SensorListValueFn = bool (*)(int number, int *value);
void SetSensorListValueSource(SensorListValueFn fn);
