/*
 * Checks the platform helpers against fake services. FixedOsInfo and FakeDisplays each register
 * themselves through a ScopedService member, so GetOSVersion and GetDisplayMonitorMode read from
 * them while they exist and from the real system once they are gone. The autostart tests point
 * XDG_CONFIG_HOME at a temporary folder and put the old value back afterwards. The random-number
 * test drives GetRandomNumber through a fake millisecond clock.
 */
#include "foundation/platform_services.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "platform/system_info.h"
#include "support/fake_clock.h"

using namespace tavimo::platform;

namespace {

class FixedOsInfo : public OsInfoService {
public:
    explicit FixedOsInfo(const char *name) : m_name(name), m_guard(this) {}
    bool prettyName(QString *name) override
    {
        *name = QString::fromUtf8(m_name);
        return m_name != nullptr;
    }

private:
    const char *m_name;
    // Makes this object the OsInfoService for as long as it lives; the scoped blocks below rely on
    // this.
    ScopedService<OsInfoService> m_guard;
};

class FakeDisplays : public DisplayService {
public:
    FakeDisplays() : m_guard(this) {}
    std::vector<Adapter> adapters() override { return list; }
    int changeResolution(int, int) override { return DISP_CHANGE_FAILED; }
    std::vector<Adapter> list;

private:
    ScopedService<DisplayService> m_guard;
};

TEST(OsVersion, NameFromTheSystem)
{
    {
        FixedOsInfo os("Debian GNU/Linux 12 (bookworm)");
        // Cleared first, so the 1 checked below can only come from GetOSVersion.
        g_nMTSupport = 0;
        EXPECT_EQ(GetOSVersion(), 0);
        EXPECT_EQ(g_strOSVersion, QString("Debian GNU/Linux 12 (bookworm)"));
        EXPECT_EQ(g_nMTSupport, 1);
        EXPECT_EQ(g_nIsWin8, 0);
    }
    {
        FixedOsInfo os(nullptr);
        // With no name from the system, the call returns -1 and leaves the version string empty.
        EXPECT_EQ(GetOSVersion(), -1);
        EXPECT_TRUE(g_strOSVersion.isEmpty());
    }
    EXPECT_EQ(GetOSVersion(), 0) << "the real system has a name";
    EXPECT_FALSE(g_strOSVersion.isEmpty());
}

TEST(DisplayMonitorMode, CountsActiveMonitorsOfOneAdapter)
{
    using A = DisplayService::Adapter;
    const struct {
        std::vector<A> adapters;
        int mode;
    } cases[] = {
        {{A{"DISPLAY1", true, {true, true}}}, 2},
        {{A{"DISPLAY1", true, {true}}, A{"DISPLAY2", true, {true}}}, 0},
        {{A{"DISPLAY1", false, {true, true}}}, 0},
        {{A{"DISPLAY1", true, {false, true, true}}}, 0}, // only monitors 0 and 1 count
        {{A{"DISPLAY1", true, {true}}, A{"DISPLAY2", true, {true, true}}}, 2},
        {{}, 0},
    };
    FakeDisplays displays;
    for (const auto &c : cases) {
        displays.list = c.adapters;
        EXPECT_EQ(GetDisplayMonitorMode(), c.mode);
    }
}

TEST(DisplayMonitorMode, OffscreenDesktopHasOneMonitor)
{
    EXPECT_EQ(GetDisplayMonitorMode(), 0);
}

TEST(Resolution, WithoutADisplayTheChangeFails)
{
    const QByteArray saved = qgetenv("DISPLAY");
    // With DISPLAY unset the change must fail. The old value is put back afterwards so later tests
    // still see it.
    qunsetenv("DISPLAY");
    EXPECT_EQ(ChangeDesktopResolution(1024, 768), DISP_CHANGE_FAILED);
    if (!saved.isEmpty())
        qputenv("DISPLAY", saved);
}

class AutoStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
    }
    void TearDown() override
    {
        // A null value means the variable was unset before the test, so it is removed again rather
        // than set to an empty string.
        if (saved.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", saved);
    }
    QTemporaryDir dir;
    QByteArray saved;
};

TEST_F(AutoStart, EntryWrittenAndRemoved)
{
    // The entry goes to autostart/tavimo.desktop under XDG_CONFIG_HOME.
    const QString entry = dir.path() + "/autostart/tavimo.desktop";
    EXPECT_EQ(AutoStartEntryPath(), entry);
    ASSERT_EQ(Pub_ConfigAppAutoStart(true), 0);
    QFile f(entry);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    EXPECT_TRUE(text.contains("\nExec=" + DesktopExecValue(QCoreApplication::applicationFilePath()) + "\n"))
        << text.toStdString();
    EXPECT_EQ(Pub_ConfigAppAutoStart(true), 0) << "enabling twice keeps one entry";
    EXPECT_EQ(Pub_ConfigAppAutoStart(false), 0);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_EQ(Pub_ConfigAppAutoStart(false), 0) << "nothing to remove is no failure";
}

TEST_F(AutoStart, UnusableFolderFails)
{
    // A plain file named autostart blocks the folder from being created, so enabling autostart
    // fails with -1.
    QFile blocker(dir.path() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(Pub_ConfigAppAutoStart(true), -1);
}

TEST(AutoStartExec, QuotedAndEscaped)
{
    const struct {
        const char *path;
        const char *exec;
    } cases[] = {
        {"/usr/bin/tavimo", "\"/usr/bin/tavimo\""},
        {"/opt/my tools/tavimo", "\"/opt/my tools/tavimo\""},
        {"/opt/a$b/`x`/t\"q", "\"/opt/a\\\\$b/\\\\`x\\\\`/t\\\\\"q\""},
        {"/opt/back\\slash", "\"/opt/back\\\\\\\\slash\""},
        {"/opt/100%/tavimo", "\"/opt/100%%/tavimo\""},
        {"/opt/x\nExec=/bin/evil", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DesktopExecValue(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
}

TEST(RandomNumber, SeededFromTheMillisecondClock)
{
    tavimo::test::FakeClock clock;
    // The number depends only on the current millisecond: two calls without advancing the clock
    // give the same value, and 200 steps of 1 ms must give more than 150 distinct values in
    // 0..32767.
    const int first = GetRandomNumber();
    EXPECT_EQ(GetRandomNumber(), first) << "the same millisecond gives the same number";
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        clock.advance(1);
        const int r = GetRandomNumber();
        EXPECT_GE(r, 0);
        EXPECT_LE(r, 32767);
        seen.insert(r);
    }
    EXPECT_GT(seen.size(), 150u);
}

} // namespace
