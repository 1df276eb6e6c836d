// What the quit action saves into serverconfig.dat.
#pragma once

#include <QStringList>

// The "Section/Key" names the quit action writes, in order, for the current
// settings (the language only when it is to be saved, the multi-IR and
// light-tube keys only in those modes).
QStringList QuitConfigKeys();

// Writes those keys from their globals into the file at path (local 8-bit
// codec) and flushes it. Returns the number of keys that could not be
// written; -1 when the file could not be saved.
int SaveQuitConfig(const QString &path);
