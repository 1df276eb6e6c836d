// A short message in the bottom-right corner of the work area: it slides up
// from below the screen's bottom edge, rests 7 seconds and fades out.
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

// The title bar of a message: bold title, a stretch, the close button.
class MessageTitle : public QWidget {
    Q_OBJECT
public:
    explicit MessageTitle(QWidget *parent = nullptr);

    void SetTitle(const QString &title);
    QLabel *titleLabel() const { return m_title; }
    QPushButton *closeButton() const { return m_close; }

signals:
    void myClose();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QPushButton *m_close;
};

class MessageWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int WIDTH = 250;
    static constexpr int HEIGHT = 130;
    static constexpr int MOVE_TICK_MS = 5;
    static constexpr int STAY_TICK_MS = 1000;
    static constexpr int STAY_TICKS = 7;
    static constexpr int FADE_TICK_MS = 20;
    // Pixels between the message's text and the window's edges.
    static constexpr int TEXT_MARGIN = 6;

    explicit MessageWidget(QWidget *parent = nullptr);

    // Shows the texts (as plain text, never as markup) and starts the slide.
    void ShowMessage(const QString &title, const QString &text);
    // Whether ShowMessage would show text whole below the title bar, inside
    // the border (the window keeps its size).
    bool TextFits(const QString &text) const;

    // State, for the main window's tests and for driving the ticks.
    MessageTitle *titleBar() const { return m_titleBar; }
    QLabel *messageLabel() const { return m_label; }
    QTimer *moveTimer() const { return m_moveTimer; }
    QTimer *stayTimer() const { return m_stayTimer; }
    QTimer *closeTimer() const { return m_closeTimer; }
    float opacity() const { return m_opacity; }
    int stayCount() const { return m_stayCount; }
    int currentY() const { return m_currentY; }
    QPoint finalPos() const { return QPoint(m_finalX, m_finalY); }

public slots:
    void SlotWidgetMove();
    void SlotWidgetStay();
    void SlotWidgetClose();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void StopTimers();

    MessageTitle *m_titleBar;
    QLabel *m_label;
    QTimer *m_moveTimer;
    QTimer *m_stayTimer;
    QTimer *m_closeTimer;
    float m_opacity = 1.0f;
    int m_stayCount = 0;
    int m_currentY = 0;
    int m_finalX = 0;
    int m_finalY = 0;
};

// The resting top-left corner of a message: the bottom-right corner of the
// work area (screen coordinates; the area need not start at (0, 0)).
QPoint MessageRestPos(const QRect &workArea);
// The top the slide starts from: just below the screen's bottom edge.
int MessageStartY(const QRect &screen);
