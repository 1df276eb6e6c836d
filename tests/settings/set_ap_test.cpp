// The access-point dialog: the input check and the modes, the QR text and a
// QR picture that an independent decoder (zbarimg) reads back, the apply
// against a loopback access point, reachable or not, and the NFC poll, also
// after an earlier write failed.
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "ap_dialog_env.h"
#include "app/gui_globals.h"
#include "boardcomm/ap_link.h"
#include "boardcomm/em_board.h"
#include "boardcomm/nfc_channel.h"
#include "foundation/config_globals.h"
#include "foundation/debug_log.h"
#include "foundation/folders.h"
#include "foundation/ini_file.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "settings/ap_settings.h"
#include "settings/ip_line.h"
#include "settings/set_ap.h"
#include "support/config_globals_guard.h"
#include "support/fake_access_point.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"

namespace tavimo::test {
namespace {

// APInputProblem reports the number of the first rule that fails, so each row breaks one field
// while every earlier field passes: an IP text of "Empty", "Zero" or "" gives 1 even with the rest
// filled in, then an empty name gives 2, an empty password 3, a seven-character password 4, an
// empty NDEF 5, and 0 when nothing fails.
TEST(APInputCheck, RulesAreTestedInOrder)
{
    g_strLangCode = QStringLiteral("ENG");
    struct Case {
        APInputTexts in;
        int problem;
    } cases[] = {
        {{"Empty", "", "", ""}, 1},
        {{"Zero", "net", "password1", "tag"}, 1},
        {{"", "net", "password1", "tag"}, 1},
        {{"10.0.0.2", "", "", ""}, 2},
        {{"10.0.0.2", "net", "", ""}, 3},
        {{"10.0.0.2", "net", "pass123", ""}, 4}, // 7 characters
        {{"10.0.0.2", "net", "pass1234", ""}, 5},
        {{"10.0.0.2", "n", "pass1234", "tag"}, 0}, // a one-letter name passes
    };
    // The IP and password are streamed with a failure so the log tells which row broke.
    for (const Case &c : cases)
        EXPECT_EQ(APInputProblem(c.in), c.problem) << c.in.ip.toStdString() << "/" << c.in.pwd.toStdString();
}

// APModeFor turns a g_nIsAPNFC mode into five flags. Mode 1 reads the access point on opening and
// sends to it. Mode 2 stores the AP section, hides the AP rows and leaves the local address
// editable. Mode 0 and the unknown mode 7 clear all five, so an out-of-range mode gets the same
// rules as mode 0.
TEST(APModes, WhatEachModeReadsSendsStoresAndShows)
{
    struct Case {
        int mode;
        APModeRules want;
    } cases[] = {
        {0, {false, false, false, false, false}},
        {1, {true, true, false, false, false}},
        {2, {false, false, true, true, true}},
        {7, {false, false, false, false, false}},
    };
    for (const Case &c : cases) {
        const APModeRules r = APModeFor(c.mode);
        EXPECT_EQ(r.readApOnOpen, c.want.readApOnOpen) << c.mode;
        EXPECT_EQ(r.sendToAp, c.want.sendToAp) << c.mode;
        EXPECT_EQ(r.storeApSection, c.want.storeApSection) << c.mode;
        EXPECT_EQ(r.hideApRows, c.want.hideApRows) << c.mode;
        EXPECT_EQ(r.localIpEditable, c.want.localIpEditable) << c.mode;
    }
}

// The two 5 GHz fields are added only when the 5 GHz name is not empty. A 5 GHz password without a
// name is dropped (row two), and a name without a password leaves an empty last field after the
// trailing ';' (row three).
TEST(APQRCode, TextHasThreeOrFiveFields)
{
    struct Case {
        const char *ssid, *pwd, *ip, *ssid5, *pwd5, *text;
    } cases[] = {
        {"Room12", "abcd1234", "192.168.10.2", "", "", "Room12;abcd1234;192.168.10.2"},
        {"Room12", "abcd1234", "192.168.10.2", "", "xyz98765", "Room12;abcd1234;192.168.10.2"},
        {"Room12", "abcd1234", "192.168.10.2", "Room12-5G", "", "Room12;abcd1234;192.168.10.2;Room12-5G;"},
        {"Room12", "abcd1234", "192.168.10.2", "Room12-5G", "xyz98765",
         "Room12;abcd1234;192.168.10.2;Room12-5G;xyz98765"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(APQRText(c.ssid, c.pwd, c.ip, c.ssid5, c.pwd5).toStdString(), c.text);
}

// APQRSymbol returns an indexed image with one pixel per module, where index 1 is dark.
// APQRPicture scales that symbol to 160 by 155, so width and height grow by different factors. An
// empty input and a 4000-byte input both give a null image.
TEST(APQRCode, SymbolIsOneModuleAPixelAndScaledUnevenly)
{
    const QImage symbol = APQRSymbol("ab;cd");
    ASSERT_FALSE(symbol.isNull());
    EXPECT_EQ(symbol.width(), 21); // version 1
    // The finder pattern's corner module is dark, its inner ring light.
    EXPECT_EQ(symbol.pixelIndex(0, 0), 1);
    EXPECT_EQ(symbol.pixelIndex(1, 1), 0);
    const QImage shown = APQRPicture(symbol);
    EXPECT_EQ(shown.size(), QSize(160, 155));
    EXPECT_TRUE(APQRSymbol(QByteArray()).isNull());
    // Too long for any symbol at level L.
    EXPECT_TRUE(APQRSymbol(QByteArray(4000, 'x')).isNull());
}

// The fixture adds the dialog's settings file, the debug log and message-box recording to
// APDialogEnv. The tests read cfg, folders and Get from that base.
class APDialogTest : public APDialogEnv {
protected:
    void SetUp() override
    {
        APDialogEnv::SetUp();
        // This is the file the dialog writes its AP/... keys into. Tests read it back through
        // IniFile.
        user = QString::fromStdString(cfg + "/serverconfig.dat");
        ResetLogRun();
        // Level 7 lets the dialog's log lines reach debug_gui.txt, which guiLog reads. TearDown
        // sets the level back to 0.
        SetDebugLevel(7);
    }
    void TearDown() override
    {
        // The log files are closed before the environment's own teardown, so no log file is still
        // open when it runs.
        CloseLogFiles();
        SetDebugLevel(0);
        APDialogEnv::TearDown();
    }
    // These helpers fetch the dialog's child widgets by their object names.
    static ipLine *LocalIp(const QWidget *w) { return Get<ipLine>(w, "iplineEdit"); }
    static QString Status(const QWidget *w) { return Get<QLabel>(w, "labelStatus")->text(); }
    static void Fill(QWidget *w, const char *ssid, const char *pwd, const char *ndef)
    {
        Get<QLineEdit>(w, "lineEditSSID")->setText(QString::fromLatin1(ssid));
        Get<QLineEdit>(w, "lineEditPwd")->setText(QString::fromLatin1(pwd));
        Get<QLineEdit>(w, "ndefEdit")->setText(QString::fromLatin1(ndef));
    }
    // The log is flushed and its files closed first, so every line written so far is on disk. Then
    // the text of every debug_gui.txt under the test's root folder is joined into one string.
    std::string guiLog()
    {
        FlushDebugLog();
        CloseLogFiles();
        // The log lies where the folder rule puts it, somewhere in the test's folders.
        std::string all;
        QDirIterator it(QString::fromStdString(folders.root()), {QStringLiteral("debug_gui.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll().toStdString();
        }
        return all;
    }
    // An access point that answers nothing: its address is found, its port is shut.
    void UnreachableAP()
    {
        // gatewaySystem gives the fake's address. When gone leaves this scope its port shuts, so
        // AP_SetSystem leaves the dialog pointing at an address where nothing listens.
        FakeAccessPoint gone;
        APSYSTEM s = gone.gatewaySystem(folders.root() + "/gone");
        AP_SetSystem(s); // the fake closes its port when it goes
    }

    // ShortPasswordNoticeAndEsc counts the message boxes the dialog raises through boxes.shown.
    RecordingMessageBoxes boxes;
    QString user;
};

// The rows cover three modes, each with and without a stored local address. Mode 0 locks the local
// editor only when an address is stored. Mode 2 hides the AP rows and the 5 GHz button and never
// locks the editor.
TEST_F(APDialogTest, ModesShowHideAndLockTheLocalAddress)
{
    APINFO stored{};
    std::strcpy(stored.localip, "192.168.10.2");
    struct Case {
        int mode;
        bool storedAddress;
        bool apRowsShown;
        bool fiveGShown;
        bool localReadOnly;
    } cases[] = {
        {0, true, true, true, true},     {0, false, true, true, false}, {2, true, false, false, false},
        {2, false, false, false, false}, {1, false, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " stored " << c.storedAddress);
        g_nIsAPNFC = c.mode;
        // An empty APINFO clears any address a previous row stored.
        APInfo_Set(c.storedAddress ? stored : APINFO{});
        SetAP dlg;
        // show() is needed because isVisible on the 5 GHz button depends on the dialog being
        // shown. isHidden does not.
        dlg.show();
        EXPECT_EQ(Get<QWidget>(&dlg, "apIpEdit")->isHidden(), !c.apRowsShown);
        EXPECT_EQ(Get<QWidget>(&dlg, "ndefEdit")->isHidden(), !c.apRowsShown);
        EXPECT_EQ(Get<QWidget>(&dlg, "pushButton_5G")->isVisible(), c.fiveGShown);
        EXPECT_EQ(LocalIp(&dlg)->fields().first()->isReadOnly(), c.localReadOnly);
        // Without an address the editor shows 0.0.0.0, which CheckInput refuses.
        EXPECT_EQ(LocalIp(&dlg)->GetText(), c.storedAddress ? QStringLiteral("192.168.10.2") : QStringLiteral("Zero"));
        // A stored address is shown with its fields disabled in every mode.
        EXPECT_EQ(LocalIp(&dlg)->fields().first()->isEnabled(), !c.storedAddress);
        // Every mode opens on page 3 of the stack, the input page, with both password fields
        // masked.
        EXPECT_EQ(Get<QStackedWidget>(&dlg, "stackedWidget")->currentIndex(), 3);
        EXPECT_EQ(Get<QLineEdit>(&dlg, "lineEditPwd")->echoMode(), QLineEdit::Password);
        EXPECT_EQ(Get<QLineEdit>(&dlg, "lineEditPwd_5G")->echoMode(), QLineEdit::Password);
        dlg.close();
    }
}

// Each row leaves exactly one field wrong. CheckInput returns -1 and the status label names the
// first missing entry. The NDEF check still applies in mode 2, even though that mode hides the
// NDEF row.
TEST_F(APDialogTest, CheckInputShowsTheFirstMissingEntry)
{
    g_nIsAPNFC = 2;
    SetAP dlg;
    struct Case {
        const char *ip, *ssid, *pwd, *ndef, *status;
    } cases[] = {
        {"", "net", "pass1234", "tag", "IP address must not be empty"},
        {"10.0.0.2", "", "pass1234", "tag", "Network name must not be empty"},
        {"10.0.0.2", "net", "", "tag", "Password must not be empty"},
        {"10.0.0.2", "net", "pass123", "tag", "at least 8 characters"},
        {"10.0.0.2", "net", "pass1234", "", "NDEF must not be empty"},
    };
    for (const Case &c : cases) {
        LocalIp(&dlg)->SetText(*c.ip ? c.ip : "...");
        if (!*c.ip)
            for (IPInputEdit *f : LocalIp(&dlg)->fields())
                f->clear();
        Fill(&dlg, c.ssid, c.pwd, c.ndef);
        EXPECT_EQ(dlg.CheckInput(), -1) << c.status;
        EXPECT_TRUE(Status(&dlg).contains(QString::fromLatin1(c.status))) << Status(&dlg).toStdString();
    }
}

// In mode 0, clicking markButton builds the QR picture and switches to page 1. The saved picture
// must decode to the same text APQRText gives, with the 5 GHz fields present or absent.
TEST_F(APDialogTest, QRPictureDecodesToTheFieldsWithZbarimg)
{
    g_nIsAPNFC = 0;
    SetAP dlg;
    LocalIp(&dlg)->SetText("192.168.10.2");
    Fill(&dlg, "Room12", "abcd1234", "tag");
    struct Case {
        const char *ssid5, *pwd5, *text;
    } cases[] = {
        {"", "", "Room12;abcd1234;192.168.10.2"},
        {"Room12-5G", "xyz98765", "Room12;abcd1234;192.168.10.2;Room12-5G;xyz98765"},
    };
    int n = 0;
    for (const Case &c : cases) {
        Get<QLineEdit>(&dlg, "lineEditSSID_5G")->setText(QString::fromLatin1(c.ssid5));
        Get<QLineEdit>(&dlg, "lineEditPwd_5G")->setText(QString::fromLatin1(c.pwd5));
        QTest::mouseClick(Get<QPushButton>(&dlg, "markButton"), Qt::LeftButton);
        EXPECT_EQ(Get<QStackedWidget>(&dlg, "stackedWidget")->currentIndex(), 1);
        const QImage shown = dlg.qrImage();
        ASSERT_EQ(shown.size(), QSize(160, 155));
        // The dialog draws no quiet zone; the label's background gives one on
        // screen. Here a white margin of four modules stands in for it.
        QImage framed(shown.width() + 64, shown.height() + 64, QImage::Format_RGB32);
        // The shown picture is drawn at offset 32 on a white canvas 64 pixels larger, which leaves
        // a 32-pixel border on every side.
        framed.fill(Qt::white);
        QPainter(&framed).drawImage(32, 32, shown);
        // A counter in the name gives each row its own file, so a decode can never read the
        // previous row's picture.
        const QString file = QString::fromStdString(folders.root()) + QStringLiteral("/set_ap_qr_%1.png").arg(n++);
        ASSERT_TRUE(framed.save(file));
        QProcess zbar;
        // --raw prints only the decoded data and -q suppresses the summary. zbarimg exits with 0
        // only when it found a symbol, and trimmed() removes the trailing newline.
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
        ASSERT_TRUE(zbar.waitForFinished(60000)) << "zbarimg did not run";
        EXPECT_EQ(zbar.exitCode(), 0) << file.toStdString();
        EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed().toStdString(), c.text);
    }
    // Incomplete input: the picture is cleared and the page stays.
    Get<QPushButton>(&dlg, "returnButton")->click();
    Get<QLineEdit>(&dlg, "lineEditPwd")->setText(QStringLiteral("short"));
    QTest::mouseClick(Get<QPushButton>(&dlg, "markButton"), Qt::LeftButton);
    EXPECT_EQ(Get<QStackedWidget>(&dlg, "stackedWidget")->currentIndex(), 3);
}

// In mode 1 the dialog reads the access point on opening. Against the unreachable one that read
// fails, so the status reports the failure and the local address is left empty and editable.
TEST_F(APDialogTest, ApplyWithAnUnreachableAccessPoint)
{
    g_nIsAPNFC = 1;
    UnreachableAP();
    SetAP dlg;
    // The access point gave nothing: the local address is empty and can be typed.
    EXPECT_TRUE(Status(&dlg).contains(QStringLiteral("failed")));
    EXPECT_EQ(LocalIp(&dlg)->GetText(), QStringLiteral("Zero"));
    EXPECT_FALSE(LocalIp(&dlg)->fields().first()->isReadOnly());
    LocalIp(&dlg)->SetText("192.168.10.2");
    Fill(&dlg, "Room12", "secretpw99", "tag");
    QTest::mouseClick(Get<QPushButton>(&dlg, "setBtn"), Qt::LeftButton);

    EXPECT_TRUE(dlg.progressTimer()->isActive());
    EXPECT_FALSE(Get<QPushButton>(&dlg, "markButton")->isEnabled());
    // Apply writes the NDEF tag into the settings file at once. The network name and password go
    // only into the in-memory APINFO.
    EXPECT_EQ(IniFile(user).value(QStringLiteral("AP/ndef")), QStringLiteral("tag"));
    // Mode 1 keeps the network in the access point, not in the file.
    EXPECT_FALSE(IniFile(user).contains(QStringLiteral("AP/ssid")));
    const APINFO now = APInfo_Get();
    EXPECT_STREQ(now.localip, "192.168.10.2");
    EXPECT_STREQ(now.ssid, "Room12");
    EXPECT_STREQ(now.pwd, "secretpw99");

    // The loop starts at 1, so it runs kApplyTicks - 1 ticks. The bar stops at 98 and the timer
    // keeps running, and the single tick after that ends the apply.
    for (int i = 1; i < SetAP::kApplyTicks; ++i)
        dlg.slotUpdateProgressBarTimeout();
    EXPECT_TRUE(dlg.progressTimer()->isActive());
    EXPECT_EQ(Get<QProgressBar>(&dlg, "progressBar")->value(), 98);
    dlg.slotUpdateProgressBarTimeout();
    EXPECT_FALSE(dlg.progressTimer()->isActive());
    // After the last tick, applyCount is back to 0 and markButton works again. The status then
    // reports the failed send.
    EXPECT_EQ(dlg.applyCount(), 0);
    EXPECT_TRUE(Get<QPushButton>(&dlg, "markButton")->isEnabled());
    EXPECT_TRUE(Status(&dlg).contains(QStringLiteral("Access Point Settings failed"))) << Status(&dlg).toStdString();
    const std::string log = guiLog();
    EXPECT_NE(log.find("Local wifi Set failure"), std::string::npos);
    EXPECT_NE(log.find("Unfinished Apply"), std::string::npos);
    // The whole log is searched for the password, so no log line may carry it in any form this
    // test can match.
    EXPECT_EQ(log.find("secretpw99"), std::string::npos) << "a password reached the log";
}

TEST_F(APDialogTest, ApplyReadsAndSendsThroughTheAccessPoint)
{
    // The fake access point starts with OldNet and oldpass11. The dialog reads them on opening and
    // shows the fake's loopback address in apIpEdit.
    FakeAccessPoint ap;
    ASSERT_TRUE(ap.ok());
    ap.setValue(AP_PARAM_SSID, "OldNet");
    ap.setValue(AP_PARAM_PWD, "oldpass11");
    AP_SetSystem(ap.gatewaySystem(folders.root() + "/ap"));
    g_nIsAPNFC = 1;
    SetAP dlg;
    EXPECT_EQ(Get<QLineEdit>(&dlg, "lineEditSSID")->text(), QStringLiteral("OldNet"));
    EXPECT_EQ(Get<ipLine>(&dlg, "apIpEdit")->GetText(), QStringLiteral("127.0.0.1"));
    Fill(&dlg, "NewNet", "oldpass11", "tag");
    // If the opening read left no complete local address, one is typed so that CheckInput passes.
    if (!IsCompleteIPv4(LocalIp(&dlg)->GetText()))
        LocalIp(&dlg)->SetText("127.0.0.1");
    QTest::mouseClick(Get<QPushButton>(&dlg, "setBtn"), Qt::LeftButton);
    // The new name reaches the access point during the click itself, before any progress tick.
    EXPECT_EQ(ap.value(AP_PARAM_SSID), "NewNet");
    for (int i = 0; i < SetAP::kApplyTicks; ++i)
        dlg.slotUpdateProgressBarTimeout();
    EXPECT_TRUE(Status(&dlg).contains(QStringLiteral("Access Point Settings succeeded"))) << Status(&dlg).toStdString();
}

// Each dialog keeps its own tick count. After 30 ticks on the first and 20 on the second, the
// second reports 20 and is still running, which a shared counter (50) would not.
TEST_F(APDialogTest, EachDialogCountsItsOwnApply)
{
    g_nIsAPNFC = 2;
    auto first = std::make_unique<SetAP>();
    LocalIp(first.get())->SetText("10.0.0.2");
    Fill(first.get(), "net", "pass1234", "tag");
    // The slot is called directly, so neither dialog has to be shown.
    first->on_setBtn_clicked();
    for (int i = 0; i < 30; ++i)
        first->slotUpdateProgressBarTimeout();
    SetAP second;
    LocalIp(&second)->SetText("10.0.0.2");
    Fill(&second, "net", "pass1234", "tag");
    second.on_setBtn_clicked();
    for (int i = 0; i < 20; ++i)
        second.slotUpdateProgressBarTimeout();
    // The first dialog's 30 ticks do not shorten the second's wait.
    EXPECT_TRUE(second.progressTimer()->isActive());
    EXPECT_EQ(second.applyCount(), 20);
    EXPECT_EQ(first->applyCount(), 30);
    // Mode 2 keeps the network in the file, the password in its stored form.
    const IniFile ini(user);
    EXPECT_EQ(ini.value(QStringLiteral("AP/ssid")), QStringLiteral("net"));
    EXPECT_NE(ini.value(QStringLiteral("AP/pwd")), QStringLiteral("pass1234"));
    EXPECT_FALSE(ini.value(QStringLiteral("AP/pwd")).isEmpty());
}

// Opening the dialog starts the NFC poll timer with a 1000 ms interval. A status of 0 stops the
// poll with success, and 1 keeps it running. Status -1, which the name calls an ended thread, is
// tolerated for kNfcDeadTicks - 1 polls and fails at the next one. Without a module (device type
// 0) the first poll already fails.
TEST_F(APDialogTest, NfcPollEndsOnSuccessFailureOrAnEndedThread)
{
    g_nIsAPNFC = 2;
    struct Case {
        int devType;
        int status; // set while the poll runs; 99: leave the start's value
        int polls;
        bool running;
        const char *text;
    } cases[] = {
        {0, 99, 1, false, "failed"}, // no NFC module: status 2 at once
        {1, 0, 1, false, "succeeded"},
        {1, 1, 10, true, ""}, // pending: the poll goes on
        {1, -1, SetAP::kNfcDeadTicks - 1, true, ""},
        {1, -1, SetAP::kNfcDeadTicks, false, "failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "status " << c.status << " polls " << c.polls);
        g_com_nNFCDevType = c.devType;
        SetAP dlg; // opening writes the record to the module
        EXPECT_TRUE(dlg.nfcTimer()->isActive());
        EXPECT_EQ(dlg.nfcTimer()->interval(), 1000);
        // The status is set after opening, so the opening's own write cannot overwrite the value
        // the poll reads.
        if (c.status != 99)
            g_com_nSaveAPInfoStatus = c.status;
        // The label is cleared so any text found comes from the polls. A row with "" matches any
        // text, so for those rows only the timer state is checked.
        Get<QLabel>(&dlg, "labelStatus")->clear();
        for (int i = 0; i < c.polls; ++i)
            dlg.SlotSetToNFCStatus();
        EXPECT_EQ(dlg.nfcTimer()->isActive(), c.running);
        EXPECT_TRUE(Status(&dlg).contains(QString::fromLatin1(c.text)));
        if (*c.text) {
            EXPECT_TRUE(Status(&dlg).contains(QStringLiteral("Writing to NFC")));
        }
    }
}

// Apply after the opening's NFC write failed: the old result goes when the
// new write starts, and the status line then tells the new write's outcome
// (with no module, its failure at the first poll).
TEST_F(APDialogTest, ApplyClearsTheLastNfcResultAndShowsTheNewOne)
{
    g_nIsAPNFC = 2;
    // This red text (language strings 744 and 546) is what a poll shows once the NFC write has
    // failed.
    const QString failed = GetHtmlRedText(GetLangStr(744) + GetLangStr(546));
    struct Case {
        int devType;
        int outcome; // the new write's status after the click: 1 pending, 0 written, 2 failed
        QString shown;
    } cases[] = {
        {1, 1, GetHtmlGreenText(GetLangStr(720))},
        {1, 0, GetHtmlGreenText(GetLangStr(744) + GetLangStr(591))},
        {0, 2, failed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "module " << c.devType << " outcome " << c.outcome);
        g_com_nNFCDevType = c.devType;
        SetAP dlg;
        dlg.show();
        // This is set after opening, so the first poll reads a failure, shows the red text and
        // stops the NFC timer.
        g_com_nSaveAPInfoStatus = 2; // the opening's write failed
        LocalIp(&dlg)->SetText("10.0.0.2");
        Fill(&dlg, "net", "pass1234", "tag");
        dlg.SlotSetToNFCStatus();
        ASSERT_EQ(Status(&dlg), failed);
        ASSERT_FALSE(dlg.nfcTimer()->isActive());

        QTest::mouseClick(Get<QPushButton>(&dlg, "setBtn"), Qt::LeftButton);
        // The click replaces the red text with string 720 in green and restarts the NFC timer. The
        // new request's status is 1 with a module and 2 without one.
        EXPECT_EQ(Status(&dlg), GetHtmlGreenText(GetLangStr(720)));
        EXPECT_TRUE(Get<QProgressBar>(&dlg, "progressBar")->isVisible());
        EXPECT_TRUE(dlg.nfcTimer()->isActive());
        EXPECT_EQ(SaveAPInfoToNFC_Status(), c.devType == 0 ? 2 : 1) << "the new write's request";
        // Outcome 1 leaves the status as the request left it. Other outcomes overwrite it before
        // the next poll.
        if (c.outcome != 1)
            g_com_nSaveAPInfoStatus = c.outcome;
        dlg.SlotSetToNFCStatus();
        EXPECT_EQ(Status(&dlg), c.shown);
        EXPECT_EQ(dlg.nfcTimer()->isActive(), c.outcome == 1);
        // Whatever the NFC result, the apply's progress timer keeps running.
        EXPECT_TRUE(dlg.progressTimer()->isActive()) << "the apply runs on";
    }
}

TEST_F(APDialogTest, ShortPasswordNoticeAndEsc)
{
    g_nIsAPNFC = 2;
    // The flag is set before opening the dialog. Closing with Esc must set it back to 0.
    g_gui_bToolDlgOpen = 1;
    SetAP dlg;
    dlg.show();
    Get<QLineEdit>(&dlg, "lineEditPwd")->setText(QStringLiteral("abc1234"));
    // A seven-character password raises one notice when editing finishes. An empty password raises
    // none, so the count stays at 1.
    dlg.on_lineEditPwd_editingFinished();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.contains(QStringLiteral("at least 8")));
    Get<QLineEdit>(&dlg, "lineEditPwd")->clear();
    dlg.on_lineEditPwd_editingFinished();
    EXPECT_EQ(boxes.shown.size(), 1u);
    // Checking showPswBox switches the password field to plain echo.
    Get<QCheckBox>(&dlg, "showPswBox")->click();
    EXPECT_EQ(Get<QLineEdit>(&dlg, "lineEditPwd")->echoMode(), QLineEdit::Normal);
    QTest::keyClick(&dlg, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(g_gui_bToolDlgOpen.load(), 0);
}

} // namespace
} // namespace tavimo::test
