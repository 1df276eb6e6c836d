// Every window of the program shows its texts whole, in English and in
// Chinese, with DejaVu as the application font: each as it opens, and again
// in the states where it shows a status or a failure (without a board every
// command fails, which is the failure a new user meets first) or groups that
// only some boards and settings show, each on every one of its pages.
// Windows that only a board fills show what they hold without one; the
// calibration pages, the tray menu, the About box and the configuration
// editor's Advanced group are shown with a board in the pool, the frame
// test's receiver grid with a frame's model, and the updater asks a server
// on 127.0.0.1 only.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <cctype>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "app/about_box.h"
#include "app/calibrate_openers.h"
#include "app/calibrate_page.h"
#include "app/class_presets.h"
#include "app/complex_calibrate_page.h"
#include "app/gui_globals.h"
#include "app/hotkey_calibrate_page.h"
#include "app/hotkey_geometry.h"
#include "app/main_window.h"
#include "app/message_widget.h"
#include "app/set_screen.h"
#include "app/tips_widget.h"
#include "boardcomm/em_board.h"
#include "boardcomm/hid_transport.h"
#include "factory/burn_board_info.h"
#include "factory/firm_upgrade.h"
#include "factory/pzn_update.h"
#include "factory/update_install.h"
#include "foundation/config_globals.h"
#include "foundation/lang_text.h"
#include "foundation/platform_services.h"
#include "settings/ip_line.h"
#include "settings/projector_code_edit.h"
#include "settings/set_ap.h"
#include "settings/set_cap_sensitivity.h"
#include "settings/set_config_detail.h"
#include "settings/set_projector.h"
#include "settings/set_wireless_dlg.h"
#include "support/dejavu_app_font.h"
#include "support/events_until.h"
#include "support/loopback_http.h"
#include "support/recording_message_boxes.h"
#include "support/texts_fit.h"
#include "tools/cal_result_win.h"
#include "tools/dongle_signal_test.h"
#include "tools/frame_fixture.h"
#include "tools/hotkey_test.h"
#include "tools/infrared_light_test.h"
#include "tools/linear_test.h"
#include "tools/multi_ir_test.h"
#include "tools/page_fixture.h"
#include "tools/pkt_loss_test.h"
#include "tools/remote_diagnose.h"
#include "tools/serial_diagnose.h"
#include "tools/set_light_open_close_time.h"
#include "tools/simulate_hotkey.h"
#include "tools/tube_grids.h"
#include "touch/connect_pool.h"
#include "touch/service_modes.h"

namespace tavimo::test {
namespace {

// A window, and what brings it into one of its states ("open" does nothing).
struct WindowState {
    const char *window;
    const char *state;
    std::function<QWidget *()> make;
    std::function<void(QWidget &)> enter;
};

template <class W>
std::function<void(QWidget &)> As(std::function<void(W &)> f)
{
    return [f](QWidget &w) { f(static_cast<W &>(w)); };
}

template <class W>
std::function<QWidget *()> Made()
{
    return [] { return new W(nullptr); };
}

void Nothing(QWidget &) {}

// The fixture's pointer pipeline, for the rows that connect a board.
PipelineHarness *g_stage = nullptr;
// What a window needs around it (the main window that owns the tray menu,
// the page's board state, the update server): undone after the check, before
// the window itself goes if it is still there.
std::function<void()> g_undo;

void Undo(std::function<void()> undo)
{
    g_undo = std::move(undo);
}

void UndoAround()
{
    const std::function<void()> undo = std::move(g_undo);
    g_undo = nullptr;
    if (undo)
        undo();
}

// A calibrated board of the type given in pool slot 0.
int ConnectBoard(int boardType)
{
    TestBoard b;
    b.comNo = 601;
    b.boardType = boardType;
    b.sn = "FIT-601";
    EXPECT_EQ(g_stage->connect(b), 0);
    return g_cPool.GetSeq(601);
}

// A calibration page of the mode given over a 1920 x 1080 screen, its first
// target blinking, for a board of the type given.
std::function<QWidget *()> CalibrationPage(int mode, int boardType = 0)
{
    return [mode, boardType]() -> QWidget * {
        gui_seqNo = ConnectBoard(boardType);
        EXPECT_EQ(Pub_StartCalibrate(601), 0);
        const int oldMode = g_gui_nCalibrateMode;
        Calibrate *page = CreateCalibratePage(QRect(0, 0, 1920, 1080), mode);
        page->flashTimer()->stop();
        page->FlashCalibrate();
        Undo([oldMode] {
            QPointer<Calibrate> open = CurrentCalibratePage();
            if (open)
                open->close();
            delete open.data();
            g_gui_nCalibrateMode = oldMode;
        });
        return page;
    };
}

// The factory pages measure the strips of the board being burned in slot 0.
template <class Page>
std::function<QWidget *()> FactoryPage(Page *(*open)(), int boardType)
{
    return [open, boardType]() -> QWidget * {
        ConnectBoard(0);
        const BOARDINFO info = g_stBoardInfo;
        const KEYINFO keys = g_stKeyInfo;
        const int writeFlash = g_nWriteFlashMode.load(), special = g_nIREMSPECIAL;
        g_nWriteFlashMode = 1;
        g_stBoardInfo.nBoardType = boardType;
        g_stBoardInfo.nLeftHotkeyNum = 6;
        g_stBoardInfo.nHotkeyWidth = g_stBoardInfo.nHotkeyHeight = 60;
        g_stBoardInfo.nHotkeyInterval = 10;
        gui_seqNo = -1;
        Page *page = open();
        page->flashTimer()->stop();
        Undo([info, keys, writeFlash, special] {
            QPointer<QWidget> shown = CurrentHotkeyCalibratePage();
            if (!shown)
                shown = CurrentComplexBrdCalibratePage();
            if (shown)
                shown->close();
            delete shown.data();
            g_stBoardInfo = info;
            g_stKeyInfo = keys;
            g_nWriteFlashMode = writeFlash;
            g_nIREMSPECIAL = special;
        });
        return page;
    };
}

// The tray's menu as the main window built it: without a board, or with a
// capacitive board and every entry the settings can switch on.
std::function<QWidget *()> TrayMenu(bool board, int dualMode = 0)
{
    return [board, dualMode]() -> QWidget * {
        const int nfc = g_com_nNFCDevType;
        if (board) {
            g_nWriteFlash = 1;
            g_nDualMode = dualMode;
            g_nNoDriverCalMenu = 1;
            g_nHotkeyTestPage = 1;
            g_nSimulateHotkey = 1;
            g_nLinearTest = 1;
            g_nLightTest = 1;
            g_nRemoteDiagnose = 1;
            g_nConfigMenu = 1;
            g_nIsAPNFC = 1;
            g_nCapSensivity = 1;
            g_nProjectorMenu = 1;
            g_com_nNFCDevType = 2;
            ConnectBoard(BOARD_TYPE_CAPACITIVE);
        }
        auto *window = new MainWindow();
        if (board)
            window->SetQicon();
        Undo([window, nfc] {
            delete window;
            g_com_nNFCDevType = nfc;
        });
        return window->trayMenu();
    };
}

// The About box as the tray's entry fills it.
std::function<QWidget *()> AboutBox(bool board)
{
    return [board]() -> QWidget * {
        if (board) {
            g_nRelease = 0; // with the warning of an unreleased edition
            ConnectBoard(0);
        }
        auto *box = new QMessageBox();
        FillAboutBox(*box, AboutBoxText());
        return box;
    };
}

// The updater's progress window while it fetches the service's description,
// or, after the description was not found, a package. The server never
// answers either, and the updater's timers are stopped.
std::function<QWidget *()> Updater(bool package)
{
    return [package]() -> QWidget * {
        auto *http = new LoopbackHttp();
        http->set(QStringLiteral("/svc/UpdateConfig.xml"),
                  LoopbackHttp::Response{
                      package ? 404 : 200, "", {}, package ? LoopbackHttp::Mode::Answer : LoopbackHttp::Mode::Silent});
        http->set(QStringLiteral("/pkg/") + QLatin1String(kUpdatePackageFile),
                  LoopbackHttp::Response{200, "", {}, LoopbackHttp::Mode::Silent});
        QFile xml(QString::fromLocal8Bit(g_szConfigPath) + QStringLiteral("/ClientUpdate.xml"));
        EXPECT_TRUE(xml.open(QIODevice::WriteOnly | QIODevice::Truncate));
        xml.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<AutoUpdater>\n"
                                 "<Updater><UpdateConfigUrl>%1/svc</UpdateConfigUrl><Version>3.00.00.00</Version>"
                                 "</Updater>\n<WinOs><OsVersion>linux</OsVersion></WinOs>\n</AutoUpdater>\n")
                      .arg(http->base())
                      .toUtf8());
        xml.close();
        g_gui_bToolDlgOpen = 1;
        auto *updater = new PznUpdate();
        if (package) {
            EXPECT_TRUE(EventsUntil([] { return g_gui_bToolDlgOpen.load() == 0; }));
            g_gui_bToolDlgOpen = 1;
            updater->Downloadfile_New(QUrl(http->base() + QStringLiteral("/pkg/") + QLatin1String(kUpdatePackageFile)),
                                      QString::fromLocal8Bit(g_gui_szDownloadTemp),
                                      QStringLiteral("/") + QLatin1String(kUpdatePackageFile));
        }
        for (QTimer *t : {updater->timeoutTimer(), updater->connectTimer(), updater->deadlineTimer()})
            t->stop();
        Undo([updater, http] {
            delete updater;
            delete http;
        });
        return updater->progressDialog();
    };
}

// The configuration editor with the groups only some boards and settings
// show: the advanced group with a multi-point IR frame in slot 0, the
// multi-touch and TUIO groups with their menus on, and with `every` also the
// hotkey group of edition 10 and the copy option of the Windows 8 setting.
std::function<QWidget *()> ConfigEditor(bool multiIR, bool mtAndTuio, bool every = false)
{
    return [multiIR, mtAndTuio, every]() -> QWidget * {
        if (multiIR)
            ConnectBoard(BOARD_TYPE_MULTI_IR);
        if (mtAndTuio) {
            g_nShowMTMenu = 1;
            g_nUseSocketWithAPP = 0;
            g_nShowTUIOMenu = 1;
        }
        const int win8 = g_nIsWin8;
        if (every) {
            g_nManufacture = 10;
            g_nIsWin8 = 1;
        }
        auto *editor = new SetConfigDetail(nullptr);
        Undo([win8] { g_nIsWin8 = win8; });
        return editor;
    };
}

// Each named field of w holds its text, as typed.
void TypeInto(QWidget &w, std::initializer_list<std::pair<const char *, const char *>> fields)
{
    for (const auto &f : fields) {
        auto *field = w.findChild<QLineEdit *>(QLatin1String(f.first));
        ASSERT_NE(field, nullptr) << f.first;
        field->setText(QString::fromLatin1(f.second));
    }
}

// The advanced group's sleep values as typed, then sent: each refusal names
// the first field that does not hold a number the board keeps.
std::function<void(QWidget &)> SleepValuesSent(const char *idle, const char *interval, const char *delay)
{
    return [idle, interval, delay](QWidget &w) {
        TypeInto(w, {{"noOpDoTimeEdit", idle}, {"doScanEdit", interval}, {"stDeSanTimeEdit", delay}});
        auto *send = w.findChild<QPushButton *>(QStringLiteral("burnnerButton"));
        ASSERT_NE(send, nullptr);
        send->click();
    };
}

// The access-point dialog's QR code of the values it holds.
void QRCodeShown(QWidget &w)
{
    auto *ip = w.findChild<ipLine *>(QStringLiteral("iplineEdit"));
    ASSERT_NE(ip, nullptr);
    ip->SetReadOnly(false);
    ip->SetText("192.168.10.1");
    TypeInto(w, {{"lineEditSSID", "ClassroomBoard"}, {"lineEditPwd", "whiteboard1"}, {"ndefEdit", "ndef"}});
    auto *mark = w.findChild<QPushButton *>(QStringLiteral("markButton"));
    ASSERT_NE(mark, nullptr);
    mark->click();
    auto *pages = w.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->currentIndex(), 1) << "the QR page";
}

// The frame test as a started test shows it: the signal image and the
// receiver grid of a frame with 12 receivers a side, numbered around it.
std::function<QWidget *()> FrameTestRunning()
{
    return []() -> QWidget * {
        const MULTIIRINFO frame = g_stMultiIRInfo;
        g_stMultiIRInfo = SyntheticFrame(12, 40, 20);
        auto *w = new MultiIRTest(nullptr);
        Undo([frame] { g_stMultiIRInfo = frame; });
        return w;
    };
}

void ReceiversShown(QWidget &w)
{
    auto *grid = w.findChild<RecvImgWidget *>();
    ASSERT_NE(grid, nullptr);
    grid->OnInitWidget();
    static_cast<MultiIRTest &>(w).ShowImage();
}

const std::vector<WindowState> &Windows()
{
    static const std::vector<WindowState> rows = {
        // app
        {"save_preset", "open", Made<SaveCalDlg>(), Nothing},
        {"save_preset", "saved", Made<SaveCalDlg>(), As<SaveCalDlg>([](SaveCalDlg &w) {
             w.roomButton(1)->setChecked(true);
             w.nameEdit()->setText(QStringLiteral("Room 101"));
             w.DealWithSave();
         })},
        {"set_preset", "open", Made<SetCalDlg>(), Nothing},
        {"set_screen", "open", Made<SetScreen>(), As<SetScreen>([](SetScreen &w) { w.OnInitDialog(); })},
        {"tips", "open", [] { return new TipsWidget(GetLangStr(7401), 3); }, Nothing},
        {"message", "open", Made<MessageWidget>(), Nothing},
        {"calibrate", "open", CalibrationPage(0), Nothing},
        {"calibrate", "quit", CalibrationPage(0), As<Calibrate>([](Calibrate &w) { w.SetQuit(); })},
        {"calibrate", "board lost", CalibrationPage(0), As<Calibrate>([](Calibrate &w) { w.SetBoardConnected(0); })},
        {"calibrate_finger", "open", CalibrationPage(0, BOARD_TYPE_CAPACITIVE), Nothing},
        {"calibrate_21_targets", "open", CalibrationPage(1), Nothing},
        {"calibrate_four_corners", "open", CalibrationPage(2), Nothing},
        {"calibrate_brand", "open",
         [] {
             g_nManufacture = 22;
             return CalibrationPage(0)();
         },
         Nothing},
        {"calibrate_hotkeys", "open", FactoryPage(&CreateHotkeyCalibratePage, 0), Nothing},
        {"calibrate_hotkeys", "quit", FactoryPage(&CreateHotkeyCalibratePage, 0),
         As<HotkeyCalibrate>([](HotkeyCalibrate &w) { w.SetQuit(); })},
        {"calibrate_composite", "open", FactoryPage(&CreateComplexBrdCalibratePage, 11), Nothing},
        {"calibrate_composite", "board lost", FactoryPage(&CreateComplexBrdCalibratePage, 11),
         As<ComplexBrdCalibrate>([](ComplexBrdCalibrate &w) { w.SetBoardConnected(0); })},
        {"tray_menu", "no board", TrayMenu(false), Nothing},
        {"tray_menu", "every entry", TrayMenu(true), Nothing},
        {"tray_menu", "two screens", TrayMenu(true, 3), Nothing},
        {"about", "no board known", AboutBox(false), Nothing},
        {"about", "a board and the release warning", AboutBox(true), Nothing},
        // settings
        {"config_editor", "open", Made<SetConfigDetail>(), Nothing},
        {"config_editor", "a multi-point IR frame in slot 0", ConfigEditor(true, false), Nothing},
        {"config_editor", "an empty sleep interval refused", ConfigEditor(true, false),
         SleepValuesSent("300", "", "7")},
        {"config_editor", "a sleep interval too large refused", ConfigEditor(true, false),
         SleepValuesSent("300", "70000", "7")},
        {"config_editor", "a scan delay too large refused", ConfigEditor(true, false),
         SleepValuesSent("300", "5", "70000")},
        {"config_editor", "multi-touch and TUIO shown", ConfigEditor(false, true), Nothing},
        {"config_editor", "every group shown", ConfigEditor(true, true, true), Nothing},
        {"projector", "open", Made<SetProjector>(), Nothing},
        {"projector", "applied without a board", Made<SetProjector>(),
         As<SetProjector>([](SetProjector &w) { w.slotApplyBtClicked(); })},
        {"projector_codes", "open", Made<projectorCodeEdit>(), Nothing},
        {"access_point", "open", Made<SetAP>(), Nothing},
        {"access_point", "QR code shown", Made<SetAP>(), QRCodeShown},
        {"cap_sensitivity", "open", Made<SetCapSensitivity>(), Nothing},
        {"wireless", "open", Made<SetWirelessDlg>(), Nothing},
        {"wireless", "bound without a dongle", Made<SetWirelessDlg>(),
         As<SetWirelessDlg>([](SetWirelessDlg &w) { w.DealWithBind(); })},
        // tools
        {"simulate_hotkey", "open", Made<SimulateHotkey>(), Nothing},
        {"simulate_hotkey", "refused", Made<SimulateHotkey>(), As<SimulateHotkey>([](SimulateHotkey &w) {
             w.solutionEdit()->setText(QStringLiteral("77"));
             w.keyEdit()->setText(QStringLiteral("0"));
             w.DealWithSend();
         })},
        {"packet_loss", "open", Made<PktLossTestDlg>(), Nothing},
        {"packet_loss", "nothing to count", Made<PktLossTestDlg>(), As<PktLossTestDlg>([](PktLossTestDlg &w) {
             w.countEdit()->setText(QStringLiteral("0"));
             w.UpdatePktLossRate();
         })},
        {"serial_console", "open", Made<Diagnose>(), Nothing},
        {"dongle_signal", "open", Made<DongleSignalTest>(), Nothing},
        {"remote_diagnose", "open", Made<RemoteDiagnose>(), Nothing},
        {"calibration_result", "open", Made<CalResultWin>(), Nothing},
        {"frame_test", "open", Made<MultiIRTest>(), Nothing},
        {"frame_test", "the receiver grid shown", FrameTestRunning(), ReceiversShown},
        {"send_detail", "open", [] { return new ErrSendDetailDlg; }, Nothing},
        {"tube_time", "open", Made<setLightOpenCloseTime>(), Nothing},
        {"tube_time", "failed", Made<setLightOpenCloseTime>(), As<setLightOpenCloseTime>([](setLightOpenCloseTime &w) {
             w.SetSender([](const INCRINFO &) { return -1; }, [] { return -1; });
             w.on_setBtn_clicked();
         })},
        {"light_test", "open", Made<InfraredLightTest>(), Nothing},
        {"linear_test", "open", Made<LinearTest>(), Nothing},
        {"hotkey_test", "open", Made<HotKeyTest>(), Nothing},
        // factory
        {"board_info", "open", Made<BurnBoardInfo>(), Nothing},
        {"board_info", "written without a board", Made<BurnBoardInfo>(),
         As<BurnBoardInfo>([](BurnBoardInfo &w) { w.DealWithWrite(); })},
        {"firmware", "open", [] { return new FirmUpgrade(QString::fromUtf8("固件升级"), 0); }, Nothing},
        {"firmware_and_config", "open", [] { return new FirmUpgrade(QString::fromUtf8("固件和配置烧录"), 1); },
         Nothing},
        {"firmware", "connected without a board", [] { return new FirmUpgrade(QString::fromUtf8("固件升级"), 0); },
         As<FirmUpgrade>([](FirmUpgrade &w) { w.on_connectButton_clicked(); })},
        {"updater", "fetching the description", Updater(false), Nothing},
        {"updater", "fetching the package", Updater(true), Nothing},
        // Qt's own box, in the program's language.
        {"message_box", "open",
         [] {
             return new QMessageBox(QMessageBox::Question, GetLangStr(671), GetLangStr(7401),
                                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
         },
         Nothing},
    };
    return rows;
}

void PrintTo(const WindowState &w, std::ostream *os)
{
    *os << w.window << ' ' << w.state;
}

// Each page of each paged part of the window, shown in turn the way its
// window shows it (a tab widget through its tabs), the other parts left on
// the pages they show; a paged part that a page brings into view is walked
// in its turn.
void ExpectEveryPageFits(QWidget &w, const QString &shot)
{
    std::set<const QWidget *> walked;
    std::function<void()> walk = [&] {
        for (QWidget *paged : w.findChildren<QWidget *>()) {
            auto *tabs = qobject_cast<QTabWidget *>(paged);
            auto *stack = qobject_cast<QStackedWidget *>(paged);
            if ((!tabs && !stack) || (stack && qobject_cast<QTabWidget *>(stack->parentWidget())))
                continue;
            if (walked.count(paged) || !paged->isVisible())
                continue;
            walked.insert(paged);
            const auto count = [&] { return tabs ? tabs->count() : stack->count(); };
            const auto show = [&](int i) { tabs ? tabs->setCurrentIndex(i) : stack->setCurrentIndex(i); };
            const int was = tabs ? tabs->currentIndex() : stack->currentIndex();
            for (int i = 0; i < count(); ++i) {
                if (i == was)
                    continue;
                SCOPED_TRACE(testing::Message() << paged->objectName().toStdString() << " page " << i);
                show(i);
                QApplication::processEvents();
                ExpectTextsFit(w, shot + QStringLiteral("_%1_page%2").arg(paged->objectName()).arg(i));
                walk();
            }
            show(was);
            QApplication::processEvents();
        }
    };
    walk();
}

using Param = std::tuple<WindowState, const char *>;

class EveryWindow : public PageTest, public ::testing::WithParamInterface<Param> {
protected:
    void TearDown() override
    {
        UndoAround(); // after a failed assertion
        g_strLangCode = m_lang;
        PageTest::TearDown();
    }
    DejaVuAppFont font;
    RecordingMessageBoxes boxes;
    QString m_lang = g_strLangCode;
};

TEST_P(EveryWindow, ShowsEveryTextWhole)
{
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    const WindowState &row = std::get<0>(GetParam());
    g_strLangCode = QString::fromLatin1(std::get<1>(GetParam()));
    g_stage = h.get();
    QPointer<QWidget> w = row.make();
    ASSERT_TRUE(w);
    g_gui_bToolDlgOpen = 1;
    w->show();
    QApplication::processEvents();
    ASSERT_TRUE(w) << "the window went as it opened";
    row.enter(*w);
    QApplication::processEvents();
    ASSERT_TRUE(w) << "the window went in its state";
    const QString shot = QStringLiteral("window_%1_%2_%3")
                             .arg(QLatin1String(row.window), QString::fromLatin1(row.state).replace(' ', '_'),
                                  QLatin1String(std::get<1>(GetParam())));
    ExpectTextsFit(*w, shot);
    ExpectEveryPageFits(*w, shot);
    UndoAround();
    delete w.data();
}

std::string CaseName(const testing::TestParamInfo<Param> &info)
{
    std::string name = std::string(std::get<0>(info.param).window) + '_' + std::get<0>(info.param).state + '_' +
                       std::get<1>(info.param);
    for (char &c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, EveryWindow,
                         ::testing::Combine(::testing::ValuesIn(Windows()), ::testing::Values("ENG", "CHS")), CaseName);

} // namespace
} // namespace tavimo::test
