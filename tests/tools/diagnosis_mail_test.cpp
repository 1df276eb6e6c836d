// The diagnosis mail delivered to a real SMTP server on loopback, with
// authentication on.
#include "tools/diagnosis_mail.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "support/loopback_smtp.h"
#include "support/temp_folders.h"

namespace {

using namespace tavimo;

constexpr char kPassword[] = "pw-Zq81!x";

TEST(DiagnosisMail, DeliveredWithTheAttachmentAndNoPasswordInTheLog)
{
    test::TempFolders folders;
    ASSERT_EQ(Pub_GetUserDataPath(), 0); // the log lies beside the configuration
    LogFolderChanged();
    ResetLogRun();
    g_nDebugLevel = 7;
    QTemporaryDir box;
    test::LoopbackSmtp server(box.path(), QStringLiteral("sender@example.org"), QString::fromLatin1(kPassword));
    ASSERT_GT(server.port(), 0) << "the loopback SMTP server did not start";
    const std::string zip = std::string(g_szConfigPath) + "/debug.zip";
    {
        QFile z(QString::fromStdString(zip));
        ASSERT_TRUE(z.open(QIODevice::WriteOnly));
        z.write("PK\x03\x04zip-bytes", 13);
    }

    DiagnosisMail mail;
    mail.server = "127.0.0.1:" + std::to_string(server.port());
    mail.from = "sender@example.org";
    mail.to = "service@example.org";
    mail.password = kPassword;
    mail.subject = QStringLiteral("ACME_0123_3.15.07.02");
    mail.body = QStringLiteral("Pen jumps\nOS Information: Linux\n\u4e2d");
    mail.attachment = zip;
    EXPECT_EQ(SendDiagnosisMail(mail), 0);

    // A wrong password is refused and said so.
    mail.password = "wrong";
    const int refused = SendDiagnosisMail(mail);
    EXPECT_NE(refused, 0);
    EXPECT_FALSE(MailResultText(refused).isEmpty());
    CloseLogFiles();
    g_nDebugLevel = 0;

    const QByteArray m = server.message(1);
    ASSERT_FALSE(m.isEmpty());
    EXPECT_TRUE(m.startsWith("RCPT service@example.org\n")) << m.left(200).constData();
    EXPECT_TRUE(m.contains("Subject: ACME_0123_3.15.07.02"));
    EXPECT_TRUE(m.contains("Pen jumps"));
    EXPECT_TRUE(m.contains(QByteArray("PK\x03\x04zip-bytes", 13).toBase64())) << "the package is attached";
    EXPECT_TRUE(server.message(2).isEmpty());

    // The password appears in no log file (and the mail was logged).
    const QFileInfoList logs = QDir(QString::fromLocal8Bit(g_szConfigPath)).entryInfoList({"debug_*.txt"});
    EXPECT_FALSE(logs.isEmpty());
    for (const QFileInfo &f : logs) {
        QFile log(f.filePath());
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_FALSE(log.readAll().contains(kPassword)) << f.fileName().toStdString();
    }
}

TEST(DiagnosisMail, ResultTexts)
{
    EXPECT_EQ(MailResultText(7), MailResultText(4));
    EXPECT_TRUE(MailResultText(30).isEmpty());
    EXPECT_EQ(MailResultText(-1), QStringLiteral("postvexProc wait for start error"));
    // Nothing listens: the connection error, quickly.
    DiagnosisMail mail;
    mail.server = "127.0.0.1:1";
    mail.to = "a@b";
    EXPECT_EQ(SendDiagnosisMail(mail), 8);
}

// The mail library is loaded when a mail goes out. One that is missing, or
// that lacks a call the mail makes, is said in both languages with its name
// and logged with the reason; the next mail tries again, so a library
// installed meanwhile serves it.
TEST(DiagnosisMail, AMailLibraryThatCannotBeLoadedIsSaidAndLogged)
{
    test::TempFolders folders(true);
    ASSERT_EQ(Pub_GetUserDataPath(), 0);
    LogFolderChanged();
    ResetLogRun();
    g_nDebugLevel = 7;
    const QString savedCode = g_strLangCode;
    struct Case {
        const char *library;
        const char *why; // in the log
    } cases[] = {
        {"libtavimo-no-such-mail.so.4", "cannot open shared object file"},
        {"libc.so.6", "curl_global_init not found"},
    };
    DiagnosisMail mail;
    mail.server = "127.0.0.1:1"; // nothing listens: a loaded library fails at once
    mail.to = "a@b";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.library);
        SetMailLibraryForTest(c.library);
        EXPECT_EQ(SendDiagnosisMail(mail), kMailLibraryMissing);
        QString said[2];
        for (int i = 0; i < 2; ++i) {
            g_strLangCode = QLatin1String(i == 0 ? "ENG" : "CHS");
            said[i] = MailResultText(kMailLibraryMissing);
            EXPECT_TRUE(said[i].contains(QLatin1String(c.library))) << said[i].toStdString();
            EXPECT_FALSE(said[i].contains(QLatin1String("%1"))) << said[i].toStdString();
        }
        EXPECT_NE(said[0], said[1]);
        EXPECT_TRUE(said[0].startsWith(QLatin1String("The mail library"))) << said[0].toStdString();
    }
    g_strLangCode = savedCode;
    SetMailLibraryForTest(nullptr);
    EXPECT_EQ(SendDiagnosisMail(mail), 8) << "the installed library is loaded at the next mail";
    CloseLogFiles();
    g_nDebugLevel = 0;

    QByteArray log;
    for (const QFileInfo &f : QDir(QString::fromLocal8Bit(g_szConfigPath)).entryInfoList({"debug_*.txt"})) {
        QFile file(f.filePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        log += file.readAll();
    }
    for (const Case &c : cases) {
        EXPECT_TRUE(log.contains(QByteArray("mail library ") + c.library + " not loaded")) << c.library;
        EXPECT_TRUE(log.contains(c.why)) << c.why;
    }
}

} // namespace
