// What the configuration editor edits, without any widget: the editor's own
// record of the settings it shows, the value encodings between a setting and
// its widget, and the checks an entry must pass before anything is stored.
#pragma once

#include <QString>
#include <QStringList>

#include "foundation/ini_file.h"

// The editor's copy of the settings it shows. Keys of serverconfig.dat are
// held as the file would hold them and move to and from their globals through
// the key table of the configuration store; the rest are values that live in
// memory only. Nothing reaches the globals before ToGlobals.
class ConfigEditorRecord {
public:
    // The "Section/Key" names the editor shows and stores.
    static const QStringList &Keys();

    // Every key from its global; the portable choice from the default file.
    void FromGlobals();
    // The values the program's default file gives these keys (the key's
    // missing value where the file lacks it, as loading the file would give).
    // Only the editor's keys change; -1 (record unchanged) when there is no file.
    int FromDefaultFile(const QString &path);
    // One key from its global again.
    void FromGlobal(const char *key);
    // Every key into its global, and the in-memory values.
    void ToGlobals() const;

    int Int(const char *key) const;
    QString Text(const char *key) const;
    void SetInt(const char *key, int value);
    void SetText(const char *key, const QString &text);

    // In memory only.
    int enableTouch = 1;
    int scanCom = 1;
    int scanUsb = 1;
    int scanHID = 1;
    // The configuration-folder choice for the next start (ReadPortableChoice).
    int portable = 0;

private:
    IniFile m_values;
};

// Value encodings between a setting and its widget (row or button index).
int StartAppRowFor(int howToStartApp);      // 1->0, 0->1, 2->2, 3->3, else 0
int StartAppValueFor(int row);              // the inverse; other rows 1
int RoverButtonFor(int rover);              // 0 close, 1 wheel, else 2 middle key
int ScanTypeFor(int com, int usb, int hid); // 4 x COM + 2 x USB + HID

// A whole dotted IPv4 address, each part 0..255 (leading zeros allowed).
bool IsIPv4Address(const QString &text);
// Six two-digit hexadecimal numbers joined by "-".
bool IsMacAddress(const QString &text);
// A decimal 1..65535 (what a 16-bit field of a board or a port can hold);
// *value receives it.
bool IsSixteenBitNumber(const QString &text, int *value);
// Whether a path fits a buffer of `capacity` bytes with its terminator in
// the local 8-bit encoding.
bool PathFits(const QString &path, int capacity);
