// The resident program as a user meets it, without a display: it stays, a
// second start is refused, and the end a desktop session gives it saves the
// settings.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/program_runner.h"
#include "foundation/ini_file.h"

namespace {

using tavimo::test::ProgramRun;

TEST(Resident, SecondStartIsRefusedAndTheFirstEndsWithItsSettingsSaved)
{
    QTemporaryDir root;
    ProgramRun first(root.path(), QStringLiteral(TAVIMO_EXE));
    ASSERT_TRUE(first.waitForStderr(tavimo::test::kResidentHeadless)) << first.stderrText().constData();

    ProgramRun second(root.path(), QStringLiteral(TAVIMO_EXE));
    EXPECT_EQ(second.waitForExit(), 0);
    // The warning that would wait for a click is said instead.
    EXPECT_TRUE(second.stderrText().contains("tavimo: ")) << second.stderrText().constData();
    EXPECT_FALSE(second.stderrText().contains(tavimo::test::kResidentHeadless));
    EXPECT_TRUE(first.running());

    const QString cfg = root.filePath("data/PZNDriver/serverconfig.dat");
    QFile::remove(cfg); // whatever is there now comes from the quit
    EXPECT_EQ(first.terminate(), 0);
    const IniFile ini(cfg);
    EXPECT_TRUE(ini.existed());
    EXPECT_TRUE(ini.contains("MT/enableMT"));
    EXPECT_TRUE(ini.contains("EMIRPARAM/hotkeyinterval"));
}

// A display named in the environment that cannot be opened (a stale
// variable, a Wayland session without Xwayland) is said, and the program
// stays as it does without any display instead of being aborted.
TEST(Resident, ADisplayThatCannotBeOpenedIsSaidAndTheProgramRunsWithoutOne)
{
    struct Case {
        const char *display;
        const char *wayland;
        const char *said;
    } cases[] = {
        {nullptr, "wayland-stale", "cannot open the Wayland display \"wayland-stale\""},
        {"unix:4711", nullptr, "cannot open the X display \"unix:4711\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        QTemporaryDir root;
        ProgramRun run(root.path(), QStringLiteral(TAVIMO_EXE), QString(), [&c](QProcessEnvironment &env) {
            env.remove("QT_QPA_PLATFORM");
            env.remove("DISPLAY");
            env.remove("WAYLAND_DISPLAY");
            if (c.display)
                env.insert("DISPLAY", c.display);
            if (c.wayland)
                env.insert("WAYLAND_DISPLAY", c.wayland);
        });
        ASSERT_TRUE(run.waitForStderr(tavimo::test::kResidentHeadless)) << run.stderrText().constData();
        EXPECT_TRUE(run.stderrText().contains(c.said)) << run.stderrText().constData();
        EXPECT_EQ(run.terminate(), 0);
    }
}

} // namespace
