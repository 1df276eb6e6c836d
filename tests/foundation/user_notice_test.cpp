// Notices for the user: kept until the shell can show them, then handed over
// in one batch, with their texts from lang.dat.
#include "foundation/user_notice.h"

#include <gtest/gtest.h>
#include <set>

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

// Whole folder names leave the middle of a path, as few as the length
// asks; the root and the last name stay.
TEST_F(UserNotices, APathLosesWholeFolderNamesFromItsMiddle)
{
    const QString path = QStringLiteral("/home/averylongusername/.config/tavimo/serverconfig.dat");
    const struct {
        int keep;
        const char *shown;
    } cases[] = {
        {1000, "/home/averylongusername/.config/tavimo/serverconfig.dat"},
        {55, "/home/averylongusername/.config/tavimo/serverconfig.dat"},
        {54, "/\u2026/averylongusername/.config/tavimo/serverconfig.dat"},
        {50, "/home/averylongusername/.config/\u2026/serverconfig.dat"},
        {49, "/home/averylongusername/\u2026/tavimo/serverconfig.dat"},
        {40, "/home/\u2026/.config/tavimo/serverconfig.dat"},
        {25, "/home/\u2026/serverconfig.dat"},
        {19, "/\u2026/serverconfig.dat"},
        // Shorter than any form: the shortest.
        {0, "/\u2026/serverconfig.dat"},
        {-3, "/\u2026/serverconfig.dat"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShortenedPath(path, c.keep), QString::fromUtf8(c.shown)) << c.keep;
    // Of two forms as long, the one that keeps more of the start.
    EXPECT_EQ(ShortenedPath(QStringLiteral("/aa/bb/cc/x.dat"), 11), QString::fromUtf8("/aa/\u2026/x.dat"));
    // Nothing to leave out, or one name.
    for (const char *whole : {"serverconfig.dat", "/serverconfig.dat"})
        EXPECT_EQ(ShortenedPath(QString::fromUtf8(whole), 0), QString::fromUtf8(whole));
    EXPECT_EQ(ShortenedPath(QStringLiteral("/home/x.dat"), 10), QString::fromUtf8("/\u2026/x.dat"));
    EXPECT_EQ(ShortenedPath(QStringLiteral("/home/x.dat"), 11), QStringLiteral("/home/x.dat"));
}

// At any length a name is whole or gone, never part of one, nor half of a
// character outside the basic plane.
TEST_F(UserNotices, AShortenedPathNeverCutsANameOrACharacter)
{
    const QString path = QString::fromUtf8("/home/\U0001F600\U0001F600\U0001F600wang/\u6587\u6863/PZNDriver/"
                                           "\U00020000\U00020001/projector.dat");
    const QStringList names = path.split('/');
    for (int keep = -1; keep <= path.size() + 1; ++keep) {
        const QString shown = ShortenedPath(path, keep);
        SCOPED_TRACE(shown.toStdString());
        EXPECT_TRUE(shown.size() <= std::max(keep, int(QStringLiteral("/\u2026/projector.dat").size())));
        EXPECT_TRUE(shown.startsWith('/'));
        EXPECT_TRUE(shown.endsWith(QStringLiteral("/projector.dat")));
        EXPECT_LE(shown.count(QChar(0x2026)), 1);
        for (const QString &name : shown.split('/'))
            EXPECT_TRUE(name == QString(QChar(0x2026)) || names.contains(name)) << name.toStdString();
        for (int i = 0; i < shown.size(); ++i) {
            const bool paired = shown[i].isHighSurrogate()  ? i + 1 < shown.size() && shown[i + 1].isLowSurrogate()
                                : shown[i].isLowSurrogate() ? i > 0 && shown[i - 1].isHighSurrogate()
                                                            : true;
            EXPECT_TRUE(paired) << "at " << i;
        }
    }
}

class NoticesShownTogether : public UserNotices {
protected:
    void SetUp() override
    {
        UserNotices::SetUp();
        folders.useConfigFolder();
        folders.write("cfg/lang.dat", "[STRID_961]\nLANG_ENG=%1 damaged, copy in %2\n"
                                      "[STRID_962]\nLANG_ENG=not saved to %1 (%2)\n");
        g_strLangCode = QStringLiteral("ENG");
    }
    TempFolders folders;
    const std::vector<UserNotice> notices = {
        {kStrConfigDamaged, {"/home/someone/.config/t/serverconfig.dat", "/home/someone/.config/t/old-1"}},
        {kStrSaveFailed, {"/home/someone/.config/t/commpcb.dat", "No space left on device"}},
    };
};

// Each notice is a paragraph of its own; paths stay whole while the text
// fits.
TEST_F(NoticesShownTogether, AreParagraphsWithTheirPathsWholeWhileTheyFit)
{
    const QString whole = QStringLiteral("/home/someone/.config/t/serverconfig.dat damaged, copy in "
                                         "/home/someone/.config/t/old-1\n\n"
                                         "not saved to /home/someone/.config/t/commpcb.dat (No space left on device)");
    int asked = 0;
    EXPECT_EQ(UserNoticesText(notices, [&](const QString &) { return ++asked > 0; }), whole);
    EXPECT_EQ(asked, 1) << "a text that fits is taken at once";
}

// Whether a text fits is not monotonic in the length its paths keep (a
// shorter path can wrap into more lines): the longest text that fits is
// found among every length, however shorter ones fare. Every path is
// shortened to at most the same length; a file's name stays whole.
TEST_F(NoticesShownTogether, KeepTheLongestPathsThatFit)
{
    std::vector<QString> asked;
    (void)UserNoticesText(notices, [&](const QString &t) {
        asked.push_back(t);
        return false;
    });
    ASSERT_GE(asked.size(), 4u);
    std::set<int> sizes;
    for (const QString &t : asked)
        sizes.insert(t.size());
    ASSERT_GE(sizes.size(), 4u);
    // Fits only a band of middling lengths and the very shortest: a search
    // that halves lands among the short ones.
    const int high = *std::next(sizes.rbegin(), 1), low = *std::next(sizes.begin(), sizes.size() / 2);
    const auto fits = [&](const QString &t) {
        return t.size() <= *sizes.begin() || (t.size() >= low && t.size() <= high);
    };
    const QString shown = UserNoticesText(notices, fits);
    EXPECT_EQ(shown.size(), high) << shown.toStdString();
    const QStringList parts = shown.split(QStringLiteral("\n\n"));
    ASSERT_EQ(parts.size(), 2);
    EXPECT_TRUE(parts[0].contains(QStringLiteral("/serverconfig.dat damaged, copy in /"))) << shown.toStdString();
    EXPECT_TRUE(parts[0].endsWith(QStringLiteral("/old-1"))) << shown.toStdString();
    EXPECT_TRUE(parts[1].endsWith(QStringLiteral("/commpcb.dat (No space left on device)"))) << shown.toStdString();
    for (const QString &t : asked)
        EXPECT_FALSE(fits(t) && t.size() > shown.size()) << "a longer text fits: " << t.toStdString();
}

// A path of many long names has hundreds of lengths: they are halved rather
// than each laid out, and the few just above the one found are tried too,
// where a wrap that moved lets a longer text fit.
TEST_F(NoticesShownTogether, OfAPathWithHundredsOfFormsAreHalved)
{
    QString path;
    for (int i = 0; path.size() < 4000; ++i)
        path += '/' + QString(80 + (i * 37) % 53, QChar('a' + i % 26));
    path += QStringLiteral("/commpcb.dat");
    const std::vector<UserNotice> one{{kStrSaveFailed, {path, "No space left on device"}}};
    // The texts' sizes at each length the path can keep.
    std::set<int> sizes;
    for (int keep = 0; keep <= path.size(); ++keep)
        sizes.insert(UserNoticeText({kStrSaveFailed, {ShortenedPath(path, keep), "No space left on device"}}).size());
    ASSERT_GT(sizes.size(), 200u);
    // Fits up to a third of the whole, and once more three forms above that.
    const int third = *std::prev(sizes.upper_bound(*sizes.rbegin() / 3));
    const int above = *std::next(sizes.upper_bound(third), 2);
    const auto fits = [&](const QString &t) { return t.size() <= third || t.size() == above; };
    int asked = 0;
    const QString shown = UserNoticesText(one, [&](const QString &t) {
        ++asked;
        return fits(t);
    });
    EXPECT_LE(asked, 40) << "halved, not every length";
    EXPECT_TRUE(fits(shown));
    EXPECT_EQ(shown.size(), above) << "the longer text a line away";
    EXPECT_TRUE(shown.endsWith(QStringLiteral("/commpcb.dat (No space left on device)"))) << shown.toStdString();
    EXPECT_EQ(shown.count(QChar(0x2026)), 1);
}

// A text no length makes fit is shown with its paths at their shortest: a
// path never pushes the reason out of sight.
TEST_F(NoticesShownTogether, ThatNeverFitShowTheirPathsAtTheShortest)
{
    EXPECT_EQ(UserNoticesText(notices, [](const QString &) { return false; }),
              QString::fromUtf8("/\u2026/serverconfig.dat damaged, copy in /\u2026/old-1\n\n"
                                "not saved to /\u2026/commpcb.dat (No space left on device)"));
}

} // namespace
