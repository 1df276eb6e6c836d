// The dongle signal test's window holds the chart, its explanation and its
// buttons whole in both languages: the explanation lies below the chart's
// channel numbers and the triangle, and the legend beside the chart fits.
#include "tools/dongle_signal_test.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

#include "boardcomm/wireless_dongle.h"
#include "foundation/folders.h"
#include "foundation/lang_text.h"
#include "support/dejavu_app_font.h"
#include "support/temp_folders.h"
#include "support/texts_fit.h"

namespace {

using namespace tavimo;

// The window in the test font, with the shipped texts from a configuration
// folder of its own; the folders put the configuration folder back when they
// go, and the language is put back too.
class DongleSignalWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(font.ok()) << "fonts-dejavu-core is needed";
        std::snprintf(g_szConfigPath, sizeof g_szConfigPath, "%s", folders.programConfig().c_str());
    }
    void TearDown() override { g_strLangCode = savedCode; }

    const test::DejaVuAppFont font;
    test::TempFolders folders{true};
    const QString savedCode = g_strLangCode;
};

TEST_F(DongleSignalWindow, ChartExplanationAndButtonsFitInBothLanguages)
{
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
}

// The triangle under the channel in use stands below that channel's number,
// as tall as the font draws it, and wholly inside the chart widget: its tip
// covered the bottom of the digits.
TEST_F(DongleSignalWindow, TheCurrentChannelsTriangleStandsBelowItsNumber)
{
    unsigned char saved[DONGLE_SIGNAL_VALUE_LEN];
    for (int i = 0; i < DONGLE_SIGNAL_VALUE_LEN; ++i)
        saved[i] = g_acDongleSignalValue[i].load();
    for (const char *code : {"ENG", "CHS"}) {
        g_strLangCode = QString::fromLatin1(code);
        DongleSignalTest dlg;
        dlg.show();
        QApplication::processEvents();
        WirelessImgWidget &chart = *dlg.chart();
        for (int channel : {1, 2, 9, 16}) {
            SCOPED_TRACE(std::string(code) + " channel " + std::to_string(channel));
            g_acDongleSignalValue[0].store(static_cast<unsigned char>(channel));
            for (int i = 1; i < DONGLE_SIGNAL_VALUE_LEN; ++i)
                g_acDongleSignalValue[i].store(0);

            QRectF number;
            for (const test::PaintedText &t : test::PaintedTexts(chart))
                if (t.text == QString::number(channel) && t.box.top() >= chart.imageRect().bottom())
                    number = t.box;
            ASSERT_FALSE(number.isEmpty()) << "the channel number is drawn below the chart";

            // The triangle is the only green outside the chart image.
            const QImage shot = chart.grab().toImage();
            QRect triangle;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (!chart.imageRect().contains(x, y) && QColor(shot.pixel(x, y)) == QColor(Qt::green))
                        triangle |= QRect(x, y, 1, 1);
            ASSERT_FALSE(triangle.isEmpty()) << "no triangle";
            EXPECT_GT(triangle.top(), number.bottom()) << "the triangle's tip lies on the number";
            EXPECT_LE(triangle.top(), number.bottom() + 4) << "the triangle stands apart from its number";
            EXPECT_NEAR(triangle.center().x(), 30 * (channel - 1) + 30, 1) << "the triangle is not under its channel";
            EXPECT_GE(triangle.height(), 15) << "the triangle is cut";
            EXPECT_LT(triangle.bottom(), chart.height());
        }
        dlg.close();
    }
    for (int i = 0; i < DONGLE_SIGNAL_VALUE_LEN; ++i)
        g_acDongleSignalValue[i].store(saved[i]);
}

} // namespace
