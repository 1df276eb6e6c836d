// The checks on what the update service offers: versions, the package's MD5
// and its publisher signature.
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "factory/update_checks.h"
#include "factory/update_rig.h"

namespace {

using tavimo::test::WriteAll;

// Each expected value is the sign of server against client, with 1 meaning the server's text is
// newer. For example, "3.1.10" against "3.1.2" compares the third parts 10 and 2 as numbers and
// gives 1, where a text comparison of "1" and "2" would give -1.
TEST(UpdateVersions, ComparedPartByPartWithZeroPadding)
{
    // A case holds one server text, one client text and the result CompareVersionTexts must return
    // for that pair.
    struct Case {
        const char *server;
        const char *client;
        int expected;
    } cases[] = {
        {"3.1.10", "3.1.2", 1}, // numbers, not texts
        {"3.1.2", "3.1.10", -1},
        {"3.1.0", "3.1", 0}, // a missing part counts as 0
        {"3.1", "3.1.0", 0},
        {"3.1.0.1", "3.1", 1},
        {"3.2", "3.1.0", 1},
        {"3.1", "3.2.0", -1},
        {"3.0", "3.a", 0}, // a part without digits counts 0
        {"3.1", "3.a", 1},
        {"3.00.00.00", "3.0.0.0", 0},
        {"99999999999999999999.1", "1.0", 1}, // saturates, never wraps
        {"", "3.1", -1},
    };
    // The streamed pair names the failing case in the test output.
    for (const Case &c : cases)
        EXPECT_EQ(CompareVersionTexts(QString::fromLatin1(c.server), QString::fromLatin1(c.client)), c.expected)
            << c.server << " against " << c.client;
}

// The limits sit between 100 and 101 parts: 101 parts give -1 against "1.0", while the 100 parts
// of the last check still compare and give 1.
TEST(UpdateVersions, TextsBeyondTheLimitsAreNeverNewer)
{
    const QString manyParts = QStringLiteral("1.").repeated(100) + QStringLiteral("1"); // 101 parts
    EXPECT_EQ(CompareVersionTexts(manyParts, QStringLiteral("1.0")), -1);
    // A single part of 400 characters is refused for its length and not its size, since the
    // 22-character part in the saturation case above still counts as newer.
    const QString longText = QStringLiteral("9") + QString(399, QLatin1Char('0')); // 400 characters
    EXPECT_EQ(CompareVersionTexts(longText, QStringLiteral("1.0")), -1);
    EXPECT_EQ(CompareVersionTexts(QStringLiteral("1.").repeated(99) + QStringLiteral("2"), QStringLiteral("1")), 1);
}

// CompareFileMd5 returns 0 on a match. Upper-case digits, and blanks or a newline around the
// digits, still match.
TEST(UpdateMd5, MatchesIgnoringCaseAndBlanksAndFailsOnAnUnreadableFile)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/pkg";
    ASSERT_TRUE(WriteAll(path, "package bytes"));
    const QByteArray md5 = tavimo::test::Md5Hex("package bytes");
    EXPECT_EQ(CompareFileMd5(QString::fromLatin1(md5.toUpper()), path), 0);
    EXPECT_EQ(CompareFileMd5(" \t" + QString::fromLatin1(md5) + "\n", path), 0);
    EXPECT_NE(CompareFileMd5(QString::fromLatin1(tavimo::test::Md5Hex("other")), path), 0);
    // The MD5 of no data is no match for a file that cannot be read.
    const QString empty = QString::fromLatin1(tavimo::test::Md5Hex(QByteArray()));
    // If an unreadable file were taken as no data, it would match this digest, so a missing path
    // must not match.
    EXPECT_NE(CompareFileMd5(empty, dir.path() + "/missing"), 0);
    // A folder cannot be read as a file and must not match either.
    EXPECT_NE(CompareFileMd5(empty, dir.path()), 0);
}

// VerifyPackageSignature must return true only for a signature made with the given key over every
// byte of the package, and must leave a reason in why on each refusal.
TEST(UpdateSignature, OnlyTheWholePackageSignedByThePublisherVerifies)
{
    QTemporaryDir dir;
    tavimo::test::TestPublisher publisher;
    tavimo::test::TestPublisher stranger;
    const QByteArray key(reinterpret_cast<const char *>(publisher.pk), sizeof publisher.pk);
    // The three bytes after the first 100000 let one case sign only a prefix, which must fail
    // because the whole file is covered.
    const QByteArray content = QByteArray(100000, 'c') + "end";
    const QString pkg = dir.path() + "/pkg";
    const QString sig = dir.path() + "/pkg.sig";
    ASSERT_TRUE(WriteAll(pkg, content));
    // The last case trims the key to 31 of its 32 bytes while the signature stays good.
    struct Case {
        const char *what;
        QByteArray signature;
        QByteArray key;
        bool verifies;
    } cases[] = {
        {"good", publisher.sign(content), key, true},
        {"another key's", stranger.sign(content), key, false},
        {"over the package without its end", publisher.sign(content.left(100000)), key, false},
        {"cut short", publisher.sign(content).left(63), key, false},
        {"empty", QByteArray(), key, false},
        {"with a key of the wrong size", publisher.sign(content), key.left(31), false},
    };
    for (const Case &c : cases) {
        // Every case rewrites the same signature file beside the unchanged package.
        ASSERT_TRUE(WriteAll(sig, c.signature));
        QString why;
        EXPECT_EQ(VerifyPackageSignature(pkg, sig, c.key, &why), c.verifies) << c.what;
        // The reason must be empty exactly when the signature verifies.
        EXPECT_EQ(why.isEmpty(), c.verifies) << c.what;
    }
    // A good signature over a missing package still fails.
    ASSERT_TRUE(WriteAll(sig, publisher.sign(content)));
    QString why;
    EXPECT_FALSE(VerifyPackageSignature(dir.path() + "/missing", sig, key, &why));
}

// The built-in key serves only where no key is set; a key that is set but
// cannot be read is refused, never replaced by the built-in one.
TEST(UpdateSignature, ThePublisherKeyIsASettingThatFailsClosed)
{
    // UpdatePublicKey reads its key from this serverconfig.dat.
    tavimo::test::UpdateRig rig; // its serverconfig.dat names the rig's publisher
    const QByteArray rigKey(reinterpret_cast<const char *>(rig.publisher.pk), 32);
    EXPECT_EQ(UpdatePublicKey(), rigKey);
    const QString file = QString::fromLocal8Bit(g_szConfigPath) + "/serverconfig.dat";
    const QByteArray hex = rig.publisher.publicKeyHex();
    // builtIn expects a 32-byte key other than the rig's; refused expects an empty key.
    struct Case {
        const char *what;
        QByteArray setting;
        bool builtIn;
        bool refused;
    } cases[] = {
        {"upper-case digits", "publickey=" + hex.toUpper() + "\n", false, false},
        {"no key", "other=1\n", true, false},
        {"an empty key", "publickey=\n", true, false},
        {"not hex", "publickey=not hex\n", false, true},
        {"one digit short", "publickey=" + hex.left(63) + "\n", false, true},
        {"one digit more", "publickey=" + hex + "0\n", false, true},
        {"a letter beyond f", "publickey=" + hex.left(63) + "g\n", false, true},
        {"digits with blanks", "publickey=" + hex.left(32) + " " + hex.mid(32) + "\n", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces the whole file, so one case's setting never carries into the next.
        ASSERT_TRUE(WriteAll(file, "[UPDATE]\n" + c.setting));
        const QByteArray key = UpdatePublicKey();
        if (c.refused) {
            EXPECT_TRUE(key.isEmpty());
        } else if (c.builtIn) {
            EXPECT_EQ(key.size(), 32);
            EXPECT_NE(key, rigKey);
        } else {
            EXPECT_EQ(key, rigKey);
        }
    }
}

} // namespace
