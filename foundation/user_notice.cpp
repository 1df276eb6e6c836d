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

QString UserNoticeText(const UserNotice &notice)
{
    QString text = GetLangStr(notice.textId);
    if (text.isEmpty() || text == QLatin1String("0"))
        return notice.args.join(QStringLiteral(": "));
    // One pass over the place markers: a path holding "%1" stays as it is.
    switch (notice.args.size()) {
    case 0: return text;
    case 1: return text.arg(notice.args[0]);
    case 2: return text.arg(notice.args[0], notice.args[1]);
    default: return text.arg(notice.args[0], notice.args[1], notice.args[2]);
    }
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
