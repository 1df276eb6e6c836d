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

// The texts of notices shown together, each a paragraph of its own (a blank
// line between them), with the absolute paths among their values whole when
// fits() takes that text. Else the paths are shortened, every one to at most
// the same length, and the longest such text fits() takes is returned (a
// text that fits at one length may not at a shorter one: wrapping moves), or
// the shortest when it takes none. Where the paths have more than 64 lengths
// between them (names by the hundred), the lengths are halved instead, and
// the 8 just above the one found tried too: fits() is asked about 20 times,
// not hundreds.
QString UserNoticesText(const std::vector<UserNotice> &notices, const std::function<bool(const QString &)> &fits);
// path whole when it has at most keep characters; else the longest form of
// it, of at most keep characters, that leaves whole folder names out of the
// middle of its folder part ("/home/wang/…/PZNDriver/projector.dat"), the
// one keeping more of its start among equally long ones; the shortest form
// ("/…/projector.dat") when none is that short. The first name and the
// last stay whole, and no name is ever cut.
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
