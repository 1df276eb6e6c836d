/*
 * Tests the factory's model-folder checks: sorting a model folder's files into firmware,
 * common-config and private-config roles, the MD5 digest of the three burn files and how MD5Code
 * text is compared with it, and the serial-number rules. The serial cases cover judging a typed
 * number, reading the reference prefix from the common config, and copying a serial into a
 * fixed-size field.
 */
#include "factory/model_folder.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "factory/factory_files.h"

using namespace tavimo::test;

namespace {

TEST(ModelFolder, ThreeFilesAreGivenTheirRolesByName)
{
    QTemporaryDir root;
    struct Case {
        const char *model;
        QStringList files;
        bool countWrong;
        const char *app, *config, *priv;
        QStringList errors;
    };
    // The only error expected whenever the file count is wrong; in those cases no role is filled
    // in.
    const QString noFile = QString::fromUtf8("该型号中文件数目不对");
    // By these expectations, MD5Code.txt does not count towards the three files ("good" has four,
    // "four files" does not), and when two names fit one role the later file keeps it.
    const Case cases[] = {
        {"good",
         {"app.bin", "com_a.dat", "private.dat", "MD5Code.txt"},
         false,
         "app.bin",
         "com_a.dat",
         "private.dat",
         {}},
        {"no common",
         {"app.bin", "cfg.dat", "private.dat"},
         false,
         "app.bin",
         "",
         "private.dat",
         {QString::fromUtf8("通用配置文件不存在")}},
        {"firmware by its name", {"abin.dat", "com.dat", "pri.dat"}, false, "abin.dat", "com.dat", "pri.dat", {}},
        {"nothing but data",
         {"x.dat", "y.dat", "z.dat"},
         false,
         "",
         "",
         "",
         {QString::fromUtf8("固件文件不存在"), QString::fromUtf8("通用配置文件不存在"),
          QString::fromUtf8("私有配置文件不存在")}},
        {"later name wins",
         {"a.bin", "b.bin", "com.dat"},
         false,
         "b.bin",
         "com.dat",
         "",
         {QString::fromUtf8("私有配置文件不存在")}},
        {"two files", {"app.bin", "com.dat"}, true, "", "", "", {noFile}},
        {"four files", {"app.bin", "com.dat", "pri.dat", "extra.dat"}, true, "", "", "", {noFile}},
        {"roles are named case-sensitively",
         {"APP.BIN", "Com.dat", "pri.dat"},
         false,
         "",
         "",
         "pri.dat",
         {QString::fromUtf8("固件文件不存在"), QString::fromUtf8("通用配置文件不存在")}},
    };
    // Each case writes into its own subfolder of one temporary root, so no case sees another's
    // files.
    for (const Case &c : cases) {
        for (const QString &f : c.files)
            WriteFile(root.path() + "/" + c.model + "/" + f, "x");
        const ModelFolderFiles got = ClassifyModelFolder(root.path(), c.model);
        // An empty expected name means the role stays an empty QString; any other name is expected
        // as its full path inside the model's folder.
        auto full = [&](const char *name) { return *name ? root.path() + "/" + c.model + "/" + name : QString(); };
        EXPECT_EQ(got.countWrong, c.countWrong) << c.model;
        EXPECT_EQ(got.app, full(c.app)) << c.model;
        EXPECT_EQ(got.config, full(c.config)) << c.model;
        EXPECT_EQ(got.priv, full(c.priv)) << c.model;
        EXPECT_EQ(got.errors, c.errors) << c.model;
        // A folder is complete exactly when it produced no errors.
        EXPECT_EQ(got.complete(), c.errors.isEmpty()) << c.model;
    }
}

TEST(ModelFolder, TheChecksumCoversTheThreeFilesInOrderAndIsComparedAsWritten)
{
    const QByteArray app("\x01\x02", 2), com("[0]\n"), pri("a=1\n");
    const QString digest = BurnFilesDigest(app, com, pri);
    // The digest is the lowercase hex MD5 of the three files joined in the order app, common,
    // private.
    EXPECT_EQ(digest, QString::fromLatin1(QCryptographicHash::hash(app + com + pri, QCryptographicHash::Md5).toHex()));
    // Swapping the first two files changes the digest, so the order is part of it.
    EXPECT_NE(digest, BurnFilesDigest(com, app, pri));
    struct Case {
        QByteArray text;
        bool matches;
    };
    // Leading blanks and a trailing CRLF are ignored, but letter case is not; empty text and a
    // 31-character prefix both fail.
    for (const Case &c :
         {Case{digest.toLatin1(), true}, Case{digest.toLatin1() + "\r\n", true}, Case{"  " + digest.toLatin1(), true},
          Case{digest.toUpper().toLatin1(), false}, Case{QByteArray(), false}, Case{digest.left(31).toLatin1(), false}})
        EXPECT_EQ(MD5CodeMatches(c.text, digest), c.matches) << c.text.constData();
}

TEST(SerialRule, ATypedNumberIsJudgedAgainstTheModelsFirstEightCharacters)
{
    const QString length = QString::fromUtf8("(长度为14位)");
    const QString prefix = QString::fromUtf8("(前八位不同)");
    const QString blank = QString::fromUtf8("(不能包含空格)");
    const QString right = QString::fromUtf8("(正确)");
    struct Case {
        const char *text;
        const char *reference;
        QString hint;
        bool ok;
    };
    // A typed prefix that already differs from the reference gets the prefix hint before any
    // length check ("1235"), while a matching but short text gets the length hint. A space in a
    // 14-character text gets the blank hint, and an empty reference never matches.
    const Case cases[] = {
        {"", "12345678", length, false},
        {"1234", "12345678", length, false},
        {"1235", "12345678", prefix, false},
        {"12345678", "12345678", length, false},
        {"12345678 ABCDE", "12345678", blank, false},
        {"12345678ABCDEF", "12345678", right, true},
        {"12345678ABCDE", "12345678", length, false},
        {"12345679ABCDEF", "12345678", prefix, false},
        {"ABCDEFGHIJKLMN", "abcdefgh", prefix, false},
        {"123456789ABCDE", "123456789", prefix, false}, // a longer reference never matches
        {"12345678ABCDEF", "", prefix, false},
    };
    for (const Case &c : cases) {
        const SerialVerdict v = CheckSerialText(QString::fromLatin1(c.text), QString::fromLatin1(c.reference));
        EXPECT_EQ(v.hint, c.hint) << c.text << " / " << c.reference;
        EXPECT_EQ(v.ok, c.ok) << c.text << " / " << c.reference;
    }
}

TEST(SerialRule, TheReferenceAndTheCopiesStayWithinTheirFields)
{
    // The reference is the first eight characters of the serialnum value.
    EXPECT_EQ(ReferenceSerialFromCommon("[0]\nsubtype=x\nserialnum=ABCDEFGH000001\nbomno=1\n"), "ABCDEFGH");
    // Blanks around the value and CRLF line ends are stripped: " AB " gives "AB".
    EXPECT_EQ(ReferenceSerialFromCommon("[0]\r\nserialnum= AB \r\n"), "AB");
    EXPECT_EQ(ReferenceSerialFromCommon("[0]\nlast=1234567890\n"), "last=123") << "the last line when none names it";

    char field[8];
    std::memset(field, 'X', sizeof field);
    // With size 6, five characters are copied and a NUL ends them; byte 6 keeps its 'X'.
    CopySerialField(field, 6, QString("ABCDEFGHIJ"));
    EXPECT_EQ(std::string(field, 6), std::string("ABCDE\0", 6));
    EXPECT_EQ(field[6], 'X') << "nothing beyond the field";
    // Text shorter than the field leaves NULs in every remaining byte.
    CopySerialField(field, 6, QString("AB"));
    EXPECT_EQ(std::string(field, 6), std::string("AB\0\0\0\0", 6));
}

} // namespace
