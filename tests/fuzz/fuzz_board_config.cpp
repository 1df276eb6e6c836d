// A board-model file as the firmware tool reads it into the 12636-byte burn
// record: the board information, the key rectangles computed from its strip
// corners over a default key table with every key present, and the general
// configuration.
#include <QString>
#include <cstdlib>
#include <cstring>

#include "factory/board_tables.h"
#include "factory/burn_record.h"
#include "foundation/board_info_file.h"
#include "foundation/misc_helpers.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    tavimo::fuzz::QuietProgram();
    // Key tables of layouts 4 and 16 with all 150 keys, so that every strip's
    // rectangles are computed.
    std::string keys;
    for (int i = 0; i < 150; ++i)
        keys += "key" + std::to_string(i) + "=1B 2C 3D\n";
    for (const char *layout : {"4", "16"}) {
        const std::string table = std::string("[0]\nlayout=") + layout + "\nleft=50\nright=50\nbottom=50\n" + keys;
        tavimo::fuzz::WriteScratch(std::string("boardmodels/keytables/k") + layout + ".dat",
                                   reinterpret_cast<const uint8_t *>(table.data()), table.size());
    }
    LoadFactoryTables(QString::fromStdString(tavimo::fuzz::ScratchDir() + "/boardmodels"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = tavimo::fuzz::WriteScratch("com_model.dat", data, size);
    static BURNRECORD record;
    QString refused;
    const int result = ReadBoardConfigFile(QString::fromStdString(path), &record, &refused);
    if (result != BURN_FILE_OK && result != BURN_FILE_UNREADABLE && result != BURN_FILE_INCOMPLETE &&
        result != BURN_FILE_OUT_OF_RANGE)
        abort();
    if ((result == BURN_FILE_OUT_OF_RANGE) == refused.isEmpty())
        abort();
    // What is burned is sound whatever the file held.
    const BOARDINFO &b = record.board;
    const int32_t counts[3] = {b.nLeftHotkeyNum, b.nRightHotkeyNum, b.nBottomHotkeyNum};
    for (int32_t c : counts)
        if (c < 0 || c > BOARDINFO_STRIP_KEY_MAX)
            abort();
    const int32_t *corners = &b.nHotLX0;
    for (int i = 0; i < 12; ++i)
        if (corners[i] < 0 || corners[i] > BOARDINFO_POSITION_MAX)
            abort();
    if (record.general.MagicNum != 0xABCD || record.general.checkSum != CheckSumOfCommBoardInfo(record.general))
        abort();
    if (!std::memchr(b.acSubType, 0, sizeof b.acSubType) || b.nExtraGenParmNum < 0 ||
        b.nExtraGenParmNum > BOARDINFO_EXTRA_PARM_NUM)
        abort();
    return 0;
}
