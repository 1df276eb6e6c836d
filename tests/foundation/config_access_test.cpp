/*
 * Tests reading numbers and texts by "GROUP/key" from an ini file and writing one key back,
 * against files written into a temporary folder that the fixture removes with it.
 */
#include "foundation/config_access.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <string>

#include "foundation/ini_file.h"

namespace {

class ConfigAccess : public ::testing::Test {
protected:
    std::string write(const char *name, const QByteArray &content)
    {
        const QString p = dir.filePath(name);
        QFile f(p);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return p.toStdString();
    }
    QByteArray read(const std::string &p)
    {
        QFile f(QString::fromStdString(p));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }
    QTemporaryDir dir;
};

TEST_F(ConfigAccess, GetConfigValueCases)
{
    const std::string p = write("a.ini", "[COMMON]\nportable=1\nversion=v3.0, beta\nbad=12abc\nneg=-7\n");
    struct Case {
        const char *key;
        int want;
    } cases[] = {
        {"COMMON/portable", 1}, {"common/PORTABLE", 1}, {"COMMON/neg", -7},       {"COMMON/bad", 0},
        {"COMMON/version", 0},  {"COMMON/none", -100},  {"OTHER/portable", -100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GetConfigValue(c.key, p.c_str()), c.want) << c.key;
    EXPECT_EQ(GetConfigValue("COMMON/portable", dir.filePath("missing.ini").toUtf8().constData()), -100);
    EXPECT_EQ(GetConfigValue(nullptr, p.c_str()), -1);
    EXPECT_EQ(GetConfigValue("COMMON/portable", nullptr), -1);
}

TEST_F(ConfigAccess, GetConfigStringReadsCommaTextWhole)
{
    const std::string p = write("a.ini", "[COMMON]\nversion=v3.0, beta\n");
    // The text after '=' is returned whole, comma included, while a missing key or a null argument
    // gives an empty string.
    EXPECT_EQ(GetConfigString("Common/Version", p.c_str()), QString("v3.0, beta"));
    EXPECT_TRUE(GetConfigString("COMMON/none", p.c_str()).isEmpty());
    EXPECT_TRUE(GetConfigString(nullptr, p.c_str()).isEmpty());
    EXPECT_TRUE(GetConfigString("COMMON/version", nullptr).isEmpty());
}

TEST_F(ConfigAccess, ChangeConfigInfoWritesOneKeyAndKeepsTheRest)
{
    const std::string p = write("a.ini", "; kept\n[COMMON]\nCheckBoard=0\nversion=v1\n[OTHER]\nx=5\n");
    QFile::setPermissions(QString::fromStdString(p), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // The integer and text forms both return 0; the existing CheckBoard line is rewritten in place
    // with its own capitalisation, the leading comment and other groups stay as they were, and
    // appname is added.
    EXPECT_EQ(ChangeConfigInfo("COMMON/checkboard", 1, p.c_str()), 0);
    EXPECT_EQ(ChangeConfigInfo("COMMON/appname", "a, b", p.c_str()), 0);
    const QByteArray text = read(p);
    EXPECT_TRUE(text.startsWith("; kept\n[COMMON]\nCheckBoard=1\n")) << text.constData();
    EXPECT_EQ(GetConfigString("COMMON/appname", p.c_str()), QString("a, b"));
    EXPECT_EQ(GetConfigValue("OTHER/x", p.c_str()), 5);
    EXPECT_EQ(GetConfigString("COMMON/version", p.c_str()), QString("v1"));
    // Whatever mode the file had, a written configuration file is the user's alone.
    EXPECT_EQ(QFile::permissions(QString::fromStdString(p)),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

TEST_F(ConfigAccess, ChangeConfigInfoNeverCreatesAFile)
{
    const QString p = dir.filePath("missing.ini");
    // A file that does not exist is reported with -1 and never created; a null key or path also
    // gives -1.
    EXPECT_EQ(ChangeConfigInfo("COMMON/checkboard", 1, p.toUtf8().constData()), -1);
    EXPECT_FALSE(QFile::exists(p));
    EXPECT_EQ(ChangeConfigInfo(nullptr, 1, p.toUtf8().constData()), -1);
    EXPECT_EQ(ChangeConfigInfo("COMMON/checkboard", 1, nullptr), -1);
}

TEST_F(ConfigAccess, ChangeConfigInfoReportsAFailedWrite)
{
    // File modes do not stop root (CI), so the target exists but is a folder:
    // nobody can rewrite it as a file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("serverconfig.dat"));
    const QByteArray p = dir.filePath("serverconfig.dat").toUtf8();
    // Both the integer and the text form report the failed write with -1.
    EXPECT_EQ(ChangeConfigInfo("COMMON/x", 2, p.constData()), -1);
    EXPECT_EQ(ChangeConfigInfo("COMMON/x", "text", p.constData()), -1);
}

} // namespace
