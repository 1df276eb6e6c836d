// The factory's model tables: per board family up to 200 ready-made
// board-information records (the models the burning dialog lists) and the
// 50 default key tables a record's layout id selects, with the records a
// flash read-back fills. The tables are large (some 15 MB), so they are
// loaded from the model files when a factory tool first needs them, never
// at start-up.
//
// Files, under the folder "boardmodels" of the program folder:
//   subtypes/type<T>/*.dat  one board-model file per model (group 0), read
//                           with the board-model file reader; T is the
//                           family's table type (0, 1, 2, 3, 7, 8, 11, 13,
//                           15), files in name order; the private
//                           parameters as "parm<n>" (and "parm2_<n>" for the
//                           second set), decimal bytes;
//   keytables/*.dat         one key table per file, group 0: "layout",
//                           "left", "right", "bottom" (key counts) and per
//                           key slot n (0..149) "key<n>" = "K0 K1 K3" in
//                           hexadecimal; a slot with a key entry is present.
#pragma once

#include <QString>

#include "app/hotkey_geometry.h"
#include "foundation/board_info.h"

constexpr int SUBTYPE_TABLE_NUM = 9;
constexpr int SUBTYPE_TABLE_LEN = 200;
constexpr int DEFAULT_KEY_TABLE_NUM = 50;

struct SUBTYPETABLES {
    BOARDINFO entries[SUBTYPE_TABLE_NUM][SUBTYPE_TABLE_LEN];
    int counts[SUBTYPE_TABLE_NUM];
};

// The tables, loaded on first use (empty when the files are missing).
SUBTYPETABLES &SubTypeTables();
// The 50 default key tables, loaded on first use.
KEYINFO *DefaultKeyTables();
// Loads both from the model folder named by root (tests; "" = the program
// folder's "boardmodels"). Returns the number of models loaded.
int LoadFactoryTables(const QString &root = QString());
// Forgets the loaded tables (tests).
void ResetFactoryTables();

// The table a board type uses, -1 for a type without one.
int SubTypeTableOf(int boardType);
// The table type the folder "type<T>" of table index holds.
int SubTypeTableType(int table);

// The first default key table whose layout id is layout; nullptr when none.
const KEYINFO *FindDefaultKeyTable(int layout);

// What the board's flash held at the last read-back.
extern BOARDINFO g_stReadBoardInfo;
extern KEYINFO g_stReadKeyInfo;
