// A real SMTP server (python3-aiosmtpd) on an ephemeral loopback port, with
// authentication required: it accepts one login and keeps every message it
// receives as a file in a folder, for tests of the diagnosis mail.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

namespace tavimo::test {

class LoopbackSmtp {
public:
    // login/password: the only credentials accepted. Messages are written to
    // folder as mail1.eml, mail2.eml, ... ("RCPT <recipients>" line first).
    LoopbackSmtp(const QString &folder, const QString &login, const QString &password);
    ~LoopbackSmtp();
    LoopbackSmtp(const LoopbackSmtp &) = delete;
    LoopbackSmtp &operator=(const LoopbackSmtp &) = delete;

    int port() const { return m_port; } // 0 when the server did not start
    // Message n (1-based) as received, empty when there is none.
    QByteArray message(int n) const;

private:
    QString m_folder;
    QProcess m_proc;
    int m_port = 0;
};

} // namespace tavimo::test
