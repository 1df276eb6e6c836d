/*
 * Tests the folder helpers used to pick and fill the program's configuration folder. They cover
 * TrimString, GetConfigDirPath's choice between configpos.dat, the portable flag and the per-user
 * data folder, Pub_GetUserDataPath's first-run copy with private permissions, the saved portable
 * choice, and CopyDirTree. TempFolders provides the program Config folder and the user data
 * folder, while the tests set and read the globals g_nPortable, g_nConfigPathType and
 * g_szConfigPath directly. The last test starts the real program on an empty home folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "app/program_runner.h"
#include "foundation/folders.h"
#include "support/temp_folders.h"

using tavimo::test::TempFolders;

namespace {

mode_t ModeOf(const std::string &path)
{
    // The zero-initialised stat makes a failed stat return mode 0 rather than garbage.
    struct stat st {};
    stat(path.c_str(), &st);
    // Only the permission bits are kept, so results compare directly with values such as 0700.
    return st.st_mode & 0777;
}

TEST(TrimString, RemovesControlsAndBlanksAtBothEnds)
{
    struct Case {
        const char *in;
        const char *out;
    };
    // The expected results trim bytes from 1 to 32 at both ends and leave inner blanks and bytes
    // above 127 alone, so the UTF-8 character survives.
    const Case cases[] = {
        {"  \tabc \r\n", "abc"}, {"     ", ""},      {"", ""},
        {"a b", "a b"},          {"\x01x\x1f", "x"}, {"\xe4\xb8\xad ", "\xe4\xb8\xad"}, // bytes above 127 are text
    };
    for (const Case &c : cases) {
        char buf[64];
        strcpy(buf, c.in);
        TrimString(buf);
        EXPECT_STREQ(buf, c.out) << "input [" << c.in << "]";
    }
}

// The expected types are 1 for a path read from configpos.dat, 2 for the per-user data folder and
// 3 for the program Config folder in portable mode.
TEST(ConfigDirPath, ConfigposTable)
{
    struct Case {
        const char *content; // nullptr: no configpos.dat
        int portable;
        int expectedType;
        std::string expectedDir; // "" = the data folder, "CFG" = program Config
    };
    const std::string longLine(300, 'x');
    // Comment lines starting with // and lines of two characters or fewer, such as "C:" and "/x",
    // are skipped; the surrounding blanks and CR of a usable line are trimmed.
    const Case cases[] = {
        {"// comment\n\nD:/boardcfg\n", 0, 1, "D:/boardcfg"},
        {"C:\n", 0, 2, ""},               // too short: ignored
        {"//only a comment\n", 0, 2, ""}, // comments only
        {"/x\n", 0, 2, ""},               // two characters: too short
        {"E:/cfg\n", 1, 1, "E:/cfg"},     // configpos.dat wins over portable
        {nullptr, 1, 3, "CFG"},           // portable: program Config
        {nullptr, 0, 2, ""},              // the per-user data folder
        {"   /home/u/tavimo   \r\n", 0, 1, "/home/u/tavimo"},
    };
    for (const Case &c : cases) {
        // Each case gets fresh folders so that one case's configpos.dat cannot affect the next.
        TempFolders tf;
        if (c.content)
            tf.write("prog/Config/configpos.dat", c.content);
        // GetConfigDirPath reads the portable flag from this global, so every case sets it.
        g_nPortable = c.portable;
        char buf[CONFIG_PATH_LEN] = {0};
        EXPECT_EQ(GetConfigDirPath(buf), c.expectedType) << (c.content ? c.content : "(none)");
        const std::string expected = c.expectedDir.empty()    ? tf.userConfig()
                                     : c.expectedDir == "CFG" ? tf.programConfig()
                                                              : c.expectedDir;
        EXPECT_EQ(std::string(buf), expected);
    }
}

TEST(ConfigDirPath, OverlongConfigposLineIsUnusable)
{
    TempFolders tf;
    // With the leading X, the first line is 352 characters, too long to use, so the expected
    // result comes from the second line.
    const std::string tooLong = "/" + std::string(350, 'a');
    const std::string good = "/srv/tavimo-config";
    tf.write("prog/Config/configpos.dat", "X" + tooLong + "\n" + good + "\n");
    char buf[CONFIG_PATH_LEN + 16];
    // The 16 extra bytes are filled with a marker; finding them unchanged shows that nothing was
    // written past CONFIG_PATH_LEN.
    memset(buf, 0x5a, sizeof buf);
    EXPECT_EQ(GetConfigDirPath(buf), 1);
    EXPECT_EQ(std::string(buf), good);
    for (size_t i = CONFIG_PATH_LEN; i < sizeof buf; ++i)
        EXPECT_EQ(buf[i], 0x5a) << "nothing is written past the 300-character path";
}

TEST(UserDataPath, FirstRunCopiesTheDefaultConfigPrivatelyLaterRunsDoNot)
{
    TempFolders tf;
    tf.write("prog/Config/serverconfig.dat", "[COMMON]\nportable=0\n");
    tf.write("prog/Config/lang.dat", "[STRID_1]\nLANG_ENG=One\n");
    tf.write("prog/Config/sub/extra.dat", "x");

    // The first run copies the whole program Config tree, subfolders included, into the user
    // folder with the folder at 0700 and the files at 0600.
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    const std::string user = tf.userConfig();
    EXPECT_EQ(std::string(g_szConfigPath), user);
    EXPECT_EQ(g_nConfigPathType, 2);
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(user + "/lang.dat")));
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(user + "/sub/extra.dat")));
    EXPECT_EQ(ModeOf(user), 0700u);
    EXPECT_EQ(ModeOf(user + "/serverconfig.dat"), 0600u);
    EXPECT_EQ(ModeOf(user + "/lang.dat"), 0600u);

    // A later run finds serverconfig.dat and copies nothing, even for missing files.
    QFile::remove(QString::fromStdString(user + "/lang.dat"));
    // A new shipped file and a deleted user file both stay as they are, because an existing user
    // serverconfig.dat stops the copy.
    tf.write("prog/Config/new.dat", "y");
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(user + "/lang.dat")));
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(user + "/new.dat")));
}

TEST(UserDataPath, PortableUsesTheProgramConfigFolder)
{
    TempFolders tf;
    // portable=1 in the shipped serverconfig.dat sets g_nPortable and selects type 3, the program
    // Config folder.
    tf.write("prog/Config/serverconfig.dat", "[COMMON]\nportable=1\n");
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    EXPECT_EQ(g_nPortable, 1);
    EXPECT_EQ(g_nConfigPathType, 3);
    EXPECT_EQ(std::string(g_szConfigPath), tf.programConfig());
}

TEST(UserDataPath, ASavedPortableChoiceTakesEffectAtTheNextStart)
{
    TempFolders tf;
    // Saving needs the shipped serverconfig.dat to exist; without it the call returns -1 and
    // writes nothing.
    EXPECT_EQ(SavePortableChoice(1), -1) << "no default file: nothing is created";
    tf.write("prog/Config/serverconfig.dat", "; shipped\n[COMMON]\nversion=1\n");
    EXPECT_EQ(ReadPortableChoice(), 0);
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    EXPECT_EQ(g_nConfigPathType, 2);

    // The choice goes into the program Config file, but g_nPortable changes only when
    // Pub_GetUserDataPath runs again.
    ASSERT_EQ(SavePortableChoice(1), 0);
    EXPECT_EQ(ReadPortableChoice(), 1);
    EXPECT_EQ(g_nPortable, 0) << "the running program keeps its folder rules";
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    EXPECT_EQ(g_nPortable, 1);
    EXPECT_EQ(g_nConfigPathType, 3);
    // The rest of the default file is kept.
    QFile f(QString::fromStdString(tf.programConfig() + "/serverconfig.dat"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("; shipped"));
    EXPECT_TRUE(text.contains("version=1"));
}

TEST(ConfigDirHideSet, NeverTouchesAttributes)
{
    TempFolders tf;
    // For every path type, both flag values are expected to return 0 and to leave the folder's
    // mode unchanged.
    for (int type : {1, 2, 3}) {
        g_nConfigPathType = type;
        const mode_t before = ModeOf(tf.programConfig());
        EXPECT_EQ(ConfigDirHideSet(tf.programConfig().c_str(), 1), 0);
        EXPECT_EQ(ConfigDirHideSet(tf.programConfig().c_str(), 0), 0);
        EXPECT_EQ(ModeOf(tf.programConfig()), before);
    }
}

TEST(CopyDirTree, OverwriteOffFailsOnAnExistingFile)
{
    TempFolders tf;
    tf.write("src/a.txt", "new");
    tf.write("dst/a.txt", "old");
    // With overwrite off, the existing dst/a.txt makes the copy fail; with overwrite on, it is
    // replaced by the source text.
    EXPECT_FALSE(CopyDirTree(tf.root() + "/src", tf.root() + "/dst", false));
    EXPECT_TRUE(CopyDirTree(tf.root() + "/src", tf.root() + "/dst", true));
    QFile f(QString::fromStdString(tf.root() + "/dst/a.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("new"));
}

// The program itself, on a fresh data folder: the configuration folder is
// created private to the user, filled from the shipped Config folder, and the
// program, resident, ends with 0 when the session ends it.
TEST(Program, FirstStartCreatesThePrivateConfigurationFolder)
{
    QTemporaryDir home;
    // The program runs with the temporary folder as its home, so the configuration folder it
    // creates is fresh.
    tavimo::test::ProgramRun p(home.path(), QStringLiteral(TAVIMO_EXE));
    ASSERT_TRUE(p.waitForStderr(tavimo::test::kResidentHeadless)) << p.stderrText().constData();
    // The program stays running once it reports resident headless mode, and ending it must give
    // exit code 0.
    EXPECT_EQ(p.terminate(), 0) << p.stderrText().constData();

    const std::string cfg = (home.path() + "/data/PZNDriver").toStdString();
    EXPECT_EQ(ModeOf(cfg), 0700u);
    // Only the top-level files of the shipped Config folder are checked for copies.
    const QStringList shipped = QDir(TAVIMO_BUILD_DIR "/Config").entryList(QDir::Files);
    ASSERT_FALSE(shipped.isEmpty());
    for (const QString &name : shipped)
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(cfg) + "/" + name)) << name.toStdString();
}

} // namespace
