// The online updater against a loopback HTTP server: offers, declined and
// missing updates, the MD5 and signature checks, time-outs, redirects and a
// hostile package name; and one whole update that starts the new program.
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

#include "app/gui_globals.h"
#include "app/start_stop.h"
#include "factory/pzn_update.h"
#include "factory/update_install.h"
#include "factory/update_rig.h"
#include "foundation/client_update.h"
#include "foundation/config_access.h"
#include "foundation/debug_log.h"
#include "foundation/driver_version.h"
#include "foundation/lang_text.h"
#include "platform/instance_lock.h"
#include "platform/process_launcher.h"
#include "support/fake_clock.h"
#include "support/loopback_http.h"
#include "support/recording_message_boxes.h"

namespace {

using tavimo::platform::MessageBoxService;
using tavimo::test::EventsUntil;
using tavimo::test::LoopbackHttp;
using tavimo::test::ReadAll;
using tavimo::test::UpdateRig;

const QString kName = QStringLiteral("tavimo-3.99.tar.gz");

class Updater : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.setClientXml(http.base() + "/svc", QStringLiteral("3.00.00.00"));
        savedBox = g_gui_updateMsgBox;
        g_gui_updateMsgBox = nullptr;
        delete g_updateInstaller.data();
        boxes.answer = MessageBoxService::Yes;
        g_gui_bToolDlgOpen = 1;
        UpdateInstaller::SetEndHook([this] { ++ended; });
        package = rig.placePackage(rig.goodEntries("new program", "[COMMON]\nversion=new\n"));
        QFile::remove(rig.download + "/" + kUpdatePackageFile);
        QFile::remove(rig.download + "/UpdateConfig.xml");
    }
    void TearDown() override
    {
        updater.reset();
        UpdateInstaller::SetEndHook({});
        if (g_updateInstaller) {
            const qint64 pid = g_updateInstaller->programPid();
            if (pid > 0 && tavimo::platform::ProcessRunning(pid)) {
                ::kill(static_cast<pid_t>(pid), SIGKILL);
                EventsUntil([pid] { return !tavimo::platform::ProcessRunning(pid); });
            }
            delete g_updateInstaller.data();
        }
        // A rolled-back installation takes the lock again, in a folder of
        // this test.
        tavimo::platform::service<tavimo::platform::InstanceLock>().release();
        g_gui_updateMsgBox = savedBox;
        g_gui_bToolDlgOpen = 0;
    }

    // The service offers version with the package (its MD5 unless given) and
    // a signature of it by the rig's publisher (unless given); the
    // description is signed by the publisher.
    void offer(const QString &version, const QString &name = kName, QByteArray md5 = QByteArray(),
               QByteArray signature = QByteArray())
    {
        if (md5.isNull())
            md5 = tavimo::test::Md5Hex(package).toUpper();
        if (signature.isNull())
            signature = rig.publisher.sign(package);
        describe("/svc/UpdateConfig.xml",
                 UpdateRig::serverXml(version, name, QString::fromLatin1(md5), http.base() + "/pkg"));
        http.set("/pkg/" + name, package);
        http.set("/pkg/" + name + ".sig", signature);
    }
    // Serves a description at path with its signature beside it.
    void describe(const QString &path, const QByteArray &xml)
    {
        http.set(path, xml);
        http.set(path + ".sig", rig.publisher.sign(xml));
    }
    void setUserConfig(const QByteArray &updateSection)
    {
        tavimo::test::WriteAll(rig.cfg + "/serverconfig.dat",
                               "[UPDATE]\npublickey=" + rig.publisher.publicKeyHex() + "\n" + updateSection);
    }
    QPushButton *cancelButton() const { return updater->progressDialog()->findChild<QPushButton *>(); }

    void start() { updater = std::make_unique<PznUpdate>(); }
    bool checkEnded()
    {
        return EventsUntil([] { return g_gui_bToolDlgOpen.load() == 0; });
    }

    QStringList texts() const
    {
        QStringList t;
        for (const auto &b : boxes.shown)
            t << b.text;
        return t;
    }
    QString packagePath() const { return rig.download + "/" + kUpdatePackageFile; }
    bool programUntouched() const { return ReadAll(rig.prog + "/tavimo") == "old program"; }

    UpdateRig rig;
    LoopbackHttp http;
    tavimo::test::RecordingMessageBoxes boxes;
    std::unique_ptr<PznUpdate> updater;
    QMessageBox *savedBox = nullptr;
    QByteArray package;
    int ended = 0;
};

TEST_F(Updater, NoNewerVersionIsSaidAndNothingIsFetched)
{
    struct Case {
        const char *offered;
    } cases[] = {{"3.00.00.00"}, {"3.0"}, {"2.99.99"}, {"3.00.00.00.0"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.offered);
        boxes.shown.clear();
        offer(QString::fromLatin1(c.offered));
        start();
        ASSERT_TRUE(checkEnded());
        EXPECT_EQ(texts(), QStringList{GetLangStr(412)});
        EXPECT_EQ(http.count("/pkg/" + kName), 0);
        g_gui_bToolDlgOpen = 1;
    }
}

// The offer goes through the shared update box; No ends the check.
TEST_F(Updater, ADeclinedOfferFetchesNothing)
{
    QMessageBox box;
    g_gui_updateMsgBox = &box;
    QString shownText;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        if (box.isVisible()) {
            shownText = box.text();
            box.button(QMessageBox::No)->click();
        }
    });
    answer.start(10);
    offer(QStringLiteral("3.1"));
    start();
    ASSERT_TRUE(checkEnded());
    EXPECT_EQ(shownText, GetLangStr(401) + "3.1");
    EXPECT_EQ(box.informativeText(), GetLangStr(402));
    EXPECT_EQ(http.count("/svc/UpdateConfig.xml"), 1);
    EXPECT_EQ(http.count("/pkg/" + kName), 0);
    EXPECT_TRUE(boxes.shown.empty());
}

// A package whose MD5 never matches is fetched three times, then refused
// and removed.
TEST_F(Updater, ThreeMd5FailuresEndTheRun)
{
    offer(QStringLiteral("3.1"), kName, "0123456789abcdef0123456789abcdef");
    start();
    ASSERT_TRUE(checkEnded());
    EXPECT_EQ(http.count("/pkg/" + kName), 3) << http.requests().join(' ').toStdString();
    EXPECT_EQ(http.count("/pkg/" + kName + ".sig"), 0);
    EXPECT_EQ(updater->md5Failures(), 3);
    const QStringList expected = {GetLangStr(401) + "3.1\n" + GetLangStr(402), GetLangStr(411), GetLangStr(411),
                                  GetLangStr(410)};
    EXPECT_EQ(texts(), expected);
    EXPECT_FALSE(QFileInfo::exists(packagePath()));
    EXPECT_FALSE(g_updateInstaller);
}

// MD5 text in another case or with blanks around still matches.
TEST_F(Updater, TheMd5TextIgnoresCaseAndBlanks)
{
    offer(QStringLiteral("3.1"), kName, "  " + tavimo::test::Md5Hex(package).toLower() + "\n ", "bad");
    start();
    ASSERT_TRUE(checkEnded());
    EXPECT_EQ(http.count("/pkg/" + kName), 1);
    EXPECT_EQ(http.count("/pkg/" + kName + ".sig"), 1);
}

// Whatever is wrong with the signature, the package is deleted and nothing
// is unpacked or installed.
TEST_F(Updater, APackageWithoutAGoodSignatureIsDeleted)
{
    tavimo::test::TestPublisher stranger;
    QByteArray flipped = rig.publisher.sign(package);
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    struct Case {
        const char *what;
        QByteArray signature;
        bool served;
    } cases[] = {
        {"signed by another key", stranger.sign(package), true},
        {"a changed signature", flipped, true},
        {"signed over other content", rig.publisher.sign(package + "x"), true},
        {"a signature cut short", rig.publisher.sign(package).left(63), true},
        {"no signature on the service", QByteArray(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        offer(QStringLiteral("3.1"), kName, QByteArray(), c.signature);
        if (!c.served)
            http.set("/pkg/" + kName + ".sig", LoopbackHttp::Response{404, "gone", {}, LoopbackHttp::Mode::Answer});
        start();
        ASSERT_TRUE(checkEnded());
        ASSERT_FALSE(texts().isEmpty());
        EXPECT_EQ(texts().last(), GetLangStr(410));
        EXPECT_FALSE(QFileInfo::exists(packagePath()));
        EXPECT_FALSE(QFileInfo::exists(rig.download + "/" + kUpdateSignatureFile));
        EXPECT_FALSE(QFileInfo::exists(rig.download + "/" + kUpdateStagingFolder));
        EXPECT_FALSE(g_updateInstaller);
        EXPECT_TRUE(programUntouched());
        g_gui_bToolDlgOpen = 1;
    }
}

// A server that takes the request and never answers: the 5 s time-out ends
// the transfer (the connection is closed) and removes what was begun.
TEST_F(Updater, AServerThatNeverAnswersTimesOut)
{
    http.set("/svc/UpdateConfig.xml", LoopbackHttp::Response{200, "", {}, LoopbackHttp::Mode::Silent});
    start();
    ASSERT_TRUE(EventsUntil([&] { return http.count("/svc/UpdateConfig.xml") == 1; }));
    EXPECT_TRUE(updater->connectTimer()->isActive());
    EXPECT_EQ(updater->connectTimer()->interval(), PznUpdate::kConnectTimeOutMs);
    updater->connectTimer()->start(0); // its time has come
    ASSERT_TRUE(checkEnded());
    EXPECT_EQ(texts(), QStringList{GetLangStr(416)});
    EXPECT_TRUE(EventsUntil([&] { return http.dropped() == 1; }));
    EXPECT_FALSE(QFileInfo::exists(rig.download + "/UpdateConfig.xml"));
}

// A download that stops half-way: the 60 s time-out ends it, and the part
// received is not kept.
TEST_F(Updater, AStalledDownloadTimesOut)
{
    offer(QStringLiteral("3.1"));
    package = QByteArray(256 * 1024, 'p');
    http.set("/pkg/" + kName, LoopbackHttp::Response{200, package, {}, LoopbackHttp::Mode::Stall});
    start();
    // Armed by the package's progress, not the description's.
    ASSERT_TRUE(EventsUntil([&] { return http.count("/pkg/" + kName) == 1 && updater->timeoutTimer()->isActive(); }))
        << http.requests().join(' ').toStdString() << texts().join('|').toStdString();
    EXPECT_EQ(updater->timeoutTimer()->interval(), PznUpdate::kTimeOutMs);
    // The stall begins once the half the server sent is in: a chunk of it
    // still arriving would arm the time-out again.
    ASSERT_TRUE(EventsUntil([&] { return updater->bytesReceived() == package.size() / 2; }))
        << updater->bytesReceived();
    updater->timeoutTimer()->start(0);
    ASSERT_TRUE(checkEnded());
    EXPECT_EQ(texts().last(), GetLangStr(415));
    EXPECT_TRUE(EventsUntil([&] { return http.dropped() == 1; }));
    EXPECT_FALSE(QFileInfo::exists(packagePath()));
    EXPECT_FALSE(g_updateInstaller);
}

// Cancelling the package's progress ends the transfer at once: the
// connection is closed, what arrived is removed and the run ends with the
// cancel message.
TEST_F(Updater, ACancelledDownloadEndsTheRun)
{
    offer(QStringLiteral("3.1"));
    http.set("/pkg/" + kName, LoopbackHttp::Response{200, package, {}, LoopbackHttp::Mode::Stall});
    start();
    ASSERT_TRUE(EventsUntil([&] { return http.count("/pkg/" + kName) == 1 && updater->timeoutTimer()->isActive(); }));
    ASSERT_TRUE(EventsUntil([&] { return updater->bytesReceived() == package.size() / 2; }))
        << updater->bytesReceived();
    ASSERT_TRUE(QFileInfo::exists(packagePath()));
    ASSERT_NE(cancelButton(), nullptr);
    cancelButton()->click();
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    EXPECT_FALSE(QFileInfo::exists(packagePath()));
    EXPECT_FALSE(updater->timeoutTimer()->isActive());
    EXPECT_TRUE(EventsUntil([&] { return http.dropped() == 1; }));
    EXPECT_EQ(texts(), (QStringList{GetLangStr(401) + "3.1\n" + GetLangStr(402), GetLangStr(411)}));
    EXPECT_EQ(http.count("/pkg/" + kName), 1);
    EXPECT_FALSE(QFileInfo::exists(packagePath()));
    EXPECT_FALSE(g_updateInstaller);
}

// A server that sends a byte now and then re-arms the stall time-out with
// each one. Cancel still ends such a transfer at once, in either phase.
TEST_F(Updater, ATrickleEndsAtOnceOnCancel)
{
    // 4000 bytes at one per 50 ms: 200 s if nothing ended it.
    const QByteArray slow(4000, 'x');
    const LoopbackHttp::Response trickle{200, slow, {}, LoopbackHttp::Mode::Trickle, 50};
    struct Case {
        const char *what;
        QString path;
        QStringList expected;
        QString removed;
    } cases[] = {
        {"the description", "/svc/UpdateConfig.xml", {GetLangStr(411)}, rig.download + "/UpdateConfig.xml"},
        {"the package", "/pkg/" + kName, {GetLangStr(401) + "3.1\n" + GetLangStr(402), GetLangStr(411)}, packagePath()},
    };
    int dropped = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        offer(QStringLiteral("3.1"));
        http.set(c.path, trickle);
        const int asked = http.count(c.path);
        start();
        ASSERT_TRUE(EventsUntil([&] { return http.count(c.path) == asked + 1 && updater->bytesReceived() > 0; }));
        ASSERT_NE(cancelButton(), nullptr);
        QElapsedTimer ended;
        ended.start();
        cancelButton()->click();
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0) << "the tool flag is clear at once";
        ASSERT_TRUE(EventsUntil([&] { return http.dropped() == dropped + 1; })) << "the connection is closed";
        // Far below the trickle's 200 s, and generous for a loaded machine.
        EXPECT_LT(ended.elapsed(), 20000);
        ++dropped;
        EXPECT_EQ(texts(), c.expected);
        EXPECT_FALSE(QFileInfo::exists(c.removed));
        EXPECT_FALSE(g_updateInstaller);
        g_gui_bToolDlgOpen = 1;
    }
}

// A whole run has a limit beside the stall time-out: a trickling transfer
// ends when the run's time is up (UPDATE/deadline seconds, 1800 when not
// set), on the clock the program measures intervals with.
TEST_F(Updater, ATricklingRunEndsAtItsDeadline)
{
    const LoopbackHttp::Response trickle{200, QByteArray(100000, 'x'), {}, LoopbackHttp::Mode::Trickle, 20};
    struct Case {
        const char *what;
        QByteArray setting;
        QString path;
        qint64 limitMs;
        QStringList before;
        QString removed;
    } cases[] = {
        {"a description, by default", "", "/svc/UpdateConfig.xml", 1800000, {}, rig.download + "/UpdateConfig.xml"},
        {"a description, as set",
         "deadline=5\n",
         "/svc/UpdateConfig.xml",
         5000,
         {},
         rig.download + "/UpdateConfig.xml"},
        {"a package, as set",
         "deadline=5\n",
         "/pkg/" + kName,
         5000,
         {GetLangStr(401) + "3.1\n" + GetLangStr(402)},
         packagePath()},
    };
    int dropped = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tavimo::test::FakeClock clock;
        boxes.shown.clear();
        setUserConfig(c.setting);
        EXPECT_EQ(PznUpdate::RunDeadlineMs(), c.limitMs);
        offer(QStringLiteral("3.1"));
        http.set(c.path, trickle);
        const int asked = http.count(c.path);
        start();
        ASSERT_TRUE(EventsUntil([&] { return http.count(c.path) == asked + 1 && updater->bytesReceived() > 0; }));
        // Just short of the limit the trickle goes on, re-arming the stall
        // time-out with every byte.
        clock.advance(c.limitMs - 1);
        const qint64 got = updater->bytesReceived();
        ASSERT_TRUE(EventsUntil([&] { return updater->bytesReceived() >= got + 2; }));
        EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
        EXPECT_TRUE(updater->timeoutTimer()->isActive());
        clock.advance(1);
        ASSERT_TRUE(checkEnded());
        ASSERT_TRUE(EventsUntil([&] { return http.dropped() == dropped + 1; })) << "the connection is closed";
        ++dropped;
        EXPECT_EQ(texts(), QStringList(c.before) << GetLangStr(8507).arg(c.limitMs / 1000));
        EXPECT_FALSE(updater->timeoutTimer()->isActive());
        EXPECT_FALSE(QFileInfo::exists(c.removed));
        EXPECT_FALSE(g_updateInstaller);
        updater.reset();
        g_gui_bToolDlgOpen = 1;
    }
}

// A deadline set to what is no positive number of seconds runs on the default,
// and the log names the value and the default; one over a day is cut to a day.
TEST_F(Updater, AnUnusableDeadlineIsLoggedAndTheDefaultUsed)
{
    // The run's log files, read and then removed so that each case reads its own.
    auto takeLog = [this] {
        FlushDebugLog();
        CloseLogFiles();
        QByteArray all;
        QDirIterator it(QString::fromStdString(rig.folders.root()), {QStringLiteral("debug_gui.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            all += ReadAll(path);
            QFile::remove(path);
        }
        ResetLogRun();
        return all;
    };
    struct Case {
        QByteArray setting;
        qint64 limitMs;
        QByteArray logged; // empty: nothing about the deadline is logged
    } cases[] = {
        {"", 1800000, ""},
        {"deadline=30\n", 30000, ""},
        {"deadline=86400\n", 86400000, ""},
        {"deadline=100000\n", 86400000, ""},
        // Too large for an int is still over a day.
        {"deadline=99999999999\n", 86400000, ""},
        {"deadline=+000123456789012345678901234567890\n", 86400000, ""},
        {"deadline=0\n", 1800000, "UPDATE/deadline \"0\" is not a positive number of seconds; 1800 s are used"},
        {"deadline=-5\n", 1800000, "UPDATE/deadline \"-5\" is not a positive number of seconds; 1800 s are used"},
        // The value that reads as "missing" elsewhere is still a value set.
        {"deadline=-100\n", 1800000, "UPDATE/deadline \"-100\" is not a positive number of seconds; 1800 s are used"},
        {"deadline=half an hour\n", 1800000,
         "UPDATE/deadline \"half an hour\" is not a positive number of seconds; 1800 s are used"},
        {"deadline=\n", 1800000, "UPDATE/deadline \"\" is not a positive number of seconds; 1800 s are used"},
    };
    ResetLogRun();
    SetDebugLevel(3);
    takeLog();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        setUserConfig(c.setting);
        EXPECT_EQ(PznUpdate::RunDeadlineMs(), c.limitMs);
        const QByteArray log = takeLog();
        if (c.logged.isEmpty())
            EXPECT_FALSE(log.contains("UPDATE/deadline")) << log.toStdString();
        else
            EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
    }
    SetDebugLevel(0);
}

// A body stopped at its size bound is refused as too large, not reported as
// a network failure.
TEST_F(Updater, ABodyOverItsBoundIsTooLarge)
{
    const qint64 savedLimit = PznUpdate::s_nMaxPackageBytes;
    struct Case {
        const char *what;
        bool bigDescription;
        qint64 packageLimit;
        QStringList expected;
    } cases[] = {
        {"a description over 1 MB", true, savedLimit, {GetLangStr(8509).arg(1024)}},
        {"a package over its bound",
         false,
         qint64(package.size()) - 1,
         {GetLangStr(401) + "3.1\n" + GetLangStr(402), GetLangStr(8508).arg(0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        offer(QStringLiteral("3.1"));
        if (c.bigDescription) {
            QByteArray xml = UpdateRig::serverXml("3.1", kName, QString::fromLatin1(tavimo::test::Md5Hex(package)),
                                                  http.base() + "/pkg");
            xml.append("<!--" + QByteArray(1 << 20, 'x') + "-->\n");
            describe("/svc/UpdateConfig.xml", xml);
        }
        PznUpdate::s_nMaxPackageBytes = c.packageLimit;
        start();
        const bool ended = checkEnded();
        PznUpdate::s_nMaxPackageBytes = savedLimit;
        ASSERT_TRUE(ended);
        EXPECT_EQ(texts(), c.expected);
        EXPECT_FALSE(QFileInfo::exists(packagePath()));
        EXPECT_EQ(QFileInfo::exists(rig.download + "/UpdateConfig.xml"), !c.bigDescription);
        EXPECT_EQ(http.count("/pkg/" + kName + ".sig"), 0);
        EXPECT_FALSE(g_updateInstaller);
        g_gui_bToolDlgOpen = 1;
    }
}

// A redirect is asked about and followed within http; one to another kind of
// address is refused without asking.
TEST_F(Updater, RedirectsAreAskedAboutAndBounded)
{
    const QByteArray moved = UpdateRig::serverXml("3.00.00.00", kName, "00", http.base() + "/pkg");
    http.set("/moved/UpdateConfig.xml", moved);
    // The signature lies beside the address asked for.
    http.set("/svc/UpdateConfig.xml.sig", rig.publisher.sign(moved));
    struct Case {
        const char *what;
        QString location;
        int answer;
        QStringList expected;
        int movedRequests;
    } cases[] = {
        {"followed",
         http.base() + "/moved/UpdateConfig.xml",
         MessageBoxService::Yes,
         {GetLangStr(409) + http.base() + "/moved/UpdateConfig.xml?", GetLangStr(412)},
         1},
        {"relative",
         "/moved/UpdateConfig.xml",
         MessageBoxService::Yes,
         {GetLangStr(409) + http.base() + "/moved/UpdateConfig.xml?", GetLangStr(412)},
         1},
        // No: the redirect's own (empty) answer is the description, and the
        // publisher did not sign it.
        {"declined",
         "/moved/UpdateConfig.xml",
         MessageBoxService::No,
         {GetLangStr(409) + http.base() + "/moved/UpdateConfig.xml?", GetLangStr(8501)},
         0},
        {"to a file", "file:///etc/passwd", MessageBoxService::Yes, {GetLangStr(408)}, 0},
        {"to another protocol", "ftp://127.0.0.1/UpdateConfig.xml", MessageBoxService::Yes, {GetLangStr(408)}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        boxes.answer = c.answer;
        const int before = http.count("/moved/UpdateConfig.xml");
        http.redirect("/svc/UpdateConfig.xml", c.location);
        start();
        ASSERT_TRUE(checkEnded());
        EXPECT_EQ(texts(), c.expected);
        EXPECT_EQ(http.count("/moved/UpdateConfig.xml") - before, c.movedRequests);
        g_gui_bToolDlgOpen = 1;
    }
}

// Only web addresses are fetched, whichever file names them.
TEST_F(Updater, OnlyWebAddressesAreFetched)
{
    const QString local = QString::fromStdString(rig.folders.root()) + "/pkg";
    tavimo::test::WriteAll(local + "/" + kName, package);
    tavimo::test::WriteAll(local + "/" + kName + ".sig", rig.publisher.sign(package));
    struct Case {
        const char *what;
        QString service;
        QString packageFolder;
        int descriptions;
    } cases[] = {
        {"a local service", "file://" + QString::fromStdString(rig.folders.root()) + "/svc", http.base() + "/pkg", 0},
        {"a local package", http.base() + "/svc", "file://" + local, 1},
        {"a package by ftp", http.base() + "/svc", "ftp://127.0.0.1/pkg", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        const int before = http.count("/svc/UpdateConfig.xml");
        rig.setClientXml(c.service, QStringLiteral("3.00.00.00"));
        tavimo::test::WriteAll(
            QString::fromStdString(rig.folders.root()) + "/svc/UpdateConfig.xml",
            UpdateRig::serverXml("3.1", kName, QString::fromLatin1(tavimo::test::Md5Hex(package)), c.packageFolder));
        describe(
            "/svc/UpdateConfig.xml",
            UpdateRig::serverXml("3.1", kName, QString::fromLatin1(tavimo::test::Md5Hex(package)), c.packageFolder));
        start();
        ASSERT_TRUE(checkEnded());
        EXPECT_EQ(texts().last(), GetLangStr(408));
        EXPECT_EQ(http.count("/svc/UpdateConfig.xml") - before, c.descriptions);
        EXPECT_FALSE(QFileInfo::exists(packagePath()));
        EXPECT_FALSE(g_updateInstaller);
        g_gui_bToolDlgOpen = 1;
    }
}

// A redirect that leads back to itself is followed a few times only.
TEST_F(Updater, ARedirectLoopEnds)
{
    http.redirect("/svc/UpdateConfig.xml", "/svc/UpdateConfig.xml");
    start();
    ASSERT_TRUE(checkEnded());
    EXPECT_EQ(http.count("/svc/UpdateConfig.xml"), PznUpdate::kMaxRedirects + 1);
    EXPECT_EQ(texts().last(), GetLangStr(408));
}

// The service's package name names a file on the service, never a path
// here: names that are not plain file names are refused.
TEST_F(Updater, APackageNameThatIsAPathIsRefused)
{
    for (const QString &name :
         {QStringLiteral("../x"), QStringLiteral("a/b"), QStringLiteral(".."), QStringLiteral("..\\x")}) {
        SCOPED_TRACE(name.toStdString());
        boxes.shown.clear();
        offer(QStringLiteral("3.1"), name);
        start();
        ASSERT_TRUE(checkEnded());
        EXPECT_EQ(texts().last(), GetLangStr(403) + "\n\n" + GetLangStr(404));
        EXPECT_EQ(http.requests().filter("/pkg").size(), 0);
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(rig.download).absolutePath() + "/x"));
        EXPECT_FALSE(QFileInfo::exists(packagePath()));
        g_gui_bToolDlgOpen = 1;
    }
}

// The description names the version, the package and its MD5: it is read
// only once its signature by the publisher verified, and refused otherwise.
TEST_F(Updater, AnUnsignedOrWronglySignedDescriptionIsRefused)
{
    tavimo::test::TestPublisher stranger;
    struct Case {
        const char *what;
        std::function<void(const QByteArray &)> sign;
    } cases[] = {
        {"signed by another key",
         [&](const QByteArray &xml) { http.set("/svc/UpdateConfig.xml.sig", stranger.sign(xml)); }},
        {"signed over another description",
         [&](const QByteArray &xml) {
             http.set("/svc/UpdateConfig.xml.sig", rig.publisher.sign(QByteArray(xml).replace("99.0", "3.1")));
         }},
        {"a signature cut short",
         [&](const QByteArray &xml) { http.set("/svc/UpdateConfig.xml.sig", rig.publisher.sign(xml).left(63)); }},
        {"an empty signature", [&](const QByteArray &) { http.set("/svc/UpdateConfig.xml.sig", QByteArray()); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boxes.shown.clear();
        // An older, validly signed package offered as 99.0.
        offer(QStringLiteral("99.0"));
        const QByteArray xml = UpdateRig::serverXml("99.0", kName, QString::fromLatin1(tavimo::test::Md5Hex(package)),
                                                    http.base() + "/pkg");
        http.set("/svc/UpdateConfig.xml", xml);
        c.sign(xml);
        start();
        ASSERT_TRUE(checkEnded());
        EXPECT_EQ(texts(), QStringList{GetLangStr(8501)}) << "no offer is made";
        EXPECT_EQ(http.requests().filter("/pkg").size(), 0);
        EXPECT_FALSE(QFileInfo::exists(rig.download + "/UpdateConfig.xml"));
        EXPECT_FALSE(QFileInfo::exists(rig.download + "/" + kUpdateDescriptionSignatureFile));
        EXPECT_TRUE(ReadAll(rig.cfg + "/ClientUpdate.xml").contains("<Version>3.00.00.00</Version>"));
        g_gui_bToolDlgOpen = 1;
    }
}

// A signature the service does not send (gone, forbidden, the server
// failing) refuses the description too, but the user is told that it could
// not be fetched, with the server's answer, not that it is someone else's.
TEST_F(Updater, ASignatureTheServiceDoesNotSendIsRefusedAsNotFetched)
{
    for (const int status : {404, 403, 500, 503}) {
        SCOPED_TRACE(status);
        boxes.shown.clear();
        offer(QStringLiteral("99.0"));
        http.set("/svc/UpdateConfig.xml.sig", LoopbackHttp::Response{status, "no", {}, LoopbackHttp::Mode::Answer});
        const int asked = http.count("/svc/UpdateConfig.xml.sig");
        start();
        ASSERT_TRUE(checkEnded());
        EXPECT_EQ(texts().join('\n').toStdString(), GetLangStr(8510).arg(status).toStdString()) << "no offer is made";
        EXPECT_TRUE(texts().value(0).contains(QString::number(status))) << "the answer is named";
        EXPECT_EQ(http.count("/svc/UpdateConfig.xml.sig"), asked + 1) << "asked once, not again";
        EXPECT_EQ(http.requests().filter("/pkg").size(), 0);
        EXPECT_FALSE(QFileInfo::exists(rig.download + "/UpdateConfig.xml"));
        EXPECT_FALSE(QFileInfo::exists(rig.download + "/" + kUpdateDescriptionSignatureFile));
        EXPECT_TRUE(ReadAll(rig.cfg + "/ClientUpdate.xml").contains("<Version>3.00.00.00</Version>"));
        updater.reset();
        g_gui_bToolDlgOpen = 1;
    }
}

// Signed description and package, but the package holds an older version
// than the one offered: it is refused after unpacking, the user is told, and
// ClientUpdate.xml keeps its version.
TEST_F(Updater, AnOlderPackageOfferedAsNewerIsRefused)
{
    package = rig.placePackage(rig.goodEntries("old program", "[COMMON]\nversion=15.07.02\n"));
    QFile::remove(packagePath());
    QFile::remove(rig.download + "/UpdateConfig.xml");
    offer(QStringLiteral("99.0"));
    start();
    ASSERT_TRUE(checkEnded());
    EXPECT_EQ(texts(), (QStringList{GetLangStr(401) + "99.0\n" + GetLangStr(402),
                                    GetLangStr(8504).arg(QStringLiteral("3.15.07.02"), QStringLiteral("99.0"))}));
    ASSERT_TRUE(g_updateInstaller);
    EXPECT_EQ(g_updateInstaller->state(), UpdateInstaller::Failed);
    EXPECT_TRUE(programUntouched());
    EXPECT_TRUE(ReadAll(rig.cfg + "/ClientUpdate.xml").contains("<Version>3.00.00.00</Version>"));
    EXPECT_FALSE(QFileInfo::exists(packagePath()));
}

// A publisher key that is set but cannot be read refuses every update
// before anything is fetched; the built-in key never takes its place.
TEST_F(Updater, AMalformedPublisherKeyIsRefused)
{
    offer(QStringLiteral("3.1"));
    for (const QByteArray &key :
         {QByteArray("not hex"), rig.publisher.publicKeyHex().left(63), rig.publisher.publicKeyHex() + "00"}) {
        SCOPED_TRACE(key.toStdString());
        boxes.shown.clear();
        tavimo::test::WriteAll(rig.cfg + "/serverconfig.dat", "[UPDATE]\npublickey=" + key + "\n");
        start();
        ASSERT_TRUE(checkEnded());
        EXPECT_EQ(texts(), QStringList{GetLangStr(8502)});
        EXPECT_TRUE(http.requests().isEmpty());
        g_gui_bToolDlgOpen = 1;
    }
}

// An update offered, downloaded, checked and installed from the loopback
// service into the temporary program folder; the new program starts.
TEST_F(Updater, AWholeUpdateStartsTheNewProgram)
{
    tavimo::test::ProgramEnvironment environment(rig);
    tavimo::test::FakeClock clock; // the start limit is not under test here
    const QByteArray program = ReadAll(QStringLiteral(TAVIMO_EXE));
    const QByteArray config = ReadAll(rig.buildConfig + "/serverconfig.dat");
    package = rig.placePackage(rig.goodEntries(program, config));
    QFile::remove(packagePath());
    QFile::remove(rig.download + "/UpdateConfig.xml");
    // The package is this build, offered as what it is; the running program
    // plays an older one.
    const QString offered = ClientVersionOfDriver(
        GetConfigString("COMMON/version", QFile::encodeName(rig.buildConfig + "/serverconfig.dat").constData()));
    SetBuildDateForTest("Jan  1 2020");
    offer(offered);

    start();
    const bool over = EventsUntil(
        [] { return g_updateInstaller && g_updateInstaller->state() != UpdateInstaller::Starting; }, 120000);
    SetBuildDateForTest(nullptr);
    ASSERT_TRUE(over) << texts().join('|').toStdString();
    ASSERT_EQ(g_updateInstaller->state(), UpdateInstaller::Started) << texts().join('|').toStdString();
    EXPECT_EQ(ended, 1);
    const qint64 pid = g_updateInstaller->programPid();
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(), rig.prog + "/tavimo");
    EXPECT_EQ(ReadAll(rig.prog + "/tavimo"), program);
    EXPECT_TRUE(ReadAll(rig.cfg + "/ClientUpdate.xml").contains("<Version>" + offered.toUtf8() + "</Version>"));
    EXPECT_EQ(texts(), QStringList{GetLangStr(401) + offered + "\n" + GetLangStr(402)});
    EXPECT_EQ(QDir(rig.download).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(rig.download).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_TRUE(EventsUntil([pid] { return !tavimo::platform::ProcessRunning(pid); }));
}

} // namespace
