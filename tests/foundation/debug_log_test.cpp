/*
 * Tests the debug log. WriteDebugLog formats a line as a time stamp followed by the function name
 * in brackets and the message, then writes it to one of three files chosen by channel. A line goes
 * out only when g_nDebugLevel is nonzero and at least the line's level, and DebugLogWanted applies
 * the same rule without writing. The cases cover that filter, the choice of file and folder,
 * truncation on a run's first line, lines written from many threads, and DebugLogBatch, which
 * holds lines until the outermost batch ends. Files are read after CloseLogFiles or FlushDebugLog,
 * once the lines have been written out.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "support/fake_clock.h"
#include "support/temp_folders.h"

using tavimo::test::FakeClock;
using tavimo::test::TempFolders;

namespace {

// Folders are held by pointer so that TearDown can destroy them at a chosen point, after logging
// is turned off and the run is reset.
class DebugLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // ResetLogRun comes first, so the first line a test writes counts as a run's first line
        // and truncates its file.
        ResetLogRun();
        folders = std::make_unique<TempFolders>();
        // Unless the installation is portable, the log files go to the user's config folder.
        logDir = QString::fromStdString(folders->userConfig());
    }
    void TearDown() override
    {
        g_nDebugLevel = 0;
        ResetLogRun();
        folders.reset();
    }
    QString read(const char *name) const
    {
        QFile f(logDir + "/" + name);
        // A missing file reads as empty, which the level cases treat as nothing written.
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        return QString::fromUtf8(f.readAll());
    }
    bool exists(const char *name) const { return QFileInfo::exists(logDir + "/" + name); }

    std::unique_ptr<TempFolders> folders;
    QString logDir;
};

TEST_F(DebugLog, LevelFilter)
{
    struct Case {
        int debugLevel;
        int lineLevel;
        bool written;
    };
    // Worked rule: at level 6, lines of level 0 to 6 are written and lines of level 7 or 8 are
    // not; at level 0 nothing is written, not even a line of level 0.
    const Case cases[] = {
        {0, 0, false}, {0, 3, false}, {0, 6, false}, {0, 8, false}, {6, 0, true},
        {6, 3, true},  {6, 6, true},  {6, 7, false}, {6, 8, false},
    };
    for (const Case &c : cases) {
        // Each case starts a new run and removes the file, so a line left by an earlier case
        // cannot make this one pass.
        ResetLogRun();
        QFile::remove(logDir + "/debug_gui.txt");
        g_nDebugLevel = c.debugLevel;
        WriteDebugLog(LOG_GUI, "Probe", c.lineLevel, "line %d", c.lineLevel);
        CloseLogFiles();
        EXPECT_EQ(read("debug_gui.txt").contains("line"), c.written)
            << "debug level " << c.debugLevel << ", line level " << c.lineLevel;
        if (c.debugLevel == 0) {
            EXPECT_FALSE(exists("debug_gui.txt")) << "logging off must create no file";
        }
    }
}

TEST_F(DebugLog, ChannelsGoToTheirFilesAndUnknownChannelsWriteNothing)
{
    g_nDebugLevel = 6;
    WriteDebugLog(LOG_GUI, "Gui", 6, "to gui");
    WriteDebugLog(LOG_PUB, "Pub", 6, "to pub");
    WriteDebugLog(LOG_COM, "Com", 6, "to com");
    CloseLogFiles();
    // The function name appears in brackets with "()" appended, and the message follows it
    // directly.
    EXPECT_TRUE(read("debug_gui.txt").contains("[Gui()]to gui"));
    EXPECT_TRUE(read("debug_pub.txt").contains("[Pub()]to pub"));
    EXPECT_TRUE(read("debug_com.txt").contains("[Com()]to com"));

    // An unknown channel still makes sure the folder exists, but writes no file.
    QDir(logDir).removeRecursively();
    // Channels 3 and -1 are outside the three known channels; they still recreate the removed
    // folder but leave it without files.
    WriteDebugLog(3, "Bad", 6, "nowhere");
    WriteDebugLog(-1, "Bad", 6, "nowhere");
    EXPECT_TRUE(QFileInfo(logDir).isDir());
    EXPECT_TRUE(QDir(logDir).entryList(QDir::Files).isEmpty());
}

TEST_F(DebugLog, NullFunctionNameWritesNothing)
{
    g_nDebugLevel = 6;
    WriteDebugLog(LOG_GUI, nullptr, 0, "x");
    CloseLogFiles();
    EXPECT_FALSE(exists("debug_gui.txt"));
}

TEST_F(DebugLog, LinePrefixCarriesDateTimeStampAndFunction)
{
    // FakeClock fixes the local time, so the whole prefix can be compared exactly: date, time to
    // the second, a stamp field, then the function.
    FakeClock clock;
    tavimo::platform::LocalTime t;
    t.year = 2015;
    t.month = 7;
    t.day = 2;
    t.hour = 9;
    t.minute = 15;
    t.second = 4;
    t.millisecond = 522;
    clock.setLocalTime(t);
    g_nDebugLevel = 6;
    WriteDebugLog(LOG_GUI, "GetLangInfo", 6, "lang %s", "ENG");
    CloseLogFiles();
    EXPECT_EQ(read("debug_gui.txt"), "[2015-07-02 09:15:04 206104522][GetLangInfo()]lang ENG\n");
}

TEST_F(DebugLog, FirstLineOfARunTruncatesLaterLinesAppend)
{
    // A file left over from an earlier run holds text that the run's first line must wipe.
    QDir().mkpath(logDir);
    {
        QFile old(logDir + "/debug_com.txt");
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old run\n");
    }
    g_nDebugLevel = 6;
    WriteDebugLog(LOG_COM, "A", 6, "first");
    CloseLogFiles();
    // Reopening after CloseLogFiles appends, because truncation happens once per run, not on every
    // open.
    WriteDebugLog(LOG_COM, "B", 6, "after close");
    CloseLogFiles();
    const QString text = read("debug_com.txt");
    EXPECT_FALSE(text.contains("old run"));
    EXPECT_TRUE(text.contains("first"));
    EXPECT_TRUE(text.contains("after close")) << "a line after CloseLogFiles must not wipe the run's log";
}

TEST_F(DebugLog, PortableInstallationLogsBesideTheProgram)
{
    // With g_nPortable set, the files go to the program's log folder and none is made in the
    // user's folder.
    g_nPortable = 1;
    g_nDebugLevel = 6;
    WriteDebugLog(LOG_PUB, "P", 6, "portable");
    CloseLogFiles();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(folders->paths().programLogDir) + "/debug_pub.txt"));
    EXPECT_FALSE(exists("debug_pub.txt"));
}

// Eight threads write 2000 lines each to one file; every line must match the whole pattern, so no
// line is split or merged, and each thread's line numbers must rise by one, so its lines stay in
// order even though threads interleave.
TEST_F(DebugLog, ConcurrentLinesStayWhole)
{
    g_nDebugLevel = 6;
    constexpr int kThreads = 8;
    constexpr int kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                WriteDebugLog(LOG_COM, "Worker", 6, "thread=%d line=%d payload=%s", t, i,
                              "abcdefghijklmnopqrstuvwxyz0123456789");
        });
    }
    for (std::thread &th : threads)
        th.join();
    CloseLogFiles();

    // SkipEmptyParts drops the empty piece after the final newline, leaving exactly one entry per
    // written line.
    const QStringList lines = read("debug_com.txt").split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), kThreads * kLines);
    const QRegularExpression whole(
        R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d +\d+\]\[Worker\(\)\]thread=(\d) line=(\d+) payload=abcdefghijklmnopqrstuvwxyz0123456789$)");
    std::vector<int> next(kThreads, 0);
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = whole.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        // kThreads is 8, so the thread number is a single digit, as the pattern's (\d) expects.
        const int t = m.captured(1).toInt();
        EXPECT_EQ(m.captured(2).toInt(), next[t]++) << "lines of one thread stay in order";
    }
}

// The log keeps the folder it found until the configuration changes; a file
// opened after a change goes to the folder the new configuration names, and
// a file already open stays where it is.
TEST_F(DebugLog, FilesOpenedAfterAConfigurationChangeFollowIt)
{
    g_nDebugLevel = 6;
    // This opens the gui file in the data folder before the configuration changes.
    WriteDebugLog(LOG_GUI, "A", 6, "in the data folder");

    // configpos.dat now names another folder; the debug level read with
    // the configuration makes the log look again.
    const QString moved = QString::fromStdString(folders->root()) + "/moved";
    QDir().mkpath(moved);
    folders->write("prog/Config/configpos.dat", moved.toStdString() + "\n");
    SetDebugLevel(6);
    WriteDebugLog(LOG_GUI, "B", 6, "open file");
    WriteDebugLog(LOG_PUB, "C", 6, "new file");
    CloseLogFiles();
    // The gui file was already open, so it stays in the old folder; the pub file, opened after the
    // change, is created in moved.
    EXPECT_TRUE(read("debug_gui.txt").contains("[B()]open file"));
    EXPECT_TRUE(QFileInfo::exists(moved + "/debug_pub.txt"));
    EXPECT_FALSE(exists("debug_pub.txt"));

    // Other program folders: the next file opened follows them.
    {
        // While this second tree lives, the next file opened (the com log) goes to its user folder
        // and to neither earlier place.
        TempFolders other;
        g_nDebugLevel = 6;
        WriteDebugLog(LOG_COM, "D", 6, "other folders");
        CloseLogFiles();
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(other.userConfig()) + "/debug_com.txt"));
    }
    EXPECT_FALSE(exists("debug_com.txt"));
    EXPECT_FALSE(QFileInfo::exists(moved + "/debug_com.txt"));
}

// Channel 3 or -1 is never wanted; a known channel is wanted when the level is nonzero and at
// least the line's level, so 6 with 7 is not wanted and 7 with 7 is.
TEST(DebugLogWanted, AnswersAsWriteDebugLogDecides)
{
    struct Case {
        int debugLevel;
        int channel;
        int lineLevel;
        bool wanted;
    };
    const Case cases[] = {
        {0, LOG_COM, 0, false}, {0, LOG_COM, 7, false}, {6, LOG_COM, 6, true},
        {6, LOG_COM, 7, false}, {7, LOG_COM, 7, true},  {7, LOG_GUI, 3, true},
        {7, LOG_PUB, 7, true},  {7, 3, 3, false},       {7, -1, 3, false},
    };
    for (const Case &c : cases) {
        g_nDebugLevel = c.debugLevel;
        EXPECT_EQ(DebugLogWanted(c.channel, c.lineLevel), c.wanted)
            << "debug level " << c.debugLevel << ", channel " << c.channel << ", line level " << c.lineLevel;
    }
    g_nDebugLevel = 0;
}

} // namespace

namespace {

// Lines on the two channels a report writes, with the batch open or not.
void WriteReportLines(bool batched)
{
    // The batch, if any, lives until the function returns, so all three lines are written while it
    // is open.
    std::unique_ptr<DebugLogBatch> batch(batched ? new DebugLogBatch : nullptr);
    WriteDebugLog(LOG_COM, "Reader", 6, "report %d", 1);
    WriteDebugLog(LOG_PUB, "Pipeline", 6, "mapped (%d, %d)", 10, 20);
    WriteDebugLog(LOG_PUB, "Pipeline", 6, "delivered");
}

} // namespace

// FakeClock gives every line the same stamp, so the batched output can be compared byte for byte
// with the plain output.
TEST_F(DebugLog, ABatchWritesTheSameLinesInTheSameOrderWhenItEnds)
{
    FakeClock clock; // one stamp for every line
    g_nDebugLevel = 6;
    WriteReportLines(false);
    CloseLogFiles();
    const QString pubPlain = read("debug_pub.txt"), comPlain = read("debug_com.txt");
    ASSERT_EQ(pubPlain.count('\n'), 2);
    ASSERT_EQ(comPlain.count('\n'), 1);

    // A new run makes the batched pass truncate both files, so it starts from empty files, as the
    // plain pass did.
    ResetLogRun();
    {
        DebugLogBatch outer;
        WriteReportLines(true); // nested: its end must not write yet
        // This line is written while the outer batch is still open, so it should land after the
        // three report lines.
        WriteDebugLog(LOG_PUB, "Probe", 6, "still open");
        EXPECT_FALSE(read("debug_pub.txt").contains("delivered")) << "written before the outer batch ended";
        EXPECT_FALSE(read("debug_com.txt").contains("report")) << "written before the outer batch ended";
    }
    // Read with the files still open, once written out.
    FlushDebugLog();
    const QString pubBatched = read("debug_pub.txt");
    // The pub file holds the plain run's lines followed by the probe line; the com file matches
    // the plain run exactly.
    EXPECT_TRUE(pubBatched.startsWith(pubPlain)) << pubBatched.toStdString();
    EXPECT_TRUE(pubBatched.endsWith("[Probe()]still open\n")) << pubBatched.toStdString();
    EXPECT_EQ(pubBatched.count('\n'), 3);
    EXPECT_EQ(read("debug_com.txt"), comPlain);
}

TEST_F(DebugLog, TheWriterWritesABatchOutSoonAfterItEnds)
{
    g_nDebugLevel = 6;
    {
        DebugLogBatch batch;
        WriteDebugLog(LOG_COM, "Batched", 6, "soon");
    }
    QString text;
    // Without any close or flush, the writer writes the ended batch out by itself; the loop polls
    // once a millisecond, 5000 times at most.
    for (int i = 0; i < 5000 && !text.contains("[Batched()]soon"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        text = read("debug_com.txt");
    }
    EXPECT_TRUE(text.endsWith("[Batched()]soon\n")) << text.toStdString();
}

TEST_F(DebugLog, AnotherThreadsLineDuringABatchKeepsTheOrderOfTheCalls)
{
    g_nDebugLevel = 6;
    {
        DebugLogBatch batch;
        WriteDebugLog(LOG_PUB, "Batched", 6, "first");
        // A line from another thread during the batch first writes out what the batch holds, so
        // the file keeps the order of the calls.
        std::thread([] { WriteDebugLog(LOG_PUB, "Other", 6, "second"); }).join();
        // The other thread's line went out, and everything before it too.
        const QString now = read("debug_pub.txt");
        EXPECT_LT(now.indexOf("[Batched()]first"), now.indexOf("[Other()]second"));
        EXPECT_GE(now.indexOf("[Batched()]first"), 0);
        // This line stays in the batch until the block ends; FlushDebugLog below writes it out so
        // it can be read.
        WriteDebugLog(LOG_PUB, "Batched", 6, "third");
    }
    FlushDebugLog();
    const QStringList lines = read("debug_pub.txt").split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("[Batched()]first"));
    EXPECT_TRUE(lines[1].endsWith("[Other()]second"));
    EXPECT_TRUE(lines[2].endsWith("[Batched()]third"));
}
