// The dongle signal test's window holds the chart, its explanation and its
// buttons whole in both languages: the explanation lies below the chart's
// channel numbers and the triangle, and the legend beside the chart fits.
#include "tools/dongle_signal_test.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "support/dejavu_app_font.h"
#include "support/temp_folders.h"
#include "support/texts_fit.h"

namespace {

using namespace tavimo;

TEST(DongleSignalWindow, ChartExplanationAndButtonsFitInBothLanguages)
{
    // The folders put the configuration folder back when they go.
    const test::DejaVuAppFont font;
    ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
    test::TempFolders folders(true);
    std::snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s", folders.programConfig().c_str());
    const QString savedCode = g_strLangCode;
    for (const char *code : {"ENG", "CHS"}) {
        SCOPED_TRACE(code);
        g_strLangCode = QString::fromLatin1(code);
        DongleSignalTest dlg;
        dlg.show();
        QApplication::processEvents();

        // The window is as tall as its content asks, never squeezed below it.
        const QLayout *box = dlg.layout();
        EXPECT_GE(dlg.height(), std::max(box->totalSizeHint().height(), box->totalHeightForWidth(dlg.width())));
        const QRect chart = dlg.chart()->geometry();
        EXPECT_EQ(chart.size(), QSize(650, 350));
        EXPECT_TRUE(dlg.rect().contains(chart));
        int explanations = 0;
        for (QLabel *l : dlg.findChildren<QLabel *>()) {
            if (!l->isVisible() || l == dlg.statusLabel())
                continue;
            ++explanations;
            const QRect at(l->mapTo(&dlg, QPoint(0, 0)), l->size());
            EXPECT_GE(at.top(), chart.bottom() + 1)
                << l->text().toStdString() << " lies on the channel numbers or the triangle";
        }
        EXPECT_EQ(explanations, 4);
        EXPECT_FALSE(GetLangStr(682).isEmpty()) << "the language file is read";
        for (QPushButton *b : dlg.findChildren<QPushButton *>()) {
            if (b->isVisible()) {
                EXPECT_GT(b->mapTo(&dlg, QPoint(0, 0)).y(), chart.bottom()) << b->text().toStdString();
            }
        }
        // The legend is drawn in the 150 pixels right of the chart image.
        const QFontMetrics fm(dlg.chart()->font());
        for (int id : {683, 684, 685})
            EXPECT_LE(fm.horizontalAdvance(GetLangStr(id)), 650 - 500) << id;
        // The value scale's numbers stand in the 20 pixels left of the image.
        EXPECT_LE(QFontMetrics(SignalScaleFont(dlg.chart()->font())).horizontalAdvance(QStringLiteral("250")), 20);

        test::ExpectTextsFit(dlg, QStringLiteral("dongle_signal_") + QLatin1String(code));
        dlg.close();
    }
    g_strLangCode = savedCode;
}

} // namespace
