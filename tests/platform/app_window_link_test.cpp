// Window endpoints on Unix-domain sockets: two links on one folder stand for
// the driver and the application; messages, replies and copy data travel
// through the real sockets.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/app_window_link.h"

using tavimo::platform::AppWindowLink;
using tavimo::platform::MakeSocketAppWindowLink;
using tavimo::platform::WindowId;

namespace {

// One message as the handler received it: message number, the two parameters, and any copy data.
struct Got {
    unsigned msg;
    std::int64_t w, l;
    std::string data;
};

class AppWindowLinkTest : public ::testing::Test {
protected:
    // Both links use one folder, so the app side can find and reach the windows the driver side
    // creates there.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path().toStdString() + "/w";
        driver = MakeSocketAppWindowLink(folder);
        app = MakeSocketAppWindowLink(folder);
    }

    // A window of the driver that records what it gets and answers sends
    // with `answer` (none when it is -1).
    WindowId openRecordingWindow(std::int64_t answer = -1)
    {
        return driver->createWindow("QuorvaneComm", "PZN-Framehost",
                                    [this, answer](unsigned m, std::int64_t w, std::int64_t l, const std::string &d) {
                                        got.push_back({m, w, l, d});
                                        // replied records whether replyMessage was accepted, which
                                        // lets tests tell sent messages from posted ones.
                                        if (answer >= 0)
                                            replied.push_back(driver->replyMessage(answer));
                                        return true;
                                    });
    }

    // Dispatches the window while fn runs on another thread (a send waits for
    // the dispatching side).
    template <class F>
    void whileDispatching(WindowId w, F fn)
    {
        // sendMessage and copyData wait for the receiving side, so fn runs on a thread while this
        // thread keeps dispatching until it finishes.
        std::atomic<bool> done{false};
        std::thread t([&] {
            fn();
            done = true;
        });
        while (!done)
            driver->dispatchMessages(w);
        t.join();
        // One last pass picks up anything queued between the final loop pass and the thread
        // ending.
        driver->dispatchMessages(w);
    }

    QTemporaryDir dir;
    std::string folder;
    std::unique_ptr<AppWindowLink> driver, app;
    std::vector<Got> got;
    std::vector<bool> replied;
};

TEST_F(AppWindowLinkTest, FoundByClassAndTitlePostsArriveInOrder)
{
    const WindowId w = openRecordingWindow();
    ASSERT_NE(w, 0);
    EXPECT_GT(w, 0);
    EXPECT_LE(w, 0x7FFFFFFF); // travels in a 32-bit parameter
    EXPECT_EQ(app->findWindow("QuorvaneComm", "PZN-Framehost"), w);
    // An empty title matches any title of that class; a wrong class or a wrong title finds nothing
    // (0).
    EXPECT_EQ(app->findWindow("QuorvaneComm", ""), w);
    EXPECT_EQ(app->findWindow("QuorvaneComm", "another title"), 0);
    EXPECT_EQ(app->findWindow("Other", "PZN-Framehost"), 0);
    EXPECT_TRUE(app->isWindow(w));

    // Far more than a datagram queue holds, with values that need all 64 bits.
    const int n = 200;
    // Each w is negative and each l sets bits above 32, so any truncation or reordering shows in
    // the checks below.
    for (int i = 0; i < n; ++i)
        ASSERT_TRUE(app->postMessage(w, 0x593, -i, (std::int64_t(i) << 40) + 7)) << i;
    int handled = 0;
    // At most 100 rounds, so a lost message fails the size check instead of hanging; each round
    // adds the count that dispatchMessages returns.
    for (int round = 0; round < 100 && handled < n; ++round)
        handled += driver->dispatchMessages(w);
    ASSERT_EQ(got.size(), size_t(n));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(got[i].msg, 0x593u);
        EXPECT_EQ(got[i].w, -i);
        EXPECT_EQ(got[i].l, (std::int64_t(i) << 40) + 7);
    }
    // The queue is empty by now, so a further dispatch handles nothing.
    EXPECT_EQ(driver->dispatchMessages(w), 0);
}

TEST_F(AppWindowLinkTest, SendsGetTheHandlersReplyOrZero)
{
    const WindowId answering = openRecordingWindow(0xA1);
    std::int64_t reply = -1;
    bool ok = false;
    // The send blocks for up to 2000 ms until the handler replies; reply then holds the 0xA1 that
    // the handler passed to replyMessage.
    whileDispatching(answering, [&] { ok = app->sendMessage(answering, 0x630, 0x634, 0, 2000, &reply); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(reply, 0xA1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].w, 0x634);
    ASSERT_EQ(replied, std::vector<bool>{true});

    // A posted message cannot be answered.
    ASSERT_TRUE(app->postMessage(answering, 0x591, 1, 2));
    driver->dispatchMessages(answering);
    // Inside a posted message's handler replyMessage is refused, recorded here as the second
    // entry, false.
    EXPECT_EQ(replied, (std::vector<bool>{true, false}));

    // A handler that gives no answer: the sender sees 0 at once.
    driver->destroyWindow(answering);
    // This handler never calls replyMessage, yet the send still succeeds and reply comes back as
    // 0.
    const WindowId silent = openRecordingWindow();
    reply = -1;
    whileDispatching(silent, [&] { ok = app->sendMessage(silent, 0x591, 101, 0, 2000, &reply); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(reply, 0);
}

TEST_F(AppWindowLinkTest, ASendGivesUpAfterItsTimeOut)
{
    const WindowId w = openRecordingWindow(5); // never dispatched
    std::int64_t reply = -1;
    const auto t0 = std::chrono::steady_clock::now();
    // With no dispatching the 60 ms time-out runs out: the send returns false and reply is set to
    // 0.
    EXPECT_FALSE(app->sendMessage(w, 0x591, 20, 0, 60, &reply));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(reply, 0);
    // Together the bounds show the send waited about its time-out, neither returning at once nor
    // much later.
    EXPECT_GE(ms, 50);
    EXPECT_LT(ms, 1000);
}

TEST_F(AppWindowLinkTest, CopyDataArrivesWholeWithItsKind)
{
    const WindowId w = openRecordingWindow();
    // The length is given, so the embedded NUL and the tail after it belong to the string; all 17
    // bytes must arrive.
    const std::string text("-nfcstr ssid\0tail", 17);
    bool ok = false;
    whileDispatching(w, [&] { ok = app->copyData(w, 0, 3, text); });
    EXPECT_TRUE(ok);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, tavimo::platform::COPY_DATA_MSG);
    // copyData's third argument arrives as l, next to the COPY_DATA_MSG number.
    EXPECT_EQ(got[0].l, 3);
    EXPECT_EQ(got[0].data, text);
    // More than a message carries is refused, not cut.
    EXPECT_FALSE(app->copyData(w, 0, 0, std::string(64 * 1024, 'x')));
}

TEST_F(AppWindowLinkTest, AGoneWindowIsNoWindowAndLeavesNoFiles)
{
    const WindowId w = openRecordingWindow();
    // This post is still queued when the window goes, and it is never handled.
    ASSERT_TRUE(app->postMessage(w, 0x591, 1, 1));
    driver->destroyWindow(w);
    EXPECT_FALSE(app->isWindow(w));
    EXPECT_FALSE(app->postMessage(w, 0x591, 1, 1));
    std::int64_t reply = 9;
    // Sending to a gone window fails at once and still resets reply from 9 to 0.
    EXPECT_FALSE(app->sendMessage(w, 0x591, 1, 1, 50, &reply));
    EXPECT_EQ(reply, 0);
    EXPECT_EQ(app->findWindow("QuorvaneComm", ""), 0);
    // QDir::System is included because socket files are listed only with it; none of the window's
    // files remain.
    EXPECT_TRUE(QDir(QString::fromStdString(folder)).entryList(QDir::Files | QDir::System).isEmpty());

    // Ids outside what a window can be.
    for (WindowId bad : {WindowId(0), WindowId(-5), WindowId(1) << 40})
        EXPECT_FALSE(app->isWindow(bad)) << bad;
}

TEST_F(AppWindowLinkTest, EndpointsOfAnEndedProgramAreSkippedAndCleared)
{
    // A program that ended without closing: its files remain, nothing listens.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    // The name follows the "w" plus id pattern of a live endpoint (see the malformed-packet test).
    const std::string path = folder + "/w12345";
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // strncpy stops one byte short, so the zeroed last byte of sun_path always terminates the
    // path.
    std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
    // Closing the bound socket leaves its file in the folder with nothing listening, as a program
    // that ended without closing would leave it.
    close(fd);
    QFile info(QString::fromStdString(path + ".id"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    // 26 bytes: the class, a NUL, then the title.
    info.write(QByteArray("QuorvaneComm\0PZN-Framehost", 26));
    info.close();

    QDir d(QString::fromStdString(folder));
    ASSERT_EQ(d.entryList(QDir::Files | QDir::System).size(), 2);
    // The stale endpoint cannot be reached, so findWindow reports no window and removes both of
    // its files, as the next check shows.
    EXPECT_EQ(app->findWindow("QuorvaneComm", "PZN-Framehost"), 0);
    EXPECT_TRUE(d.entryList(QDir::Files | QDir::System).isEmpty()) << d.entryList().join(' ').toStdString();

    // A live window with the same class and title is found afterwards.
    const WindowId live = openRecordingWindow();
    EXPECT_EQ(app->findWindow("QuorvaneComm", "PZN-Framehost"), live);
}

TEST_F(AppWindowLinkTest, MalformedPacketsAreDroppedAndTheWindowGoesOn)
{
    const WindowId w = openRecordingWindow();
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const std::string path = folder + "/w" + std::to_string(w);
    std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)), 0);
    // A packet header as the link reads it: magic, kind, message number, data length, then the two
    // 64-bit parameters.
    struct {
        std::uint32_t magic, kind, msg, len;
        std::int64_t w, l;
    } h{0x4D575654, 1, 0x591, 0, 1, 2};
    const std::string shortPacket(10, '\x01');
    auto wrongMagic = h;
    wrongMagic.magic = 1;
    auto lyingLength = h;
    lyingLength.len = 4000; // says more than it carries
    auto reply = h;
    reply.kind = 3; // a reply nobody asked for
    // SOCK_SEQPACKET keeps each send a separate packet, so each bad one is judged on its own.
    send(fd, shortPacket.data(), shortPacket.size(), 0);
    send(fd, &wrongMagic, sizeof(h), 0);
    send(fd, &lyingLength, sizeof(h), 0);
    send(fd, &reply, sizeof(h), 0);
    send(fd, &h, sizeof(h), 0);
    close(fd);
    // Several rounds make sure every queued packet is read; only the good one reaches the handler.
    for (int i = 0; i < 5; ++i)
        driver->dispatchMessages(w);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].w, 1);
    EXPECT_EQ(got[0].l, 2);
    // The window still takes posts after dropping the bad packets.
    ASSERT_TRUE(app->postMessage(w, 0x591, 3, 4));
    driver->dispatchMessages(w);
    EXPECT_EQ(got.size(), 2u);
}

TEST_F(AppWindowLinkTest, AWindowThatDoesNotReadNeverHoldsUpThePoster)
{
    const WindowId w = openRecordingWindow();
    int posted = 0;
    // Posts until postMessage fails, which happens once the socket buffer is full; the cap of a
    // million ends the loop if it never fills.
    while (posted < 1000000 && app->postMessage(w, 0x593, posted, 0))
        ++posted;
    EXPECT_LT(posted, 1000000) << "the socket buffer never filled";
    // Full: a post fails at once rather than waiting for the reader (a wait
    // would last as long as the window does not read, here for ever).
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(app->postMessage(w, 0x593, -2, 0));
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    // 100 refused posts must finish well within 5000 ms, so a full buffer never makes postMessage
    // block.
    EXPECT_LT(ms, 5000);
    // What was queued is still delivered, in order.
    int handled = 0, round = 0;
    // Drains in at most 100000 rounds; the first and last w values (0 and posted-1) show the order
    // was kept.
    while (handled < posted && round++ < 100000)
        handled += driver->dispatchMessages(w);
    ASSERT_EQ(handled, posted);
    EXPECT_EQ(got.front().w, 0);
    EXPECT_EQ(got.back().w, posted - 1);
    // Once drained, the queue has room again.
    EXPECT_TRUE(app->postMessage(w, 0x593, -1, 0));
}

TEST_F(AppWindowLinkTest, APeerOfAnotherUserIsRefused)
{
    // Only root can switch the child process to another user.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs to run a process as another user";
    const WindowId w = openRecordingWindow();
    // Open the way for the other user; the peer check alone stands.
    chmod(dir.path().toLocal8Bit().constData(), 0711);
    chmod(folder.c_str(), 0711);
    const std::string path = folder + "/w" + std::to_string(w);
    chmod(path.c_str(), 0666);
    const pid_t child = fork();
    if (child == 0) {
        // The group changes before the user, because after setuid the child can no longer change
        // its group.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof(a.sun_path) - 1);
        const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
        if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0)
            _exit(3);
        struct {
            std::uint32_t magic, kind, msg, len;
            std::int64_t w, l;
        } h{0x4D575654, 1, 0x591, 0, 100, 1};
        // Distinct exit codes tell the parent which step failed; 0 means the packet was sent in
        // full.
        _exit(send(fd, &h, sizeof(h), 0) == sizeof(h) ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    // The child got through to the socket, so an empty record below comes from the link refusing
    // the peer.
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not reach the socket at all";
    for (int i = 0; i < 3; ++i)
        driver->dispatchMessages(w);
    EXPECT_TRUE(got.empty());
}

} // namespace
