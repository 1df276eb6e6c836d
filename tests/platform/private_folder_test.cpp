// The check every user of the runtime folder goes through, on real folders:
// another local user must not be able to plant files where the program keeps
// its lock and endpoints.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/instance_lock.h"
#include "platform/private_folder.h"

using tavimo::platform::EnsurePrivateFolder;

namespace {

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask 07777 keeps
// the setuid, setgid and sticky bits and drops the file-type bits, so a folder at 01777 is still
// told apart from one at 0777.
mode_t ModeOf(const QString &path)
{
    struct stat st {};
    EXPECT_EQ(lstat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

class PrivateFolder : public ::testing::Test {
protected:
    // Each test gets its own QTemporaryDir, so names such as "own" or "open" never clash between
    // tests.
    QString At(const char *name) const { return tmp.path() + '/' + name; }
    // mkdir's mode is filtered by the umask, so the exact mode is set afterwards with chmod. This
    // lets a folder really end up at 0777 or 01777 even under a umask of 022.
    QString MakeFolder(const char *name, mode_t mode) const
    {
        const QString p = At(name);
        EXPECT_EQ(mkdir(QFile::encodeName(p).constData(), 0700), 0);
        EXPECT_EQ(chmod(QFile::encodeName(p).constData(), mode), 0);
        return p;
    }

    QTemporaryDir tmp;
};

TEST_F(PrivateFolder, AMissingFolderIsMadeForTheUserAlone)
{
    const mode_t old = umask(0); // the folder's mode must not come from the umask
    // Neither "a" nor "b" exists yet, so the parent folders must be made as well.
    const QString dir = At("a/b/tavimo-run");
    QString why;
    EXPECT_TRUE(EnsurePrivateFolder(dir, &why)) << why.toStdString();
    umask(old);
    // With the umask at 0, a plain mkdir would keep whatever mode it was given, so 0700 here shows
    // that the call chose the mode itself.
    EXPECT_EQ(ModeOf(dir), 0700u);
    EXPECT_TRUE(EnsurePrivateFolder(dir)) << "and accepted again";
}

TEST_F(PrivateFolder, ModesOfAnExistingFolder)
{
    const struct {
        const char *name;
        mode_t mode;
        bool accepted;
    } cases[] = {
        {"m0700", 0700, true},  {"m0755", 0755, true},  {"m0500", 0500, true},   {"m0777", 0777, false},
        {"m0770", 0770, false}, {"m0702", 0702, false}, {"m1777", 01777, false}, {"m0720", 0720, false},
    };
    for (const auto &c : cases) {
        const QString dir = MakeFolder(c.name, c.mode);
        QString why;
        EXPECT_EQ(EnsurePrivateFolder(dir, &why), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_TRUE(why.contains("writable by other users")) << why.toStdString();
        }
        // Accepted folders are left untouched as well, so 0755 is not narrowed to 0700.
        EXPECT_EQ(ModeOf(dir), c.mode) << "a refused folder is left as it is: " << c.name;
    }
}

TEST_F(PrivateFolder, SymbolicLinksAndFilesAreRefused)
{
    const QString own = MakeFolder("own", 0700);
    const QString open = MakeFolder("open", 0777);
    const struct {
        const char *link;
        QString target;
    } links[] = {{"to-own", own}, {"to-open", open}, {"dangling", At("nowhere")}};
    for (const auto &l : links) {
        ASSERT_EQ(symlink(QFile::encodeName(l.target).constData(), QFile::encodeName(At(l.link)).constData()), 0);
        QString why;
        EXPECT_FALSE(EnsurePrivateFolder(At(l.link), &why)) << l.link;
        EXPECT_EQ(why, QString("is a symbolic link")) << l.link;
    }
    EXPECT_FALSE(QFileInfo::exists(At("nowhere"))) << "nothing is made through a dangling link";

    QFile file(At("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QString why;
    EXPECT_FALSE(EnsurePrivateFolder(At("file"), &why));
    EXPECT_EQ(why, QString("is not a folder"));
    // A path below a regular file cannot be made, and an empty path is refused too.
    EXPECT_FALSE(EnsurePrivateFolder(At("file/run")));
    EXPECT_FALSE(EnsurePrivateFolder(QString()));
}

TEST_F(PrivateFolder, AFolderOfAnotherUserIsRefused)
{
    // Only root may chown a folder to a different uid.
    if (geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder to another user";
    const QString dir = MakeFolder("foreign", 0700);
    ASSERT_EQ(chown(QFile::encodeName(dir).constData(), 65534, 65534), 0);
    QString why;
    EXPECT_FALSE(EnsurePrivateFolder(dir, &why));
    EXPECT_TRUE(why.contains("owned by uid 65534")) << why.toStdString();
}

TEST_F(PrivateFolder, TheInstanceLockIsNotTakenInAFolderOthersMayWrite)
{
    using tavimo::platform::InstanceLock;
    InstanceLock &lock = *tavimo::platform::linuxService<InstanceLock>();
    const QString open = MakeFolder("run-open", 0777);
    // In a folder writable by others, acquire fails before it creates anything there.
    EXPECT_EQ(lock.acquire(open, "tavimo"), InstanceLock::Failed);
    EXPECT_TRUE(QDir(open).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty())
        << "no lock file left in it";

    const QString fresh = At("run-new");
    // A missing folder is created with mode 0700, as EnsurePrivateFolder does, and the lock is
    // then taken in it.
    EXPECT_EQ(lock.acquire(fresh, "tavimo"), InstanceLock::Acquired);
    EXPECT_EQ(ModeOf(fresh), 0700u);
    // The lock is released so that it is not left held after the test.
    lock.release();
}

} // namespace
