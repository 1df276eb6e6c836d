/*
 * Loads the factory model tables from the model folder into one shared state, which is created
 * when first needed, and hands them out. LoadSubTypes fills each family's array of
 * board-information records from its board-model files, and LoadKeyTables fills the default key
 * tables from their own files. Every accessor calls EnsureLoaded first, so the first use loads
 * from the program folder's boardmodels. Tests may load another folder with LoadFactoryTables or
 * drop everything with ResetFactoryTables.
 */
#include "factory/board_tables.h"

#include <QDir>
#include <QFileInfo>
#include <cstring>
#include <memory>

#include "foundation/board_info_file.h"
#include "foundation/board_records.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/text_codec.h"

// The burning dialog's flash read-back fills these; they stay zero until the first read.
BOARDINFO g_stReadBoardInfo = {};
KEYINFO g_stReadKeyInfo = {};

namespace {

const char *const kLoad = "LoadFactoryTables";
// Index i is the table whose files lie in subtypes/type<kTableTypes[i]>. SubTypeTableOf must
// return that same index for these types, and SubTypeTableType reads it back.
const int kTableTypes[SUBTYPE_TABLE_NUM] = {
    BOARD_TYPE_IR,       BOARD_TYPE_EM,      BOARD_TYPE_EM_PRESSURE,   BOARD_TYPE_CCD,       BOARD_TYPE_EMIR,
    BOARD_TYPE_MULTI_IR, BOARD_TYPE_EMIR_IR, BOARD_TYPE_MULTI_IR_BULK, BOARD_TYPE_CAPACITIVE};

// Both arrays are allocated on the first load and kept across reloads. loaded tells EnsureLoaded
// whether a load has run, even one that found no files.
struct Tables {
    std::unique_ptr<SUBTYPETABLES> subTypes;
    std::unique_ptr<KEYINFO[]> keys;
    int keyCount = 0;
    bool loaded = false;
};

Tables &State()
{
    static Tables t;
    return t;
}

QStringList ModelFiles(const QString &dir)
{
    QDir d(dir);
    // Only readable regular files ending in .dat are taken, sorted by name, so a table follows
    // file-name order and a missing folder gives an empty list.
    return d.entryList(QStringList() << "*.dat", QDir::Files | QDir::Readable, QDir::Name);
}

// The private parameters have no keys of the board-model reader: a model
// file gives them as "parm<n>" (and the second set of a type 7 board as
// "parm2_<n>"), decimal bytes; the counts are bounded by the record.
void ReadPrivateParameters(const QString &path, BOARDINFO *rec)
{
    const IniFile ini(path, IniFile::Codec::Utf8);
    // The counts come from the model file, so they are clamped before they bound the loops: a
    // count of -3 becomes 0, and one above BOARDINFO_PARM_NUM becomes that limit.
    rec->nParmNum = qBound(0, rec->nParmNum, BOARDINFO_PARM_NUM);
    rec->nParmNum2 = qBound(0, rec->nParmNum2, BOARDINFO_PARM_NUM);
    for (int i = 0; i < rec->nParmNum; ++i)
        rec->aucParm[i] = static_cast<uint8_t>(ini.intValue(QString("0/parm%1").arg(i), 0) & 0xFF);
    for (int i = 0; i < rec->nParmNum2; ++i)
        rec->aucParm2[i] = static_cast<uint8_t>(ini.intValue(QString("0/parm2_%1").arg(i), 0) & 0xFF);
}

int LoadSubTypes(const QString &root, SUBTYPETABLES &t)
{
    int total = 0;
    for (int table = 0; table < SUBTYPE_TABLE_NUM; ++table) {
        const QString dir = root + "/subtypes/type" + QString::number(kTableTypes[table]);
        for (const QString &name : ModelFiles(dir)) {
            // Models past 200 in one folder are skipped with a notice, and loading goes on with
            // the next family.
            if (t.counts[table] >= SUBTYPE_TABLE_LEN) {
                WriteDebugLog(LOG_GUI, kLoad, LOG_LEVEL_NOTICE, "  %s: more than %d models, the rest are left out",
                              dir.toLocal8Bit().constData(), SUBTYPE_TABLE_LEN);
                break;
            }
            BOARDINFO rec;
            // The record is zeroed so that any field the file does not set stays 0.
            std::memset(&rec, 0, sizeof rec);
            const QByteArray path = (dir + "/" + name).toLocal8Bit();
            const int rc = GetBoardCommonInfo(0, &rec, path.constData(), false);
            // A file that fails is skipped without leaving a gap, because counts only advances for
            // accepted records.
            if (rc != BOARDINFO_FILE_OK) {
                WriteDebugLog(LOG_GUI, kLoad, LOG_LEVEL_NOTICE, "  %s %s, left out", path.constData(),
                              rc == BOARDINFO_FILE_OUT_OF_RANGE ? "holds a value out of range" : "is incomplete");
                continue;
            }
            ReadPrivateParameters(dir + "/" + name, &rec);
            t.entries[table][t.counts[table]++] = rec;
            ++total;
        }
    }
    return total;
}

int LoadKeyTables(const QString &root, KEYINFO *keys)
{
    const QString dir = root + "/keytables";
    int n = 0;
    for (const QString &name : ModelFiles(dir)) {
        // At most 50 tables are read, and files past that are not opened.
        if (n >= DEFAULT_KEY_TABLE_NUM)
            break;
        const IniFile ini(dir + "/" + name, IniFile::Codec::Utf8);
        // A file without a layout is not a key table and takes no slot.
        if (!ini.contains("0/layout"))
            continue;
        KEYINFO &k = keys[n++];
        std::memset(&k, 0, sizeof k);
        k.nLayout = ini.intValue("0/layout", 0);
        // Each strip count is clamped to 0..50, so nTotalNum is at most 150.
        k.nLeftNum = qBound(0, ini.intValue("0/left", 0), 50);
        k.nRightNum = qBound(0, ini.intValue("0/right", 0), 50);
        k.nLevelNum = qBound(0, ini.intValue("0/bottom", 0), 50);
        for (int i = 0; i < HOTKEY_KEY_NUM; ++i) {
            const QString key = QString("0/key%1").arg(i);
            if (!ini.contains(key))
                continue;
            const QStringList codes = ini.value(key).simplified().split(' ', Qt::SkipEmptyParts);
            // Slot i gets the sequence number i % 50 + 1, which restarts for each block of 50:
            // slot 57 gets 8.
            k.nSeqNo[i] = i % 50 + 1;
            std::uint8_t *out[3] = {&k.K0[i], &k.K1[i], &k.K3[i]};
            // Missing codes leave their byte at 0 and extra ones are ignored. "1B 2C 7" gives K0
            // 0x1B, K1 0x2C and K3 0x07, and a code that is not hexadecimal gives 0.
            for (int c = 0; c < 3 && c < codes.size(); ++c)
                *out[c] = static_cast<std::uint8_t>(codes[c].toUInt(nullptr, 16) & 0xFF);
        }
        k.nTotalNum = k.nLeftNum + k.nRightNum + k.nLevelNum;
    }
    return n;
}

void EnsureLoaded()
{
    if (!State().loaded)
        LoadFactoryTables();
}

} // namespace

int LoadFactoryTables(const QString &rootIn)
{
    Tables &s = State();
    // An empty root selects the boardmodels folder under the program folder.
    const QString root = rootIn.isEmpty() ? FromLocal8(g_szExeDir) + "/boardmodels" : rootIn;
    if (!s.subTypes)
        s.subTypes = std::make_unique<SUBTYPETABLES>();
    // The tables are zeroed on every load, so a reload drops the models of an earlier folder
    // rather than mixing them in.
    std::memset(s.subTypes.get(), 0, sizeof(SUBTYPETABLES));
    if (!s.keys)
        s.keys = std::make_unique<KEYINFO[]>(DEFAULT_KEY_TABLE_NUM);
    std::memset(s.keys.get(), 0, sizeof(KEYINFO) * DEFAULT_KEY_TABLE_NUM);
    const int models = LoadSubTypes(root, *s.subTypes);
    s.keyCount = LoadKeyTables(root, s.keys.get());
    // This is set even when nothing was found, so missing files give empty tables without a new
    // read on every access.
    s.loaded = true;
    WriteDebugLog(LOG_GUI, kLoad, LOG_LEVEL_DETAIL, "  %s: %d models, %d key tables", root.toLocal8Bit().constData(),
                  models, s.keyCount);
    return models;
}

void ResetFactoryTables()
{
    Tables &s = State();
    s.subTypes.reset();
    s.keys.reset();
    s.keyCount = 0;
    s.loaded = false;
}

SUBTYPETABLES &SubTypeTables()
{
    EnsureLoaded();
    return *State().subTypes;
}

KEYINFO *DefaultKeyTables()
{
    EnsureLoaded();
    return State().keys.get();
}

int SubTypeTableOf(int boardType)
{
    // Several board types share one table: EM2 and EMIR_EM use the EM models, and OEM uses the
    // multi-IR ones. So SubTypeTableType(SubTypeTableOf(BOARD_TYPE_OEM)) is BOARD_TYPE_MULTI_IR.
    switch (boardType) {
    case BOARD_TYPE_IR: return 0;
    case BOARD_TYPE_EM:
    case BOARD_TYPE_EM2:
    case BOARD_TYPE_EMIR_EM: return 1;
    case BOARD_TYPE_EM_PRESSURE: return 2;
    case BOARD_TYPE_CCD: return 3;
    case BOARD_TYPE_EMIR: return 4;
    case BOARD_TYPE_MULTI_IR:
    case BOARD_TYPE_OEM: return 5;
    case BOARD_TYPE_EMIR_IR: return 6;
    case BOARD_TYPE_MULTI_IR_BULK: return 7;
    case BOARD_TYPE_CAPACITIVE: return 8;
    default: return -1;
    }
}

int SubTypeTableType(int table)
{
    return table >= 0 && table < SUBTYPE_TABLE_NUM ? kTableTypes[table] : -1;
}

const KEYINFO *FindDefaultKeyTable(int layout)
{
    EnsureLoaded();
    const Tables &s = State();
    // Only the loaded tables are searched, and the first match in file order wins.
    for (int i = 0; i < s.keyCount; ++i)
        if (s.keys[i].nLayout == layout)
            return &s.keys[i];
    return nullptr;
}
