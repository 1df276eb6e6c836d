// The readers of commpcb.dat and pcbdesign.dat, on files in a temporary
// configuration folder, and the files the program ships.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <cstring>
#include <memory>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "support/temp_folders.h"
#include "touch/irengine/common_pcb.h"
#include "touch/irengine/pcb_dat.h"
#include "touch/irengine/pcb_design.h"

namespace {

// Each test gets its own temporary folder tree with a configuration folder made current, whose
// path is kept in config. Write puts a file under cfg/, and the tests expect that to be the same
// folder as config, since they build log messages and watched paths from config.
class PcbDatTest : public ::testing::Test {
protected:
    void SetUp() override { config = folders.useConfigFolder(); }

    void Write(const char *name, const std::string &text) { folders.write(std::string("cfg/") + name, text); }

    // Returns the text of every debug_gui.txt anywhere under the temporary root, joined together,
    // or an empty string if none was written.
    std::string Log()
    {
        // Closes the log files before reading them back, so the search below sees what the code
        // under test has logged.
        CloseLogFiles();
        std::string text;
        QDirIterator it(QString::fromStdString(folders.root()), {"debug_gui.txt"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                text += f.readAll().toStdString();
        }
        return text;
    }

    tavimo::test::TempFolders folders;
    std::string config;
};

TEST_F(PcbDatTest, MissingFilesAreReportedAndReadNothing)
{
    // The catalogues are process-wide and earlier tests may already have filled them, so the
    // counts are compared before and after rather than against zero.
    const int pcbs = g_astCommPcb.count();
    const int designs = g_cPcbDesign.count();
    // The level is raised only around the two reads so that the "not exists" lines are logged, and
    // lowered again before anything else runs.
    g_nDebugLevel = 3;
    ReadCommPcbDat();
    ReadPcbDesignDat();
    g_nDebugLevel = 0;
    EXPECT_EQ(g_astCommPcb.count(), pcbs);
    EXPECT_EQ(g_cPcbDesign.count(), designs);
    const std::string log = Log();
    EXPECT_NE(log.find("file:" + config + "/commpcb.dat not exists!!!"), std::string::npos) << log;
    EXPECT_NE(log.find("file:" + config + "/pcbdesign.dat not exists!!!"), std::string::npos) << log;
}

TEST_F(PcbDatTest, CommonPcbsOfNamedGroupsOneToFifty)
{
    // Group 3 has an empty name and group 51 lies past the last group number read. Groups 4 to 6
    // are absent, yet group 7 is still read.
    Write("commpcb.dat", "[1]\nname=RdA\ninterval=8.5 / pitch in mm\nrcvnum=2\nsndnum=6\n"
                         "[2]\nname=RdB\ninterval=10\nrcvnum=4\nsndnum=24\n"
                         "[3]\nname=\ninterval=10\nrcvnum=1\nsndnum=2\n"
                         "[7]\nname=RdC\ninterval=12\nrcvnum=1\nsndnum=9\n"
                         "[51]\nname=RdD\ninterval=12\nrcvnum=1\nsndnum=9\n");
    const int before = g_astCommPcb.count();
    ReadCommPcbDat();
    // Three entries: RdA, RdB and RdC. Neither the nameless group nor group 51 adds one.
    EXPECT_EQ(g_astCommPcb.count(), before + 3);
    PCBINFO p{};
    ASSERT_EQ(g_astCommPcb.GetPcb("RdA", &p), 1);
    EXPECT_DOUBLE_EQ(p.interval, 8.5);
    EXPECT_EQ(p.rcvnum, 2);
    EXPECT_EQ(p.sndnum, 6);
    // rcvPitch is not in the file. It is derived by the reader, and for this group it comes to
    // 5.0.
    EXPECT_DOUBLE_EQ(p.rcvPitch, 5.0);
    ASSERT_EQ(g_astCommPcb.GetPcb("RdC", &p), 1);
    EXPECT_EQ(p.sndnum, 9);
    EXPECT_EQ(g_astCommPcb.GetPcb("RdD", &p), 0) << "group 51 is never read";
}

TEST_F(PcbDatTest, DesignFieldsWithTheirDefaults)
{
    Write("pcbdesign.dat", "[4]\nname=RdFrame\nmaxx=1500.5\nmaxy=900\noffsetx=12\noffsety=14\nfailedlen=1.5\n"
                           "commonpcb=ABCDEFGHIJKLMNOPQRSTUVWXY\npcbflag=0\nscandir=1\nfinishdt=2015-06-30\n"
                           "sndseq0=5\nsndseq1=2\nsndseq2=6\nrcvseq0=7\nrcvseq1=\nleftjump=3\nrightjump=4\n"
                           "algmethod=\nspecialsndrate=12\nminsignal=20\nmaxsignal=200\n");
    ReadPcbDesignDat();
    const PCBDESIGNINFO &d = g_cPcbDesign.current();
    EXPECT_DOUBLE_EQ(d.maxx, 1500.5);
    EXPECT_DOUBLE_EQ(d.maxy, 900);
    EXPECT_DOUBLE_EQ(d.offsetx, 12);
    EXPECT_DOUBLE_EQ(d.offsety, 14);
    EXPECT_DOUBLE_EQ(d.failedlen, 1.5);
    EXPECT_STREQ(d.commonpcb, "ABCDEFGHIJKLMNOPQRS") << "cut to 19 characters";
    EXPECT_EQ(d.pcbflag, 0);
    EXPECT_EQ(d.scandir, 1);
    // Defaults differ by key and by whether the key is missing or empty. A missing pcbcombine
    // reads as -100, an empty algmethod as -99, and a missing pcbmode as 1.
    EXPECT_EQ(d.pcbcombine, -100) << "missing, as read";
    EXPECT_STREQ(d.finishdt, "2015-06-30");
    // Side = value mod 4, direction = value / 4; missing or empty: own side.
    const int sndSide[4] = {1, 2, 2, 3}, sndDir[4] = {1, 0, 1, 0};
    // Worked through: sndseq0=5 gives side 1 and direction 1, and sndseq2=6 gives side 2 and
    // direction 1. A missing sndseq3 keeps side 3 with direction 0. An empty rcvseq1 keeps side 1
    // with direction 0.
    const int rcvSide[4] = {3, 1, 2, 3}, rcvDir[4] = {1, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(d.sndScanSide[k], sndSide[k]) << k;
        EXPECT_EQ(d.sndScandir[k], sndDir[k]) << k;
        EXPECT_EQ(d.rcvScanSide[k], rcvSide[k]) << k;
        EXPECT_EQ(d.rcvScandir[k], rcvDir[k]) << k;
    }
    EXPECT_EQ(d.pcbmode, 1) << "missing pcbmode";
    EXPECT_EQ(d.algmethod, -99) << "empty, as read";
    EXPECT_EQ(d.startpos, 0);
    EXPECT_EQ(d.hardwaretype, 0);
    EXPECT_EQ(d.configdatatype, 0);
    EXPECT_EQ(d.leftjump, 3);
    EXPECT_EQ(d.rightjump, 4);
    EXPECT_EQ(d.specialsndrate, 12);
    EXPECT_EQ(d.minsignal, 20);
    EXPECT_EQ(d.maxsignal, 200);
    EXPECT_DOUBLE_EQ(d.pcblenlimit, 470.0) << "missing pcblenlimit";
    EXPECT_EQ(d.rcvNum, 0) << "computed fields start at zero";
    EXPECT_EQ(d.pcbNum, 0);
}

TEST_F(PcbDatTest, EmptyAndZeroValues)
{
    // A pcblenlimit of 0 is treated like a missing one and becomes 470. An empty pcbmode reads as
    // -99, and a missing pcbflag as -100.
    Write("pcbdesign.dat", "[1]\nname=RdEmpty\npcbmode=\npcblenlimit=0\n");
    ReadPcbDesignDat();
    const PCBDESIGNINFO &d = g_cPcbDesign.current();
    EXPECT_EQ(d.pcbmode, -99);
    EXPECT_DOUBLE_EQ(d.pcblenlimit, 470.0);
    EXPECT_STREQ(d.commonpcb, "");
    EXPECT_EQ(d.pcbflag, -100);
}

TEST_F(PcbDatTest, LaterGroupOfTheSameNameReplacesAndGroup101IsNotRead)
{
    // This registers the common PCB that the designs name through commonpcb, which they need in
    // order to be taken in.
    g_astCommPcb.SetPcb("RdPcb", 8.0, 2, 6);
    const std::string frame = "maxy=120\noffsetx=10\noffsety=10\ncommonpcb=RdPcb\npcbflag=1\nscandir=0\n";
    Write("pcbdesign.dat", "[2]\nname=RdTwice\nmaxx=200\n" + frame + "[9]\nname=RdTwice\nmaxx=300\n" + frame +
                               "[101]\nname=RdLate\nmaxx=200\n" + frame);
    const int before = g_cPcbDesign.count();
    ReadPcbDesignDat();
    // Only one new entry appears: group 9 replaces group 2 under the same name, and group 101 is
    // past the last group read.
    EXPECT_EQ(g_cPcbDesign.count(), before + 1);
    auto out = std::make_unique<PCBDESIGNINFO>();
    ASSERT_EQ(g_cPcbDesign.GetParam("RdTwice", out.get()), 1);
    EXPECT_DOUBLE_EQ(out->maxx, 300);
    EXPECT_EQ(g_cPcbDesign.GetParam("RdLate", out.get()), 0);
}

// Counts the times a file is opened, from the kernel's own notifications.
// Opens and closes alternate in the queue, so no two opens are merged.
class OpenCounter {
public:
    // If inotify cannot be set up, fd stays -1 and ok() reports false, so the test stops at its
    // assertion instead of counting nothing.
    explicit OpenCounter(const std::string &path)
    {
        fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0)
            inotify_add_watch(fd, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
    }
    ~OpenCounter()
    {
        if (fd >= 0)
            close(fd);
    }
    bool ok() const { return fd >= 0; }
    // Drains every queued event. On this non-blocking descriptor, read returns -1 once the queue
    // is empty, which ends the loop. The count accumulates across calls.
    int opens()
    {
        // The buffer is aligned for inotify_event because the events are read in place through
        // reinterpret_cast.
        alignas(inotify_event) char buf[64 * 1024];
        for (;;) {
            const ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0)
                return count;
            for (ssize_t at = 0; at < n;) {
                const auto *e = reinterpret_cast<const inotify_event *>(buf + at);
                count += (e->mask & IN_OPEN) ? 1 : 0;
                // Each event takes its fixed header plus len bytes of name, so this steps exactly
                // to the next event in the buffer.
                at += sizeof(inotify_event) + e->len;
            }
        }
    }

private:
    int fd = -1;
    int count = 0;
};

TEST_F(PcbDatTest, EachDataFileIsReadOncePerLoadWhateverItsSize)
{
    g_astCommPcb.SetPcb("RdPcb", 8.0, 2, 6);
    // Groups of one name (each replaces the one before), so the process-wide
    // catalogues gain one entry each whatever the file's size.
    std::string designs, pcbs;
    // There are 100 design groups, the most the reader takes in, all named RdMany. maxx ends at
    // 100 + 100 = 200 in the last group.
    for (int n = 1; n <= 100; ++n)
        designs += "[" + std::to_string(n) + "]\nname=RdMany\nmaxx=" + std::to_string(100 + n) +
                   "\nmaxy=120\noffsetx=10\noffsety=10\ncommonpcb=RdPcb\npcbflag=1\nscandir=0\nleftjump=2\n";
    for (int n = 1; n <= 50; ++n)
        pcbs += "[" + std::to_string(n) + "]\nname=RdP\ninterval=8\nrcvnum=2\nsndnum=" + std::to_string(n) + "\n";
    Write("pcbdesign.dat", designs);
    Write("commpcb.dat", pcbs);
    // The watches are set after both files are written, so only the opens made by the two readers
    // are counted.
    OpenCounter designOpens(config + "/pcbdesign.dat"), pcbOpens(config + "/commpcb.dat");
    ASSERT_TRUE(designOpens.ok() && pcbOpens.ok());
    ReadCommPcbDat();
    ReadPcbDesignDat();
    EXPECT_EQ(pcbOpens.opens(), 1);
    EXPECT_EQ(designOpens.opens(), 1);
    // The one read still gives the groups their own values: the last one wins.
    PCBINFO p{};
    ASSERT_EQ(g_astCommPcb.GetPcb("RdP", &p), 1);
    EXPECT_EQ(p.sndnum, 50);
    const PCBDESIGNINFO &d = g_cPcbDesign.current();
    // The last group's values win: maxx=200 here, and sndnum=50 for RdP. pcbmode is missing in
    // every group, so it keeps its default of 1.
    EXPECT_DOUBLE_EQ(d.maxx, 200);
    EXPECT_EQ(d.leftjump, 2);
    EXPECT_EQ(d.pcbmode, 1);
    EXPECT_EQ(d.pcbflag, 1);
}

// A field outside what the geometry can use refuses its whole group, with a
// log line naming the group and the field.
struct BadField {
    const char *line;   // replaces or adds to the group's keys
    const char *logged; // part of the log line
};

class PcbDatBadField : public PcbDatTest, public ::testing::WithParamInterface<BadField> {};

// A computable four-edge design, with one key given another value.
std::string DesignGroup(int group, const std::string &name, const std::string &line)
{
    const std::string key = line.substr(0, line.find('='));
    std::string text = "[" + std::to_string(group) + "]\nname=" + name + "\n";
    bool replaced = false;
    for (const char *base : {"maxx=200", "maxy=120", "offsetx=10", "offsety=10", "commonpcb=RdRangePcb", "pcbflag=0",
                             "scandir=0", "leftjump=0", "rightjump=0"}) {
        // rfind(key + "=", 0) == 0 is a starts-with test. The trailing "=" keeps one key from
        // matching another that merely begins with the same letters.
        if (!key.empty() && std::string(base).rfind(key + "=", 0) == 0) {
            text += line + "\n";
            replaced = true;
        } else {
            text += std::string(base) + "\n";
        }
    }
    if (!replaced && !line.empty())
        text += line + "\n";
    return text;
}

TEST_P(PcbDatBadField, TheDesignIsRefusedAndLogged)
{
    // A fresh name for each parameter keeps the lookups from finding entries that earlier cases
    // left in the process-wide catalogue. An "ok" design from a previous case would otherwise
    // satisfy the assertion below.
    static int serial = 0;
    const std::string name = "RdBad" + std::to_string(++serial);
    g_astCommPcb.SetPcb("RdRangePcb", 8.0, 2, 6);
    // The same group without the bad line is a design that computes.
    Write("pcbdesign.dat", DesignGroup(1, name + "ok", "") + DesignGroup(2, name, GetParam().line));
    g_nDebugLevel = 1;
    ReadPcbDesignDat();
    g_nDebugLevel = 0;
    auto out = std::make_unique<PCBDESIGNINFO>();
    ASSERT_EQ(g_cPcbDesign.GetParam((name + "ok").c_str(), out.get()), 1);
    EXPECT_EQ(g_cPcbDesign.GetParam(name.c_str(), out.get()), 0) << GetParam().line;
    const std::string log = Log();
    // The expected text shows the value as the reader prints it, for instance 1e300 as "1e+300"
    // and -1e6 as "-1e+06". The range is part of the message: [0, 90] for the jumps, (0, 100000]
    // for maxx, [0, 7] for the sequence fields.
    EXPECT_NE(log.find("pcbdesign.dat group 2: design " + name + ": " + GetParam().logged), std::string::npos) << log;
    EXPECT_NE(log.find("design refused"), std::string::npos) << log;
    // A group that computes logs no line of the form "design <name>:".
    EXPECT_EQ(log.find("design " + name + "ok:"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Fields, PcbDatBadField,
    ::testing::Values(BadField{"leftjump=-2147483648", "leftjump=-2147483648 outside [0, 90]"},
                      BadField{"rightjump=2147483647", "rightjump=2147483647 outside [0, 90]"},
                      BadField{"leftjump=91", "leftjump=91"}, BadField{"rightjump=-1", "rightjump=-1"},
                      BadField{"maxx=0", "maxx=0 outside (0, 100000]"}, BadField{"maxx=nan", "maxx=nan"},
                      BadField{"maxx=1e300", "maxx=1e+300"}, BadField{"maxy=-5", "maxy=-5"},
                      BadField{"offsetx=-1", "offsetx=-1"}, BadField{"offsety=inf", "offsety=inf"},
                      BadField{"failedlen=-1e6", "failedlen=-1e+06"}, BadField{"pcblenlimit=-470", "pcblenlimit=-470"},
                      BadField{"pcbflag=2", "pcbflag=2"}, BadField{"scandir=-1", "scandir=-1"},
                      BadField{"pcbcombine=7", "pcbcombine=7"}, BadField{"sndseq2=-5", "sndseq2=-5 outside [0, 7]"},
                      BadField{"rcvseq3=8", "rcvseq3=8"}, BadField{"pcbmode=2", "pcbmode=2"},
                      BadField{"algmethod=-3", "algmethod=-3"}, BadField{"startpos=1201", "startpos=1201"},
                      BadField{"specialsndrate=-18", "specialsndrate=-18"}, BadField{"minsignal=-1", "minsignal=-1"},
                      BadField{"maxsignal=65536", "maxsignal=65536"}, BadField{"hardwaretype=256", "hardwaretype=256"},
                      BadField{"configdatatype=-2", "configdatatype=-2"}));

TEST_F(PcbDatTest, CommonPcbWithAFieldOutOfRangeIsRefusedAndLogged)
{
    struct Case {
        const char *fields;
        const char *logged;
    };
    const Case cases[] = {
        {"interval=0\nrcvnum=2\nsndnum=6", "interval=0 outside (0, 10000]"},
        {"interval=-8\nrcvnum=2\nsndnum=6", "interval=-8"},
        {"interval=nan\nrcvnum=2\nsndnum=6", "interval=nan"},
        {"interval=8\nrcvnum=11\nsndnum=22", "rcvnum=11 outside [1, 10]"},
        {"interval=8\nrcvnum=0\nsndnum=6", "rcvnum=0"},
        {"interval=8\nrcvnum=2\nsndnum=-2147483648", "sndnum=-2147483648 outside [1, 100]"},
        {"interval=8\nrcvnum=2\nsndnum=102", "sndnum=102"},
    };
    std::string text;
    for (int i = 0; i < 7; ++i)
        text += "[" + std::to_string(i + 1) + "]\nname=RdBadPcb" + std::to_string(i) + "\n" + cases[i].fields + "\n";
    // Group 8 sits at the top of every range the cases show: rcvnum 10 of [1, 10] and sndnum 100
    // of [1, 100]. It is accepted while groups 1 to 7 are refused.
    text += "[8]\nname=RdGoodPcb\ninterval=8\nrcvnum=10\nsndnum=100\n";
    Write("commpcb.dat", text);
    g_nDebugLevel = 1;
    ReadCommPcbDat();
    g_nDebugLevel = 0;
    const std::string log = Log();
    PCBINFO p{};
    for (int i = 0; i < 7; ++i) {
        const std::string name = "RdBadPcb" + std::to_string(i);
        EXPECT_EQ(g_astCommPcb.GetPcb(name.c_str(), &p), 0) << cases[i].fields;
        EXPECT_NE(log.find("commpcb.dat group " + std::to_string(i + 1) + ": PCB " + name + ": " + cases[i].logged),
                  std::string::npos)
            << log;
    }
    EXPECT_EQ(g_astCommPcb.GetPcb("RdGoodPcb", &p), 1) << "the largest counts a PCB may carry";
}

TEST(PcbDatShipped, TheDefaultConfigHoldsAComputableExampleFrame)
{
    tavimo::test::TempFolders folders(true);
    // Points the configuration path at the program's configuration folder inside the temporary
    // tree. snprintf cuts the path to the size of g_szConfigPath.
    snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s", folders.programConfig().c_str());
    ReadCommPcbDat();
    ReadPcbDesignDat();
    auto out = std::make_unique<PCBDESIGNINFO>();
    struct Want {
        const char *name;
        int rcvNum, sndNum, tbrcvnum, rlrcvnum;
    };
    for (const Want &w :
         {Want{"EX200X120", 26, 62, 8, 5}, Want{"EX200X120TB", 16, 40, 8, 0}, Want{"EX200X120M0", 22, 62, 7, 4}}) {
        ASSERT_EQ(g_cPcbDesign.GetParam(w.name, out.get()), 1) << w.name;
        EXPECT_EQ(out->rcvNum, w.rcvNum) << w.name;
        EXPECT_EQ(out->sndNum, w.sndNum) << w.name;
        EXPECT_EQ(out->tbrcvnum, w.tbrcvnum) << w.name;
        EXPECT_EQ(out->rlrcvnum, w.rlrcvnum) << w.name;
        EXPECT_EQ(out->leftjump, 1) << w.name;
    }
}

} // namespace
