// Saves every configuration global (each key's global, the calibration
// tables, the access-point and LAN records, the debug level) when made and
// puts them all back when destroyed, so a test may change any setting.
#pragma once

#include <QByteArray>
#include <atomic>
#include <cstring>
#include <vector>

#include "foundation/config_globals.h"
#include "foundation/config_keys.h"
#include "foundation/debug_log.h"

namespace tavimo::test {

// Bytes a key's global occupies. Text and Password use the key's capacity. AtomicInt and any
// unlisted type give 0, which keeps them out of the byte-wise save.
inline size_t GlobalSize(const ConfigKey &k)
{
    switch (k.type) {
    case ConfigType::Int: return sizeof(int);
    case ConfigType::Rate: return sizeof(float);
    case ConfigType::Mac: return 6;
    case ConfigType::Text:
    case ConfigType::Password: return static_cast<size_t>(k.capacity);
    case ConfigType::AtomicInt: return 0; // saved by value, apart
    }
    return 0;
}

// Copies raw bytes at construction and writes them back by memcpy at destruction; atomics go
// through load and store instead.
class ConfigGlobalsGuard {
public:
    ConfigGlobalsGuard()
    {
        // Keys without a target are skipped. AtomicInt keys are first listed with a placeholder
        // value, which the next loop fills in.
        for (const ConfigKey &k : ConfigKeys())
            if (k.target && GlobalSize(k))
                m_saved.push_back({k.target, QByteArray(static_cast<const char *>(k.target), int(GlobalSize(k)))});
            else if (k.target && k.type == ConfigType::AtomicInt)
                m_atomics.push_back({static_cast<std::atomic<int> *>(k.target), 0});
        for (SavedAtomic &a : m_atomics)
            a.value = a.where->load();
        add(g_pCalibratePoints, sizeof g_pCalibratePoints);
        add(g_stBoardCalInfo, sizeof g_stBoardCalInfo);
        add(g_stAutoCalInfo, sizeof g_stAutoCalInfo);
        add(&g_stAPInfo, sizeof g_stAPInfo);
        add(g_astResolution, sizeof g_astResolution);
        add(g_szDiagSendPwd, sizeof g_szDiagSendPwd);
        add(&g_stLanParam, sizeof g_stLanParam);
        m_debugLevel = g_nDebugLevel.load();
    }
    ConfigGlobalsGuard(const ConfigGlobalsGuard &) = delete;
    ConfigGlobalsGuard &operator=(const ConfigGlobalsGuard &) = delete;
    ~ConfigGlobalsGuard()
    {
        for (const Saved &s : m_saved)
            memcpy(s.where, s.bytes.constData(), static_cast<size_t>(s.bytes.size()));
        for (const SavedAtomic &a : m_atomics)
            a.where->store(a.value);
        g_nDebugLevel = m_debugLevel;
    }

private:
    // Copies n bytes at p now and keeps p for the restore.
    void add(void *p, size_t n) { m_saved.push_back({p, QByteArray(static_cast<const char *>(p), int(n))}); }
    struct Saved {
        void *where;
        QByteArray bytes;
    };
    std::vector<Saved> m_saved;
    struct SavedAtomic {
        std::atomic<int> *where;
        int value;
    };
    std::vector<SavedAtomic> m_atomics;
    int m_debugLevel = 0;
};

} // namespace tavimo::test
