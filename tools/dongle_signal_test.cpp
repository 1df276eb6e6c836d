/*
 * Draws the dongle signal chart and runs the dialog around it. A widget timer repaints every 500
 * ms, and each paint copies the 17 shared atomic bytes and clamps the channel. It then renders
 * bars and threshold lines into an image and frames it with channel numbers, the channel triangle,
 * the value scale and the legend. The dialog stacks the chart, explanation labels, close button
 * and status bar, and sizes itself from that layout. Refreshing goes through two single-shot
 * timers: a 1 ms one that starts the detection, then a 5 s one that re-enables the refresh button.
 */
#include "tools/dongle_signal_test.h"

#include <QCloseEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "boardcomm/wireless_dongle.h"
#include "foundation/debug_log.h"
#include "foundation/lang_text.h"
#include "foundation/misc_helpers.h"

namespace {

// Bars stand 30 pixels apart from column 0, so the 16th spans 450..470 and just fits the 470-wide
// chart.
constexpr int kBarCount = 16;
constexpr int kBarWidth = 20;
constexpr int kBarGap = 10;
constexpr int kMaxValue = 255;
constexpr int kHighLine = 200;
constexpr int kLowLine = 150;
constexpr int kChartW = 470;
constexpr int kChartH = 300;
// The height of 50 signal units.
constexpr int kUnit = kChartH * 50 / kMaxValue;
// The value scale's numbers stand left of the chart image.
constexpr int kScaleWidth = 20;
// The current channel's mark: 20 wide, 15 tall, tip up.
constexpr int kTriangleHeight = 15;

QString T(int id)
{
    return GetLangStr(id);
}

// Rounds the level down to a multiple of 50 and steps by the scale's unit of 58, so the lines fall
// on the scale ticks: 200 gives 299 - 4 * 58 = 67 and 150 gives 125, not the bar rows 65 and 124
// of those levels.
int LineRow(int level)
{
    return kChartH - 1 - (level / 50) * kUnit;
}

} // namespace

QFont SignalScaleFont(QFont font)
{
    // 255 / 50 * 50 = 250, the largest number the scale writes.
    const QString widest = QString::number(kMaxValue / 50 * 50);
    // Shrinks one pixel at a time while "250" is wider than 20 pixels, and stops at 6 pixels even
    // if it still does not fit.
    for (int px = QFontInfo(font).pixelSize(); px > 6 && QFontMetrics(font).horizontalAdvance(widest) > kScaleWidth;
         --px)
        font.setPixelSize(px - 1);
    return font;
}

QColor SignalBarColour(int bar, int level, int current)
{
    // bar counts from 0 and current from 1, so channel 1 is bar 0; current 0 matches no bar.
    if (current == bar + 1)
        return Qt::green;
    return level > kLowLine ? Qt::yellow : Qt::red;
}

int SignalBarTop(int level)
{
    // Level 0 gives 300, one past the last row; 255 gives 0; 128 gives 150.
    return kChartH - kChartH * level / kMaxValue;
}

QImage DrawSignalChart(const unsigned char values[17])
{
    QImage image(kChartW, kChartH, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    QPainter p(&image);
    const int current = values[0];
    for (int i = 0; i < kBarCount; ++i) {
        const int level = values[i + 1];
        const int left = (kBarWidth + kBarGap) * i;
        const int top = SignalBarTop(level);
        // Skips level-0 bars, whose top lies below the image.
        if (top < kChartH)
            p.fillRect(QRect(QPoint(left, top), QPoint(left + kBarWidth, kChartH - 1)),
                       SignalBarColour(i, level, current));
    }
    // The threshold lines are drawn after the bars, so they stay visible over them.
    p.setPen(QPen(Qt::green, 1, Qt::DotLine));
    p.drawLine(0, LineRow(kHighLine), kChartW, LineRow(kHighLine));
    p.setPen(QPen(Qt::red, 1, Qt::DotLine));
    p.drawLine(0, LineRow(kLowLine), kChartW, LineRow(kLowLine));
    return image;
}

WirelessImgWidget::WirelessImgWidget(QWidget *parent)
    : QWidget(parent), m_pRefreshTimer(new QTimer(this)), m_scaleFont(SignalScaleFont(font()))
{
    // 650 x 350: the 470-wide image at x 20 leaves room for the scale on its left and the legend
    // from x 500.
    setFixedSize(m_widgetSize);
    connect(m_pRefreshTimer, &QTimer::timeout, this, &WirelessImgWidget::UpdateImg);
    // Repaints every 500 ms whether or not anything changed; the values are read only in
    // paintEvent.
    m_pRefreshTimer->start(500);
}

void WirelessImgWidget::UpdateImg()
{
    update();
}

void WirelessImgWidget::paintEvent(QPaintEvent *)
{
    unsigned char values[17];
    for (int i = 0; i < 17; ++i) {
        // Each byte is a separate relaxed load, so the 17 values may come from different updates
        // of the signal thread.
        values[i] = g_acDongleSignalValue[i].load(std::memory_order_relaxed);
        WriteDebugLog(LOG_GUI, "WirelessImgWidget::paintEvent", LOG_LEVEL_TRACE, "  g_acDongleSignalValue[%d] == %d", i,
                      values[i]);
    }
    // A channel number the dongle should never send marks no bar.
    const int current = values[0] <= kBarCount ? values[0] : 0;
    values[0] = static_cast<unsigned char>(current);
    WriteDebugLog(LOG_GUI, "WirelessImgWidget::paintEvent", LOG_LEVEL_TRACE, "  g_gui_nDongleCurIndex==%d", current);
    m_image = DrawSignalChart(values);
    QPainter p(this);
    // The frame is drawn first and the image on top of it, inside m_imgRect.
    drawFrame(p, current);
    p.drawImage(m_imgRect, m_image);
}

void WirelessImgWidget::drawFrame(QPainter &p, int current)
{
    p.setPen(Qt::black);
    // The numbers are as tall as the font makes them: the channel's triangle
    // goes below its number as drawn, or its tip covers the digits.
    int numbersBottom = 299;
    for (int i = 0; i < kBarCount; ++i) {
        QRect drawn;
        // Number i + 1 starts at x 25 + 30i, inside bar i, which the image offset of 20 puts at 20
        // + 30i .. 40 + 30i; drawn receives the rectangle the text really took.
        p.drawText(QRect(30 * i + 25, 299, 20, 40), Qt::AlignLeft | Qt::AlignTop, QString::number(i + 1), &drawn);
        numbersBottom = std::max(numbersBottom, drawn.bottom());
    }
    if (current != 0) {
        // The tip at x + 30 = 30 * current is the middle of the current bar in widget coordinates:
        // for channel 3, bar 2 spans 80..100 and the tip is at 90.
        const int x = 30 * (current - 1);
        // Keeps the triangle's base inside the 350-tall widget, so the apex is at row 334 at most.
        const int apex = std::min(numbersBottom + 2, height() - 1 - kTriangleHeight);
        const QPointF tri[3] = {QPointF(x + 30, apex), QPointF(x + 20, apex + kTriangleHeight),
                                QPointF(x + 40, apex + kTriangleHeight)};
        p.setPen(Qt::green);
        p.setBrush(Qt::green);
        p.drawPolygon(tri, 3);
        p.setBrush(Qt::NoBrush);
        p.setPen(Qt::black);
    }
    // The scale has the 20 pixels left of the chart: its numbers get a font
    // small enough for "250" to fit there, else the chart covers the last digit.
    p.save();
    p.setFont(m_scaleFont);
    for (int k = 0; k <= kMaxValue / 50; ++k) {
        // Rows 299, 241, 183, 125, 67 and 9 for 0..250, the same rows LineRow gives, each with a
        // tick from x 10 to 20.
        const int y = 299 - k * kUnit;
        p.drawText(QRect(0, y, kScaleWidth, kUnit), Qt::AlignLeft | Qt::AlignTop, QString::number(k * 50));
        p.drawLine(10, y, 20, y);
    }
    p.restore();
    // Short ticks just right of the image, which ends at x 490, repeat the two threshold rows.
    for (int level : {kHighLine, kLowLine})
        p.drawLine(489, LineRow(level), 499, LineRow(level));
    const int legendW = m_widgetSize.width() - 500;
    // The three legend texts stand at the rows of levels 225, 175 and 75 (36, 95 and 212): above
    // the high line, between the lines, and below the low line.
    p.drawText(QRect(500, kChartH - kChartH * 225 / kMaxValue, legendW, 20), Qt::AlignLeft, T(683));
    p.drawText(QRect(500, kChartH - kChartH * 175 / kMaxValue, legendW, 20), Qt::AlignLeft, T(684));
    p.drawText(QRect(500, kChartH - kChartH * 75 / kMaxValue, legendW, 20), Qt::AlignLeft, T(685));
}

DongleSignalTest::DongleSignalTest(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(T(673));
    setWindowFlags(Qt::WindowCloseButtonHint);
    m_chart = new WirelessImgWidget(this);
    // The refresh path restarts a detection the pairing dialog has already
    // started; the button stays out of the layout, as the test was designed.
    m_refreshBtn = new QPushButton(T(9), this);
    m_refreshBtn->setFixedSize(80, 40);
    m_refreshBtn->hide();
    m_closeBtn = new QPushButton(T(10), this);
    m_closeBtn->setFixedSize(80, 40);
    connect(m_refreshBtn, &QPushButton::clicked, this, &DongleSignalTest::DealWithRefresh);
    // Closing goes through close(), so closeEvent stops the detection.
    connect(m_closeBtn, &QPushButton::clicked, this, &QWidget::close);

    auto *status = new QStatusBar(this);
    status->setFixedHeight(30);
    status->setSizeGripEnabled(false);
    m_statusLabel = new QLabel(status);
    m_statusLabel->setTextFormat(Qt::RichText);
    // Stretch 1 lets the label take the whole width of the bar.
    status->addWidget(m_statusLabel, 1);

    auto *texts = new QVBoxLayout;
    texts->addStretch();
    for (int id : {682, 679, 680, 681}) {
        auto *l = new QLabel(T(id), this);
        l->setWordWrap(true);
        texts->addWidget(l);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_closeBtn);
    auto *box = new QVBoxLayout(this);
    box->addWidget(m_chart);
    box->addLayout(texts);
    box->addLayout(buttons);
    box->addWidget(status);
    // Wide enough for the whole chart with its legend, and tall enough for the
    // explanation in either language below the chart's channel numbers: held
    // at 500, the box laid the first lines over the numbers and the triangle.
    const QMargins m = box->contentsMargins();
    const int w = m_chart->width() + m.left() + m.right();
    // The word-wrapped labels make the height depend on the width, so the height for the fixed
    // width is asked for where the layout supports it.
    const int h = box->hasHeightForWidth() ? box->totalHeightForWidth(w) : box->totalSizeHint().height();
    setFixedSize(w, std::max(500, h));

    m_pStartTimer = new QTimer(this);
    m_pStartTimer->setSingleShot(true);
    connect(m_pStartTimer, &QTimer::timeout, this, &DongleSignalTest::StartTest);
    m_pButtonTimer = new QTimer(this);
    m_pButtonTimer->setSingleShot(true);
    connect(m_pButtonTimer, &QTimer::timeout, this, &DongleSignalTest::ButtonStatusCtrl);
}

DongleSignalTest::~DongleSignalTest() = default;

void DongleSignalTest::DealWithRefresh()
{
    m_refreshBtn->setEnabled(false);
    WriteDebugLog(LOG_GUI, "DongleSignalTest::DealWithRefresh", LOG_LEVEL_DETAIL,
                  "  start startTimer, DongleSignalTest");
    // The 1 ms single shot defers the start to the event loop, after the label is cleared and the
    // button is disabled.
    m_pStartTimer->start(1);
    m_statusLabel->clear();
}

void DongleSignalTest::StartTest()
{
    const int rc = g_cWireless.DongleSignalDetech_Start();
    if (rc != 0) {
        WriteDebugLog(LOG_GUI, "DongleSignalTest::StartTest", LOG_LEVEL_NOTICE,
                      "   DongleSignalDetech_Start Error! Error Number:%d", rc);
        // On failure the button comes back at once; on success it comes back only after 5 s,
        // through ButtonStatusCtrl.
        m_statusLabel->setText(GetHtmlRedText(T(546)));
        m_refreshBtn->setEnabled(true);
        return;
    }
    WriteDebugLog(LOG_GUI, "DongleSignalTest::StartTest", LOG_LEVEL_DETAIL, "  DongleSignalDetech_Start OK");
    m_pButtonTimer->start(5000);
}

void DongleSignalTest::ButtonStatusCtrl()
{
    m_refreshBtn->setEnabled(true);
}

void DongleSignalTest::SetRefreshButtonEnabled(bool bEnabled)
{
    m_refreshBtn->setEnabled(bEnabled);
}

void DongleSignalTest::SetStatusLabelText(QString szText)
{
    m_statusLabel->setText(szText);
}

void DongleSignalTest::StartButtonStatusCtrlTimer(int mSeconds)
{
    m_pButtonTimer->start(mSeconds);
}

void DongleSignalTest::closeEvent(QCloseEvent *event)
{
    event->accept();
    // The QPointer is null once the returned-to dialog is destroyed, and then nothing is shown.
    if (m_returnTo)
        m_returnTo->show();
    // Stop runs on every close, also when no start succeeded; its result is only logged.
    const int rc = g_cWireless.DongleSignalDetech_Stop();
    if (rc != 0)
        WriteDebugLog(LOG_GUI, "DongleSignalTest::closeEvent", LOG_LEVEL_NOTICE,
                      "   DongleSignalDetech_Stop error! nRet:%d", rc);
    else
        WriteDebugLog(LOG_GUI, "DongleSignalTest::closeEvent", LOG_LEVEL_DETAIL, "  DongleSignalDetech_Stop OK!");
}

void DongleSignalTest::keyPressEvent(QKeyEvent *event)
{
    // Esc runs the close handling: the detection stops and pairing comes back.
    if (event->key() == Qt::Key_Escape) {
        // QDialog's own Esc handling rejects and hides the dialog without a close event, so
        // closeEvent would not run.
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}
