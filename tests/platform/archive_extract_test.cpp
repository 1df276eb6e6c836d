// In-process unpacking: only the expected plain files, at the top level,
// within the limits; a refusal leaves the folder empty.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/archive_extract.h"
#include "support/built_archive.h"

namespace {

using tavimo::platform::ExtractArchiveFiles;
using tavimo::test::ArchiveEntry;

class ArchiveExtract : public ::testing::Test {
protected:
    // The archive and the output folder both lie inside the temporary folder, which is removed
    // with the fixture.
    QString archive() const { return dir.path() + "/a.tar.gz"; }
    QString target() const { return dir.path() + "/out"; }
    // Lists every entry except . and .., so a test sees any file, folder or link left behind.
    QStringList unpacked() const { return QDir(target()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(target())); }

    QTemporaryDir dir;
    // Only these names may be extracted.
    const QStringList allowed = {"a", "b"};
};

TEST_F(ArchiveExtract, ExpectedFilesArriveWhole)
{
    const QByteArray big(300000, 'z');
    // A "./" folder entry and a "./a" prefix are accepted, and both files land at the top level
    // under their plain names.
    ASSERT_TRUE(
        tavimo::test::WriteArchive(archive(), {{"./", "", ArchiveEntry::Folder}, {"./a", "first"}, {"b", big}}));
    QString why;
    ASSERT_TRUE(ExtractArchiveFiles(archive(), target(), allowed, &why)) << why.toStdString();
    EXPECT_EQ(unpacked(), (QStringList{"a", "b"}));
    QFile a(target() + "/a");
    ASSERT_TRUE(a.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), "first");
    EXPECT_EQ(QFile(target() + "/b").size(), big.size());
    // Extracted files are neither readable by others nor executable by their owner.
    EXPECT_EQ(QFile(target() + "/a").permissions() & (QFileDevice::ReadOther | QFileDevice::ExeUser),
              QFileDevice::Permissions());
}

// The entry that is refused comes after one already written: that one goes
// again.
TEST_F(ArchiveExtract, ARefusalRemovesWhatWasWritten)
{
    struct Case {
        const char *what;
        std::vector<ArchiveEntry> entries;
        tavimo::platform::ExtractLimits limits;
    } cases[] = {
        {"traversal", {{"a", "1"}, {"x/../../b", "2"}}, {}},
        {"symbolic link", {{"a", "1"}, {"b", "", ArchiveEntry::Symlink, "/etc"}}, {}},
        {"unexpected name", {{"a", "1"}, {"c", "2"}}, {}},
        {"too large", {{"a", "1"}, {"b", QByteArray(5000, 'b')}}, {4096, 1 << 20}},
        {"too large in all", {{"a", QByteArray(3000, 'a')}, {"b", QByteArray(3000, 'b')}}, {4096, 5000}},
    };
    // Limits read as {per file, total}: 5000 bytes exceed the 4096-byte file limit, while 3000 +
    // 3000 = 6000 pass it per file but exceed the total of 5000.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(tavimo::test::WriteArchive(archive(), c.entries));
        QString why;
        EXPECT_FALSE(ExtractArchiveFiles(archive(), target(), allowed, &why, c.limits));
        // Every refusal comes with a reason.
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(unpacked().isEmpty()) << unpacked().join(' ').toStdString();
    }
}

TEST_F(ArchiveExtract, NotAnArchiveOrAFolderInUseIsRefused)
{
    // 1000 junk bytes are no archive, so nothing is written.
    QFile junk(archive());
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(1000, '\x07'));
    junk.close();
    QString why;
    EXPECT_FALSE(ExtractArchiveFiles(archive(), target(), allowed, &why));
    EXPECT_TRUE(unpacked().isEmpty());

    ASSERT_TRUE(tavimo::test::WriteArchive(archive(), {{"a", "1"}}));
    // A file already standing at a's name makes extraction refuse, and the empty planted file
    // stays as it was (size 0).
    QFile planted(target() + "/a");
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.close();
    EXPECT_FALSE(ExtractArchiveFiles(archive(), target(), allowed, &why));
    EXPECT_EQ(QFile(target() + "/a").size(), 0);
}

} // namespace
