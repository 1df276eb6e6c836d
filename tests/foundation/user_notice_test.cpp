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
    EXPECT_EQ(UserNoticeText({kStrFileNotUsable, {"/x/lang.dat"}}), QString("/x/lang.dat"));
}

} // namespace
