// The access-point dialog as a user meets it on a real X server, in each AP
// mode: what it shows when it opens, and the QR code it draws when the QR
// button is pressed, grabbed from the screen at the window's real size and
// read back by an independent decoder (zbarimg).
#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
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
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "settings/ap_settings.h"
#include "settings/ip_line.h"
#include "settings/set_ap.h"
#include "support/config_globals_guard.h"
#include "support/events_until.h"
#include "support/fake_access_point.h"
#include "support/ran_on_x.h"
#include "support/temp_folders.h"

namespace tavimo::test {
namespace {

// The dialog as the X server shows it, once the server holds what the
// dialog last painted: the widget's own rendering of the same area is the
// reference, polled for as long as a busy machine needs.
QImage OnScreen(QWidget &dlg, QWidget &part)
{
    const QImage want = part.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = part.mapTo(&dlg, QPoint(0, 0));
    QImage shot;
    EventsUntil([&] {
        shot =
            QGuiApplication::primaryScreen()->grabWindow(dlg.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        return shot.copy(QRect(at, part.size())) == want;
    });
    EXPECT_EQ(shot.copy(QRect(at, part.size())), want) << "the screen shows what the dialog painted";
    return shot;
}

// zbarimg's reading of a picture: the decoded texts, one a line; empty when
// it finds no symbol. It reads the test's own copy: runs of the test side
// by side write the shared screenshot at the same time.
QString Decode(const QImage &shot, const QString &name, const std::string &tempDir)
{
    QDir().mkpath(QStringLiteral(TAVIMO_BUILD_DIR "/screenshots"));
    shot.save(QStringLiteral(TAVIMO_BUILD_DIR "/screenshots/") + name + QStringLiteral(".png"));
    const QString file = QString::fromStdString(tempDir) + QStringLiteral("/") + name + QStringLiteral(".png");
    EXPECT_TRUE(shot.save(file));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    EXPECT_TRUE(zbar.waitForFinished(60000)) << "zbarimg did not run";
    // 0 decoded, 4 no symbol found.
    EXPECT_TRUE(zbar.exitCode() == 0 || zbar.exitCode() == 4) << zbar.exitCode();
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

using APOnX = APDialogEnv;

TEST_F(APOnX, EachModeOpensOnTheNetworkPageAndTheQRButtonDrawsTheTypedNetwork)
{
    if (RanOnX())
        return;
    const int font =
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    ASSERT_GE(font, 0) << "fonts-dejavu-core is needed";
    QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(font).value(0), 9));

    FakeAccessPoint ap;
    ASSERT_TRUE(ap.ok());
    ap.setValue(AP_PARAM_SSID, "ApNet");
    ap.setValue(AP_PARAM_PWD, "appass123");

    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        const QString tag = QStringLiteral("set_ap_mode%1").arg(mode);
        g_nIsAPNFC = mode;
        // Modes 0 and 2 show what the configuration holds, mode 1 what the
        // access point answers.
        APINFO stored{};
        std::strcpy(stored.localip, "192.168.10.2");
        std::strcpy(stored.ssid, "Stored");
        std::strcpy(stored.pwd, "stored123");
        std::strcpy(stored.ndef, "tag");
        APInfo_Set(stored);
        if (mode == 1)
            AP_SetSystem(ap.gatewaySystem(folders.root() + "/ap"));

        auto dlg = std::make_unique<SetAP>();
        // Opening writes the record to the NFC module and polls how it went
        // each second. Checked before the event loop runs: on a busy machine
        // the first poll may come before the window does.
        EXPECT_TRUE(dlg->nfcTimer()->isActive());
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get(), 20000));
        // The form's 431 x 311, wider where a status text needs it.
        EXPECT_EQ(dlg->height(), 311);
        EXPECT_GE(dlg->width(), 431);
        EXPECT_EQ(Get<QLabel>(dlg.get(), "labelStatus")->width(), dlg->width());

        // Opening: the 2.4 GHz page with the values it was given, the QR
        // page not shown and no picture drawn yet.
        auto *pages = Get<QStackedWidget>(dlg.get(), "stackedWidget");
        EXPECT_EQ(pages->currentIndex(), 3);
        auto *ssid = Get<QLineEdit>(dlg.get(), "lineEditSSID");
        EXPECT_EQ(ssid->text(), QLatin1String(mode == 1 ? "ApNet" : "Stored"));
        EXPECT_TRUE(dlg->qrImage().isNull());
        // With no module, the first poll shows the failure in red and ends
        // the polling.
        EXPECT_TRUE(EventsUntil([&] { return !dlg->nfcTimer()->isActive(); }));
        auto *status = Get<QLabel>(dlg.get(), "labelStatus");
        EXPECT_TRUE(status->text().contains(GetLangStr(744).toHtmlEscaped() + GetLangStr(546).toHtmlEscaped()))
            << status->text().toStdString();
        EXPECT_TRUE(status->text().contains(QStringLiteral("red")));
        // The QR button's own picture is no code a phone could take for the
        // network's.
        EXPECT_EQ(Decode(OnScreen(*dlg, *pages), tag + QStringLiteral("_opened"), folders.root()), QString());

        ipLine *local = Get<ipLine>(dlg.get(), "iplineEdit");
        if (!IsCompleteIPv4(local->GetText()))
            local->SetText("127.0.0.1");
        const QString ip = local->GetText();
        // Typed names, each then shown by the QR button.
        int n = 0;
        for (const char *typed : {"Room12", "Hall-7"}) {
            pages->setCurrentIndex(3);
            ssid->clear();
            QTest::keyClicks(ssid, QLatin1String(typed));
            QTest::mouseClick(Get<QPushButton>(dlg.get(), "markButton"), Qt::LeftButton);
            ASSERT_EQ(pages->currentIndex(), 1) << status->text().toStdString();
            auto *pic = Get<QLabel>(dlg.get(), "showPicLabel");
            EXPECT_TRUE(pic->isVisible());
            EXPECT_EQ(pic->size(), QSize(160, 155));
            EXPECT_TRUE(dlg->rect().contains(QRect(pic->mapTo(dlg.get(), QPoint(0, 0)), pic->size())));
            // The line above the code is read whole, in either language.
            auto *tips = Get<QLabel>(dlg.get(), "tipsLabel");
            for (const char *code : {"ENG", "CHS"}) {
                g_strLangCode = QLatin1String(code);
                tips->setText(GetLangStr(741));
                EXPECT_LE(tips->sizeHint().width(), tips->width()) << code;
            }
            g_strLangCode = QStringLiteral("ENG");
            tips->setText(GetLangStr(741));
            const QString want = QLatin1String(typed) + QStringLiteral(";") +
                                 Get<QLineEdit>(dlg.get(), "lineEditPwd")->text() + QStringLiteral(";") + ip;
            const QImage shot = OnScreen(*dlg, *pages);
            EXPECT_EQ(shot.size(), dlg->size());
            EXPECT_EQ(Decode(shot, tag + QStringLiteral("_qr%1").arg(n++), folders.root()).toStdString(),
                      want.toStdString());
        }
        dlg->close();
    }
}

} // namespace
} // namespace tavimo::test
