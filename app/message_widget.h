// A short message in the bottom-right corner of the work area: it slides up
// from below the screen's bottom edge, rests 7 seconds and fades out. A text
// the usual 250 x 130 cannot hold grows the message (taller first, wider
// once it would be taller than wide, up to the work area) and rests longer;
// one even the work area cannot hold scrolls. The pointer over it holds it,
// and a later message joins the one shown.
#pragma once

#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "foundation/user_notice.h"

class QPushButton;
class QScrollArea;
class QTimer;

// The message's text, plain and centred. Its lines break where words end,
// after a folder separator inside a path, and, in a run no line holds,
// anywhere: no run is ever cut at an edge. A text taller than its room starts
// at its first line.
class MessageText : public QLabel {
    Q_OBJECT
public:
    explicit MessageText(QWidget *parent = nullptr);

    // The height text takes in room pixels of width, without the margins.
    int TextHeight(const QString &text, int room) const;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The height last asked for, by text and width (a window's layout asks
    // again and again); a new font makes it stale.
    mutable QString m_hfwText;
    mutable int m_hfwWidth = -1;
    mutable int m_hfwHeight = 0;
};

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
    // The widest a long text makes it (lines of about 70 Latin letters at
    // 9 pt, still a small window); never wider than the work area.
    static constexpr int MAX_WIDTH = 2 * WIDTH;
    static constexpr int WIDTH_STEP = 10;
    static constexpr int MOVE_TICK_MS = 5;
    static constexpr int STAY_TICK_MS = 1000;
    static constexpr int STAY_TICKS = 7;
    // A text longer than the usual size holds rests 2 more seconds for each
    // further line it needs at the usual width, up to a minute.
    static constexpr int STAY_TICKS_PER_LINE = 2;
    static constexpr int MAX_STAY_TICKS = 60;
    static constexpr int FADE_TICK_MS = 20;
    // Pixels between the message's text and the window's edges.
    static constexpr int TEXT_MARGIN = 6;

    explicit MessageWidget(QWidget *parent = nullptr);

    // Shows the texts (as plain text, never as markup) at the size that
    // holds text on the primary screen's work area, and starts the slide.
    void ShowMessage(const QString &title, const QString &text);
    // A message that comes while this one is on screen (sliding, resting,
    // held or fading): each paragraph of text it does not show yet is added
    // below its own, it grows to hold them, comes back to full opacity and
    // rests afresh for the whole text. It keeps its title. A closed one shows
    // the new message instead.
    void JoinMessage(const QString &title, const QString &text);
    // The size that shows text whole below the title bar, inside the border:
    // WIDTH x HEIGHT when that does; else the least height at WIDTH, or, where
    // that would be taller than wide, the least width (in WIDTH_STEP steps)
    // at which it no longer is; within MAX_WIDTH and the work area. An empty
    // size when the widest such message cannot hold it.
    QSize SizeFor(const QString &text, const QRect &workArea) const;
    bool TextFits(const QString &text, const QRect &workArea) const;
    // The seconds text rests: STAY_TICKS when WIDTH x HEIGHT holds it.
    int StayTicksFor(const QString &text) const;

    // State, for the main window's tests and for driving the ticks.
    MessageTitle *titleBar() const { return m_titleBar; }
    QLabel *messageLabel() const { return m_label; }
    QScrollArea *scrollArea() const { return m_scroll; }
    QTimer *moveTimer() const { return m_moveTimer; }
    QTimer *stayTimer() const { return m_stayTimer; }
    QTimer *closeTimer() const { return m_closeTimer; }
    float opacity() const { return m_opacity; }
    int stayCount() const { return m_stayCount; }
    int stayTicks() const { return m_stayTicks; }
    int currentY() const { return m_currentY; }
    QPoint finalPos() const { return QPoint(m_finalX, m_finalY); }

public slots:
    void SlotWidgetMove();
    void SlotWidgetStay();
    void SlotWidgetClose();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void StopTimers();
    // Sets the window's opacity and sends it to the display at once.
    void ShowOpacity(qreal opacity);
    // The text's height in a message width pixels wide.
    int TextHeight(const QString &text, int width) const;
    QSize SizeFor(const QString &text, const QRect &workArea, bool whetherOnly) const;
    // Shows text (the paragraphs joined) at the size that holds it, with
    // its resting place in the work area's corner.
    void TakeText(const QString &text);

    MessageTitle *m_titleBar;
    MessageText *m_label;
    QScrollArea *m_scroll;
    QStringList m_paragraphs;
    QTimer *m_moveTimer;
    QTimer *m_stayTimer;
    QTimer *m_closeTimer;
    float m_opacity = 1.0f;
    int m_stayCount = 0;
    int m_stayTicks = STAY_TICKS;
    int m_currentY = 0;
    int m_finalX = 0;
    int m_finalY = 0;
    // What the window keeps around the label's text, at the usual size.
    int m_chromeWidth = 0;
    int m_chromeHeight = 0;
    bool m_pointerOver = false;
    bool m_slid = false;
};

// The resting top-left corner of a message of size: its bottom-right corner
// on the work area's (screen coordinates; the area need not start at (0, 0)).
QPoint MessageRestPos(const QRect &workArea, const QSize &size = QSize(MessageWidget::WIDTH, MessageWidget::HEIGHT));
// The top the slide starts from: just below the screen's bottom edge.
int MessageStartY(const QRect &screen);
// The primary screen's work area, where messages rest.
QRect MessageWorkArea();
// The text of notices shown together in a message resting on workArea: each
// a paragraph, their paths whole where the largest message holds the text,
// else shortened to the longest form it holds.
QString MessageNoticesText(const std::vector<UserNotice> &notices, const QRect &workArea);
