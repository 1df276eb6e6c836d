#include "foundation/user_notice.h"

#include <QFileInfo>
#include <algorithm>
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

// A refused lang.dat leaves no text to say so in: its notice has words of
// its own, in English.
QString LangDatRefusalText(const UserNotice &notice)
{
    if (notice.args.isEmpty() || QFileInfo(notice.args[0]).fileName() != QLatin1String("lang.dat"))
        return QString();
    switch (notice.textId) {
    case kStrFileNotUsable:
        return QStringLiteral("The language file %1 is not a regular file (it is a folder, a FIFO, a device or a "
                              "socket) and was not read: the program has no texts for its windows.");
    case kStrFileTooLarge:
        return QStringLiteral("The language file %1 holds %2 bytes, more than the %3 it may hold, and was not read: "
                              "the program has no texts for its windows.");
    case kStrFileUnreadable:
        return QStringLiteral("The language file %1 could not be read (%2): the program has no texts for its windows.");
    default: return QString();
    }
}

// The longest folder part among the absolute paths of the notices' values.
int LongestFolder(const std::vector<UserNotice> &notices)
{
    int longest = 0;
    for (const UserNotice &n : notices)
        for (const QString &a : n.args)
            if (a.startsWith(QLatin1Char('/')))
                longest = std::max(longest, int(a.lastIndexOf(QLatin1Char('/'))));
    return longest;
}

QString JoinedText(const std::vector<UserNotice> &notices, int keep)
{
    QStringList texts;
    for (UserNotice n : notices) {
        for (QString &a : n.args)
            if (a.startsWith(QLatin1Char('/')))
                a = ShortenedPath(a, keep);
        texts << UserNoticeText(n);
    }
    return texts.join(QLatin1Char('\n'));
}

} // namespace

QString UserNoticeText(const UserNotice &notice)
{
    QString text = GetLangStr(notice.textId);
    if (text.isEmpty() || text == QLatin1String("0"))
        text = LangDatRefusalText(notice);
    if (text.isEmpty())
        return notice.args.join(QStringLiteral(": "));
    return FillMarkers(text, notice.args);
}

QString ShortenedPath(const QString &path, int keep)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= keep)
        return path;
    keep = std::max(keep, 0);
    // More of the start, which says whose and which folder it is.
    const int head = (keep + 1) / 2;
    return path.left(head) + QChar(0x2026) + path.mid(slash - (keep - head));
}

QString UserNoticesText(const std::vector<UserNotice> &notices, const std::function<bool(const QString &)> &fits)
{
    // The most of each folder that still fits. A text that no shortening
    // makes fit keeps its paths whole: cutting them would only lose more.
    int low = 0, high = LongestFolder(notices);
    const QString whole = JoinedText(notices, high);
    if (fits(whole) || !fits(JoinedText(notices, 0)))
        return whole;
    while (low < high) {
        const int mid = low + (high - low + 1) / 2;
        if (fits(JoinedText(notices, mid)))
            low = mid;
        else
            high = mid - 1;
    }
    return JoinedText(notices, low);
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
