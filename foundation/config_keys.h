// The one table of serverconfig.dat: every key with its section, type, the
// value a missing key gives, the value of the shipped default file, the
// global it fills and who writes it back. The default file, the section
// readers, the section writers and the log dump are all driven by it, so
// they cannot drift apart.
#pragma once

#include <cstddef>

class IniFile;

enum class ConfigType {
    Int,       // int global
    AtomicInt, // std::atomic<int> global
    Text,      // char[capacity], local 8-bit text
    Rate,      // float global, written as a double
    Mac,       // six bytes, "%02X" joined by "-"
    Password,  // char[capacity], stored in the scrambled form
};

enum ConfigKeyFlag : unsigned {
    kSectionWriter = 1u << 0,    // saved by the section's writer
    kQuitWriter = 1u << 1,       // saved by the quit action
    kDumped = 1u << 2,           // shown by the configuration dump
    kClearedText = 1u << 3,      // text cleared before reading: a missing key empties it
    kExternalApOnly = 1u << 4,   // read only in access-point mode 2
    kNotInFile = 1u << 5,        // a derived value the dump shows; no key
    kDefaultIsGlobal = 1u << 6,  // the default file takes the global's current value
    kDefaultIsVersion = 1u << 7, // the default file takes the driver version
};

struct ConfigKey {
    const char *section;
    const char *key;
    ConfigType type;
    const char *missing;     // value for a missing key; nullptr: the section reader skips it
    const char *defaultFile; // value of the default file; nullptr: not in the default file
    void *target;            // the global (nullptr: not loaded)
    int capacity;            // Text/Password: size of the field
    unsigned flags;
    const char *label; // dump label when it differs from the key
    int storedLimit;   // Password: at most this many stored characters (0: no limit)
};

struct ConfigKeyTable {
    const ConfigKey *begin() const { return keys; }
    const ConfigKey *end() const { return keys + count; }
    const ConfigKey *keys;
    size_t count;
};

ConfigKeyTable ConfigKeys();

// The key of "Section/Key" (case-insensitive), or nullptr.
const ConfigKey *FindConfigKey(const char *sectionSlashKey);

// Section orders of the three table-driven passes (the loader has its own
// numbered order). Each list ends with nullptr.
extern const char *const kDefaultFileSections[];
extern const char *const kSectionWriterOrder[];
extern const char *const kDumpSectionOrder[];

// Reads the section's keys that the section reader reads into their globals.
void ReadKeysOfSection(const IniFile &ini, const char *section);
// Writes the keys of a section that carry any of the writer flags.
void WriteKeysOfSection(IniFile &ini, const char *section, unsigned writerFlags);
// Writes one key from its global ("MT/enableMT" for the quit action); false
// for a key the table does not know or that has no global.
bool WriteConfigKey(IniFile &ini, const char *sectionSlashKey);
// Reads one key into its global as the section reader would, also for a key
// the section reader leaves alone; false (global untouched) when the document
// lacks the key, the table does not know it or it has no global.
bool ReadConfigKey(const IniFile &ini, const char *sectionSlashKey);

// A six-byte MAC as "00-1A-FF-..." (upper-case digits).
void FormatMac(const unsigned char mac[6], char *text, size_t cap);
// Parses "-"-joined hexadecimal pieces into mac (at most six bytes); a piece
// that does not parse sets its byte to 0, logs the index under functionName
// and stops.
void ParseMac(const char *text, unsigned char mac[6], const char *functionName);
