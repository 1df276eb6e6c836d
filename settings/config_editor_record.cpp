/*
 * Keeps the configuration editor's working copy of the settings in an IniFile keyed "Section/Key",
 * plus scan, touch and portable values held as fields. The From methods fill it from the globals,
 * from the default file, or one key at a time. Editors read and change it through Int, Text,
 * SetInt and SetText, and ToGlobals then writes every key and field back to the globals. The free
 * functions map settings to widget indexes and check typed entries.
 */
#include "settings/config_editor_record.h"

#include <QRegExp>
#include <QTextCodec>
#include <cstdlib>
#include <cstring>

#include "foundation/config_globals.h"
#include "foundation/config_keys.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/text_codec.h"
#include "touch/app_link.h"

namespace {

const char *const kKeys[] = {
    "COMMON/hotkeytestpage",
    "COMMON/multiirtest",
    "COMMON/simulatehotkey",
    "COMMON/lineartest",
    "COMMON/slowsmoothLMD",
    "COMMON/howtostartapp",
    "PATH/appPath",
    "PATH/cloudpath",
    "AP/showmenu",
    "COMMON/rover",
    "COMMON/doubleclick",
    "COMMON/rightclick",
    "COMMON/debuglevel",
    "NoDriverCalibrate/showmenu",
    "MT/configduplicate",
    "Projector/showmenu",
    "PATH/DutchAppPath",
    "COMMON/usesocket",
    "COMMON/totalconnect",
    "COMMON/PHD",
    "IRPARAM/LMD",
    "IRPARAM/WDD",
    "LAN/enableLan",
    "LAN/port",
    "LAN/IP",
    "LAN/mac",
    "EMIRPARAM/emirtogether",
    "PSPARAM/threshold",
    "EMPARAM/LMD",
    "CAPPARAM/sensivity",
    "MT/enableMT",
    "MT/mtpenpressure",
    "MT/mtpenwidth",
    "MT/mtpenheight",
    "SCANSET/scantype",
    "SCANSET/com12",
    "SCANSET/wireless",
    "SCANSET/specialcom",
    "TUIO/enabletuio",
    "TUIO/IP",
    "TUIO/port",
};

} // namespace

const QStringList &ConfigEditorRecord::Keys()
{
    // Built once on the first call from kKeys in table order; later calls return the same list.
    static const QStringList keys = [] {
        QStringList l;
        for (const char *k : kKeys)
            l << QString::fromLatin1(k);
        return l;
    }();
    return keys;
}

void ConfigEditorRecord::FromGlobals()
{
    for (const QString &k : Keys())
        WriteConfigKey(m_values, k.toLatin1().constData());
    enableTouch = g_nEnableTouch;
    scanCom = g_nScanCom;
    scanUsb = g_nScanUsb;
    scanHID = g_nScanHID;
    portable = ReadPortableChoice();
}

int ConfigEditorRecord::FromDefaultFile(const QString &path)
{
    // Opened with the system 8-bit codec; when no file exists the method returns -1 and leaves the
    // record as it was.
    const IniFile file(path, IniFile::Codec::System);
    if (!file.existed())
        return -1;
    for (const QString &name : Keys()) {
        const ConfigKey *k = FindConfigKey(name.toLatin1().constData());
        // A name with no entry in the configuration key table is skipped and keeps its current
        // value.
        if (!k)
            continue;
        if (file.contains(name)) {
            m_values.setValue(name, file.value(name));
        } else if (k->type == ConfigType::Text && !(k->flags & kClearedText)) {
            // Loading keeps such a field when the key is missing.
        } else {
            // Keys read apart from their section (the debug level) give 0.
            m_values.setValue(name, QString::fromLatin1(k->missing ? k->missing : "0"));
        }
    }
    // Loading sets all three scan flags and leaves the touch switch alone.
    scanCom = scanUsb = scanHID = 1;
    // A missing COMMON/portable gives 0.
    portable = file.intValue(QStringLiteral("COMMON/portable"), 0);
    return 0;
}

void ConfigEditorRecord::FromGlobal(const char *key)
{
    WriteConfigKey(m_values, key);
}

void ConfigEditorRecord::ToGlobals() const
{
    for (const QString &k : Keys())
        ReadConfigKey(m_values, k.toLatin1().constData());
    SetDebugLevel(g_nDebugLevel.load()); // the log notices a level switched on or off
    g_nEnableTouch = enableTouch;
    g_nScanCom = scanCom;
    g_nScanUsb = scanUsb;
    g_nScanHID = scanHID;
}

int ConfigEditorRecord::Int(const char *key) const
{
    // A missing key gives 0.
    return m_values.intValue(QString::fromLatin1(key), 0);
}

QString ConfigEditorRecord::Text(const char *key) const
{
    return m_values.value(QString::fromLatin1(key));
}

void ConfigEditorRecord::SetInt(const char *key, int value)
{
    m_values.setValue(QString::fromLatin1(key), value);
}

void ConfigEditorRecord::SetText(const char *key, const QString &text)
{
    m_values.setValue(QString::fromLatin1(key), text);
}

// Any unknown value maps to row 0, the row of value 1, so StartAppValueFor(StartAppRowFor(7))
// gives 1.
int StartAppRowFor(int howToStartApp)
{
    switch (howToStartApp) {
    case 0: return 1;
    case 2: return 2;
    case 3: return 3;
    default: return 0;
    }
}

int StartAppValueFor(int row)
{
    switch (row) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 3;
    default: return 1;
    }
}

int RoverButtonFor(int rover)
{
    // Any value other than 0 or 1, such as 5 or -1, selects button 2.
    return rover == 0 ? 0 : rover == 1 ? 1 : 2;
}

int ScanTypeFor(int com, int usb, int hid)
{
    // Each flag is one bit, and any nonzero value counts as on: COM and HID on with USB off gives
    // 4 + 0 + 1 = 5.
    return 4 * (com ? 1 : 0) + 2 * (usb ? 1 : 0) + (hid ? 1 : 0);
}

bool IsIPv4Address(const QString &text)
{
    static const QRegExp ip(QStringLiteral("((2[0-4]\\d|25[0-5]|[01]?\\d\\d?)\\.){3}(2[0-4]\\d|25[0-5]|[01]?\\d\\d?)"));
    return ip.exactMatch(text);
}

bool IsMacAddress(const QString &text)
{
    // Only a dash separator passes: "00-1A-2b-3C-4d-5E" matches, while the colon form does not.
    static const QRegExp mac(QStringLiteral("[0-9A-Fa-f]{2}(-[0-9A-Fa-f]{2}){5}"));
    return mac.exactMatch(text);
}

bool IsSixteenBitNumber(const QString &text, int *value)
{
    // Allowing at most five digits keeps toInt in range before the bounds check: "0" and "70000"
    // fail, and "08080" gives 8080.
    static const QRegExp digits(QStringLiteral("[0-9]{1,5}"));
    if (!digits.exactMatch(text))
        return false;
    const int v = text.toInt();
    if (v < 1 || v > 65535)
        return false;
    if (value)
        *value = v;
    return true;
}

bool PathFits(const QString &path, int capacity)
{
    // The byte count leaves out the terminator, so the strict less-than keeps room for it: a
    // 259-byte path fits a capacity of 260.
    return SystemCodec()->fromUnicode(path).size() < capacity;
}
