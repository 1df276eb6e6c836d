// Every window of the program shows its texts whole, in English and in
// Chinese, with DejaVu as the application font: each as it opens, and again
// in the states where it shows a status or a failure (without a board every
// command fails, which is the failure a new user meets first). Windows that
// only a board fills show what they hold without one.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QRadioButton>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "app/class_presets.h"
#include "app/gui_globals.h"
#include "app/message_widget.h"
#include "app/set_screen.h"
#include "app/tips_widget.h"
#include "factory/burn_board_info.h"
#include "factory/firm_upgrade.h"
#include "foundation/lang_text.h"
#include "settings/projector_code_edit.h"
#include "settings/set_ap.h"
#include "settings/set_cap_sensitivity.h"
#include "settings/set_config_detail.h"
#include "settings/set_projector.h"
#include "settings/set_wireless_dlg.h"
#include "support/dejavu_app_font.h"
#include "support/recording_message_boxes.h"
#include "support/texts_fit.h"
#include "tools/cal_result_win.h"
#include "tools/dongle_signal_test.h"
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
        // settings
        {"config_editor", "open", Made<SetConfigDetail>(), Nothing},
        {"projector", "open", Made<SetProjector>(), Nothing},
        {"projector", "applied without a board", Made<SetProjector>(),
         As<SetProjector>([](SetProjector &w) { w.slotApplyBtClicked(); })},
        {"projector_codes", "open", Made<projectorCodeEdit>(), Nothing},
        {"access_point", "open", Made<SetAP>(), Nothing},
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

using Param = std::tuple<WindowState, const char *>;

class EveryWindow : public PageTest, public ::testing::WithParamInterface<Param> {
protected:
    void TearDown() override
    {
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
    QPointer<QWidget> w = row.make();
    ASSERT_TRUE(w);
    g_gui_bToolDlgOpen = 1;
    w->show();
    QApplication::processEvents();
    ASSERT_TRUE(w) << "the window went as it opened";
    row.enter(*w);
    QApplication::processEvents();
    ASSERT_TRUE(w) << "the window went in its state";
    ExpectTextsFit(*w, QStringLiteral("window_%1_%2_%3")
                           .arg(QLatin1String(row.window), QString::fromLatin1(row.state).replace(' ', '_'),
                                QLatin1String(std::get<1>(GetParam()))));
    delete w.data();
}

std::string CaseName(const testing::TestParamInfo<Param> &info)
{
    std::string name = std::string(std::get<0>(info.param).window) + '_' + std::get<0>(info.param).state + '_' +
                       std::get<1>(info.param);
    for (char &c : name)
        if (c == ' ')
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, EveryWindow,
                         ::testing::Combine(::testing::ValuesIn(Windows()), ::testing::Values("ENG", "CHS")), CaseName);

} // namespace
} // namespace tavimo::test
