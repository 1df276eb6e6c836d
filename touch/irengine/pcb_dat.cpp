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
    WriteDebugLog(LOG_GUI, func, 3, "file:%s not exists!!!", path);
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

} // namespace

void ReadCommPcbDat()
{
    static const char kFunc[] = "ReadCommPcbDat";
    char path[CONFIG_PATH_LEN + 32];
    if (!DataFilePath("commpcb.dat", path, sizeof path, kFunc))
        return;
    const NoteCfgFile file(path);
    WriteDebugLog(LOG_GUI, kFunc, 6, "  COMMON PCB Info:");
    for (int n = 1; n <= 50; ++n) {
        char name[NAME_BUF];
        CopyToBuffer(name, sizeof name, Text(file, n, "name"));
        if (name[0] == '\0')
            continue;
        const double interval = Double(file, n, "interval");
        const int rcvnum = Int(file, n, "rcvnum");
        const int sndnum = Int(file, n, "sndnum");
        WriteDebugLog(LOG_GUI, kFunc, 6, "      Num%d, CommPcbName:%s, Interval:%f, RcvNum:%d, SndNum:%d", n, name,
                      interval, rcvnum, sndnum);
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
    WriteDebugLog(LOG_GUI, kFunc, 7, "  PcbDesign Info:");
    // One record reused for every group: it is too large for the stack.
    const std::unique_ptr<PCBDESIGNINFO> record(new PCBDESIGNINFO());
    PCBDESIGNINFO &d = *record;
    for (int n = 1; n <= 100; ++n) {
        char name[NAME_BUF];
        CopyToBuffer(name, sizeof name, Text(file, n, "name"));
        if (name[0] == '\0')
            continue;
        memset(&d, 0, sizeof d);
        d.maxx = Double(file, n, "maxx");
        d.maxy = Double(file, n, "maxy");
        d.offsetx = Double(file, n, "offsetx");
        d.offsety = Double(file, n, "offsety");
        d.failedlen = Double(file, n, "failedlen");
        CopyToBuffer(d.commonpcb, sizeof d.commonpcb, Text(file, n, "commonpcb"));
        d.pcbflag = Int(file, n, "pcbflag");
        d.scandir = Int(file, n, "scandir");
        d.pcbcombine = Int(file, n, "pcbcombine");
        CopyToBuffer(d.finishdt, sizeof d.finishdt, Text(file, n, "finishdt"));
        for (int i = 0; i < 4; ++i) {
            char key[16];
            snprintf(key, sizeof key, "sndseq%d", i);
            const int snd = Int(file, n, key);
            snprintf(key, sizeof key, "rcvseq%d", i);
            const int rcv = Int(file, n, key);
            // A missing or empty position scans its own side in list order.
            const bool sndSet = snd != NOTE_CFG_MISSING && snd != NOTE_CFG_EMPTY;
            const bool rcvSet = rcv != NOTE_CFG_MISSING && rcv != NOTE_CFG_EMPTY;
            d.sndScanSide[i] = sndSet ? snd % 4 : i;
            d.sndScandir[i] = sndSet ? snd / 4 : 0;
            d.rcvScanSide[i] = rcvSet ? rcv % 4 : i;
            d.rcvScandir[i] = rcvSet ? rcv / 4 : 0;
        }
        d.pcbmode = IntOr(file, n, "pcbmode", 1);
        d.algmethod = IntOr(file, n, "algmethod", 0);
        d.startpos = IntOr(file, n, "startpos", 0);
        d.minsignal = IntOr(file, n, "minsignal", 0);
        d.maxsignal = IntOr(file, n, "maxsignal", 0);
        d.leftjump = IntOr(file, n, "leftjump", 0);
        d.rightjump = IntOr(file, n, "rightjump", 0);
        d.hardwaretype = IntOr(file, n, "hardwaretype", 0);
        d.pcblenlimit = Double(file, n, "pcblenlimit");
        if (d.pcblenlimit == 0.0)
            d.pcblenlimit = 470.0;
        d.specialsndrate = IntOr(file, n, "specialsndrate", 0);
        d.configdatatype = IntOr(file, n, "configdatatype", 0);

        WriteDebugLog(LOG_GUI, kFunc, 7, "      Num%d", n);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          PcbDesignName:%s", name);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          maxx:%f", d.maxx);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          maxy:%f", d.maxy);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          offsetx:%f", d.offsetx);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          offsety:%f", d.offsety);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          failedlen:%f", d.failedlen);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          commonpcb:%s", d.commonpcb);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          pcbflag:%d", d.pcbflag);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          scandir:%d", d.scandir);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          pcbcombine:%d", d.pcbcombine);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          finishdt:%s", d.finishdt);
        for (int i = 0; i < 4; ++i)
            WriteDebugLog(LOG_GUI, kFunc, 7, "          sndScanSide[%d]:%d", i, d.sndScanSide[i]);
        for (int i = 0; i < 4; ++i)
            WriteDebugLog(LOG_GUI, kFunc, 7, "          sndScandir[%d]:%d", i, d.sndScandir[i]);
        for (int i = 0; i < 4; ++i)
            WriteDebugLog(LOG_GUI, kFunc, 7, "          rcvScanSide[%d]:%d", i, d.rcvScanSide[i]);
        for (int i = 0; i < 4; ++i)
            WriteDebugLog(LOG_GUI, kFunc, 7, "          rcvScandir[%d]:%d", i, d.rcvScandir[i]);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          pcbmode:%d", d.pcbmode);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          algmethod:%d", d.algmethod);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          startPos:%d", d.startpos);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          minsignal:%d", d.minsignal);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          maxsignal:%d", d.maxsignal);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          leftjump:%d", d.leftjump);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          rightjump:%d", d.rightjump);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          hardwaretype:%d", d.hardwaretype);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          pcblenlimit:%f", d.pcblenlimit);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          specialsndrate:%d", d.specialsndrate);
        WriteDebugLog(LOG_GUI, kFunc, 7, "          configdatatype:%d", d.configdatatype);

        g_cPcbDesign.AddDesign(name, d);
    }
}
