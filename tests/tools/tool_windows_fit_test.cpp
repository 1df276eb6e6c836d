// Tool windows hold their texts whole in English and Chinese, with DejaVu as
// the application font: the tube-time setter in each of its results, and the
// light-tube test page, which keeps its 750 x 800 as the least and grows only
// as far as its texts need.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

#include "app/gui_globals.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "support/config_globals_guard.h"
#include "support/dejavu_app_font.h"
#include "support/temp_folders.h"
#include "support/texts_fit.h"
#include "support/window_fit_test.h"
#include "tools/infrared_light_test.h"
#include "tools/set_light_open_close_time.h"

namespace tavimo::test {
namespace {

class ToolWindowsFit : public WindowFitTest {
protected:
    void TearDown() override
    {
        g_gui_nSetLightTimeOpen = 0;
        WindowFitTest::TearDown();
    }
};

TEST_F(ToolWindowsFit, TheTubeTimeSetterShowsEachResultWhole)
{
    const struct {
        const char *name;
        int status; // what the poll reads
        bool timeOut;
        int text;
    } results[] = {
        {"set", 0, false, 498},
        {"failed", -1, false, 506},
        {"no_answer", 1, true, 754},
    };
    for (const char *code : {"ENG", "CHS"}) {
        g_strLangCode = QString::fromLatin1(code);
        for (const auto &r : results) {
            SCOPED_TRACE(testing::Message() << code << " " << r.name);
            auto *w = new setLightOpenCloseTime; // deletes itself on close
            w->SetSender([](const INCRINFO &) { return 0; }, [&r] { return r.status; });
            w->show();
            w->on_setBtn_clicked();
            w->CheckSetStatus();
            if (r.timeOut)
                w->DealWithTimeOut();
            QApplication::processEvents();
            ASSERT_TRUE(w->StatusText().contains(GetLangStr(r.text)));
            EXPECT_GE(w->width(), 400);
            EXPECT_GE(w->height(), 300);
            ExpectTextsFit(*w, QStringLiteral("light_time_%1_%2").arg(QLatin1String(code), QLatin1String(r.name)));
            w->close();
        }
    }
}

TEST_F(ToolWindowsFit, TheLightTubePageIsItsPartSizeOrWhatItsTextsNeed)
{
    for (const char *code : {"ENG", "CHS"}) {
        SCOPED_TRACE(code);
        g_strLangCode = QString::fromLatin1(code);
        InfraredLightTest dlg;
        dlg.show();
        QApplication::processEvents();
        // The reset's bar is the one row that comes and goes: the page has
        // room for it, so it never squeezes the rows above.
        dlg.progressBar()->show();
        const QSize need = dlg.layout()->totalMinimumSize();
        dlg.progressBar()->hide();
        EXPECT_EQ(dlg.size(), need.expandedTo(QSize(750, 800)));
        EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize()) << "the page keeps one size";
        for (bool bar : {false, true}) {
            dlg.progressBar()->setVisible(bar);
            QApplication::processEvents();
            ExpectTextsFit(dlg, QStringLiteral("light_test_%1%2").arg(QLatin1String(code), bar ? "_reset" : ""));
        }
        dlg.close();
    }
}

} // namespace
} // namespace tavimo::test
