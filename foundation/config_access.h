// Single-key access to any INI file of the program (serverconfig.dat and the
// other data files) without touching the configuration globals. Every call
// opens the file, works and closes it.
#pragma once

#include <QString>

// The value GetConfigValue gives for a missing key or file.
constexpr int CONFIG_VALUE_MISSING = -100;

// Integer value of key ("Section/Key") in the INI file at path, read as UTF-8.
// -100 when the key or the file is missing, 0 when the text is not a number,
// -1 when an argument is null.
int GetConfigValue(const char *key, const char *path);

// Text value of key in the INI file at path, read with the local 8-bit codec;
// empty when the key is missing or an argument is null.
QString GetConfigString(const char *key, const char *path);

// Writes one key into the existing INI file at path (local 8-bit codec).
// A missing file is never created. 0 when the file was written; -1 when an
// argument is null, the file is missing or the write failed.
int ChangeConfigInfo(const char *key, int value, const char *path);
int ChangeConfigInfo(const char *key, const char *value, const char *path);
int ChangeConfigInfo(const char *key, const QString &value, const char *path);
