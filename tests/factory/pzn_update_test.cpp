// The online updater against a loopback HTTP server: offers, declined and
// missing updates, the MD5 and signature checks, time-outs, redirects and a
// hostile package name; and one whole update that starts the new program.
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

#include "app/gui_globals.h"
#include "app/start_stop.h"
#include "factory/pzn_update.h"
#include "factory/update_install.h"
#include "factory/update_rig.h"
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
    // a signature of it by the rig's publisher (unless given).
    void offer(const QString &version, const QString &name = kName, QByteArray md5 = QByteArray(),
               QByteArray signature = QByteArray())
    {
        if (md5.isNull())
            md5 = tavimo::test::Md5Hex(package).toUpper();
        if (signature.isNull())
            signature = rig.publisher.sign(package);
        http.set("/svc/UpdateConfig.xml",
                 UpdateRig::serverXml(version, name, QString::fromLatin1(md5), http.base() + "/pkg"));
        http.set("/pkg/" + name, package);
        http.set("/pkg/" + name + ".sig", signature);
    }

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

// Cancelling the package's progress removes what arrived; when the transfer
// ends the check fails and the run ends with the cancel message.
TEST_F(Updater, ACancelledDownloadEndsTheRun)
{
    offer(QStringLiteral("3.1"));
    http.set("/pkg/" + kName, LoopbackHttp::Response{200, package, {}, LoopbackHttp::Mode::Stall});
    start();
    ASSERT_TRUE(EventsUntil([&] { return http.count("/pkg/" + kName) == 1 && updater->timeoutTimer()->isActive(); }));
    ASSERT_TRUE(EventsUntil([&] { return updater->bytesReceived() == package.size() / 2; }))
        << updater->bytesReceived();
    ASSERT_TRUE(QFileInfo::exists(packagePath()));
    QPushButton *cancel = updater->progressDialog()->findChild<QPushButton *>();
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_FALSE(QFileInfo::exists(packagePath()));
    EXPECT_FALSE(updater->timeoutTimer()->isActive());
    http.releaseStalled();
    ASSERT_TRUE(checkEnded());
    EXPECT_EQ(texts(), (QStringList{GetLangStr(401) + "3.1\n" + GetLangStr(402), GetLangStr(411)}));
    EXPECT_EQ(http.count("/pkg/" + kName), 1);
    EXPECT_FALSE(QFileInfo::exists(packagePath()));
    EXPECT_FALSE(g_updateInstaller);
}

// A redirect is asked about and followed within http; one to another kind of
// address is refused without asking.
TEST_F(Updater, RedirectsAreAskedAboutAndBounded)
{
    http.set("/moved/UpdateConfig.xml", UpdateRig::serverXml("3.00.00.00", kName, "00", http.base() + "/pkg"));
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
        // No: the redirect's own (empty) answer is the description.
        {"declined",
         "/moved/UpdateConfig.xml",
         MessageBoxService::No,
         {GetLangStr(409) + http.base() + "/moved/UpdateConfig.xml?", GetLangStr(403) + "\n\n" + GetLangStr(404)},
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
        http.set(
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
    offer(QStringLiteral("3.99"));

    start();
    ASSERT_TRUE(EventsUntil([] { return g_updateInstaller && g_updateInstaller->state() != UpdateInstaller::Starting; },
                            120000));
    ASSERT_EQ(g_updateInstaller->state(), UpdateInstaller::Started) << texts().join('|').toStdString();
    EXPECT_EQ(ended, 1);
    const qint64 pid = g_updateInstaller->programPid();
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget(), rig.prog + "/tavimo");
    EXPECT_EQ(ReadAll(rig.prog + "/tavimo"), program);
    EXPECT_TRUE(ReadAll(rig.cfg + "/ClientUpdate.xml").contains("<Version>3.99</Version>"));
    EXPECT_EQ(texts(), QStringList{GetLangStr(401) + "3.99\n" + GetLangStr(402)});
    EXPECT_EQ(QDir(rig.download).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(rig.download).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    EXPECT_TRUE(EventsUntil([pid] { return !tavimo::platform::ProcessRunning(pid); }));
}

} // namespace
