/*
 * Builds the example frame the PCB design tests use and dumps a computed design as text.
 * ExampleDesign names the common PCB by the same kExamplePcb that RegisterExamplePcb enters in
 * g_astCommPcb. DumpDesign prints one line per item with fixed decimals, so two dumps compare as
 * plain strings.
 */
#include "support/pcb_examples.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "touch/irengine/common_pcb.h"

namespace pcbtest {

void RegisterExamplePcb()
{
    g_astCommPcb.SetPcb(kExamplePcb, 8.0, 2, 6);
}

std::unique_ptr<PCBDESIGNINFO> ExampleDesign(int pcbmode, int pcbflag, int scandir)
{
    // Value-initialised by (), so fields not set below start at zero unless the type has its own
    // constructor.
    std::unique_ptr<PCBDESIGNINFO> d(new PCBDESIGNINFO());
    d->maxx = 200;
    d->maxy = 120;
    d->offsetx = 10;
    d->offsety = 10;
    strcpy(d->commonpcb, kExamplePcb);
    d->pcbflag = pcbflag;
    d->scandir = scandir;
    d->pcblenlimit = 470.0;
    d->pcbmode = pcbmode;
    for (int k = 0; k < 4; ++k) {
        d->sndScanSide[k] = k;
        d->rcvScanSide[k] = k;
    }
    strcpy(d->finishdt, "2014-03-01");
    return d;
}

namespace {

// The format attribute lets the compiler check each call's arguments against its format string; a
// line longer than 511 characters is cut by vsnprintf before the newline is added.
void Add(std::string *out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void Add(std::string *out, const char *fmt, ...)
{
    char line[512];
    va_list args;
    va_start(args, fmt);
    vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    *out += line;
    *out += '\n';
}

} // namespace

std::string DumpDesign(const PCBDESIGNINFO &d)
{
    std::string s;
    // The counts come first, since the item loops below print only as many entries as these give.
    Add(&s,
        "counts rcv=%d snd=%d tbrcv=%d rlrcv=%d tbsnd=%d rlsnd=%d tbpcb=%d rlpcb=%d tbsec=%d rlsec=%d pcb=%d sec=%d",
        d.rcvNum, d.sndNum, d.tbrcvnum, d.rlrcvnum, d.tbsndnum, d.rlsndnum, d.tbpcbnum, d.rlpcbnum, d.tbsecnum,
        d.rlsecnum, d.pcbNum, d.secNum);
    Add(&s, "short tb=%d rl=%d maxLen=%.3f tbGap=%.3f rlGap=%.3f", d.tbShortLast, d.rlShortLast, d.maxLen, d.tbTailGap,
        d.rlTailGap);
    Add(&s, "maxAngle=%.4f rcv=%d snd=%d jump=%d,%d", d.maxAngle, d.maxAngleRcvSeq, d.maxAngleSndSeq, d.leftjump,
        d.rightjump);
    for (int i = 0; i < d.pcbNum; ++i) {
        const PCBINFO &p = d.pcbInfo[i];
        // Each item line ends with the entry of the design's matching map array at the same index.
        Add(&s,
            "pcb %d len=%.3f (%.3f,%.3f)-(%.3f,%.3f) side=%d sub=%d dir=%d type=%d rcv=%d snd=%d first=%d last=%d "
            "firstRcv=%d map=%d",
            i, p.len, p.x1, p.y1, p.x2, p.y2, p.side, p.sub, p.dir, p.type, p.rcvnum, p.sndnum, p.firstSnd, p.lastSnd,
            p.firstRcv, d.pcbMap[i]);
    }
    for (int i = 0; i < d.sndNum; ++i)
        Add(&s, "snd %d (%.3f,%.3f) map=%d", i, d.sndX[i], d.sndY[i], d.sndMap[i]);
    for (int i = 0; i < d.rcvNum; ++i) {
        const PCBRCVINFO &r = d.rcvInfo[i];
        Add(&s,
            "rcv %d (%.3f,%.3f) side=%d pos=%d AD=%d L=%d R=%d near=%d opp=%d win=%d..%d snd=%d..%d n=%d A=%d..%d "
            "B=%d..%d map=%d",
            i, r.x, r.y, r.side, r.pos, r.AD, r.L, r.R, r.nearSnd, r.oppRcv, r.LRcv, r.RRcv, r.minSnd, r.maxSnd,
            r.sndCount, r.rangeA[0], r.rangeA[1], r.rangeB[0], r.rangeB[1], d.rcvMap[i]);
    }
    for (int i = 0; i < d.secNum; ++i) {
        const SECINFO &c = d.secInfo[i];
        Add(&s, "sec %d mirror=%d side=%d snd=%d..%d rcv=%d..%d opp=%d inter=%d map=%d", i, c.mirror, c.side,
            c.sndFirst, c.sndLast, c.rcvEnd1, c.rcvEnd2, c.oppRcv, c.interFlag, d.secMap[i]);
    }
    return s;
}

} // namespace pcbtest
