// Shared by the configuration tests: saves and restores every configuration
// global around a test, and snapshots them as text for comparisons.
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

namespace tavimo::test {

inline size_t GlobalSize(const ConfigKey &k)
{
    switch (k.type) {
    case ConfigType::Int: return sizeof(int);
    case ConfigType::Rate: return sizeof(float);
    case ConfigType::Mac: return 6;
    case ConfigType::Text:
    case ConfigType::Password: return static_cast<size_t>(k.capacity);
    case ConfigType::AtomicInt: return 0; // handled apart
    }
    return 0;
}

class ConfigGlobalsGuard {
public:
    ConfigGlobalsGuard()
    {
        for (const ConfigKey &k : ConfigKeys())
            if (k.target && GlobalSize(k))
                m_saved.push_back({k.target, QByteArray(static_cast<const char *>(k.target), int(GlobalSize(k)))});
        add(g_pCalibratePoints, sizeof g_pCalibratePoints);
        add(g_stBoardCalInfo, sizeof g_stBoardCalInfo);
        add(g_stAutoCalInfo, sizeof g_stAutoCalInfo);
        add(&g_stAPInfo, sizeof g_stAPInfo);
        add(g_astResolution, sizeof g_astResolution);
        add(g_szDiagSendPwd, sizeof g_szDiagSendPwd);
        add(&g_stLanParam, sizeof g_stLanParam);
        m_debugLevel = g_nDebugLevel.load();
    }
    ~ConfigGlobalsGuard()
    {
        for (const Saved &s : m_saved)
            memcpy(s.where, s.bytes.constData(), static_cast<size_t>(s.bytes.size()));
        g_nDebugLevel = m_debugLevel;
    }

private:
    void add(void *p, size_t n) { m_saved.push_back({p, QByteArray(static_cast<const char *>(p), int(n))}); }
    struct Saved {
        void *where;
        QByteArray bytes;
    };
    std::vector<Saved> m_saved;
    int m_debugLevel = 0;
};

// Every loaded global as "Section/key" -> text, plus the calibration tables
// and the access-point record.
inline std::map<QString, QString> SnapshotGlobals()
{
    std::map<QString, QString> out;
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
            out[name] = QString::fromLatin1(
                QByteArray(static_cast<const char *>(k.target), int(GlobalSize(k))).toHex());
        }
    }
    out["points"] = QByteArray(reinterpret_cast<const char *>(g_pCalibratePoints), sizeof g_pCalibratePoints).toHex();
    out["class"] = QByteArray(reinterpret_cast<const char *>(g_stBoardCalInfo), sizeof g_stBoardCalInfo).toHex();
    out["auto"] = QByteArray(reinterpret_cast<const char *>(g_stAutoCalInfo), sizeof g_stAutoCalInfo).toHex();
    out["ap"] = QByteArray(reinterpret_cast<const char *>(&g_stAPInfo), sizeof g_stAPInfo).toHex();
    out["res"] = QByteArray(reinterpret_cast<const char *>(g_astResolution), sizeof g_astResolution).toHex();
    return out;
}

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
