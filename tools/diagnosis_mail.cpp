/*
 * Sends one diagnosis mail over SMTP through libcurl, which is opened with dlopen on first use.
 * LoadMailLibrary resolves the needed calls into g_calls under g_libraryMutex and caches them.
 * SendDiagnosisMail then builds one easy handle with the recipient, the header lines and a MIME
 * body with an optional zip attachment, performs it, and frees everything. The curl result is
 * mapped to the numeric codes that MailResultText turns into messages, and kMailLibraryMissing
 * marks a library that could not be loaded.
 */
#include "tools/diagnosis_mail.h"

// The library is loaded when a mail is sent, not linked: a program that never
// mails would otherwise carry it and the thirty libraries it pulls in from
// start to quit. Its header gives the types and constants only.
#include <curl/curl.h>
#include <dlfcn.h>
#include <mutex>
#include <sys/stat.h>

#include "foundation/debug_log.h"
#include "foundation/lang_text.h"

namespace {

// Passed to dlopen as it stands, so the dynamic linker's search path decides which file loads.
// SetMailLibraryForTest can replace it.
constexpr char kDefaultMailLibrary[] = "libcurl.so.4";
// Language-text entry that receives the library's name through arg().
constexpr int kLibraryMissingTextId = 907;

// The calls the mail makes, resolved on the library's handle.
struct CurlCalls {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_mime_init) mime_init;
    decltype(&curl_mime_addpart) mime_addpart;
    decltype(&curl_mime_data) mime_data;
    decltype(&curl_mime_type) mime_type;
    decltype(&curl_mime_encoder) mime_encoder;
    decltype(&curl_mime_filedata) mime_filedata;
    decltype(&curl_mime_free) mime_free;
};

// Guards g_libraryName, g_loadedName and g_calls. It is held for the whole load, so two threads
// mailing at once load the library only once.
std::mutex g_libraryMutex;
std::string g_libraryName = kDefaultMailLibrary;
std::string g_loadedName; // the library g_calls come from; empty until one loaded
CurlCalls g_calls;

template <typename F>
bool Resolve(void *handle, const char *symbol, F *call, std::string *error)
{
    *call = reinterpret_cast<F>(dlsym(handle, symbol));
    // Only the first missing symbol is reported, but each field is still set, either to its call
    // or to null.
    if (*call == nullptr && error->empty())
        *error = std::string(symbol) + " not found";
    return *call != nullptr;
}

// The library's calls, loading it on first use. A failed load is tried
// again at the next mail, so one installed meanwhile is used without a
// restart. Null, and why in *error, when it cannot be loaded.
const CurlCalls *LoadMailLibrary(std::string *error)
{
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    // The cache is reused only while the loaded library is the one currently named. After
    // SetMailLibraryForTest changes the name, the next mail loads the new one.
    if (!g_loadedName.empty() && g_loadedName == g_libraryName)
        return &g_calls;
    // Clears any earlier dlerror message, so the one read on failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW resolves every symbol at load, so a broken library fails here rather than in the
    // middle of a send. RTLD_LOCAL keeps its symbols out of the global namespace.
    void *handle = dlopen(g_libraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *why = dlerror();
        *error = why ? why : "not found";
        return nullptr;
    }
    CurlCalls c{};
    // Resolve is written before && ok, so one failure does not skip the later lookups.
    bool ok = Resolve(handle, "curl_global_init", &c.global_init, error);
    ok = Resolve(handle, "curl_easy_init", &c.easy_init, error) && ok;
    ok = Resolve(handle, "curl_easy_setopt", &c.easy_setopt, error) && ok;
    ok = Resolve(handle, "curl_easy_perform", &c.easy_perform, error) && ok;
    ok = Resolve(handle, "curl_easy_cleanup", &c.easy_cleanup, error) && ok;
    ok = Resolve(handle, "curl_easy_strerror", &c.easy_strerror, error) && ok;
    ok = Resolve(handle, "curl_slist_append", &c.slist_append, error) && ok;
    ok = Resolve(handle, "curl_slist_free_all", &c.slist_free_all, error) && ok;
    ok = Resolve(handle, "curl_mime_init", &c.mime_init, error) && ok;
    ok = Resolve(handle, "curl_mime_addpart", &c.mime_addpart, error) && ok;
    ok = Resolve(handle, "curl_mime_data", &c.mime_data, error) && ok;
    ok = Resolve(handle, "curl_mime_type", &c.mime_type, error) && ok;
    ok = Resolve(handle, "curl_mime_encoder", &c.mime_encoder, error) && ok;
    ok = Resolve(handle, "curl_mime_filedata", &c.mime_filedata, error) && ok;
    ok = Resolve(handle, "curl_mime_free", &c.mime_free, error) && ok;
    // When a call is missing, the handle is closed and nothing is cached, so the next mail tries
    // the load again.
    if (!ok) {
        dlclose(handle);
        return nullptr;
    }
    // Kept loaded for the rest of the run: the library's global state is
    // set up once and never torn down.
    c.global_init(CURL_GLOBAL_DEFAULT);
    g_calls = c;
    g_loadedName = g_libraryName;
    return &g_calls;
}

std::string MailLibraryName()
{
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    return g_libraryName;
}

// Header text: plain ASCII as it is, anything else as an encoded word.
std::string HeaderText(const QString &s)
{
    // Any character outside printable ASCII 0x20..0x7e, a tab or line end included, makes the
    // whole text one base64 encoded word of its UTF-8 bytes, so a line end cannot start a new
    // header line.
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
    // Maps curl's result onto the codes MailResultText knows: success is 0, a timeout is -2, a
    // malformed URL or an unresolved host is 3, and every result not listed is 17.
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
    // Without a server or a recipient nothing is tried, and 3 is the code that MailResultText
    // reports as having no SMTP server.
    if (mail.server.empty() || mail.to.empty())
        return 3;
    std::string why;
    const CurlCalls *curlLib = LoadMailLibrary(&why);
    if (!curlLib) {
        WriteDebugLog(LOG_GUI, "SendDiagnosisMail", LOG_LEVEL_NOTICE, "mail library %s not loaded: %s",
                      MailLibraryName().c_str(), why.c_str());
        return kMailLibraryMissing;
    }
    const CurlCalls &c = *curlLib;
    CURL *curl = c.easy_init();
    // 5 reads as a local processing error.
    if (!curl)
        return 5;
    const std::string url = mail.server.find("://") == std::string::npos ? "smtp://" + mail.server : mail.server;
    c.easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The sender address doubles as the login name.
    c.easy_setopt(curl, CURLOPT_USERNAME, mail.from.c_str());
    c.easy_setopt(curl, CURLOPT_PASSWORD, mail.password.c_str());
    // STARTTLS whenever the server offers it.
    c.easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    // At most 30 s to connect and 60 s for the whole transfer. NOSIGNAL keeps curl from using
    // signals for these timeouts.
    c.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    c.easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    c.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const std::string from = Address(mail.from);
    c.easy_setopt(curl, CURLOPT_MAIL_FROM, from.c_str());
    // The one RCPT TO recipient. The list stays alive through easy_perform and is freed only after
    // it.
    struct curl_slist *rcpt = c.slist_append(nullptr, Address(mail.to).c_str());
    c.easy_setopt(curl, CURLOPT_MAIL_RCPT, rcpt);

    struct curl_slist *headers = nullptr;
    headers = c.slist_append(headers, ("From: " + from).c_str());
    headers = c.slist_append(headers, ("To: " + Address(mail.to)).c_str());
    headers = c.slist_append(headers, ("Subject: " + HeaderText(mail.subject)).c_str());
    // With a MIME post over SMTP, curl sends this list as the mail's header lines.
    c.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    curl_mime *mime = c.mime_init(curl);
    curl_mimepart *text = c.mime_addpart(mime);
    const QByteArray body = mail.body.toUtf8();
    c.mime_data(text, body.constData(), static_cast<size_t>(body.size()));
    c.mime_type(text, "text/plain; charset=UTF-8");
    c.mime_encoder(text, "quoted-printable");
    struct stat st;
    // A part is added only when the path names an existing regular file. A missing file or a
    // directory sends the text alone without failing.
    if (!mail.attachment.empty() && ::stat(mail.attachment.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        curl_mimepart *file = c.mime_addpart(mime);
        c.mime_filedata(file, mail.attachment.c_str());
        c.mime_type(file, "application/zip");
        c.mime_encoder(file, "base64");
    }
    // The parts become a multipart message. The handle, both lists and the MIME tree are freed
    // below whether or not the send succeeded.
    c.easy_setopt(curl, CURLOPT_MIMEPOST, mime);

    const CURLcode rc = c.easy_perform(curl);
    if (rc != CURLE_OK)
        WriteDebugLog(LOG_GUI, "SendDiagnosisMail", LOG_LEVEL_NOTICE, "mail to %s failed: %s", mail.to.c_str(),
                      c.easy_strerror(rc));
    c.mime_free(mime);
    c.slist_free_all(headers);
    c.slist_free_all(rcpt);
    c.easy_cleanup(curl);
    return ResultOf(rc);
}

void SetMailLibraryForTest(const char *name)
{
    std::lock_guard<std::mutex> lock(g_libraryMutex);
    // A null name restores the default library. The next mail loads the named library unless it is
    // the one already loaded.
    g_libraryName = name ? name : kDefaultMailLibrary;
}

QString MailResultText(int code)
{
    // An unknown code, or 0, gives an empty string.
    switch (code) {
    case kMailLibraryMissing:
        // Names the library currently set, which need not be the one a past load tried.
        return GetLangStr(kLibraryMissingTextId).arg(QString::fromLocal8Bit(MailLibraryName().c_str()));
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
