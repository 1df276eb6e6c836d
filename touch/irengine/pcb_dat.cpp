#include "touch/irengine/pcb_dat.h"

#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <memory>

#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/note_cfg.h"
#include "foundation/text_codec.h"
#include "touch/irengine/common_pcb.h"
#include "touch/irengine/pcb_design.h"

namespace {

// Names longer than a catalogue slot are not stored anyway; a buffer this
// size keeps them too long rather than cutting them to a storable name.
constexpr int NAME_BUF = 64;

bool DataFilePath(const char *fileName, char *path, size_t cap, const char *func)
{
    snprintf(path, cap, "%s/%s", g_szConfigPath, fileName);
    if (QFileInfo(FromLocal8(path)).isFile())
        return true;
    WriteDebugLog(LOG_GUI, func, LOG_LEVEL_NOTICE, "file:%s not exists!!!", path);
    return false;
}

// Every key of a file is read from one parse of it: a catalogue of a hundred
// designs asks for thousands of keys.
QString Text(const NoteCfgFile &file, int group, const char *key)
{
    char k[64];
    snprintf(k, sizeof k, "%d/%s", group, key);
    return file.string(k);
}

int Int(const NoteCfgFile &file, int group, const char *key)
{
    char k[64];
    snprintf(k, sizeof k, "%d/%s", group, key);
    return file.value(k);
}

double Double(const NoteCfgFile &file, int group, const char *key)
{
    char k[64];
    snprintf(k, sizeof k, "%d/%s", group, key);
    return file.doubleValue(k);
}

// An integer key whose missing value has a default of its own.
int IntOr(const NoteCfgFile &file, int group, const char *key, int missing)
{
    const int v = Int(file, group, key);
    return v == NOTE_CFG_MISSING ? missing : v;
}

// What the geometry can use of each field a design file gives. A value
// outside its range refuses the whole group: the chain, pairing and scan maps
// index fixed tables and add jumps to receiver numbers, so one wild value
// would overflow or overrun rather than merely give a poor frame.
//
//   file          field                 range            why
//   commpcb.dat   interval              (0, 10000]       sender pitch; divides lengths
//                 rcvnum                1 .. 10          rcvPos entries of a PCB
//                 sndnum                1 .. 100         sndPos entries of a PCB
//   pcbdesign.dat maxx, maxy            (0, 100000]      frame size; lengths become counts
//                 offsetx, offsety      0 .. 100000      corner gaps
//                 failedlen             -100000 .. 100000 correction of a tail length
//                 pcblenlimit           (0, 100000]      longest PCB run (0 means 470)
//                 pcbflag               0 .. 1           four edges / tb edges only
//                 scandir               0 .. 1           way round the frame
//                 pcbcombine            0 .. 1           switch
//                 pcbmode, algmethod    0 .. 1           switches
//                 sndseqN, rcvseqN      0 .. 7           edge (mod 4) and direction (/ 4)
//                 leftjump, rightjump   0 .. 90          a window no wider than the
//                                                        receivers of a design (0 = auto)
//                 startpos              0 .. 1200        a sender of a design
//                 specialsndrate        0 .. 100         senders per receiver of a PCB
//                 minsignal, maxsignal  0 .. 65535       signal levels
//                 hardwaretype          0 .. 255         type codes
//                 configdatatype        0 .. 255
//
// A key that is missing or empty is not a value: it keeps its default as it
// always has, and the geometry refuses a default it cannot use.
struct Range {
    double lo;
    double hi;
    bool openLo; // lo itself is outside
};

constexpr double LEN_MAX = 100000.0;
const Range R_INTERVAL{0.0, 10000.0, true};
const Range R_RCVNUM{1, PCB_MAX_RCV_PER_PCB, false};
const Range R_SNDNUM{1, PCB_MAX_SND_PER_PCB, false};
const Range R_SIZE{0.0, LEN_MAX, true};
const Range R_OFFSET{0.0, LEN_MAX, false};
const Range R_FAILEDLEN{-LEN_MAX, LEN_MAX, false};
const Range R_SWITCH{0, 1, false};
const Range R_SCANSEQ{0, 7, false};
const Range R_JUMP{0, PCB_MAX_RCV, false};
const Range R_STARTPOS{0, PCB_MAX_SND, false};
const Range R_SNDRATE{0, PCB_MAX_SND_PER_PCB, false};
const Range R_SIGNAL{0, 65535, false};
const Range R_TYPE{0, 255, false};

bool InRange(double v, const Range &r)
{
    // Written so that NaN is outside every range.
    return (r.openLo ? v > r.lo : v >= r.lo) && v <= r.hi;
}

// Checks the fields of one group as they are read and remembers whether any
// was refused; every refused field gets its own log line.
class FieldCheck {
public:
    FieldCheck(const char *func, const char *file, const char *what, int group, const char *name)
        : m_func(func), m_file(file), m_what(what), m_group(group), m_name(name)
    {
    }

    double Double(const NoteCfgFile &file, const char *key, const Range &r)
    {
        const double v = ::Double(file, m_group, key);
        if (!Text(file, m_group, key).isEmpty())
            Check(key, v, r);
        return v;
    }

    // An integer as read; missing and empty keep their markers unchecked.
    int Int(int v, const char *key, const Range &r)
    {
        if (v != NOTE_CFG_MISSING && v != NOTE_CFG_EMPTY)
            Check(key, v, r);
        return v;
    }

    bool refused() const { return m_refused; }

private:
    void Check(const char *key, int v, const Range &r)
    {
        char text[32];
        snprintf(text, sizeof text, "%d", v);
        Check(key, static_cast<double>(v), text, r);
    }

    void Check(const char *key, double v, const Range &r)
    {
        char text[32];
        snprintf(text, sizeof text, "%g", v);
        Check(key, v, text, r);
    }

    void Check(const char *key, double v, const char *text, const Range &r)
    {
        if (InRange(v, r))
            return;
        m_refused = true;
        WriteDebugLog(LOG_GUI, m_func, LOG_LEVEL_WARNING, "%s group %d: %s %s: %s=%s outside %s%g, %g], %s refused",
                      m_file, m_group, m_what, m_name, key, text, r.openLo ? "(" : "[", r.lo, r.hi, m_what);
    }

    const char *m_func;
    const char *m_file;
    const char *m_what;
    int m_group;
    const char *m_name;
    bool m_refused = false;
};

} // namespace

void ReadCommPcbDat()
{
    static const char kFunc[] = "ReadCommPcbDat";
    char path[CONFIG_PATH_LEN + 32];
    if (!DataFilePath("commpcb.dat", path, sizeof path, kFunc))
        return;
    const NoteCfgFile file(path);
    WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_DETAIL, "  COMMON PCB Info:");
    for (int n = 1; n <= 50; ++n) {
        char name[NAME_BUF];
        CopyToBuffer(name, sizeof name, Text(file, n, "name"));
        if (name[0] == '\0')
            continue;
        FieldCheck check(kFunc, "commpcb.dat", "PCB", n, name);
        const double interval = check.Double(file, "interval", R_INTERVAL);
        const int rcvnum = check.Int(Int(file, n, "rcvnum"), "rcvnum", R_RCVNUM);
        const int sndnum = check.Int(Int(file, n, "sndnum"), "sndnum", R_SNDNUM);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_DETAIL,
                      "      Num%d, CommPcbName:%s, Interval:%f, RcvNum:%d, SndNum:%d", n, name, interval, rcvnum,
                      sndnum);
        if (check.refused())
            continue;
        g_astCommPcb.SetPcb(name, interval, rcvnum, sndnum);
    }
}

void ReadPcbDesignDat()
{
    static const char kFunc[] = "ReadPcbDesignDat";
    char path[CONFIG_PATH_LEN + 32];
    if (!DataFilePath("pcbdesign.dat", path, sizeof path, kFunc))
        return;
    const NoteCfgFile file(path);
    WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "  PcbDesign Info:");
    // One record reused for every group: it is too large for the stack.
    const std::unique_ptr<PCBDESIGNINFO> record(new PCBDESIGNINFO());
    PCBDESIGNINFO &d = *record;
    for (int n = 1; n <= 100; ++n) {
        char name[NAME_BUF];
        CopyToBuffer(name, sizeof name, Text(file, n, "name"));
        if (name[0] == '\0')
            continue;
        memset(&d, 0, sizeof d);
        FieldCheck check(kFunc, "pcbdesign.dat", "design", n, name);
        d.maxx = check.Double(file, "maxx", R_SIZE);
        d.maxy = check.Double(file, "maxy", R_SIZE);
        d.offsetx = check.Double(file, "offsetx", R_OFFSET);
        d.offsety = check.Double(file, "offsety", R_OFFSET);
        d.failedlen = check.Double(file, "failedlen", R_FAILEDLEN);
        CopyToBuffer(d.commonpcb, sizeof d.commonpcb, Text(file, n, "commonpcb"));
        d.pcbflag = check.Int(Int(file, n, "pcbflag"), "pcbflag", R_SWITCH);
        d.scandir = check.Int(Int(file, n, "scandir"), "scandir", R_SWITCH);
        d.pcbcombine = check.Int(Int(file, n, "pcbcombine"), "pcbcombine", R_SWITCH);
        CopyToBuffer(d.finishdt, sizeof d.finishdt, Text(file, n, "finishdt"));
        for (int i = 0; i < 4; ++i) {
            char sndKey[16];
            char rcvKey[16];
            snprintf(sndKey, sizeof sndKey, "sndseq%d", i);
            const int snd = check.Int(Int(file, n, sndKey), sndKey, R_SCANSEQ);
            snprintf(rcvKey, sizeof rcvKey, "rcvseq%d", i);
            const int rcv = check.Int(Int(file, n, rcvKey), rcvKey, R_SCANSEQ);
            // A missing or empty position scans its own side in list order.
            const bool sndSet = snd != NOTE_CFG_MISSING && snd != NOTE_CFG_EMPTY;
            const bool rcvSet = rcv != NOTE_CFG_MISSING && rcv != NOTE_CFG_EMPTY;
            d.sndScanSide[i] = sndSet ? snd % 4 : i;
            d.sndScandir[i] = sndSet ? snd / 4 : 0;
            d.rcvScanSide[i] = rcvSet ? rcv % 4 : i;
            d.rcvScandir[i] = rcvSet ? rcv / 4 : 0;
        }
        d.pcbmode = check.Int(IntOr(file, n, "pcbmode", 1), "pcbmode", R_SWITCH);
        d.algmethod = check.Int(IntOr(file, n, "algmethod", 0), "algmethod", R_SWITCH);
        d.startpos = check.Int(IntOr(file, n, "startpos", 0), "startpos", R_STARTPOS);
        d.minsignal = check.Int(IntOr(file, n, "minsignal", 0), "minsignal", R_SIGNAL);
        d.maxsignal = check.Int(IntOr(file, n, "maxsignal", 0), "maxsignal", R_SIGNAL);
        d.leftjump = check.Int(IntOr(file, n, "leftjump", 0), "leftjump", R_JUMP);
        d.rightjump = check.Int(IntOr(file, n, "rightjump", 0), "rightjump", R_JUMP);
        d.hardwaretype = check.Int(IntOr(file, n, "hardwaretype", 0), "hardwaretype", R_TYPE);
        d.pcblenlimit = Double(file, n, "pcblenlimit");
        if (d.pcblenlimit == 0.0)
            d.pcblenlimit = 470.0;
        else
            d.pcblenlimit = check.Double(file, "pcblenlimit", R_SIZE);
        d.specialsndrate = check.Int(IntOr(file, n, "specialsndrate", 0), "specialsndrate", R_SNDRATE);
        d.configdatatype = check.Int(IntOr(file, n, "configdatatype", 0), "configdatatype", R_TYPE);

        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "      Num%d", n);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          PcbDesignName:%s", name);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          maxx:%f", d.maxx);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          maxy:%f", d.maxy);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          offsetx:%f", d.offsetx);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          offsety:%f", d.offsety);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          failedlen:%f", d.failedlen);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          commonpcb:%s", d.commonpcb);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          pcbflag:%d", d.pcbflag);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          scandir:%d", d.scandir);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          pcbcombine:%d", d.pcbcombine);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          finishdt:%s", d.finishdt);
        for (int i = 0; i < 4; ++i)
            WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          sndScanSide[%d]:%d", i, d.sndScanSide[i]);
        for (int i = 0; i < 4; ++i)
            WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          sndScandir[%d]:%d", i, d.sndScandir[i]);
        for (int i = 0; i < 4; ++i)
            WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          rcvScanSide[%d]:%d", i, d.rcvScanSide[i]);
        for (int i = 0; i < 4; ++i)
            WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          rcvScandir[%d]:%d", i, d.rcvScandir[i]);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          pcbmode:%d", d.pcbmode);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          algmethod:%d", d.algmethod);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          startPos:%d", d.startpos);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          minsignal:%d", d.minsignal);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          maxsignal:%d", d.maxsignal);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          leftjump:%d", d.leftjump);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          rightjump:%d", d.rightjump);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          hardwaretype:%d", d.hardwaretype);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          pcblenlimit:%f", d.pcblenlimit);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          specialsndrate:%d", d.specialsndrate);
        WriteDebugLog(LOG_GUI, kFunc, LOG_LEVEL_TRACE, "          configdatatype:%d", d.configdatatype);

        if (check.refused())
            continue;
        g_cPcbDesign.AddDesign(name, d);
    }
}
