// A one-line tip in the middle of the desktop that stays a given number of
// seconds and then fades out.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

class QTimer;
class QLabel;

namespace Ui {
class TipsWidget;
}

class TipsWidget : public QDialog {
    Q_OBJECT
public:
    static constexpr int FADE_TICK_MS = 20;

    // Builds, places and arms the tip (showtime in seconds; below 0 counts
    // as 0); the caller shows it.
    TipsWidget(const QString &message, int showtime = 3, QWidget *parent = nullptr);
    ~TipsWidget() override;

    QLabel *label() const;
    QTimer *stayTimer() const { return m_stayTimer; }
    QTimer *closeTimer() const { return m_closeTimer; }
    int stayIntervalMs() const { return m_stayMs; }
    double opacity() const { return m_opacity; }

public slots:
    void SlotTimerStayOut();
    void SlotTimerCloseOut();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Ui::TipsWidget *ui;
    QTimer *m_stayTimer;
    QTimer *m_closeTimer;
    double m_opacity = 1.0;
    int m_stayMs = 0;
};

// Top-left corner that centres a tip of the given size on the desktop.
QPoint TipCentrePos(const QRect &desktop, QSize tip);
