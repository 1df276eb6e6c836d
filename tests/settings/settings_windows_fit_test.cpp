// Settings windows hold their texts whole in English and Chinese, with DejaVu
// as the application font: the capacitive sensitivity window in each of its
// status states, the access-point dialog's status line when the access point
// cannot be read, and the projector code editor's list of shipped models.
// Each window keeps at least the size its form gives.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "boardcomm/hid_flash_info.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"
#include "foundation/projector_dat.h"
#include "settings/ap_dialog_env.h"
#include "settings/editor_fixture.h"
#include "settings/projector_code_edit.h"
#include "settings/set_ap.h"
#include "settings/set_cap_sensitivity.h"
#include "support/config_globals_guard.h"
#include "support/dejavu_app_font.h"
#include "support/fake_access_point.h"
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

} // namespace
} // namespace tavimo::test
