// The diagnosis mail delivered to a real SMTP server on loopback, with
// authentication on.
#include "tools/diagnosis_mail.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "support/temp_folders.h"

namespace {

using namespace tavimo;

constexpr char kPassword[] = "pw-Zq81!x";

// Accepts one login, keeps every message as a file in argv[1], prints its
// port and runs until its input closes.
constexpr char kServer[] = R"PY(
import socket, sys, os
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult
out = sys.argv[1]
class Keep:
    n = 0
    async def handle_DATA(self, server, session, envelope):
        Keep.n += 1
        with open(os.path.join(out, "mail%d.eml" % Keep.n), "wb") as f:
            f.write(b"RCPT " + ",".join(envelope.rcpt_tos).encode() + b"\n")
            f.write(envelope.original_content or envelope.content)
        return "250 OK"
def auth(server, session, envelope, mechanism, data):
    ok = data.login == b"sender@example.org" and data.password == sys.argv[2].encode()
    return AuthResult(success=ok, handled=False)
s = socket.socket(); s.bind(("127.0.0.1", 0)); port = s.getsockname()[1]; s.close()
c = Controller(Keep(), hostname="127.0.0.1", port=port, authenticator=auth,
               auth_require_tls=False, auth_required=True)
c.start()
print(port, flush=True)
sys.stdin.read()
c.stop()
)PY";

class SmtpServer {
public:
    explicit SmtpServer(const QString &folder)
    {
        m_proc.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), QString::fromLatin1(kServer), folder, QString::fromLatin1(kPassword)});
        if (m_proc.waitForStarted(10000) && m_proc.waitForReadyRead(20000))
            port = m_proc.readLine().trimmed().toInt();
    }
    ~SmtpServer()
    {
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(5000)) {
            m_proc.kill();
            m_proc.waitForFinished(2000);
        }
    }
    int port = 0;

private:
    QProcess m_proc;
};

TEST(DiagnosisMail, DeliveredWithTheAttachmentAndNoPasswordInTheLog)
{
    test::TempFolders folders;
    folders.useConfigFolder("cfg");
    LogFolderChanged();
    ResetLogRun();
    g_nDebugLevel = 7;
    QTemporaryDir box;
    SmtpServer server(box.path());
    ASSERT_GT(server.port, 0) << "the loopback SMTP server did not start";
    const std::string zip = folders.write("cfg/debug.zip", std::string("PK\x03\x04zip-bytes", 13));

    DiagnosisMail mail;
    mail.server = "127.0.0.1:" + std::to_string(server.port);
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

    QFile got(box.path() + QStringLiteral("/mail1.eml"));
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    const QByteArray m = got.readAll();
    EXPECT_TRUE(m.startsWith("RCPT service@example.org\n")) << m.left(200).constData();
    EXPECT_TRUE(m.contains("Subject: ACME_0123_3.15.07.02"));
    EXPECT_TRUE(m.contains("Pen jumps"));
    EXPECT_TRUE(m.contains(QByteArray("PK\x03\x04zip-bytes", 13).toBase64())) << "the package is attached";
    EXPECT_FALSE(QFile::exists(box.path() + QStringLiteral("/mail2.eml")));

    // The password appears in no log file.
    for (const QFileInfo &f : QDir(QString::fromLocal8Bit(g_szConfigPath)).entryInfoList({"debug_*.txt"})) {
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

} // namespace
