// The dongle signal test: the level the wireless dongle measures on each of
// its 16 channels as bars, refreshed twice a second from the shared array
// the dongle's signal thread fills, the channel in use in green.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

// A bar's colour: green for the channel in use (current is 1..16, 0 none),
// otherwise yellow above level 150 and red at 150 or below.
QColor SignalBarColour(int bar, int level, int current);
// The font of the value scale's numbers: the widest fits the 20 pixels left of
// the chart image.
QFont SignalScaleFont(QFont font);
// The chart's first row of a bar of this level (0..255) in a 300-row chart.
int SignalBarTop(int level);
// The chart image (470 x 300) of the 17 bytes: [0] the channel in use, [1..16]
// the levels.
QImage DrawSignalChart(const unsigned char values[17]);

class WirelessImgWidget : public QWidget {
    Q_OBJECT
public:
    explicit WirelessImgWidget(QWidget *parent = nullptr);

    // Where the chart image lies in the widget.
    QRect imageRect() const { return m_imgRect; }

public slots:
    void UpdateImg();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void drawFrame(QPainter &p, int current);

    QImage m_image;
    QSize m_imgSize{470, 300};
    QSize m_widgetSize{650, 350};
    QRect m_imgRect{20, 0, 470, 300};
    QTimer *m_pRefreshTimer;
    // The value scale's font, worked out once: the widget's font never changes.
    QFont m_scaleFont;
};

class DongleSignalTest : public QDialog {
    Q_OBJECT
public:
    explicit DongleSignalTest(QWidget *parent = nullptr);
    ~DongleSignalTest() override;

    // The dialog shown again when the test closes (the pairing dialog).
    void SetReturnTo(QWidget *dialog) { m_returnTo = dialog; }
    WirelessImgWidget *chart() const { return m_chart; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QPushButton *refreshButton() const { return m_refreshBtn; }

public slots:
    void DealWithRefresh();
    void StartTest();
    void ButtonStatusCtrl();
    void SetRefreshButtonEnabled(bool bEnabled);
    void SetStatusLabelText(QString szText);
    void StartButtonStatusCtrlTimer(int mSeconds);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    WirelessImgWidget *m_chart;
    QPushButton *m_refreshBtn;
    QPushButton *m_closeBtn;
    QLabel *m_statusLabel;
    QTimer *m_pStartTimer;
    QTimer *m_pButtonTimer;
    QPointer<QWidget> m_returnTo;
};
