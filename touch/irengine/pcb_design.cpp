/*
 * Keeps a catalogue of named frame designs and one current design, m_stCur, that every computation
 * works on. AddDesign and SaveDesign copy designs into fixed arrays by name. Calculate and
 * GetParam copy a design into m_stCur, publish its pcbmode to g_nPcbMode and run the geometry
 * computation, whose outcome is also left in m_nValid. Remap turns the computed block counts into
 * scan-order maps and does nothing unless m_nValid is set. Until a design is set, current()
 * answers with a lazily built default, and m_stCur receives the same values the first time it is
 * needed.
 */
#include "touch/irengine/pcb_design.h"

#include <cstring>

#include "foundation/debug_log.h"
#include "touch/irengine/common_pcb.h"

// Has static storage and a constexpr constructor, so it is zero-initialized before any dynamic
// initialization runs.
CPCBDesign g_cPcbDesign;

namespace {

// pcbflag -1 is outside 0..1, so DesignValuesSound refuses the default and computing it returns 0
// until a real design is set.
void SetDefaultDesign(PCBDESIGNINFO *d)
{
    memset(d, 0, sizeof *d);
    d->pcbflag = -1;
    for (int k = 0; k < 4; ++k) {
        d->sndScanSide[k] = k;
        d->rcvScanSide[k] = k;
    }
    d->pcblenlimit = 470.0;
    d->specialsndrate = 18;
    memcpy(d->finishdt, "0000-00-00", 11);
    for (int i = 0; i < 40; ++i)
        d->pcbMap[i] = i;
    for (int i = 0; i < 60; ++i)
        d->rcvMap[i] = i;
    for (int i = 0; i < PCB_MAX_SND; ++i)
        d->sndMap[i] = i;
    for (int i = 0; i < PCB_MAX_RCV; ++i)
        d->secMap[i] = i;
}

// One kind of item (senders, PCBs, sections or receivers) mapped block by
// block into the order the board scans them.
void MapBlocks(int *map, int tbCount, int rlCount, const int scanSide[4], const int scanDir[4], int pcbflag)
{
    // Items lie in the arrays in edge order 0,1,2,3: tb edges hold tbCount items and rl edges hold
    // rlCount. The loop visits edges in scan order and numbers their items consecutively, counting
    // down on a reversed edge. Example: tb 3, rl 2, scanSide {2,0,1,3}, scanDir {0,1,0,0} give
    // map[5..7] = 0,1,2, map[0..2] = 5,4,3, map[3..4] = 6,7 and map[8..9] = 8,9.
    const int start[4] = {0, tbCount, tbCount + rlCount, 2 * tbCount + rlCount};
    int counter = 0;
    for (int k = 0; k < 4; ++k) {
        const int b = scanSide[k];
        if (b < 0 || b > 3)
            continue;
        if ((b == 1 || b == 3) && pcbflag != 0)
            continue;
        const int count = (b == 0 || b == 2) ? tbCount : rlCount;
        for (int m = 0; m < count; ++m)
            map[start[b] + m] = scanDir[k] == 0 ? counter + m : counter + (count - 1 - m);
        counter += count;
    }
}

const PCBDESIGNINFO &DefaultDesign()
{
    // Built once on first use, under the language's thread-safe initialization of local statics,
    // and never freed; current() can then answer without writing m_stCur.
    static const PCBDESIGNINFO *const design = [] {
        auto *d = new PCBDESIGNINFO;
        SetDefaultDesign(d);
        return d;
    }();
    return *design;
}

} // namespace

void CPCBDesign::UseDefaultIfUnset()
{
    if (m_bCurSet)
        return;
    SetDefaultDesign(&m_stCur);
    m_bCurSet = true;
}

const PCBDESIGNINFO &CPCBDesign::current() const
{
    return m_bCurSet ? m_stCur : DefaultDesign();
}

int CPCBDesign::FindName(const char *name) const
{
    for (int i = 0; i < m_nCount; ++i) {
        if (PcbNameEquals(m_aszName[i], name))
            return i;
    }
    return -1;
}

void CPCBDesign::AddDesign(const char *name, const PCBDESIGNINFO &design)
{
    // The guard skips the copy when the caller passes m_stCur itself, for example the reference
    // returned by current().
    if (&design != &m_stCur)
        m_stCur = design;
    m_bCurSet = true;
    SaveDesign(name);
}

void CPCBDesign::SaveDesign(const char *name)
{
    if (!PcbNameStorable(name))
        return;
    // What is stored is therefore either a set design or the default.
    UseDefaultIfUnset();
    const int found = FindName(name);
    if (found >= 0) {
        m_astDesign[found] = m_stCur;
        return;
    }
    // A full catalogue drops a new name without telling the caller.
    if (m_nCount >= PCB_MAX_DESIGNS)
        return;
    m_astDesign[m_nCount] = m_stCur;
    // The slot is zeroed first, so the name stays NUL-terminated when fewer than PCB_NAME_LEN
    // bytes are copied.
    memset(m_aszName[m_nCount], 0, PCB_NAME_LEN);
    memcpy(m_aszName[m_nCount], name, strlen(name));
    ++m_nCount;
}

int CPCBDesign::CalculateCurrent()
{
    // ChainParams reads g_nPcbMode into the computation's mode, so it must be published before
    // CalculateParm runs.
    g_nPcbMode = m_stCur.pcbmode;
    m_nValid = 0;
    return CalculateParm();
}

int CPCBDesign::Calculate(const PCBDESIGNINFO &design)
{
    if (&design != &m_stCur)
        m_stCur = design;
    m_bCurSet = true;
    return CalculateCurrent();
}

int CPCBDesign::GetParam(const char *name, PCBDESIGNINFO *out)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const int found = FindName(name);
    if (found < 0 || out == nullptr)
        return 0;
    // The window widths a design leaves at 0 are applied before computing,
    // so every call computes the same geometry (a width of 0 pairs receivers
    // with missing neighbours). The stored design stays as it was read.
    m_stCur = m_astDesign[found];
    m_bCurSet = true;
    if (m_stCur.leftjump == 0) {
        // Example: algmethod 1 gives both widths 2, and any other value gives 1. A non-zero
        // rightjump is overwritten as well when leftjump is 0.
        const int width = m_stCur.algmethod == 1 ? 2 : 1;
        m_stCur.leftjump = width;
        m_stCur.rightjump = width;
    }
    // Both the return value and m_nValid must be 1. On failure out keeps its contents, while
    // m_stCur keeps whatever the computation reached.
    if (CalculateCurrent() != 1 || m_nValid != 1)
        return 0;
    *out = m_stCur;
    return 1;
}

void CPCBDesign::Remap()
{
    if (m_nValid == 0)
        return;
    PCBDESIGNINFO &d = m_stCur;
    static const char kFunc[] = "CPCBDesign::Remap";
    // A chain laid with scandir 1 keeps identity maps and only logs its PCBs and sections; these
    // lines do not check g_nDebugLevel.
    if (d.scandir == 1) {
        for (int i = 0; i < PCB_MAX_PLACED; ++i)
            d.pcbMap[i] = i;
        for (int i = 0; i < PCB_MAX_SND; ++i)
            d.sndMap[i] = i;
        for (int i = 0; i < PCB_MAX_RCV; ++i) {
            d.secMap[i] = i;
            d.rcvMap[i] = i;
        }
        for (int i = 0; i < d.pcbNum; ++i)
            WriteDebugLog(LOG_PUB, kFunc, LOG_LEVEL_DETAIL, "PCB Map(%2d) snd(%3d  -> %3d)", i, d.pcbInfo[i].firstSnd,
                          d.pcbInfo[i].lastSnd);
        for (int i = 0; i < d.secNum; ++i) {
            const SECINFO &s = d.secInfo[i];
            WriteDebugLog(LOG_PUB, kFunc, LOG_LEVEL_DETAIL,
                          "Sec Map(%2d)(snd: %3d, %3d, rcv: %2d, %2d, %2d, interFlag=%d)", i, s.sndFirst, s.sndLast,
                          s.rcvEnd1, s.oppRcv, s.rcvEnd2, s.interFlag);
        }
        return;
    }

    // The PCB and section maps follow the senders' scan sides and directions; only the receiver
    // map uses the receivers' own.
    MapBlocks(d.sndMap, d.tbsndnum, d.rlsndnum, d.sndScanSide, d.sndScandir, d.pcbflag);
    MapBlocks(d.pcbMap, d.tbpcbnum, d.rlpcbnum, d.sndScanSide, d.sndScandir, d.pcbflag);
    MapBlocks(d.secMap, d.tbsecnum, d.rlsecnum, d.sndScanSide, d.sndScandir, d.pcbflag);
    MapBlocks(d.rcvMap, d.tbrcvnum, d.rlrcvnum, d.rcvScanSide, d.rcvScandir, d.pcbflag);

    if (g_nDebugLevel.load(std::memory_order_relaxed) < 6)
        return;
    for (int i = 0; i < d.pcbNum; ++i)
        WriteDebugLog(LOG_PUB, kFunc, LOG_LEVEL_DETAIL, "PCB Map(%2d ->> %2d) snd(%3d  -> %3d)", i, d.pcbMap[i],
                      d.pcbInfo[i].firstSnd, d.pcbInfo[i].lastSnd);
    for (int i = 0; i < d.rcvNum; ++i)
        WriteDebugLog(LOG_PUB, kFunc, LOG_LEVEL_DETAIL, "Rcv Map(%2d ->> %2d) l=%3d, r=%3d", i, d.rcvMap[i],
                      d.rcvInfo[i].L, d.rcvInfo[i].R);
    for (int i = 0; i < d.secNum; ++i) {
        const SECINFO &s = d.secInfo[i];
        WriteDebugLog(LOG_PUB, kFunc, LOG_LEVEL_DETAIL,
                      "Sec Map(%2d ->> %2d)(snd: %3d, %3d, rcv: %2d, %2d, %2d, interFlag:%d)", i, d.secMap[i],
                      s.sndFirst, s.sndLast, s.rcvEnd1, s.oppRcv, s.rcvEnd2, s.interFlag);
    }
}
