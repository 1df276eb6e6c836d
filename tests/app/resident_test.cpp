// The resident program as a user meets it, without a display: it stays, a
// second start is refused, and the end a desktop session gives it saves the
// settings.
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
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

// The peak resident memory (VmHWM) of a running process in KiB; -1 when it
// cannot be read.
qint64 PeakResidentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kInstrumented = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kInstrumented = true;
#else
constexpr bool kInstrumented = false;
#endif
#else
constexpr bool kInstrumented = false;
#endif

// Started with no board, the program loads neither the mail library (loaded
// when a mail goes out) nor the image-format plug-ins (its images are PNGs,
// read as such), and its peak resident memory stays within 12 MiB of a bare
// QApplication's started the same way beside it (an optimised build without
// sanitizers; the others only print the figures).
TEST(Resident, StartsWithNoBoardCarryingLittleMoreThanABareQApplication)
{
    QTemporaryDir bareRoot;
    ProgramRun bare(bareRoot.path(), QStringLiteral(TAVIMO_BARE_QAPP));
    ASSERT_TRUE(bare.waitForStderr(QStringLiteral("idle"))) << bare.stderrText().constData();
    QTemporaryDir root;
    ProgramRun run(root.path(), QStringLiteral(TAVIMO_EXE));
    ASSERT_TRUE(run.waitForStderr(tavimo::test::kResidentHeadless)) << run.stderrText().constData();

    QFile maps(QStringLiteral("/proc/%1/maps").arg(run.pid()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("/libcurl")) << "the mail library is loaded at start";
    EXPECT_FALSE(mapped.contains("/imageformats/")) << "an image-format plug-in is loaded at start";

    const qint64 program = PeakResidentKiB(run.pid());
    const qint64 baseline = PeakResidentKiB(bare.pid());
    ASSERT_GT(program, 0);
    ASSERT_GT(baseline, 0);
    std::printf("start-up peak RSS with no board: %.1f MiB, a bare QApplication %.1f MiB\n", program / 1024.0,
                baseline / 1024.0);
#ifdef NDEBUG
    if (!kInstrumented) {
        EXPECT_LE(program - baseline, 12 * 1024);
    }
#endif
    EXPECT_EQ(run.terminate(), 0);
}

} // namespace
