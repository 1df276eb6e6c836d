/*
 * Turns a board-model file into the burn record and a private-configuration file into the special
 * record, and lists a board-information record as key=value lines. The board-model path reads
 * group 0 into the board information, takes the default key table of its layout, computes the key
 * rectangles, then packs both into the general configuration with its checksum.
 * ReadBoardConfigBytes reaches that same path through a temporary file. A typed serial number is
 * put into both serial fields afterwards and the checksum taken again, so it must follow the file
 * read, which clears the record.
 */
#include "factory/burn_record.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>

#include "boardcomm/fu_bootloader.h"
#include "boardcomm/fw_bootloader.h"
#include "factory/board_tables.h"
#include "factory/model_folder.h"
#include "foundation/board_info_file.h"
#include "foundation/debug_log.h"
#include "foundation/misc_helpers.h"

namespace {

// Source name under which every log line of this file is written.
const char *const kRead = "FirmUpgrade::ReadFileContentConfig";
// Slots in the general configuration's key area; used keys past the sixth are left out.
constexpr int kKeyAreaEntries = 6;

// Copies n int32 fields starting at from into to: both records keep these
// runs in the same order.
void CopyInts(int32_t *to, const int32_t *from, int n)
{
    std::memcpy(to, from, sizeof(int32_t) * static_cast<size_t>(n));
}

void FillKeyArea(const KEYINFO &keys, int boardType, COMMBOARDINFO *g)
{
    // With no keys and a board type below 8 the key area stays as the caller zeroed it; from type
    // 8 up the loop runs regardless and writes whatever slots carry a sequence number.
    if (keys.nTotalNum == 0 && boardType < 8)
        return;
    int n = 0;
    for (int i = 0; i < HOTKEY_KEY_NUM && n < kKeyAreaEntries; ++i) {
        // A zero sequence number marks an unused slot; used slots are packed, so entry numbers run
        // 0, 1, 2 without gaps whichever slots they came from.
        if (keys.nSeqNo[i] == 0)
            continue;
        COMMHOTKEYENTRY &e = g->hotkeys[n];
        e.no = n;
        // The rectangle is normalised, so the corners may come in either order: X0 300 and X1 100
        // give left 100 and right 300.
        e.left = std::min(keys.X0[i], keys.X1[i]);
        e.right = std::max(keys.X0[i], keys.X1[i]);
        e.top = std::min(keys.Y0[i], keys.Y1[i]);
        e.bottom = std::max(keys.Y0[i], keys.Y1[i]);
        e.K0 = keys.K0[i];
        e.K1 = keys.K1[i];
        e.K3 = keys.K3[i];
        e.zero = 0;
        // Every entry carries the table's total key count, not its own index.
        e.keyCount = keys.nTotalNum;
        WriteDebugLog(LOG_GUI, kRead, LOG_LEVEL_TRACE,
                      "ulIndex(%d), X0[%d],Y0[%d],X1[%d],Y1[%d],K0[%d],K1[%d],K3[%d],keynum[%d]", i, keys.X0[i],
                      keys.Y0[i], keys.X1[i], keys.Y1[i], keys.K0[i], keys.K1[i], keys.K3[i], keys.nTotalNum);
        ++n;
    }
}

// The key table of the record's layout with its rectangles computed from
// the strip corners the file gives; zero when no default table matches.
void KeysFromDefaultTable(BURNRECORD *r)
{
    const BOARDINFO &b = r->board;
    // Cleared first so that a layout without a default table leaves an all-zero key table behind.
    std::memset(&r->keys, 0, sizeof r->keys);
    const KEYINFO *def = FindDefaultKeyTable(b.nExpressKey);
    if (!def)
        return;
    // The default table is copied, then adjusted with this record's strip corners.
    r->keys = *def;
    const CALPOINT points[HOTKEY_CAL_POINTS] = {{b.nHotLX0, b.nHotLY0}, {b.nHotLX1, b.nHotLY1}, {b.nHotRX0, b.nHotRY0},
                                                {b.nHotRX1, b.nHotRY1}, {b.nHotBX0, b.nHotBY0}, {b.nHotBX1, b.nHotBY1}};
    // The geometry is computed from the six corners before the count and bounds steps, and the
    // bounds step takes it, so this order must stay.
    REALHOTKEYINFO geo{};
    SaveHotkeyCalibrateParm(b, HOTKEY_CAL_POINTS, points, geo);
    SumHotkeyNum(r->keys, b);
    SetHotkeyBoundInfo(r->keys, geo, points);
}

} // namespace

QString FieldText(const char *field, int width)
{
    // Example: a width of 4 over "AB", a zero byte, "C" gives "AB"; with no zero byte inside the
    // width all four bytes are taken, so a full field needs no terminator.
    const void *end = std::memchr(field, 0, static_cast<size_t>(width));
    const int n = end ? static_cast<int>(static_cast<const char *>(end) - field) : width;
    return QString::fromLocal8Bit(field, n);
}

void FillGeneralConfig(BURNRECORD *r)
{
    const BOARDINFO &b = r->board;
    COMMBOARDINFO &g = r->general;
    // Cleared so that padding and every field not set below are zero before the checksum is taken.
    std::memset(&g, 0, sizeof g);
    g.BoardType = b.nBoardType;
    std::memcpy(g.SubType, b.acSubType, sizeof g.SubType);
    // The serial-number field is 32 bytes wide: the record's 30 and the
    // first two of the BOM number that follows it.
    std::memcpy(g.SN, b.acSerialNum, BOARDINFO_SN_LEN);
    std::memcpy(g.SN + BOARDINFO_SN_LEN, b.acBomNo, sizeof g.SN - BOARDINFO_SN_LEN);
    std::memcpy(g.BomNo, b.acBomNo, sizeof g.BomNo);
    // nExpressKey .. nHotBY1 and ExpressKey .. BY1: 25 ints in the same order.
    CopyInts(&g.ExpressKey, &b.nExpressKey, 25);
    g.MaxPoints = b.nMaxPoints;
    g.Mirroring = b.nMirroring;
    // The key area comes from the record's key table, so the keys must already be set before this
    // call, as ReadBoardConfigFile does.
    FillKeyArea(r->keys, b.nBoardType, &g);
    g.kx = b.nNoDriverKx;
    g.ky = b.nNoDriverKy;
    g.xoff = b.nNoDriverXOff;
    g.yoff = b.nNoDriverYOff;
    WriteDebugLog(LOG_GUI, kRead, LOG_LEVEL_DETAIL, "kx[%d], ky[%d], xoffset[%d], yoffset[%d]", g.kx, g.ky, g.xoff,
                  g.yoff);
    // Both asserts hold the block from the first port byte to the pen reserve byte at 24 bytes in
    // each struct, so the single copy below moves it whole; a layout change that breaks this stops
    // the build.
    static_assert(offsetof(BOARDINFO, ucPenReserve) - offsetof(BOARDINFO, ucNlPort) + 1 == 24, "pin block");
    static_assert(offsetof(COMMBOARDINFO, penReserve) - offsetof(COMMBOARDINFO, nlPort) + 1 == 24, "pin block");
    std::memcpy(&g.nlPort, &b.ucNlPort, 24);
    // Magic number and length are set last, and the checksum is computed after every other field
    // is in place.
    g.MagicNum = COMMBOARDINFO_MAGIC;
    g.sumLen = COMMBOARDINFO_SUM_LEN;
    WriteDebugLog(LOG_GUI, kRead, LOG_LEVEL_DETAIL, "  SumLen:%d", g.sumLen);
    g.checkSum = CheckSumOfCommBoardInfo(g);
    WriteDebugLog(LOG_GUI, kRead, LOG_LEVEL_DETAIL, "  CheckSum:%u", static_cast<unsigned>(g.checkSum));
}

bool PutSerialIntoRecord(BURNRECORD *r, const QString &serial)
{
    const QByteArray bytes = serial.toLocal8Bit();
    // The size counts bytes in the local code page, not characters; one byte is kept for the
    // terminating zero, so 29 bytes is the longest text accepted.
    if (bytes.size() >= BOARDINFO_SN_LEN)
        return false;
    static_assert(sizeof r->board.acSerialNum == BOARDINFO_SN_LEN, "the board's serial field");
    static_assert(sizeof r->general.SN > BOARDINFO_SN_LEN, "the general serial field runs into the BOM number");
    // The same text goes into both serial fields; only the first BOARDINFO_SN_LEN bytes of the
    // general one are written, leaving the BOM bytes after them as they were.
    for (char *field : {r->board.acSerialNum, r->general.SN})
        CopySerialField(field, BOARDINFO_SN_LEN, serial);
    // The general configuration changed, so its checksum is taken again.
    r->general.checkSum = CheckSumOfCommBoardInfo(r->general);
    return true;
}

int ReadBoardConfigFile(const QString &path, BURNRECORD *r, QString *refused)
{
    // Cleared in every case, so an unreadable path yields a zero record with a freshly filled
    // general configuration.
    std::memset(r, 0, sizeof *r);
    // An empty path, a path that is not a readable file, or any reader result not mapped below all
    // stay UNREADABLE.
    int result = BURN_FILE_UNREADABLE;
    const QFileInfo fi(path);
    if (!path.isEmpty() && fi.isFile() && fi.isReadable()) {
        const QByteArray local = path.toLocal8Bit();
        switch (GetBoardCommonInfo(0, &r->board, local.constData(), true, refused)) {
        case BOARDINFO_FILE_OK: result = BURN_FILE_OK; break;
        case BOARDINFO_FILE_KEY_MISSING: result = BURN_FILE_INCOMPLETE; break;
        case BOARDINFO_FILE_OUT_OF_RANGE: result = BURN_FILE_OUT_OF_RANGE; break;
        default: break;
        }
        // Runs even after a refused file, with whatever layout id was read by then.
        KeysFromDefaultTable(r);
    }
    if (result != BURN_FILE_OK)
        WriteDebugLog(LOG_GUI, kRead, LOG_LEVEL_NOTICE, "  %s: %s", path.toLocal8Bit().constData(),
                      result == BURN_FILE_INCOMPLETE     ? "a required key is missing"
                      : result == BURN_FILE_OUT_OF_RANGE ? "a value is out of range"
                                                         : "cannot be read");
    // Runs on every path, so the general configuration and its checksum always match what the
    // board information holds.
    FillGeneralConfig(r);
    return result;
}

int ReadBoardConfigBytes(const QByteArray &bytes, BURNRECORD *r, QString *refused)
{
    QTemporaryFile file;
    // The file reader takes a path, so the bytes go through a temporary file that is removed when
    // file leaves scope; a failed open, short write or failed flush gives the same empty record as
    // an unreadable path.
    if (!file.open() || file.write(bytes) != bytes.size() || !file.flush()) {
        std::memset(r, 0, sizeof *r);
        FillGeneralConfig(r);
        return BURN_FILE_UNREADABLE;
    }
    // The temporary file is still open here; the reader opens it again by its name.
    return ReadBoardConfigFile(file.fileName(), r, refused);
}

int ReadPrivateConfigBytes(const QByteArray &bytes, int maxPackages, BOARDINFO *r, int *badLine)
{
    // Cleared first: values a line leaves out are 0, and a refused file leaves an all-zero record.
    std::memset(r, 0, sizeof *r);
    if (badLine)
        *badLine = 0;
    // A negative limit becomes 0, and then the first line with "=" is refused as too many.
    const int limit = std::clamp(maxPackages, 0, BOARDINFO_SPEC_CFG_PKG_NUM);
    const QList<QByteArray> lines = bytes.split('\n');
    int packages = 0;
    for (int n = 0; n < lines.size(); ++n) {
        const QByteArray &line = lines[n];
        // Lines without "=", blank ones included, are skipped and do not count as packages.
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        auto refuse = [&](int code) {
            if (badLine)
                *badLine = n + 1;
            std::memset(r, 0, sizeof *r);
            return code;
        };
        // Everything after the first "=" is trimmed and split on single spaces; an empty value
        // part gives one empty value, which the hexadecimal parse below refuses.
        const QList<QByteArray> values = line.mid(eq + 1).trimmed().split(' ');
        if (values.size() > PRIVATE_LINE_VALUES)
            return refuse(BURN_FILE_BAD_LINE);
        // Checked before the line's values are parsed, so the refused line number is that of the
        // first package over the limit.
        if (packages >= limit)
            return refuse(BURN_FILE_TOO_MANY);
        uint8_t *pkg = r->aucSpecCfgPkg[packages];
        for (int i = 0; i < values.size(); ++i) {
            bool ok = false;
            // Example: "1F A0 7" gives 0x1F, 0xA0 and 0x07 with the rest of the 32-byte package
            // left 0; "100" parses but is refused as over 0xFF.
            const uint v = values[i].toUInt(&ok, 16);
            if (!ok || v > 0xFF)
                return refuse(BURN_FILE_BAD_LINE);
            pkg[i] = static_cast<uint8_t>(v);
        }
        ++packages;
    }
    // Only lines with "=" were counted, so this is the number of packages filled.
    r->nSpecCfgPkgNum = packages;
    return BURN_FILE_OK;
}

int PrivatePackageLimit(int protocol)
{
    // The first generation moves the special block in packages of its read
    // length; the 2015 generation's private area holds FU_PRIV_PKG_NUM.
    if (protocol == 2)
        return FU_PRIV_PKG_NUM;
    // The area's bytes divided by one read length, rounded down; every protocol other than 2 takes
    // this branch.
    return BOARDINFO_SPEC_CFG_PKG_NUM * BOARDINFO_SPEC_CFG_PKG_LEN / FW_READ_LEN;
}

QStringList BoardInfoListing(const BOARDINFO &b, bool hotkeyCoords)
{
    QStringList out;
    // Each numeric line is the key followed by the value in decimal.
    auto num = [&out](const char *key, long long v) { out << QString::fromLatin1(key) + QString::number(v); };
    num("boardtype=", b.nBoardType);
    out << "subtype=" + FieldText(b.acSubType, BOARDINFO_SUBTYPE_LEN);
    out << "serialnum=" + FieldText(b.acSerialNum, BOARDINFO_SN_LEN);
    out << "bomno=" + FieldText(b.acBomNo, BOARDINFO_BOM_LEN);
    static const char *const keyRows[] = {
        "expresskey=",   "lefthotkeynum=",  "righthotkeynum=", "bottomhotkeynum=", "hotkeywidth=",
        "hotkeyheight=", "hotkeyinterval=", "hardkeynum=",     "keytype="};
    // The nine key fields from nExpressKey on are read as one int32 run, so they must stay
    // contiguous and in this order in BOARDINFO; the screen, corner, pin and pen loops below rely
    // on the same kind of run.
    const int32_t *v = &b.nExpressKey;
    for (int i = 0; i < 9; ++i)
        num(keyRows[i], v[i]);
    static const char *const scr[] = {"SCRX0=", "SCRY0=", "SCRX1=", "SCRY1="};
    for (int i = 0; i < 4; ++i)
        num(scr[i], (&b.nScrX0)[i]);
    if (hotkeyCoords) {
        static const char *const hot[] = {"hotLX0=", "hotLY0=", "hotLX1=", "hotLY1=", "hotRX0=", "hotRY0=",
                                          "hotRX1=", "hotRY1=", "hotBX0=", "hotBY0=", "hotBX1=", "hotBY1="};
        for (int i = 0; i < 12; ++i)
            num(hot[i], (&b.nHotLX0)[i]);
    }
    num("maxpoints=", b.nMaxPoints);
    num("mirroring=", b.nMirroring);
    num("nodriverkx=", b.nNoDriverKx);
    num("nodriverky=", b.nNoDriverKy);
    num("nodriverxoff=", b.nNoDriverXOff);
    num("nodriveryoff=", b.nNoDriverYOff);
    static const char *const pins[] = {"nlport=", "nlpin=", "i2ctype=", "sclport=", "sclpin=", "sdaport=", "sdapin="};
    for (int i = 0; i < 7; ++i)
        num(pins[i], (&b.ucNlPort)[i]);
    num("supportges=", b.nSupportGes);
    num("gesstartY=", b.nGesStartY);
    num("gesendy=", b.nGesEndY);
    static const char *const pen[] = {
        "sinport=", "sinpin=", "ackport=", "ackpin=", "ledport=", "ledpin=", "supportpen=", "penreserve="};
    for (int i = 0; i < 8; ++i)
        num(pen[i], (&b.ucSinPort)[i]);
    num("extranum=", b.nExtraGenParmNum);
    // The count is clamped to 0..BOARDINFO_EXTRA_PARM_NUM before indexing, while the line above
    // shows the stored value as it is.
    const int extra = std::clamp(b.nExtraGenParmNum, 0, BOARDINFO_EXTRA_PARM_NUM);
    for (int i = 0; i < extra; ++i)
        out << QString("P%1=").arg(i) + QString::number(b.aucExtraGenParm[i]);
    return out;
}
