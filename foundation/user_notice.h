// Problems the user must hear of (a settings file that was damaged or could
// not be read, a save that failed): said on stderr and in the log at once,
// and shown in the shell's pop-up once the shell has installed a way to show
// them. Notices raised before that are kept and handed over then.
#pragma once

#include <QStringList>
#include <functional>
#include <string>
#include <vector>

// One notice for the user interface: the lang.dat text of textId with its
// %1, %2, ... filled from args. The text is looked up by the receiver, on
// its own thread, never where the notice is raised (a reader of lang.dat may
// raise one).
struct UserNotice {
    int textId;
    QStringList args;
};

// Says consoleText on stderr and in the log (channel 0), and hands the
// notice to the sink, or keeps it until one is installed. Any thread.
void NoticeToUser(const std::string &consoleText, int textId, const QStringList &args);

// Installs the receiver of notices (empty: none), handing it the kept ones
// at once. It is called on the raising thread and must only queue its work.
using UserNoticeSink = std::function<void(const std::vector<UserNotice> &)>;
void SetUserNoticeSink(UserNoticeSink sink);

// The lang.dat text of a notice with its arguments filled in (looks lang.dat
// up: not inside a reader of it).
QString UserNoticeText(const UserNotice &notice);

// The texts of notices shown together, one to a line, with every absolute
// path among their values shortened in the middle of its folder part just
// enough that fits() takes the whole text; the files' names stay whole. The
// paths stay whole when no shortening makes the text fit.
QString UserNoticesText(const std::vector<UserNotice> &notices, const std::function<bool(const QString &)> &fits);
// path with its folder part cut to keep characters, more from its start
// than from its end, the cut marked by an ellipsis: "/home/an…/cfg/x.dat".
QString ShortenedPath(const QString &path, int keep);

// The notices kept while no sink is installed (tests).
std::vector<UserNotice> KeptUserNotices();
void ClearKeptUserNotices();

// The lang.dat texts of the notices.
constexpr int kStrFileNotUsable = 960;     // %1 the file, which is no regular file
constexpr int kStrConfigDamaged = 961;     // %1 the file, %2 the folder with the copy
constexpr int kStrSaveFailed = 962;        // %1 the file, %2 the system's reason
constexpr int kStrDefaultCopyFailed = 963; // %1 the folder, %2 the system's reason
constexpr int kStrFileTooLarge = 964;      // %1 the file, %2 its size in bytes, %3 its limit in bytes
constexpr int kStrFileUnreadable = 965;    // %1 the file, %2 the system's reason
constexpr int kStrSaveTooLarge = 966;      // %1 the file, %2 the bytes to be written, %3 its limit in bytes
// %1 the configuration folder, %2 the folder with the replaced files, %3 the
// number of calibrations and presets carried over, %4 the number not carried
// (cut short, or holding values no board gives)
constexpr int kStrConfigReplaced = 7001;
