// Settings windows hold their texts whole in English and Chinese, with DejaVu
// as the application font: the capacitive sensitivity window in each of its
// status states, the access-point dialog's status line when the access point
// cannot be read, the configuration editor's Advanced group in each state of
// its status line, and the projector code editor's list of shipped models and
// its longest status.
// Each window keeps at least the size its form gives.
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTextCodec>
#include <QTreeWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "boardcomm/device_requests.h"
#include "boardcomm/hid_flash_info.h"
#include "boardcomm/pool_slots.h"
#include "foundation/board_records.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "foundation/projector_dat.h"
#include "foundation/text_codec.h"
#include "settings/ap_dialog_env.h"
#include "settings/editor_fixture.h"
#include "settings/projector_code_edit.h"
#include "settings/projector_file.h"
#include "settings/set_ap.h"
#include "settings/set_cap_sensitivity.h"
#include "support/config_globals_guard.h"
#include "support/dejavu_app_font.h"
#include "support/fake_access_point.h"
#include "support/recording_message_boxes.h"
#include "support/temp_folders.h"
#include "support/texts_fit.h"
#include "support/window_fit_test.h"

namespace tavimo::test {
namespace {

const char *const kLanguages[] = {"ENG", "CHS"};

using CapSensitivityFit = WindowFitTest;

TEST_F(CapSensitivityFit, EveryStatusStateFitsInBothLanguages)
{
    int status = 1;
    // What brings the window into each state its status line can show.
    const std::vector<std::pair<const char *, std::function<void(SetCapSensitivity &)>>> states = {
        {"open", [](SetCapSensitivity &) {}},
        {"saving", [](SetCapSensitivity &w) { w.on_saveButton_clicked(); }},
        {"restoring", [](SetCapSensitivity &w) { w.on_defaultButton_clicked(); }},
        {"done",
         [&status](SetCapSensitivity &w) {
             w.on_saveButton_clicked();
             status = 0;
             w.SloTQueryTimerOut2();
         }},
        {"given up",
         [](SetCapSensitivity &w) {
             w.on_saveButton_clicked();
             w.SlotCloseQueryTimer2();
         }},
    };
    for (const char *code : kLanguages) {
        g_strLangCode = QString::fromLatin1(code);
        for (const auto &state : states) {
            SCOPED_TRACE(testing::Message() << code << " " << state.first);
            status = 1;
            SetCapSensitivity w;
            w.SetRequest({[](int, int) { return 0; }, [&status] { return status; }});
            w.show();
            state.second(w);
            QApplication::processEvents();
            EXPECT_FALSE(w.findChild<QLabel *>(QStringLiteral("statusLabel"))->text().isEmpty() &&
                         std::string(state.first) != "open");
            // The form's size is the least; the layout has what it needs.
            EXPECT_GE(w.width(), 364);
            EXPECT_GE(w.height(), 151);
            const QSize need = w.layout()->totalMinimumSize();
            EXPECT_GE(w.width(), need.width());
            EXPECT_GE(w.height(), need.height());
            ExpectTextsFit(w, QStringLiteral("cap_sensitivity_%1_%2")
                                  .arg(QLatin1String(code), QString::fromLatin1(state.first).replace(' ', '_')));
            w.close();
        }
    }
}

TEST_F(CapSensitivityFit, TheGroupTitleNamesTheAdjustment)
{
    // The title is the sensitivity adjustment, in both languages, not a note
    // about a menu entry.
    g_strLangCode = QStringLiteral("CHS");
    EXPECT_EQ(GetLangStr(725), QStringLiteral("灵敏度调节"));
    g_strLangCode = QStringLiteral("ENG");
    EXPECT_EQ(GetLangStr(725), QStringLiteral("Sensitivity Adjustment"));
    SetCapSensitivity w;
    EXPECT_EQ(w.findChild<QGroupBox *>(QStringLiteral("capSenGroupBox"))->title(), GetLangStr(725));
}

class APDialogFit : public APDialogEnv {
protected:
    DejaVuAppFont font;
};

TEST_F(APDialogFit, TheUnreadAccessPointMessageFitsInBothLanguages)
{
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    g_nIsAPNFC = 1;
    for (const char *code : kLanguages) {
        SCOPED_TRACE(code);
        g_strLangCode = QString::fromLatin1(code);
        FakeAccessPoint gone;
        AP_SetSystem(gone.gatewaySystem(folders.root() + "/gone_" + code));
        SetAP dlg;
        dlg.show();
        QApplication::processEvents();
        auto *status = Get<QLabel>(&dlg, "labelStatus");
        ASSERT_EQ(status->text(), GetHtmlRedText(GetLangStr(717) + GetLangStr(652) + GetLangStr(611)));
        if (g_strLangCode == QLatin1String("ENG")) {
            EXPECT_EQ(status->text(), GetHtmlRedText(QStringLiteral("Reading Access Point Settings failed")));
        }
        EXPECT_GE(dlg.width(), 431);
        EXPECT_GE(dlg.height(), 311);
        ExpectTextsFit(dlg, QStringLiteral("set_ap_unread_") + QLatin1String(code));
        dlg.close();
    }
}

// The configuration editor with a multi-point IR frame in slot 0, whose
// Advanced group sends the board its sleep values.
class AdvancedGroupFit : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        MultiIRFrameInSlot0();
    }
    void TearDown() override
    {
        DevReq_Done(DEVREQ_SLEEP, 601, -1); // nothing left pending
        FreeAllPoolSlots();
        EditorTest::TearDown();
    }
    DejaVuAppFont font;
};

// Each text the status line beside the sleep values can show, whole, in
// both languages; the field a refusal names is the field's own name, without
// the space the name ends in.
TEST_F(AdvancedGroupFit, EveryStatusOfTheSleepValuesShowsWhole)
{
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    const struct {
        const char *name;
        const char *idle, *interval, *delay;
        int answer; // what the board answers a burn; 1: nothing yet
        bool red;
        std::vector<int> text;
    } cases[] = {
        {"idle_empty", "", "5", "5", 1, true, {733, 599}},
        {"interval_empty", "5", "", "5", 1, true, {734, 599}},
        {"delay_empty", "5", "5", "", 1, true, {735, 599}},
        {"idle_too_large", "70000", "5", "5", 1, true, {733, 901}},
        {"interval_too_large", "5", "70000", "5", 1, true, {734, 901}},
        {"delay_too_large", "5", "5", "65536", 1, true, {735, 901}},
        {"writing", "300", "600", "7", 1, false, {736}},
        {"written", "300", "600", "7", 0, false, {469, 591}},
        {"failed", "300", "600", "7", -1, true, {469, 546}},
    };
    for (const char *code : kLanguages) {
        g_strLangCode = QString::fromLatin1(code);
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << code << " " << c.name);
            DevReq_Done(DEVREQ_SLEEP, 601, -1);
            auto w = Open();
            w->show();
            // The Advanced group at the top of its page, as its tree entry shows it.
            auto *tree = Find<QTreeWidget>(w.get(), "treeWidget");
            tree->setCurrentItem(tree->topLevelItem(0)->child(6));
            for (const auto &f : {std::make_pair("noOpDoTimeEdit", c.idle), std::make_pair("doScanEdit", c.interval),
                                  std::make_pair("stDeSanTimeEdit", c.delay)})
                Find<QLineEdit>(w.get(), f.first)->setText(QString::fromLatin1(f.second));
            Find<QPushButton>(w.get(), "burnnerButton")->click();
            if (c.answer != 1) {
                DevReq_Done(DEVREQ_SLEEP, 601, c.answer);
                w->SlotTimerOut();
            }
            QApplication::processEvents();
            QString text;
            for (size_t i = 0; i < c.text.size(); ++i)
                text += i == 0 && c.text.size() > 1 ? GetLangStr(c.text[i]).trimmed() : GetLangStr(c.text[i]);
            EXPECT_EQ(Find<QLabel>(w.get(), "statusLabel")->text(),
                      c.red ? GetHtmlRedText(text) : GetHtmlGreenText(text));
            ExpectTextsFit(
                *w, QStringLiteral("config_editor_advanced_%1_%2").arg(QLatin1String(code), QLatin1String(c.name)));
        }
    }
}

class ProjectorEditorFit : public EditorTest {
protected:
    void TearDown() override
    {
        g_nValidPjtNum = 0;
        EditorTest::TearDown();
    }
    DejaVuAppFont font;
};

TEST_F(ProjectorEditorFit, TheShippedModelNamesShowWhole)
{
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    int count = 0;
    ReadProjectorDat(g_stProjectorInfo, &count);
    ASSERT_GE(count, 2) << "the shipped projector.dat";
    g_nValidPjtNum = count;
    for (const char *code : kLanguages) {
        SCOPED_TRACE(code);
        g_strLangCode = QString::fromLatin1(code);
        auto *e = new projectorCodeEdit; // deletes itself on close
        e->show();
        QApplication::processEvents();
        auto *list = Find<QComboBox>(e, "comboBoxName");
        const QRect form(150, 10, 141, 22);
        EXPECT_GE(list->width(), form.width());
        for (int i = 1; i < list->count(); ++i) {
            list->setCurrentIndex(i);
            QApplication::processEvents();
            SCOPED_TRACE(list->currentText().toStdString());
            EXPECT_EQ(list->currentText(), ProjectorName_Get(g_stProjectorInfo[i - 1]));
            ExpectTextsFit(*e, QStringLiteral("projector_editor_%1_%2").arg(QLatin1String(code)).arg(i));
        }
        EXPECT_EQ(e->size(), QSize(729, 436));
        e->close();
    }
}

// The longest status the editor gives, a delete refused because the file
// would read otherwise, shows whole in both languages: the GBK name is the
// only text that is not UTF-8, so without it the file would be taken for UTF-8.
TEST_F(ProjectorEditorFit, TheRefusedDeleteStatusShowsWhole)
{
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    ASSERT_EQ(SystemCodec()->mibEnum(), 106) << "the local 8-bit code is UTF-8 in the tests";
    auto section = [](int n, const char *name) {
        return "[" + std::to_string(n) + "]\nName=" + name +
               "\nCheckBit=0x00\nLenBit=0x00\nStopBit=0x00\nBaudrate=9600\nPowerOn=02 50 4F 4E 0D\n"
               "PowerOff=02 50 4F 46 0D\n\n";
    };
    RecordingMessageBoxes boxes; // the delete is confirmed
    for (const char *code : kLanguages) {
        SCOPED_TRACE(code);
        g_strLangCode = QString::fromLatin1(code);
        const std::string file = section(1, "\xB0\xAE\xC6\xD5\xC9\xFA") + section(2, "\xCD\xB6\xD3\xB0");
        QFile dat(ProjectorDatPath());
        ASSERT_TRUE(dat.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(dat.write(QByteArray::fromStdString(file)), qint64(file.size()));
        dat.close();
        int count = 0;
        ReadProjectorDat(g_stProjectorInfo, &count);
        ASSERT_EQ(count, 2);
        g_nValidPjtNum = count;
        auto *e = new projectorCodeEdit; // deletes itself on close
        e->show();
        QApplication::processEvents();
        Find<QComboBox>(e, "comboBoxName")->setCurrentIndex(1);
        Find<QPushButton>(e, "pushButtonDelete")->click();
        QApplication::processEvents();
        ASSERT_TRUE(Find<QLabel>(e, "labelStatus")->text().contains(GetLangStr(928)));
        ExpectTextsFit(*e, QStringLiteral("projector_editor_refused_%1").arg(QLatin1String(code)));
        EXPECT_EQ(e->width(), 729);
        EXPECT_GE(e->height(), 436);
        e->close();
    }
}

} // namespace
} // namespace tavimo::test
