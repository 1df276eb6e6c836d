#include "foundation/user_notice.h"

#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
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

// A path split where names may leave it: the folder names (an absolute
// path's first is the empty name before its root slash) and "/" + the last
// name, which always stays.
struct PathNames {
    QStringList folders;
    QString last;
};

PathNames SplitPath(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return {{}, path};
    return {path.left(slash).split(QLatin1Char('/')), path.mid(slash)};
}

// A form keeps the first `head` folder names and the last `tail`, and leaves
// at least one between them out. However many names a path has, the forms
// tried keep at most this many at each end: enough for any path a person
// reads, and the search stays small for a path of thousands of names.
constexpr int kMostKeptAtAnEnd = 32;

struct PathForm {
    int length;
    int head;
    int tail;
};

// The forms of a path, longest first; among equally long ones, the one that
// keeps more of the start (which says whose folder it is) first.
std::vector<PathForm> PathForms(const PathNames &p)
{
    const int n = p.folders.size();
    std::vector<int> prefix(n + 1, 0); // characters of the first i names with their slashes
    for (int i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + p.folders[i].size() + (i > 0 ? 1 : 0);
    std::vector<PathForm> forms;
    for (int head = 1; head < n && head <= kMostKeptAtAnEnd; ++head)
        for (int tail = 0; head + tail < n && tail <= kMostKeptAtAnEnd; ++tail) {
            // the head names, "/…", "/" + each tail name, the last name
            const int tailChars = prefix[n] - prefix[n - tail];
            forms.push_back({prefix[head] + 2 + tailChars + int(p.last.size()), head, tail});
        }
    std::sort(forms.begin(), forms.end(), [](const PathForm &x, const PathForm &y) {
        return x.length != y.length ? x.length > y.length : x.head > y.head;
    });
    return forms;
}

QString FormText(const PathNames &p, const PathForm &f)
{
    const int n = p.folders.size();
    QString out = QStringList(p.folders.mid(0, f.head)).join(QLatin1Char('/')) + QStringLiteral("/\u2026");
    for (int i = n - f.tail; i < n; ++i)
        out += QLatin1Char('/') + p.folders[i];
    return out + p.last;
}

bool IsAbsolutePath(const QString &value)
{
    return value.startsWith(QLatin1Char('/'));
}

// Up to this many lengths, every one is tried; past it (a path of very many
// or very long names) they are halved, and this many above the length found
// are tried too.
constexpr size_t kEveryLengthTried = 64;
constexpr size_t kTriedAboveTheHalving = 8;

// The notices' texts with every absolute path among their values at most
// keep characters long (shortened as ShortenedPath does).
QString JoinedText(const std::vector<UserNotice> &notices, int keep)
{
    QStringList texts;
    for (UserNotice n : notices) {
        for (QString &a : n.args)
            if (IsAbsolutePath(a))
                a = ShortenedPath(a, keep);
        texts << UserNoticeText(n);
    }
    // A blank line between notices: each reads as a paragraph of its own.
    return texts.join(QStringLiteral("\n\n"));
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
    if (path.size() <= keep)
        return path;
    const PathNames names = SplitPath(path);
    const std::vector<PathForm> forms = PathForms(names);
    if (forms.empty())
        return path;
    for (const PathForm &f : forms)
        if (f.length <= keep)
            return FormText(names, f);
    // The shortest: the root, an ellipsis and the last name. Among equally
    // short forms the sort put the one keeping more of the start first.
    const auto shortest =
        std::find_if(forms.begin(), forms.end(), [&](const PathForm &f) { return f.length == forms.back().length; });
    return FormText(names, *shortest);
}

QString UserNoticesText(const std::vector<UserNotice> &notices, const std::function<bool(const QString &)> &fits)
{
    // Every length a path can be shortened to, longest first.
    std::vector<int> lengths;
    for (const UserNotice &n : notices)
        for (const QString &a : n.args)
            if (IsAbsolutePath(a)) {
                lengths.push_back(a.size());
                for (const PathForm &f : PathForms(SplitPath(a)))
                    lengths.push_back(f.length);
            }
    std::sort(lengths.begin(), lengths.end(), std::greater<int>());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    const QString whole = JoinedText(notices, INT_MAX);
    if (fits(whole))
        return whole;
    if (lengths.size() <= kEveryLengthTried) {
        // Whether a text fits is not monotonic in these (a shorter path can
        // wrap into more lines), so each is tried in turn rather than halved.
        QString tried = whole;
        for (const int keep : lengths) {
            const QString text = JoinedText(notices, keep);
            if (text == tried)
                continue;
            tried = text;
            if (fits(text))
                return text;
        }
        return JoinedText(notices, 0);
    }
    // A path of many long names has hundreds of forms, and trying each
    // would keep the caller busy for seconds: the lengths are halved to the
    // longest that fits as though fitting were monotonic, then the few just
    // above it are tried, where wrapping that moved can make a longer text
    // fit after all.
    size_t low = 0, high = lengths.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (fits(JoinedText(notices, lengths[mid])))
            high = mid;
        else
            low = mid + 1;
    }
    for (size_t i = high > kTriedAboveTheHalving ? high - kTriedAboveTheHalving : 0; i < high; ++i) {
        const QString text = JoinedText(notices, lengths[i]);
        if (fits(text))
            return text;
    }
    return JoinedText(notices, high < lengths.size() ? lengths[high] : 0);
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
