#include "tools/diagnosis_mail.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>

#include "foundation/debug_log.h"

namespace {

// Header text: plain ASCII as it is, anything else as an encoded word.
std::string HeaderText(const QString &s)
{
    bool ascii = true;
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            ascii = false;
    if (ascii)
        return s.toStdString();
    return "=?UTF-8?B?" + s.toUtf8().toBase64().toStdString() + "?=";
}

// Only a bare address goes between the angle brackets: no line ends or
// brackets that would change the SMTP command.
std::string Address(const std::string &a)
{
    std::string out;
    for (char c : a)
        if (c != '\r' && c != '\n' && c != '<' && c != '>' && c != ' ')
            out += c;
    return "<" + out + ">";
}

int ResultOf(CURLcode rc)
{
    switch (rc) {
    case CURLE_OK: return 0;
    case CURLE_OPERATION_TIMEDOUT: return -2;
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_HOST: return 3;
    case CURLE_COULDNT_CONNECT: return 8;
    case CURLE_WEIRD_SERVER_REPLY: return 9;
    case CURLE_LOGIN_DENIED: return 12;
    case CURLE_SEND_ERROR: return 18;
    case CURLE_RECV_ERROR: return 19;
    case CURLE_READ_ERROR: return 5;
    default: return 17;
    }
}

} // namespace

int SendDiagnosisMail(const DiagnosisMail &mail)
{
    static std::once_flag init;
    std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    if (mail.server.empty() || mail.to.empty())
        return 3;
    CURL *curl = curl_easy_init();
    if (!curl)
        return 5;
    const std::string url = mail.server.find("://") == std::string::npos ? "smtp://" + mail.server : mail.server;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, mail.from.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, mail.password.c_str());
    // STARTTLS whenever the server offers it.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const std::string from = Address(mail.from);
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    struct curl_slist *rcpt = curl_slist_append(nullptr, Address(mail.to).c_str());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);

    struct curl_slist *headers = nullptr;
    headers = curl_slist_append(headers, ("From: " + from).c_str());
    headers = curl_slist_append(headers, ("To: " + Address(mail.to)).c_str());
    headers = curl_slist_append(headers, ("Subject: " + HeaderText(mail.subject)).c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    curl_mime *mime = curl_mime_init(curl);
    curl_mimepart *text = curl_mime_addpart(mime);
    const QByteArray body = mail.body.toUtf8();
    curl_mime_data(text, body.constData(), static_cast<size_t>(body.size()));
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");
    struct stat st;
    if (!mail.attachment.empty() && ::stat(mail.attachment.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        curl_mimepart *file = curl_mime_addpart(mime);
        curl_mime_filedata(file, mail.attachment.c_str());
        curl_mime_type(file, "application/zip");
        curl_mime_encoder(file, "base64");
    }
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);

    const CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK)
        WriteDebugLog(LOG_GUI, "SendDiagnosisMail", LOG_LEVEL_NOTICE, "mail to %s failed: %s", mail.to.c_str(),
                      curl_easy_strerror(rc));
    curl_mime_free(mime);
    curl_slist_free_all(headers);
    curl_slist_free_all(rcpt);
    curl_easy_cleanup(curl);
    return ResultOf(rc);
}

QString MailResultText(int code)
{
    switch (code) {
    case -2: return QStringLiteral("postvexProc wait for finish error");
    case -1: return QStringLiteral("postvexProc wait for start error");
    case 1: return QStringLiteral("451 Requested action aborted: local error who am I mailing");
    case 2: return QStringLiteral("451 Requested action aborted: local error who am I");
    case 3: return QStringLiteral("451 Requested action aborted: local error no SMTP/name server/smtp server");
    case 4:
    case 7: return QStringLiteral("451 Requested action aborted: No MX records ascertained");
    case 5: return QStringLiteral("451 Requested action aborted: local error in processing");
    case 6: return QStringLiteral("451 Requested action aborted: socket function error");
    case 8: return QStringLiteral("554 Transaction failed: server connect error.");
    case 9: return QStringLiteral("554 Transaction failed: server connect response error.");
    case 10: return QStringLiteral("554 Transaction failed: EHLO send");
    case 11: return QStringLiteral("554 Transaction failed: EHLO receipt");
    case 12: return QStringLiteral("554 possibly trying to use AUTH without ESMTP server, ERROR!");
    case 13: return QStringLiteral("554 Transaction failed: HELO send");
    case 14: return QStringLiteral("554 Transaction failed: HELO receipt");
    case 15: return QStringLiteral("554 MAIL FROM sending error");
    case 16: return QStringLiteral("554 MAIL FROM receipt error");
    case 17: return QStringLiteral("554 Transaction failed");
    case 18: return QStringLiteral("554 DATA send error");
    case 19: return QStringLiteral("554 DATA, server response error");
    case 20: return QStringLiteral("554 DATA, server response error (actual send) Send");
    case 21: return QStringLiteral("554 DATA, server response error (actual send) Recv");
    default: return QString();
    }
}
