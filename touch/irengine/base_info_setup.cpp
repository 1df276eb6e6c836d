// Set-up half of CBaseInfo: the tube table, the work mode, the engine
// configuration and the value table of a scan round.
#include "touch/irengine/base_info.h"

#include <climits>
#include <cstring>

#include "foundation/debug_log.h"
#include "touch/irengine/bulk_buffer.h"
#include "touch/irengine/cross_info.h"
#include "touch/irengine/lines_info.h"
#include "touch/irengine/pre_points.h"
#include "touch/irengine/tube_table_check.h"

CBaseInfo g_cBaseInfo[IR_SLOT_NUM];
void (*g_pfnIRRoundEnded)(int seq) = nullptr;

namespace {

int ClampToInt(long long v)
{
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

} // namespace

int CBaseInfo::SetTubeNum(int tbrcv, int rlrcv, int tbsnd, int rlsnd, float maxx, float maxy, float offsetx,
                          float offsety, const float offsetFirst[4])
{
    tbrcvnum = tbrcv;
    rlrcvnum = rlrcv;
    tbsndnum = tbsnd;
    rlsndnum = rlsnd;
    maxX = maxx;
    maxY = maxy;
    offsetX = offsetx;
    offsetY = offsety;
    for (int s = 0; s < 4; ++s)
        offsetfirst[s] = offsetFirst ? offsetFirst[s] : 0.0f;
    nSndTotal = ClampToInt(2LL * tbsnd + 2LL * rlsnd);
    nRcvTotal = ClampToInt(2LL * tbrcv + 2LL * rlrcv);
    // A new table starts without receivers, so a receiver the set-up does
    // not supply again cannot pass with an earlier frame's record.
    std::memset(rcv, 0, sizeof rcv);
    return 1;
}

void CBaseInfo::SetRcvInfo(const RCVINFO &info)
{
    const int i = info.nIndex;
    if (i < 0 || i >= nRcvTotal || i >= IR_MAX_RCV)
        return;
    rcv[i] = info;
    const long long n = static_cast<long long>(info.nSndTo) - info.nSndFrom + 1;
    rcv[i].nSndNum = n < 0 ? 0 : ClampToInt(n);
}

int CBaseInfo::GetRcvInfo(int receiver, RCVINFO *out) const
{
    if (out == nullptr || receiver < 0 || receiver >= nRcvTotal || receiver >= IR_MAX_RCV)
        return 0;
    *out = rcv[receiver];
    return 1;
}

void CBaseInfo::BindOwnSlotLocked()
{
    // nSeq starts at 0 in every slot's object and is set by FinishSet; a
    // setter called before the first set-up of slot 1..7 (the work mode
    // and the side gains come first) would otherwise publish into slot 0's
    // stages, under a frame that is running there.
    for (int s = 0; s < IR_SLOT_NUM; ++s) {
        if (this == &g_cBaseInfo[s]) {
            if (nSeq != s)
                nSeq = s;
            return;
        }
    }
}

void CBaseInfo::SetWorkMode(int mode)
{
    std::lock_guard<std::mutex> guard(cfgLock);
    BindOwnSlotLocked();
    config.workMode = mode;
    PublishLocked(false);
}

void CBaseInfo::SetGain(int gain1, int gain2, int gain3, int gain4)
{
    // Only the gains are written, into the slot's configuration and into
    // each copy, under the lock every publication takes: a publication of
    // the process thread is neither overwritten by nor overwrites them.
    std::lock_guard<std::mutex> guard(cfgLock);
    BindOwnSlotLocked();
    const int gains[4] = {gain1, gain2, gain3, gain4};
    std::memcpy(config.sidegain, gains, sizeof gains);
    if (nSeq < 0 || nSeq >= IR_SLOT_NUM)
        return;
    std::memcpy(g_cBulkBuffer[nSeq].config.sidegain, gains, sizeof gains);
    std::memcpy(g_cLinesInfo[nSeq].config.sidegain, gains, sizeof gains);
    std::memcpy(g_cCrossInfo[nSeq].config.sidegain, gains, sizeof gains);
    std::memcpy(g_cPrePoints[nSeq].config.sidegain, gains, sizeof gains);
}

IRCONFIG CBaseInfo::GetConfig() const
{
    std::lock_guard<std::mutex> guard(cfgLock);
    return config;
}

void CBaseInfo::PublishLocked(bool withSeq)
{
    if (nSeq < 0 || nSeq >= IR_SLOT_NUM)
        return;
    CBulkBuffer &ring = g_cBulkBuffer[nSeq];
    CLinesInfo &lines = g_cLinesInfo[nSeq];
    CCrossInfo &cross = g_cCrossInfo[nSeq];
    CPrePoints &pre = g_cPrePoints[nSeq];
    if (withSeq) {
        ring.nSeq = nSeq;
        lines.nSeq = nSeq;
        cross.nSeq = nSeq;
        pre.nSeq = nSeq;
    }
    ring.config = config;
    lines.config = config;
    cross.config = config;
    pre.config = config;
}

int CBaseInfo::PosInSide(int i) const
{
    if (i < tbrcvnum)
        return i;
    if (i < tbrcvnum + rlrcvnum)
        return i - tbrcvnum;
    if (i < 2 * tbrcvnum + rlrcvnum)
        return i - tbrcvnum - rlrcvnum;
    return i - 2 * tbrcvnum - rlrcvnum;
}

int CBaseInfo::ValueNumFor(int mode) const
{
    // Counts outside the capacity only occur before a set-up is accepted;
    // keep the arithmetic in range for them.
    int snd = nSndTotal;
    if (snd < 0)
        snd = 0;
    if (snd > IR_MAX_SND)
        snd = IR_MAX_SND;
    return mode == 2 ? snd * 4 : snd * 8;
}

int CBaseInfo::GetBulkPackNum() const
{
    // The value count follows from the work mode and the sender count alone;
    // FinishSet stores it. Computing it here without storing keeps this
    // call free of writes, as the receiver thread makes it for every read.
    const int values = ValueNumFor(config.workMode);
    return (values + 128 + IR_PACKET_BYTES - 1) / IR_PACKET_BYTES;
}

void CBaseInfo::SetGroups()
{
    if (tbrcvnum < 0 || rlrcvnum < 0 || nRcvTotal > IR_MAX_RCV)
        return;
    for (int i = 0; i < tbrcvnum; ++i) {
        rcv[i].nGrp = (i + 1) % 4;
        rcv[2 * tbrcvnum + rlrcvnum - 1 - i].nGrp = (i + 3) % 4;
    }
    for (int i = 0; i < rlrcvnum; ++i) {
        rcv[tbrcvnum + i].nGrp = 4 + (i + 1) % 4;
        rcv[2 * (tbrcvnum + rlrcvnum) - 1 - i].nGrp = 4 + (i + 3) % 4;
    }
}

int CBaseInfo::FinishSet(int seq)
{
    nValueNum = 0;
    nBadNum = 0;
    setFinished = 0;
    if (seq < 0 || seq >= IR_SLOT_NUM)
        return 0;

    const char *problem = CheckTubeTable(tbrcvnum, rlrcvnum, tbsndnum, rlsndnum, nSndTotal, nRcvTotal, rcv);
    if (problem != nullptr) {
        WriteDebugLog(LOG_PUB, "CBaseInfo::FinishSet", LOG_LEVEL_DETAIL,
                      "tube table refused(seqNo=%d): %s, rcv(%d, %d), snd(%d, %d)", seq, problem, tbrcvnum, rlrcvnum,
                      tbsndnum, rlsndnum);
        return 0;
    }

    {
        std::lock_guard<std::mutex> guard(cfgLock);
        nSeq = seq;
        config.nMaxChangeNum = 200;
        config.nReserved2 = 300;
        config.nChangePercent = 30;
        config.nMissRounds = 2;
        config.nConfirmRounds = 2;
        config.nReserved6 = 600;
        config.nReserved7 = 600;
        config.nMinBase = 150;
        config.nMergeDist = 320;
        config.nReserved10 = 4;
        config.baseFromHardware = 0;
        config.getBaseOK = 0;
        config.nReserved13 = 0;
        config.dataSeq = 0;
        config.nBorderX1 = rcv[0].x;
        config.nBorderX2 = rcv[tbrcvnum - 1].x;
        config.nBorderY1 = rcv[tbrcvnum + rlrcvnum - 1].y;
        config.nBorderY2 = rcv[tbrcvnum].y;
        setFinished = 1;

        if (rlrcvnum == 0) {
            config.workMode = 1;
            config.nReserved10 = 2;
            config.nChangePercent = 35;
            config.dataSeq = 2;
            config.nReserved15 = 10;
        } else {
            config.workMode = 2;
            config.dataSeq = 3;
            if (rcv[0].nRangeAFrom != rcv[0].nRangeBFrom)
                config.workMode = 3;
        }
        if (config.workMode == 2)
            SetGroups();
        PublishLocked(true);
    }
    // Touches tracked for an earlier frame of this slot mean nothing for
    // this one (the threads of the slot are not running during set-up).
    g_cPrePoints[seq].ResetTracks();
    WriteDebugLog(LOG_PUB, "CBaseInfo::FinishSet", LOG_LEVEL_DETAIL,
                  "灯管分布信息获取完毕，参数初始化(seqNo=%d)！！！！, workMode=%d, dataSeq=%d", seq, config.workMode,
                  config.dataSeq);

    nValueNum = ValueNumFor(config.workMode);
    {
        std::lock_guard<std::mutex> guard(cfgLock);
        config.nMinBase = config.workMode == 2 ? 2 : 0;
        config.nMaxChangeNum = 300;
    }
    BuildValueTable();
    LogSetUp();

    g_cBulkBuffer[seq].SetStatus(1);
    return setFinished;
}

void CBaseInfo::BuildValueTable()
{
    for (int k = 0; k < nValueNum; ++k)
        valueTable[k] = {-1, -1};

    if (config.workMode == 2) {
        // Four bytes per sender number; a receiver's byte is chosen by its
        // position in its side modulo 4, and a later receiver wins a byte.
        for (int i = 0; i < nRcvTotal; ++i) {
            const int r = PosInSide(i) % 4;
            for (int j = 0; j < rcv[i].nSndNum; ++j) {
                const int k = 4 * (rcv[i].nSndFrom + j) + r;
                if (k >= 0 && k < nValueNum)
                    valueTable[k] = {i, j};
            }
        }
        return;
    }

    // Work modes 1 and 3: the first half of a round carries the first
    // ranges, the second half the second ranges, four bytes per sender.
    const int half = nValueNum / 2;
    auto place = [this](int k, int i, int j) {
        if (k < 0 || k >= nValueNum)
            return;
        if (valueTable[k].receiver != -1)
            WriteDebugLog(LOG_PUB, "CBaseInfo::FinishSet", LOG_LEVEL_DETAIL, "DUP %d(%d, %d)", k,
                          valueTable[k].receiver, valueTable[k].sender);
        valueTable[k] = {i, j};
    };
    for (int i = 0; i < nRcvTotal; ++i) {
        const RCVINFO &r = rcv[i];
        const int pos = PosInSide(i) % 4;
        if (r.nRangeAFrom >= 0)
            for (int j = 0; j <= r.nRangeATo - r.nRangeAFrom; ++j)
                place(4 * (r.nRangeAFrom + j) + pos, i, r.nRangeAFrom - r.nSndFrom + j);
        if (r.nRangeBFrom >= 0)
            for (int j = 0; j <= r.nRangeBTo - r.nRangeBFrom; ++j)
                place(half + 4 * (r.nRangeBFrom + j) + pos, i, r.nRangeBFrom - r.nSndFrom + j);
    }
}

void CBaseInfo::LogSetUp()
{
    if (g_nDebugLevel.load(std::memory_order_relaxed) < 6)
        return;
    const char *fn = "CBaseInfo::FinishSet";
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL,
                  "接收管总数量：%d, 发射管总数量：%d, 坏管总数量：%d, 全数据包字节数：%d, XY(%7.1f, %7.1f)", nRcvTotal,
                  nSndTotal, nBadNum, GetBulkPackNum() * IR_PACKET_BYTES, static_cast<double>(maxX),
                  static_cast<double>(maxY));
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "全部接收管坐标以及下辖发射管数量信息：");
    for (int i = 0; i < nRcvTotal; ++i)
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "  seq:%2d, x:%5d, y:%5d, side:%d, Grp:%d, sndNum:(%3d - %3d)%d",
                      i, rcv[i].x, rcv[i].y, rcv[i].nSide, rcv[i].nGrp, rcv[i].nSndFrom, rcv[i].nSndTo, rcv[i].nSndNum);
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "前64个发射管的坐标信息");
    for (int s = 0; s < 64; ++s)
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "  seq:%2d, x:%5d, y:%5d", s, sndPos[s].x, sndPos[s].y);
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "前250个全数据序号对应表：");
    for (int k = 0; k < 250; ++k)
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "  seq:%2d, (%3d, %3d)", k, valueTable[k].receiver,
                      valueTable[k].sender);
    const int mid = nValueNum / 2;
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "中间 %5d 开始的250个全数据序号对应表：", mid);
    for (int k = mid; k < mid + 250 && k < IR_MAX_VALUES; ++k)
        WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "  seq:%2d, (%3d, %3d)", k, valueTable[k].receiver,
                      valueTable[k].sender);
    WriteDebugLog(LOG_PUB, fn, LOG_LEVEL_DETAIL, "准备开始获取基准值！！！！！！！！！！！！！！！");
}
