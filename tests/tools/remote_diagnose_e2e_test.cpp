// End to end: a whole remote diagnosis from the tray entry to the mail box.
// The dialog is opened by the main window, filled in and started; the run
// logs at full level, packs the logs and mails the package to a real SMTP
// server on loopback that demands a login. Afterwards the configured log
// level is back and the password is in no log, no package and no mail.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <archive.h>
#include <archive_entry.h>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>

#include "app/gui_globals.h"
#include "app/main_window.h"
#include "boardcomm/device_scan.h"
#include "foundation/about_info.h"
#include "foundation/config_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/driver_version.h"
#include "foundation/lang_text.h"
#include "support/events_until.h"
#include "support/fake_display.h"
#include "support/loopback_smtp.h"
#include "support/temp_folders.h"
#include "tools/remote_diagnose.h"
#include "touch/socket_server.h"

namespace {

using namespace tavimo;

constexpr char kLogin[] = "sender@example.org";
constexpr char kPassword[] = "Diag-pw#5531";

std::map<std::string, std::string> ReadZip(const QByteArray &bytes)
{
    std::map<std::string, std::string> files;
    struct archive *a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_memory(a, bytes.constData(), static_cast<size_t>(bytes.size())) == ARCHIVE_OK) {
        struct archive_entry *e;
        while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
            std::string data;
            char buf[4096];
            la_ssize_t n;
            while ((n = archive_read_data(a, buf, sizeof buf)) > 0)
                data.append(buf, static_cast<size_t>(n));
            files[archive_entry_pathname(e)] = data;
        }
    }
    archive_read_free(a);
    return files;
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

RemoteDiagnose *OpenDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<RemoteDiagnose *>(w); d && d->isVisible())
            return d;
    return nullptr;
}

class RemoteDiagnosisRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(Pub_GetUserDataPath(), 0);
        LogFolderChanged();
        ResetLogRun();
        SetBuildDateForTest("Jul  2 2015");
        g_nDebugLevel = 5; // the configured level
        g_gui_bToolDlgOpen = 0;
        g_gui_nIsRemoteDiagnose = 0;
        std::snprintf(g_szDiagEmail, sizeof g_szDiagEmail, "service@example.org");
        std::snprintf(g_szDiagSendEmail, sizeof g_szDiagSendEmail, "%s", kLogin);
        std::snprintf(g_szDiagSendPwd, sizeof g_szDiagSendPwd, "%s", kPassword);
        window = new MainWindow();
    }
    void TearDown() override
    {
        delete window;
        // The run started the scan and the server.
        EndSocketThread();
        DeviceScan_Stop();
        Threads_Stop();
        g_gui_nIsScanning = 0;
        g_gui_bToolDlgOpen = 0;
        g_gui_nIsRemoteDiagnose = 0;
        SetBuildDateForTest(nullptr);
        CloseLogFiles();
    }

    test::ConfigGlobalsGuard guard;
    test::TempFolders folders{true};
    test::FakeDisplay display;
    MainWindow *window = nullptr;
};

TEST_F(RemoteDiagnosisRun, FromTheTrayEntryToTheMailBox)
{
    QTemporaryDir box;
    test::LoopbackSmtp server(box.path(), QString::fromLatin1(kLogin), QString::fromLatin1(kPassword));
    ASSERT_GT(server.port(), 0) << "the loopback SMTP server did not start";
    std::snprintf(g_szDiagMailServer, sizeof g_szDiagMailServer, "127.0.0.1:%d", server.port());

    window->RemoteDiagnoseDialog();
    RemoteDiagnose *dlg = OpenDialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 1);
    EXPECT_EQ(g_gui_nIsRemoteDiagnose, 1);

    QTest::keyClicks(dlg->input(0), QStringLiteral("ACME"));
    QTest::keyClicks(dlg->input(1), QStringLiteral("0123"));
    QTest::keyClicks(dlg->input(2), QStringLiteral("Pen jumps near the edge"));
    QTest::mouseClick(dlg->startButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg->startButton()->isEnabled());

    // The run starts a moment later, in the event loop.
    ASSERT_TRUE(test::EventsUntil([&] { return dlg->diagnoseTimer()->isActive(); }, 30000));
    EXPECT_EQ(g_nDebugLevel.load(), 7);
    EXPECT_EQ(dlg->diagnoseTimer()->interval(), 40000);
    EXPECT_EQ(g_gui_nIsScanning.load(), 1);
    WriteDebugLog(LOG_GUI, "RemoteDiagnosisRun", 7, "a line only the full level writes");

    // The 40 seconds are the timer's business: let it end now.
    dlg->diagnoseTimer()->start(1);
    const QString started = dlg->statusLabel()->text();
    ASSERT_TRUE(test::EventsUntil([&] { return dlg->statusLabel()->text() != started; }, 60000));
    EXPECT_TRUE(dlg->statusLabel()->text().contains(GetLangStr(600).toHtmlEscaped()))
        << dlg->statusLabel()->text().toStdString();
    EXPECT_EQ(g_nDebugLevel.load(), 5) << "the configured level is back";

    // The mail: recipient, subject, body and the package, as made.
    const QByteArray mail = server.message(1);
    ASSERT_FALSE(mail.isEmpty());
    EXPECT_TRUE(mail.startsWith("RCPT service@example.org\n"));
    EXPECT_TRUE(mail.contains("Subject: ACME_0123_3.15.07.02"));
    EXPECT_TRUE(mail.contains("Pen jumps near the edge"));
    const QString zipPath = QString::fromLocal8Bit(g_szLogPackageDir) + QStringLiteral("/debug.zip");
    EXPECT_EQ(dlg->attachment(), zipPath);
    const QByteArray zip = ReadFile(zipPath);
    ASSERT_FALSE(zip.isEmpty());
    QByteArray flat = mail;
    flat.replace("\r\n", "").replace("\n", "");
    EXPECT_TRUE(flat.contains(zip.toBase64())) << "the package is attached whole";

    const auto files = ReadZip(zip);
    ASSERT_EQ(files.count("debug_gui.txt"), 1u);
    EXPECT_NE(files.at("debug_gui.txt").find("a line only the full level writes"), std::string::npos);

    // The password: in no log, no packed log and not in the mail.
    for (const char *name : {"debug_gui.txt", "debug_pub.txt", "debug_com.txt"}) {
        const QByteArray log = ReadFile(QString::fromLocal8Bit(g_szLogPackageDir) + '/' + QLatin1String(name));
        EXPECT_FALSE(log.contains(kPassword)) << name;
    }
    for (const auto &[name, data] : files)
        EXPECT_EQ(data.find(kPassword), std::string::npos) << name;
    EXPECT_FALSE(mail.contains(kPassword));
    EXPECT_TRUE(server.message(2).isEmpty());

    dlg->close();
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    EXPECT_EQ(g_gui_nIsRemoteDiagnose, 0);
}

} // namespace
