/*
 * Loads the per-model entries of ir_usb.dat in the configuration folder into the global
 * g_astIRUSBInfo table. ReadIRUSBDat reads sections 1, 2 and onward until one lacks a type. It
 * fills each numeric field through kModelKeys, which pairs a key with a member pointer, a fallback
 * and a rule for missing or empty values. Bad keys go to ReportError, which logs each one but
 * shows the warning only once.
 */
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <cstring>

#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "foundation/model_tables.h"
#include "foundation/note_cfg.h"
#include "platform/message_box.h"

IRUSBINFO g_astIRUSBInfo[IRUSB_INFO_NUM] = {};

namespace {

// One box per process run: a file with many bad keys must not hold start-up
// behind a box per key.
bool g_configErrorShown = false;

enum class Missing {
    Error,            // missing or empty: the fallback, and an error
    ErrorUnlessEmpty, // missing: the fallback and an error; empty: -99 kept
};

struct ModelKey {
    const char *key;
    // A member pointer: model.*k.field stores the key's value in the matching field of the model
    // being filled.
    std::int32_t IRUSBINFO::*field;
    int fallback;
    Missing rule;
};

const ModelKey kModelKeys[] = {
    {"expresskey", &IRUSBINFO::expresskey, 0, Missing::Error},
    {"lefthotkeynum", &IRUSBINFO::lefthotkeynum, 0, Missing::ErrorUnlessEmpty},
    {"righthotkeynum", &IRUSBINFO::righthotkeynum, 0, Missing::ErrorUnlessEmpty},
    {"levelhotkeynum", &IRUSBINFO::levelhotkeynum, 0, Missing::ErrorUnlessEmpty},
    {"width", &IRUSBINFO::width, 60, Missing::Error},
    {"height", &IRUSBINFO::height, 60, Missing::Error},
    {"interval", &IRUSBINFO::interval, 10, Missing::Error},
};

void ReportError(const char *fn, const char *key)
{
    WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "Get %s error!!", key);
    if (g_configErrorShown)
        return;
    g_configErrorShown = true;
    ShowConfigFileError(GetLangStr(563) + QStringLiteral(": ") + QStringLiteral("ir_usb.dat") + GetLangStr(405));
}

} // namespace

void ShowConfigFileError(const QString &text)
{
    namespace p = tavimo::platform;
    p::messageBoxes().show(p::MessageBoxService::Warning, GetLangStr(671), text, p::MessageBoxService::Ok);
}

int ReadIRUSBDat()
{
    static const char *const fn = "ReadIRUSBDat";
    char path[CONFIG_PATH_LEN + 16];
    std::snprintf(path, sizeof path, "%s/ir_usb.dat", g_szConfigPath);
    if (!QFileInfo::exists(QString::fromLocal8Bit(path))) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "file:%s not exists", path);
        return -1;
    }
    NoteCfgFile file(path);
    char key[64];
    // Sections are numbered from 1 and the table from 0. A missing or empty type stops the loop,
    // so the models after the first gap keep what they held, which is zero on a first read.
    for (int n = 1; n <= IRUSB_INFO_NUM; ++n) {
        IRUSBINFO &model = g_astIRUSBInfo[n - 1];
        std::snprintf(key, sizeof key, "%d/type", n);
        const QString type = file.string(key);
        if (type.isEmpty()) {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "no %s in ir_usb.dat", key);
            break;
        }
        bool ok = false;
        // Base 16: a type of "1A" gives 26. A type that is not hexadecimal gives 0 and does not
        // end the loop.
        const uint value = type.toUInt(&ok, 16);
        model.type = ok ? static_cast<std::int32_t>(value) : 0;
        for (const ModelKey &k : kModelKeys) {
            std::snprintf(key, sizeof key, "%d/%s", n, k.key);
            const int v = file.value(key);
            // For example, an empty width is an error and becomes 60, while an empty lefthotkeynum
            // is stored as it was read.
            const bool error = v == NOTE_CFG_MISSING || (v == NOTE_CFG_EMPTY && k.rule == Missing::Error);
            if (error) {
                ReportError(fn, key);
                model.*k.field = k.fallback;
            } else {
                model.*k.field = v;
            }
        }
    }
    // Returns 0 even when keys fell back, because such errors are only logged and shown.
    return 0;
}
