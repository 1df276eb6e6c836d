#include "foundation/user_notice.h"

#include <cstdio>
#include <mutex>

#include "foundation/debug_log.h"
#include "foundation/lang_text.h"

namespace {

std::mutex g_noticeLock;
UserNoticeSink g_sink;
std::vector<UserNotice> g_kept;
constexpr size_t kKeptNotices = 32;

} // namespace

void NoticeToUser(const std::string &consoleText, int textId, const QStringList &args)
{
    std::fprintf(stderr, "tavimo: %s\n", consoleText.c_str());
    std::fflush(stderr);
    WriteDebugLog(LOG_GUI, "NoticeToUser", LOG_LEVEL_WARNING, "%s", consoleText.c_str());
    UserNoticeSink sink;
    {
        std::lock_guard<std::mutex> g(g_noticeLock);
        if (!g_sink) {
            // Without a shell to show them (no tray), they are on stderr and
            // in the log; only the latest few wait.
            if (g_kept.size() >= kKeptNotices)
                g_kept.erase(g_kept.begin());
            g_kept.push_back({textId, args});
            return;
        }
        sink = g_sink;
    }
    sink({{textId, args}});
}

void SetUserNoticeSink(UserNoticeSink sink)
{
    std::vector<UserNotice> kept;
    {
        std::lock_guard<std::mutex> g(g_noticeLock);
        g_sink = sink;
        if (sink)
            kept.swap(g_kept);
    }
    if (sink && !kept.empty())
        sink(kept);
}

namespace {

// Every marker %1..%99 that has an argument is filled, in one pass over the
// text: a path holding "%1" stays as it is, and a notice may carry more
// arguments than QString::arg takes at once.
QString FillMarkers(const QString &text, const QStringList &args)
{
    auto digit = [&text](int at) {
        return at < text.size() && text[at] >= QLatin1Char('0') && text[at] <= QLatin1Char('9')
                   ? text[at].unicode() - '0'
                   : -1;
    };
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        // Markers have one or two digits, as QString::arg reads them.
        int n = text[i] == QLatin1Char('%') ? digit(i + 1) : -1;
        int length = 2;
        if (n >= 0 && digit(i + 2) >= 0) {
            n = n * 10 + digit(i + 2);
            length = 3;
        }
        if (n >= 1 && n <= args.size()) {
            out += args[n - 1];
            i += length - 1;
            continue;
        }
        out += text[i];
    }
    return out;
}

} // namespace

QString UserNoticeText(const UserNotice &notice)
{
    QString text = GetLangStr(notice.textId);
    if (text.isEmpty() || text == QLatin1String("0"))
        return notice.args.join(QStringLiteral(": "));
    return FillMarkers(text, notice.args);
}

std::vector<UserNotice> KeptUserNotices()
{
    std::lock_guard<std::mutex> g(g_noticeLock);
    return g_kept;
}

void ClearKeptUserNotices()
{
    std::lock_guard<std::mutex> g(g_noticeLock);
    g_kept.clear();
}
