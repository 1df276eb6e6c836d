// Shared by the configuration tests: snapshots the configuration globals as
// text for comparisons, and reads files and log lines back.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/config_globals.h"
#include "foundation/config_keys.h"
#include "foundation/debug_log.h"
#include "support/config_globals_guard.h"

namespace tavimo::test {

// Every loaded global as "Section/key" -> text, plus the calibration tables
// and the access-point record.
inline std::map<QString, QString> SnapshotGlobals()
{
    std::map<QString, QString> out;
    // Walks the key table and skips entries without a target. Ints and atomic ints are printed in
    // decimal and rates with 9 significant digits, which is enough for a float to round-trip. Any
    // other type is hex of GlobalSize(k) bytes of its storage, so bytes after a text's terminator
    // are compared too.
    for (const ConfigKey &k : ConfigKeys()) {
        if (!k.target)
            continue;
        const QString name = QString("%1/%2").arg(k.section, k.key);
        switch (k.type) {
        case ConfigType::Int: out[name] = QString::number(*static_cast<const int *>(k.target)); break;
        case ConfigType::AtomicInt:
            out[name] = QString::number(static_cast<const std::atomic<int> *>(k.target)->load());
            break;
        case ConfigType::Rate:
            out[name] = QString::number(double(*static_cast<const float *>(k.target)), 'g', 9);
            break;
        default:
            out[name] =
                QString::fromLatin1(QByteArray(static_cast<const char *>(k.target), int(GlobalSize(k))).toHex());
        }
    }
    // Tables and records are compared as hex of their whole storage, so every byte of them counts.
    out["points"] = QByteArray(reinterpret_cast<const char *>(g_pCalibratePoints), sizeof g_pCalibratePoints).toHex();
    out["class"] = QByteArray(reinterpret_cast<const char *>(g_stBoardCalInfo), sizeof g_stBoardCalInfo).toHex();
    out["auto"] = QByteArray(reinterpret_cast<const char *>(g_stAutoCalInfo), sizeof g_stAutoCalInfo).toHex();
    out["ap"] = QByteArray(reinterpret_cast<const char *>(&g_stAPInfo), sizeof g_stAPInfo).toHex();
    out["res"] = QByteArray(reinterpret_cast<const char *>(g_astResolution), sizeof g_astResolution).toHex();
    return out;
}

// Returns an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
inline QByteArray ReadWholeFile(const std::string &path)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// The log's lines without their time and function prefix.
inline std::vector<std::string> LogBodies(const std::string &path, const char *function)
{
    std::vector<std::string> out;
    // The prefix ends in "][<function>()]", and the body is whatever follows its first occurrence.
    // Lines without the tag, such as those of other functions, are dropped. For function F, the
    // line "[t][F()]abc" yields "abc".
    const std::string tag = std::string("][") + function + "()]";
    for (const QByteArray &line : ReadWholeFile(path).split('\n')) {
        const std::string l = line.toStdString();
        const size_t at = l.find(tag);
        if (at != std::string::npos)
            out.push_back(l.substr(at + tag.size()));
    }
    return out;
}

} // namespace tavimo::test
