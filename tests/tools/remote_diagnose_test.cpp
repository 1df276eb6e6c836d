// The remote diagnosis dialog: refusal of empty entries, the mail it builds
// at the end of the run, and the log filter afterwards.
#include "tools/remote_diagnose.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>

#include "app/gui_globals.h"
#include "boardcomm/device_scan.h"
#include "foundation/about_info.h"
#include "foundation/config_fixture.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/driver_version.h"
#include "foundation/lang_text.h"
#include "foundation/platform_services.h"
#include "support/temp_folders.h"
#include "support/texts_fit.h"
#include "tools/diagnosis_mail.h"
#include "touch/socket_server.h"

namespace {

using namespace tavimo;

class Diagnosis : public ::testing::Test {
protected:
    void SetUp() override
    {
        folders.useConfigFolder("cfg");
        LogFolderChanged();
        SetBuildDateForTest("Jul  2 2015");
        // Nothing listens on port 1: the mail fails at once.
        std::snprintf(g_szDiagMailServer, sizeof g_szDiagMailServer, "127.0.0.1:1");
        std::snprintf(g_szDiagEmail, sizeof g_szDiagEmail, "service@example.org");
    }
    void TearDown() override
    {
        // The run started the scan and the server.
        EndSocketThread();
        DeviceScan_Stop();
        Threads_Stop();
        g_gui_nIsScanning = 0;
        SetBuildDateForTest(nullptr);
    }
    test::ConfigGlobalsGuard guard;
    test::TempFolders folders;
};

TEST_F(Diagnosis, EmptyEntryIsRefusedBeforeAnythingStarts)
{
    RemoteDiagnose dlg;
    dlg.input(0)->setText(QStringLiteral("ACME"));
    dlg.input(2)->setText(QStringLiteral("Pen jumps"));
    dlg.DealWithStartDiagnose();
    EXPECT_TRUE(dlg.statusLabel()->text().contains(GetLangStr(595).toHtmlEscaped() + GetLangStr(599).toHtmlEscaped()));
    EXPECT_TRUE(dlg.statusLabel()->text().contains(QStringLiteral("red")));
    EXPECT_FALSE(dlg.startTimer()->isActive());
    EXPECT_TRUE(dlg.startButton()->isEnabled());
}

// A mail library that cannot be loaded is said in the window in the user's
// language, naming the library, with where the package is so that it can be
// sent by other means.
TEST_F(Diagnosis, AMailLibraryThatCannotBeLoadedIsSaidInTheWindow)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(TAVIMO_BUILD_DIR "/Config/lang.dat"),
                            QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/lang.dat")));
    const QString savedCode = g_strLangCode;
    SetMailLibraryForTest("libtavimo-no-such-mail.so.4");
    for (const char *code : {"ENG", "CHS"}) {
        SCOPED_TRACE(code);
        g_strLangCode = QLatin1String(code);
        // An empty text would be found in any status.
        const QString text = GetLangStr(907);
        ASSERT_TRUE(text.contains(QStringLiteral("%1")) && text.size() > 10) << text.toStdString();
        RemoteDiagnose dlg;
        dlg.DealWithStop();
        const QString said = dlg.statusLabel()->text();
        EXPECT_TRUE(said.contains(text.arg(QStringLiteral("libtavimo-no-such-mail.so.4")).toHtmlEscaped()))
            << said.toStdString();
        EXPECT_TRUE(said.contains(dlg.attachment().toHtmlEscaped())) << said.toStdString();
    }
    SetMailLibraryForTest(nullptr);
    g_strLangCode = savedCode;
}

// In both languages: the error texts differ in length, and each must wrap
// whole within the window.
class DiagnosisRun : public Diagnosis, public ::testing::WithParamInterface<const char *> {};

TEST_P(DiagnosisRun, TheRunEndsWithTheMailAndTheConfiguredLogLevel)
{
    const QString savedCode = g_strLangCode;
    g_strLangCode = QString::fromLatin1(GetParam());
    g_nDebugLevel = 3;
    RemoteDiagnose dlg;
    dlg.input(0)->setText(QStringLiteral("ACME"));
    dlg.input(1)->setText(QStringLiteral("0123"));
    dlg.input(2)->setText(QStringLiteral("Pen jumps"));
    dlg.DealWithStartDiagnose();
    EXPECT_TRUE(dlg.startTimer()->isActive());
    EXPECT_FALSE(dlg.startButton()->isEnabled());
    dlg.startTimer()->stop();

    dlg.DealWithStart();
    EXPECT_EQ(g_nDebugLevel.load(), 7);
    EXPECT_TRUE(dlg.diagnoseTimer()->isActive());
    EXPECT_EQ(dlg.diagnoseTimer()->interval(), 40000);
    dlg.diagnoseTimer()->stop();

    dlg.DealWithStop();
    EXPECT_EQ(dlg.subject(), QStringLiteral("ACME_0123_3.15.07.02"));
    EXPECT_TRUE(dlg.body().startsWith(QStringLiteral("Pen jumps\nOS Information: ") + g_strOSVersion +
                                      QStringLiteral("\nabout.dat content: ")))
        << dlg.body().toStdString();
    EXPECT_EQ(dlg.attachment(), QString::fromLocal8Bit(g_szLogPackageDir) + QStringLiteral("/debug.zip"));
    EXPECT_TRUE(dlg.body().endsWith(dlg.attachment() + QStringLiteral("   exists")));
    EXPECT_TRUE(dlg.statusLabel()->text().contains(QStringLiteral("554 Transaction failed: server connect error.")));
    // The error wraps within the window, and says where the package is.
    EXPECT_TRUE(dlg.statusLabel()->wordWrap());
    EXPECT_TRUE(dlg.statusLabel()->text().contains(dlg.attachment().toHtmlEscaped()))
        << dlg.statusLabel()->text().toStdString();
    dlg.show();
    QCoreApplication::processEvents();
    EXPECT_LE(dlg.statusLabel()->geometry().right(), dlg.width());
    EXPECT_GE(dlg.statusLabel()->height(), dlg.statusLabel()->heightForWidth(dlg.statusLabel()->width()));
    test::ExpectTextsFit(dlg, QStringLiteral("remote_diagnose_") + QLatin1String(GetParam()));
    EXPECT_EQ(g_nDebugLevel.load(), 3) << "the configured level is back";
    g_gui_bToolDlgOpen = 1;
    g_gui_nIsRemoteDiagnose = 1;
    dlg.close();
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
    EXPECT_EQ(g_gui_nIsRemoteDiagnose, 0);
    g_strLangCode = savedCode;
}

INSTANTIATE_TEST_SUITE_P(Languages, DiagnosisRun, ::testing::Values("ENG", "CHS"));

} // namespace
