// Notices for the user: kept until the shell can show them, then handed over
// in one batch, with their texts from lang.dat.
#include "foundation/user_notice.h"

#include <gtest/gtest.h>

#include "foundation/lang_text.h"
#include "support/temp_folders.h"

using tavimo::test::TempFolders;

namespace {

class UserNotices : public ::testing::Test {
protected:
    void SetUp() override { ClearKeptUserNotices(); }
    void TearDown() override
    {
        SetUserNoticeSink(nullptr);
        ClearKeptUserNotices();
    }
};

TEST_F(UserNotices, KeptUntilASinkIsInstalledThenHandedOverInOrder)
{
    NoticeToUser("first", kStrSaveFailed, {"a", "b"});
    NoticeToUser("second", kStrFileNotUsable, {"c"});
    ASSERT_EQ(KeptUserNotices().size(), 2u);

    std::vector<std::vector<UserNotice>> batches;
    SetUserNoticeSink([&](const std::vector<UserNotice> &n) { batches.push_back(n); });
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].size(), 2u);
    EXPECT_EQ(batches[0][0].textId, kStrSaveFailed);
    EXPECT_EQ(batches[0][1].args, QStringList{"c"});
    EXPECT_TRUE(KeptUserNotices().empty());

    // Later ones go straight to the sink.
    NoticeToUser("third", kStrConfigDamaged, {"d", "e"});
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[1][0].textId, kStrConfigDamaged);
    EXPECT_TRUE(KeptUserNotices().empty());
}

TEST_F(UserNotices, TextsComeFromLangDatWithTheirArguments)
{
    TempFolders folders;
    folders.useConfigFolder();
    folders.write("cfg/lang.dat", "[STRID_962]\nLANG_ENG=Not saved: %1 (%2).\n");
    g_strLangCode = QStringLiteral("ENG");
    // A path holding a place marker is not filled in again.
    EXPECT_EQ(UserNoticeText({kStrSaveFailed, {"/x/%2.dat", "full"}}), QString("Not saved: /x/%2.dat (full)."));
    // Every marker is filled, however many: past the three QString::arg
    // takes at once, and past nine. A marker without an argument stays.
    folders.write("cfg/lang.dat", "[STRID_962]\nLANG_ENG=%1 %2 %3 %4 %10 %11 %12 %4%1\n");
    QStringList eleven;
    for (int i = 1; i <= 11; ++i)
        eleven << QStringLiteral("a%1").arg(i);
    EXPECT_EQ(UserNoticeText({kStrSaveFailed, eleven}), QString("a1 a2 a3 a4 a10 a11 %12 a4a1"));
    EXPECT_EQ(UserNoticeText({kStrSaveFailed, {"x", "y", "z", "w"}}), QString("x y z w %10 %11 %12 wx"));
    // Without a text the arguments still say what happened.
    EXPECT_EQ(UserNoticeText({kStrFileNotUsable, {"/x/commpcb.dat"}}), QString("/x/commpcb.dat"));
}

// A refused lang.dat is the one file whose refusal no text of lang.dat can
// tell: its notice has an English sentence of its own for each refusal.
TEST_F(UserNotices, ARefusedLangDatIsToldInBuiltInEnglish)
{
    TempFolders folders;
    folders.useConfigFolder();
    folders.write("cfg/lang.dat", "[STRID_1]\nLANG_ENG=x\n"); // none of the notices' texts
    g_strLangCode = QStringLiteral("CHS");
    const struct {
        UserNotice notice;
        const char *says;
    } cases[] = {
        {{kStrFileTooLarge, {"/x/lang.dat", "5000000", "4194304"}},
         "The language file /x/lang.dat holds 5000000 bytes, more than the 4194304 it may hold, and was not read: "
         "the program has no texts for its windows."},
        {{kStrFileNotUsable, {"/x/lang.dat"}},
         "The language file /x/lang.dat is not a regular file (it is a folder, a FIFO, a device or a socket) and "
         "was not read: the program has no texts for its windows."},
        {{kStrFileUnreadable, {"/x/lang.dat", "Permission denied"}},
         "The language file /x/lang.dat could not be read (Permission denied): the program has no texts for its "
         "windows."},
        // Another file's refusal, or another notice about lang.dat, has no
        // such sentence: lang.dat would have told it.
        {{kStrFileTooLarge, {"/x/commpcb.dat", "5", "4"}}, "/x/commpcb.dat: 5: 4"},
        {{kStrSaveFailed, {"/x/lang.dat", "No space left on device"}}, "/x/lang.dat: No space left on device"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(UserNoticeText(c.notice), QString::fromUtf8(c.says));
    g_strLangCode = QStringLiteral("ENG");
}

TEST_F(UserNotices, APathIsShortenedInTheMiddleOfItsFolderPart)
{
    const QString path = QStringLiteral("/home/averylongusername/.config/tavimo/serverconfig.dat");
    const struct {
        int keep;
        const char *shown;
    } cases[] = {
        {1000, "/home/averylongusername/.config/tavimo/serverconfig.dat"},
        {38, "/home/averylongusername/.config/tavimo/serverconfig.dat"}, // the whole folder part
        {37, "/home/averylonguser\u2026ame/.config/tavimo/serverconfig.dat"},
        {10, "/home\u2026avimo/serverconfig.dat"},
        {1, "/\u2026/serverconfig.dat"},
        {0, "\u2026/serverconfig.dat"},
        {-3, "\u2026/serverconfig.dat"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShortenedPath(path, c.keep), QString::fromUtf8(c.shown)) << c.keep;
    EXPECT_EQ(ShortenedPath(QStringLiteral("serverconfig.dat"), 0), QStringLiteral("serverconfig.dat"));
}

// Notices shown together keep their paths whole while they fit; else every
// path loses as much of its folder as the longest must for the text to fit,
// never a file's name; a text that cannot fit keeps them whole.
TEST_F(UserNotices, NoticesShownTogetherShortenTheirPathsOnlyToFit)
{
    TempFolders folders;
    folders.useConfigFolder();
    folders.write("cfg/lang.dat", "[STRID_961]\nLANG_ENG=%1 damaged, copy in %2\n"
                                  "[STRID_962]\nLANG_ENG=not saved to %1 (%2)\n");
    g_strLangCode = QStringLiteral("ENG");
    const std::vector<UserNotice> notices = {
        {kStrConfigDamaged, {"/home/someone/.config/t/serverconfig.dat", "/home/someone/.config/t/old-1"}},
        {kStrSaveFailed, {"/home/someone/.config/t/commpcb.dat", "No space left on device"}},
    };
    const QString whole = QStringLiteral("/home/someone/.config/t/serverconfig.dat damaged, copy in "
                                         "/home/someone/.config/t/old-1\n"
                                         "not saved to /home/someone/.config/t/commpcb.dat (No space left on device)");
    int asked = 0;
    EXPECT_EQ(UserNoticesText(notices, [&](const QString &) { return ++asked > 0; }), whole);
    EXPECT_EQ(asked, 1) << "a text that fits is taken at once";

    const int room = whole.size() - 20;
    const QString fitted = UserNoticesText(notices, [&](const QString &t) { return t.size() <= room; });
    EXPECT_LE(fitted.size(), room);
    EXPECT_GE(fitted.size(), room - 8) << "no shorter than it must be: " << fitted.toStdString();
    const QStringList lines = fitted.split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QChar ellipsis(0x2026);
    EXPECT_EQ(lines[0].count(ellipsis), 2) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("/home/"))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("/serverconfig.dat damaged, copy in /home/")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("/old-1"))) << lines[0].toStdString();
    EXPECT_EQ(lines[1].count(ellipsis), 1) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("/commpcb.dat (No space left on device)"))) << lines[1].toStdString();
    EXPECT_EQ(UserNoticesText(notices, [](const QString &t) { return t.size() <= 20; }), whole);
}

} // namespace
