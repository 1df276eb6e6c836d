// multi_ir.dat: one section per frame model, numbered from 1.
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/model_tables.h"
#include "foundation/multi_ir_info.h"
#include "foundation/note_cfg.h"
#include "foundation/text_codec.h"

MULTIIRINFO g_astMultiIRModel[MULTIIR_MODEL_NUM];
int g_nMultiIRModelNum = 0;

namespace {

const char *const kSideName[4] = {"bottom", "right", "top", "left"};

// What a key may hold: counts from 0, sender numbers 0 .. MULTIIR_MAX_SEND - 1,
// receivers per side up to the record's receivers, mirroring 0 to 3. An
// empty value (-99) is kept as the file format has it.
struct Range {
    int lo, hi;
};
constexpr Range kCount{0, INT_MAX}; // cut to the record's room after reading
constexpr Range kSenderTotal{0, MULTIIR_MAX_SEND};
constexpr Range kSender{0, MULTIIR_MAX_SEND - 1};
constexpr Range kSideReceivers{0, MULTIIR_MAX_RECV};
constexpr Range kMirroring{0, 3};

// A missing key keeps the field and logs; an empty one reads -99; a number
// outside its range is refused, logged with the model, and keeps the field
// like a missing key, so the ids, counts and ranges computed from the fields
// stay small.
void ReadInt(const NoteCfgFile &file, const char *fn, int n, const char *key, Range range, int *field)
{
    const int v = file.value(key);
    if (v == NOTE_CFG_MISSING) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_DETAIL, "Get %s error", key);
        return;
    }
    if (v != NOTE_CFG_EMPTY && (v < range.lo || v > range.hi)) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "model %d: %s=%d out of %d..%d, refused", n, key, v, range.lo,
                      range.hi);
        return;
    }
    *field = v;
}

// Counts that index the record's arrays stay within them.
void Bound(const char *fn, const char *what, int n, int *count, int max)
{
    if (*count > max) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "model %d: %s %d above %d, %d used", n, what, *count, max, max);
        *count = max;
    }
}

} // namespace

int MultiIRHalfBeams(const MULTIIRINFO &m)
{
    const int receivers = std::min(std::max(m.nTotalRecvNum, 0), MULTIIR_MAX_RECV);
    int beams = 0;
    for (int r = 0; r < receivers / 2; ++r)
        beams += std::max(m.nSendNum[r], 0);
    return beams;
}

int ReadMultiIRDat()
{
    static const char *const fn = "ReadMultiIRDat";
    char path[CONFIG_PATH_LEN + 16];
    std::snprintf(path, sizeof path, "%s/multi_ir.dat", g_szConfigPath);
    if (!QFileInfo(QString::fromLocal8Bit(path)).isFile()) {
        WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "   file:%s not exists!!!", path);
        return -1;
    }
    NoteCfgFile file(path);
    g_nMultiIRModelNum = 0;
    char key[64];
    for (int n = 1; n <= MULTIIR_MODEL_NUM; ++n) {
        MULTIIRINFO &m = g_astMultiIRModel[n - 1];
        std::snprintf(key, sizeof key, "%d/subtype", n);
        const QString subType = file.string(key);
        if (subType.isEmpty()) {
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "no %s in multi_ir.dat", key);
            break;
        }
        ++g_nMultiIRModelNum;
        if (!CopyToBuffer(m.acSubType, sizeof m.acSubType, subType))
            WriteDebugLog(LOG_GUI, fn, LOG_LEVEL_NOTICE, "model %d: subtype cut to %d bytes", n,
                          static_cast<int>(sizeof m.acSubType - 1));
        std::snprintf(key, sizeof key, "%d/supportlist", n);
        m.supportlist = file.string(key).split(QLatin1Char(' '));

        std::snprintf(key, sizeof key, "%d/totalrecvnum", n);
        ReadInt(file, fn, n, key, kCount, &m.nTotalRecvNum);
        std::snprintf(key, sizeof key, "%d/totalsendnum", n);
        ReadInt(file, fn, n, key, kSenderTotal, &m.nTotalSendNum);
        std::snprintf(key, sizeof key, "%d/mirroring", n);
        m.nMirroring = 0;
        ReadInt(file, fn, n, key, kMirroring, &m.nMirroring);
        for (int side = 0; side < 4; ++side) {
            std::snprintf(key, sizeof key, "%d/%sstart", n, kSideName[side]);
            ReadInt(file, fn, n, key, kSender, &m.sideStart[side]);
            std::snprintf(key, sizeof key, "%d/%send", n, kSideName[side]);
            ReadInt(file, fn, n, key, kSender, &m.sideEnd[side]);
        }
        for (int side = 0; side < 4; ++side) {
            std::snprintf(key, sizeof key, "%d/%srecvnum", n, kSideName[side]);
            ReadInt(file, fn, n, key, kSideReceivers, &m.sideRecvNum[side]);
        }
        for (int side = 0; side < 4; ++side) {
            std::snprintf(key, sizeof key, "%d/%spcbnum", n, kSideName[side]);
            ReadInt(file, fn, n, key, kCount, &m.sidePcbNum[side]);
            Bound(fn, key, n, &m.sidePcbNum[side], MULTIIR_MAX_SIDE_PCB);
        }
        for (int side = 0; side < 4; ++side) {
            for (int j = 1; j <= m.sidePcbNum[side]; ++j) {
                std::snprintf(key, sizeof key, "%d/%spcbstart%d", n, kSideName[side], j);
                ReadInt(file, fn, n, key, kSender, &m.pcbStart[side][j - 1]);
                std::snprintf(key, sizeof key, "%d/%spcbend%d", n, kSideName[side], j);
                ReadInt(file, fn, n, key, kSender, &m.pcbEnd[side][j - 1]);
            }
        }
        std::snprintf(key, sizeof key, "%d/totalrecvnum", n);
        Bound(fn, key, n, &m.nTotalRecvNum, MULTIIR_MAX_RECV);
        for (int i = 1; i <= m.nTotalRecvNum; ++i) {
            std::snprintf(key, sizeof key, "%d/startid%d", n, i);
            ReadInt(file, fn, n, key, kSender, &m.startid[i - 1]);
            std::snprintf(key, sizeof key, "%d/endid%d", n, i);
            ReadInt(file, fn, n, key, kSender, &m.endid[i - 1]);
            m.nSendNum[i - 1] = m.endid[i - 1] - m.startid[i - 1] + 1;
        }
        // The signal image is as wide as the beams of the first half of the
        // receivers; the sender total would clip or stretch it.
        m.nHalfRcvSndNum = MultiIRHalfBeams(m);
    }
    return 0;
}
