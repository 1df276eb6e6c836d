/*
 * Runs an aiosmtpd server in a child python3 process driven by the embedded script, and reads
 * messages back from the files it writes. The constructor hands folder, login and password to the
 * script as arguments and takes the port from its first output line; the destructor closes the
 * child's input, which ends the script's read of stdin and stops the server.
 */
#include "support/loopback_smtp.h"

#include <QFile>

namespace tavimo::test {

namespace {

// Prints its port once listening and runs until its input closes.
constexpr char kServer[] = R"PY(
import socket, sys, os
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult
out, login, password = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
class Keep:
    n = 0
    async def handle_DATA(self, server, session, envelope):
        Keep.n += 1
        with open(os.path.join(out, "mail%d.eml" % Keep.n), "wb") as f:
            f.write(b"RCPT " + ",".join(envelope.rcpt_tos).encode() + b"\n")
            f.write(envelope.original_content or envelope.content)
        return "250 OK"
def auth(server, session, envelope, mechanism, data):
    ok = data.login == login and data.password == password
    return AuthResult(success=ok, handled=False)
s = socket.socket(); s.bind(("127.0.0.1", 0)); port = s.getsockname()[1]; s.close()
c = Controller(Keep(), hostname="127.0.0.1", port=port, authenticator=auth,
               auth_require_tls=False, auth_required=True)
c.start()
print(port, flush=True)
sys.stdin.read()
c.stop()
)PY";

} // namespace

LoopbackSmtp::LoopbackSmtp(const QString &folder, const QString &login, const QString &password) : m_folder(folder)
{
    // The system's interpreter, where the Debian package installs the module.
    m_proc.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(kServer), folder, login, password});
    // If the process has not started within 10 s or printed nothing within 20 s, m_port stays 0; a
    // line that is not a number also gives 0 through toInt.
    if (m_proc.waitForStarted(10000) && m_proc.waitForReadyRead(20000))
        m_port = m_proc.readLine().trimmed().toInt();
}

LoopbackSmtp::~LoopbackSmtp()
{
    m_proc.closeWriteChannel();
    // Killed only when it has not exited 5 s after its input closed.
    if (!m_proc.waitForFinished(5000)) {
        m_proc.kill();
        m_proc.waitForFinished(2000);
    }
}

QByteArray LoopbackSmtp::message(int n) const
{
    QFile f(m_folder + QStringLiteral("/mail%1.eml").arg(n));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace tavimo::test
