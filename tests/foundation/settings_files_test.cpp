// Files of the configuration folder that are not what they seem (a FIFO, a
// link to a device, a folder, a huge file, a file cut short or holding bytes
// its codec cannot read) and saves that cannot be completed (a read-only or
// full file system): nothing hangs or reads without end, the user's file is
// kept before anything writes over it, and the user is told.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config_fixture.h"
#include "foundation/about_info.h"
#include "foundation/calibration_config.h"
#include "foundation/config_access.h"
#include "foundation/config_default.h"
#include "foundation/config_file.h"
#include "foundation/config_load.h"
#include "foundation/config_repair.h"
#include "foundation/config_save.h"
#include "foundation/device_solutions.h"
#include "foundation/folders.h"
#include "foundation/guarded_file.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "foundation/note_cfg.h"
#include "foundation/projector_dat.h"
#include "foundation/text_codec.h"
#include "foundation/user_notice.h"
#include "foundation/xml_files.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"

using namespace tavimo::test;

namespace {

enum class Bad { Fifo, DevZero, Folder, Huge, Loop };

const char *Name(Bad b)
{
    switch (b) {
    case Bad::Fifo: return "FIFO";
    case Bad::DevZero: return "link to /dev/zero";
    case Bad::Folder: return "folder";
    case Bad::Huge: return "100 MB file";
    case Bad::Loop: return "link to itself";
    }
    return "";
}

// Puts something that is not a usable file under path (replacing a file).
void MakeBad(const QString &path, Bad b)
{
    QFile::remove(path);
    const QByteArray p = QFile::encodeName(path);
    switch (b) {
    case Bad::Fifo: ASSERT_EQ(mkfifo(p.constData(), 0600), 0) << strerror(errno); break;
    case Bad::DevZero: ASSERT_EQ(symlink("/dev/zero", p.constData()), 0) << strerror(errno); break;
    case Bad::Folder: ASSERT_TRUE(QDir().mkpath(path)); break;
    case Bad::Huge: {
        // Sparse: its size is what counts, not the disk it takes.
        const int fd = open(p.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 100LL * 1024 * 1024), 0);
        close(fd);
        break;
    }
    case Bad::Loop: // there, but no open can get through it
        ASSERT_EQ(symlink(QFile::encodeName(QFileInfo(path).fileName()).constData(), p.constData()), 0)
            << strerror(errno);
        break;
    }
}

const Bad kBadKinds[] = {Bad::Fifo, Bad::DevZero, Bad::Folder, Bad::Huge, Bad::Loop};

bool NoticeFor(int textId, const QString &firstArg)
{
    for (const UserNotice &n : KeptUserNotices())
        if (n.textId == textId && !n.args.isEmpty() && n.args[0] == firstArg)
            return true;
    return false;
}

// The notice the user is given for a file of that kind: which text, with
// which values.
UserNotice RefusalNotice(const QString &path, Bad b)
{
    switch (b) {
    case Bad::Huge:
        return {kStrFileTooLarge, {path, QString::number(100LL * 1024 * 1024), QString::number(DataFileLimit(path))}};
    case Bad::Loop: return {kStrFileUnreadable, {path, QString::fromLocal8Bit(strerror(ELOOP))}};
    default: return {kStrFileNotUsable, {path}};
    }
}

bool Given(const UserNotice &notice)
{
    for (const UserNotice &n : KeptUserNotices())
        if (n.textId == notice.textId && n.args == notice.args)
            return true;
    return false;
}

std::string Kept()
{
    std::string s;
    for (const UserNotice &n : KeptUserNotices())
        s += std::to_string(n.textId) + ": " + n.args.join(QStringLiteral(" | ")).toStdString() + "\n";
    return s;
}

class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearKeptUserNotices();
        // The default file of this very build (the shipped one may carry
        // another build's version).
        ASSERT_EQ(CreateDefaultConfig((folders.programConfig() + "/serverconfig.dat").c_str()), 0);
    }
    void TearDown() override { ClearKeptUserNotices(); }

    QString user(const char *name) const { return QString::fromStdString(folders.userConfig()) + "/" + name; }
    QString shipped(const char *name) const { return QString::fromStdString(folders.programConfig()) + "/" + name; }
    QStringList backups() const
    {
        return QDir(QString::fromStdString(folders.userConfig())).entryList({"backup-*"}, QDir::Dirs);
    }

    ConfigGlobalsGuard guard;
    TempFolders folders{true};
    RecordingMessageBoxes boxes;
};

// Every reader of start-up files meets each kind of bad file: it comes back
// at once with what a missing file gives, and the file is reported.
TEST_F(SettingsFiles, ReadersRefuseWhatIsNoRegularFileOfSaneSize)
{
    struct Reader {
        const char *file;
        std::function<bool(const QString &)> readsAsMissing;
    } readers[] = {
        {"serverconfig.dat",
         [](const QString &p) {
             IniFile ini(p);
             return !ini.existed() && ini.childGroups().isEmpty() &&
                    GetConfigValue("COMMON/debuglevel", p.toLocal8Bit().constData()) == CONFIG_VALUE_MISSING;
         }},
        {"commpcb.dat",
         [](const QString &p) { return GetNoteCfgValue("1/rcvnum", p.toLocal8Bit().constData()) == -100; }},
        {"UnifiedDevice.xml", [](const QString &p) { return GetXMLInfo(p.toLocal8Bit().constData()) == 100; }},
        {"ClientUpdate.xml", [](const QString &p) { return XmlFiles(p).GetValue("Updater", "Version").isEmpty(); }},
        {"lang.dat", // looked up in the configuration folder
         [](const QString &) { return GetLangStr(671) == QLatin1String("0"); }},
        {"about.dat", // read from the configuration folder
         [](const QString &) {
             AboutDatToLog();
             return true;
         }},
    };
    for (Bad b : kBadKinds) {
        // A folder of its own for each kind: a file is reported once a run.
        const std::string dir = folders.useConfigFolder("bad" + std::to_string(int(b)));
        for (const Reader &r : readers) {
            // lang.dat is looked up only where a name leads to a file, as
            // when it is missing: a link to itself leads nowhere.
            if (b == Bad::Loop && std::strcmp(r.file, "lang.dat") == 0)
                continue;
            const QString path = QString::fromStdString(dir) + "/" + r.file;
            MakeBad(path, b);
            EXPECT_TRUE(r.readsAsMissing(path)) << r.file << " as " << Name(b);
            EXPECT_TRUE(Given(RefusalNotice(path, b))) << r.file << " as " << Name(b) << "\n" << Kept();
            ClearKeptUserNotices();
        }
    }
}

// A data file is read up to its limit, blank lines and all, and refused one
// byte over it: it then reads as missing, and the user is told which file
// and why. Each reader meets both.
TEST_F(SettingsFiles, ADataFileIsReadUpToItsLimitAndRefusedOneByteOver)
{
    constexpr qint64 kMiB = 1024 * 1024;
    struct Reader {
        const char *file;
        qint64 limit;       // what such a file can ever need
        QByteArray content; // padded with blank lines up to the size tried
        std::function<bool(const QString &)> readsContent;
    } const readers[] = {
        {"serverconfig.dat", 16 * kMiB, "[COMMON]\ndebuglevel=7\n",
         [](const QString &p) {
             IniFile ini(p);
             // The blank lines after the entry cost one record, not one each.
             return ini.intValue("COMMON/debuglevel", -1) == 7 && ini.recordCount() <= 3;
         }},
        {"lang.dat", 4 * kMiB, "[STRID_671]\nLANG_ENG=Warning\n", // looked up in the configuration folder
         [](const QString &) { return GetLangStr(671) == QLatin1String("Warning"); }},
        {"projector.dat", kMiB,
         "[1]\nName=Hall\nCheckBit=0x00\nLenBit=0x08\nStopBit=0x01\nBaudrate=9600\nPowerOn=02 50\n",
         [](const QString &p) {
             static PROJECTORINFO table[PROJECTOR_MAX_NUM];
             int count = -1;
             ReadProjectorFile(p, table, &count);
             return count == 1 && ProjectorName_Get(table[0]) == QLatin1String("Hall");
         }},
        {"ir_usb.dat", kMiB, "[1]\ntype=1A\n",
         [](const QString &p) { return GetNoteCfgString("1/type", p.toLocal8Bit().constData()) == "1A"; }},
        {"commpcb.dat", kMiB, "[1]\nrcvnum=12\n",
         [](const QString &p) { return GetNoteCfgValue("1/rcvnum", p.toLocal8Bit().constData()) == 12; }},
        {"ClientUpdate.xml", kMiB, "<AutoUpdater><Updater><Version>3.15.07.02</Version></Updater></AutoUpdater>\n",
         [](const QString &p) { return XmlFiles(p).GetValue("Updater", "Version") == "3.15.07.02"; }},
        {"UpdateConfig.xml", kMiB, "<AutoUpdater><Linux><Version>3.16.01.01</Version></Linux></AutoUpdater>\n",
         [](const QString &p) { return XmlFiles(p).GetValue("Linux", "Version") == "3.16.01.01"; }},
        {"tavimo.qss", kMiB, "QLabel{color:red}\n",
         [](const QString &p) {
             QByteArray sheet;
             return ReadDataFile(p, &sheet) && sheet.startsWith("QLabel{color:red}");
         }},
    };
    const std::string dir = folders.useConfigFolder("limits");
    for (const Reader &r : readers) {
        const QString path = QString::fromStdString(dir) + "/" + r.file;
        const qint64 limit = DataFileLimit(path);
        EXPECT_EQ(limit, r.limit) << r.file;
        for (const qint64 size : {limit, limit + 1}) {
            SCOPED_TRACE(std::string(r.file) + (size > limit ? " one byte over its limit" : " at its limit"));
            ASSERT_LT(r.content.size(), limit);
            QByteArray bytes = r.content;
            bytes.append(QByteArray(int(size - bytes.size()), '\n'));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(f.write(bytes), size);
            f.close();
            ClearKeptUserNotices();
            ::testing::internal::CaptureStderr();
            const bool read = r.readsContent(path);
            const std::string said = ::testing::internal::GetCapturedStderr();
            EXPECT_EQ(read, size <= limit);
            EXPECT_EQ(Given({kStrFileTooLarge, {path, QString::number(size), QString::number(limit)}}), size > limit)
                << Kept();
            EXPECT_EQ(KeptUserNotices().size(), size > limit ? 1u : 0u) << Kept();
            if (size > limit) {
                const std::string why = path.toStdString() + " is not read (" + std::to_string(size) +
                                        " bytes, more than the " + std::to_string(limit) + " such a file can hold)";
                EXPECT_NE(said.find(why), std::string::npos) << said;
            }
        }
    }
}

// What is written must read back: a write over the file's limit leaves the
// file as it was and says why.
TEST_F(SettingsFiles, AWriteOverTheLimitLeavesTheFileAsItWas)
{
    const std::string dir = folders.useConfigFolder("limits");
    for (const char *name : {"projector.dat", "lang.dat", "serverconfig.dat"}) {
        SCOPED_TRACE(name);
        const QString path = QString::fromStdString(dir) + "/" + name;
        const QByteArray before = "[1]\nName=Hall\n";
        ASSERT_TRUE(WriteFileWhole(path, before));
        const QByteArray over(int(DataFileLimit(path) + 1), '\n');
        const QString says = QStringLiteral("%1 bytes, more than the %2").arg(over.size()).arg(DataFileLimit(path));
        QString why;
        EXPECT_FALSE(WriteFileWhole(path, over, &why));
        EXPECT_TRUE(why.startsWith(says)) << why.toStdString();
        why.clear();
        EXPECT_EQ(ReplaceFileIfUnchanged(path, before, over, &why), ReplaceResult::Failed);
        EXPECT_TRUE(why.startsWith(says)) << why.toStdString();
        EXPECT_EQ(ReadWholeFile(path.toStdString()), before);
        EXPECT_EQ(QDir(QString::fromStdString(dir)).entryList({QString(name) + "*"}, QDir::Files), QStringList{name});
        // At the limit, the write is done.
        EXPECT_TRUE(WriteFileWhole(path, over.left(over.size() - 1)));
    }
}

// A save refused because the file would pass its limit tells the user so in
// the user's language, with both sizes, as a read refused for its size does:
// no English reason inside a Chinese text. Other failures keep the system's
// reason.
TEST_F(SettingsFiles, ASaveOverTheLimitIsToldInTheUsersLanguage)
{
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    const QString path = user("serverconfig.dat");
    const qint64 limit = DataFileLimit(path);
    const QByteArray before = ReadWholeFile(path.toStdString());
    ASSERT_FALSE(before.isEmpty());
    IniFile ini(path);
    ini.setValue(QStringLiteral("COMMON/notes"), QString(int(limit), QLatin1Char('x')));
    EXPECT_FALSE(ini.sync());
    EXPECT_EQ(ReadWholeFile(path.toStdString()), before);
    ASSERT_EQ(KeptUserNotices().size(), 1u) << Kept();
    const UserNotice told = KeptUserNotices()[0];
    EXPECT_EQ(told.textId, kStrSaveTooLarge) << Kept();
    ASSERT_EQ(told.args.size(), 3) << Kept();
    EXPECT_EQ(told.args[0], path);
    EXPECT_GT(told.args[1].toLongLong(), limit);
    EXPECT_EQ(told.args[2], QString::number(limit));
    const QString savedLang = g_strLangCode;
    for (const char *code : {"ENG", "CHS"}) {
        SCOPED_TRACE(code);
        g_strLangCode = QLatin1String(code);
        const QString text = UserNoticeText(told);
        EXPECT_TRUE(text.contains(path) && text.contains(told.args[1]) && text.contains(told.args[2]))
            << text.toStdString();
        // Outside the path and the numbers, a Chinese text has no Latin
        // letter.
        QString words = text;
        words.remove(path);
        if (std::strcmp(code, "CHS") == 0) {
            EXPECT_FALSE(words.contains(QRegularExpression(QStringLiteral("[A-Za-z]")))) << text.toStdString();
        }
    }
    g_strLangCode = savedLang;
    EXPECT_EQ(FailedSaveNotice(path, 10, QStringLiteral("No space left on device")).textId, kStrSaveFailed);
    EXPECT_EQ(FailedSaveNotice(path, 10, QStringLiteral("No space left on device")).args,
              (QStringList{path, QStringLiteral("No space left on device")}));
}

TEST_F(SettingsFiles, ConfigposOfEveryBadKindIsNotUsed)
{
    for (Bad b : kBadKinds) {
        const QString pos = shipped("configpos.dat");
        MakeBad(pos, b);
        char buf[CONFIG_PATH_LEN + 1] = {};
        EXPECT_EQ(GetConfigDirPath(buf), 2) << Name(b);
        QFile::remove(pos);
        QDir().rmdir(pos);
    }
}

// A bad file under a name of the default set is moved aside, not read, and
// the default copy takes its place; each is reported.
TEST_F(SettingsFiles, StartUpSetsAsideUnusableFilesAndRestoresTheDefaults)
{
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    const char *names[] = {"serverconfig.dat", "lang.dat", "UnifiedDevice.xml", "commpcb.dat", "projector.dat"};
    static_assert(std::size(names) == std::size(kBadKinds), "a name for each kind");
    for (size_t i = 0; i < std::size(names); ++i)
        MakeBad(user(names[i]), kBadKinds[i]);
    EXPECT_EQ(SetAsideUnusableConfigFiles(), int(std::size(names)));
    const QStringList made = backups();
    ASSERT_EQ(made.size(), 1);
    const QString backup = QString::fromStdString(folders.userConfig()) + "/" + made[0];
    for (size_t i = 0; i < std::size(names); ++i) {
        const QString n = QString::fromLatin1(names[i]);
        EXPECT_TRUE(QFileInfo(user(names[i])).isFile()) << names[i];
        EXPECT_EQ(ReadWholeFile(user(names[i]).toStdString()), ReadWholeFile(shipped(names[i]).toStdString()))
            << names[i];
        EXPECT_TRUE(QFileInfo::exists(backup + "/" + n) || QFileInfo(backup + "/" + n).isSymLink()) << names[i];
        EXPECT_TRUE(Given(RefusalNotice(user(names[i]), kBadKinds[i]))) << names[i] << "\n" << Kept();
    }
    // Whole files are left alone.
    ClearKeptUserNotices();
    EXPECT_EQ(SetAsideUnusableConfigFiles(), 0);
    EXPECT_EQ(backups().size(), 1);
    EXPECT_TRUE(KeptUserNotices().empty());
    // The configuration then loads as a fresh one.
    EXPECT_EQ(ReadCfgValue(), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

// The version line survives, the rest is cut: the user's file is kept in a
// backup before anything writes, the user is told, and the file is whole
// again afterwards with what was there unchanged.
TEST_F(SettingsFiles, ATruncatedFileIsBackedUpAndTheUserTold)
{
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    const std::string file = user("serverconfig.dat").toStdString();
    ASSERT_EQ(ChangeConfigInfo("PointInfo0/px3", 4321, file.c_str()), 0);
    QByteArray whole = ReadWholeFile(file);
    const int cut = whole.indexOf("[PointInfo5]");
    ASSERT_GT(cut, whole.indexOf("px3=4321"));
    const QByteArray truncated = whole.left(cut + 20);
    {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(truncated);
    }
    EXPECT_EQ(ReadCfgValue(), 0);
    const QStringList made = backups();
    ASSERT_EQ(made.size(), 1);
    const QString backup = QString::fromStdString(folders.userConfig()) + "/" + made[0];
    EXPECT_EQ(ReadWholeFile((backup + "/serverconfig.dat").toStdString()), truncated);
    EXPECT_TRUE(NoticeFor(kStrConfigDamaged, user("serverconfig.dat")));
    EXPECT_EQ(g_pCalibratePoints[0][3].x, 4321);

    // Completed: every key is back, the kept value too, and the next start
    // finds nothing to report.
    IniFile after(user("serverconfig.dat"));
    for (const char *key : {"PointInfo5/py16", "Class8/px16", "Auto1/name", "PointInfo0/px3"})
        EXPECT_TRUE(after.contains(key)) << key;
    EXPECT_EQ(after.intValue("PointInfo0/px3", 0), 4321);
    ClearKeptUserNotices();
    EXPECT_EQ(ReadCfgValue(), 0);
    EXPECT_EQ(backups().size(), 1);
    EXPECT_TRUE(KeptUserNotices().empty());
}

TEST_F(SettingsFiles, BytesTheCodecCannotReadAreKeptInABackup)
{
    if (QTextCodec::codecForLocale()->mibEnum() != 106)
        GTEST_SKIP() << "needs a UTF-8 locale, where some bytes are not text";
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    const std::string file = user("serverconfig.dat").toStdString();
    QByteArray bytes = ReadWholeFile(file);
    bytes.replace("appPath=", "appPath=\xff\xfe");
    {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    EXPECT_EQ(ReadCfgValue(), 0);
    const QStringList made = backups();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(ReadWholeFile(folders.userConfig() + "/" + made[0].toStdString() + "/serverconfig.dat"), bytes);
    EXPECT_TRUE(NoticeFor(kStrConfigDamaged, user("serverconfig.dat")));
}

TEST_F(SettingsFiles, AWholeFileIsNeitherBackedUpNorReported)
{
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    const QByteArray before = ReadWholeFile(user("serverconfig.dat").toStdString());
    EXPECT_EQ(ReadCfgValue(), 0);
    EXPECT_TRUE(backups().isEmpty());
    EXPECT_TRUE(KeptUserNotices().empty());
    EXPECT_EQ(ReadWholeFile(user("serverconfig.dat").toStdString()), before);
}

// A small tmpfs of our own, full or read-only on demand; skipped where
// mounting is refused.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string &dir, int kib) : m_dir(dir)
    {
        QDir().mkpath(QString::fromStdString(dir));
        const std::string opts = "size=" + std::to_string(kib) + "k,mode=0700";
        m_mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str()) == 0;
        m_error = errno;
    }
    ~SmallFileSystem()
    {
        if (m_mounted)
            umount2(m_dir.c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    std::string error() const { return strerror(m_error); }
    // Takes all the room but `leave` bytes.
    void fill(long leave = 0)
    {
        const std::string filler = m_dir + "/filler";
        const int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ASSERT_GE(fd, 0);
        static const char block[4096] = {};
        while (write(fd, block, sizeof block) > 0) {
        }
        close(fd);
        if (leave > 0) {
            struct stat st {};
            ASSERT_EQ(stat(filler.c_str(), &st), 0);
            ASSERT_EQ(truncate(filler.c_str(), st.st_size > leave ? st.st_size - leave : 0), 0);
        }
    }
    bool readOnly() { return mount(nullptr, m_dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

private:
    std::string m_dir;
    bool m_mounted = false;
    int m_error = 0;
};

// Every writer goes through the same atomic save: a full disk or a read-only
// folder leaves the old file byte for byte, and the failure is told.
TEST_F(SettingsFiles, ASaveThatCannotBeDoneLeavesTheOldFileWholeAndIsTold)
{
    SmallFileSystem fs(folders.root() + "/data", 512);
    if (!fs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << fs.error();
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    ASSERT_EQ(ReadCfgValue(), 0);
    const std::string file = user("serverconfig.dat").toStdString();
    const QByteArray before = ReadWholeFile(file);
    ASSERT_FALSE(before.isEmpty());
    struct Writer {
        const char *what;
        std::function<int()> save;
    } writers[] = {
        {"the settings editor's save", [] { return SaveConfigToFile(); }},
        {"one key", [&] { return ChangeConfigInfo("COMMON/checkboard", 1, file.c_str()); }},
        {"the calibration groups", [&] { return ChangeCalibrateInfo(file.c_str()); }},
    };
    g_pCalibratePoints[1][1] = {123, 456};
    g_nIRLMD += 7;
    for (const char *state : {"full", "read-only"}) {
        if (std::strcmp(state, "full") == 0)
            fs.fill();
        else if (!fs.readOnly())
            GTEST_SKIP() << "cannot remount read-only: " << strerror(errno);
        for (const Writer &w : writers) {
            ClearKeptUserNotices();
            EXPECT_EQ(w.save(), -1) << w.what << " on a " << state << " file system";
            EXPECT_EQ(ReadWholeFile(file), before) << w.what << " on a " << state << " file system";
            EXPECT_TRUE(NoticeFor(kStrSaveFailed, QString::fromStdString(file)))
                << w.what << " on a " << state << " file system";
        }
        // No temporary file is left beside it.
        const QStringList left = QDir(QString::fromStdString(folders.userConfig())).entryList(QDir::Files);
        for (const QString &n : left)
            EXPECT_FALSE(n.startsWith("serverconfig.dat.")) << n.toStdString();
    }
}

// The first start copies the default folder; on a full disk no file is left
// cut, no empty backup is made, and the user is told.
TEST_F(SettingsFiles, AFirstStartOnAFullDiskLeavesNoCutFileAndIsTold)
{
    SmallFileSystem fs(folders.root() + "/data", 64);
    if (!fs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << fs.error();
    QDir().mkpath(QString::fromStdString(folders.userConfig()));
    fs.fill(6 * 1024);
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    EXPECT_TRUE(NoticeFor(kStrDefaultCopyFailed, QString::fromStdString(folders.userConfig())));
    for (const QString &n : QDir(QString::fromStdString(folders.userConfig())).entryList(QDir::Files))
        EXPECT_EQ(ReadWholeFile(folders.userConfig() + "/" + n.toStdString()),
                  ReadWholeFile(folders.programConfig() + "/" + n.toStdString()))
            << n.toStdString() << " is cut";
    EXPECT_EQ(ReadCfgValue(), 0);
    EXPECT_TRUE(backups().isEmpty());
}

} // namespace
