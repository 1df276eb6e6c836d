/*
 * Shows a frameless, always-on-top grey tip with a message, centred on the desktop. The
 * constructor starts the stay timer. Its timeout hands over to the fade timer, which lowers the
 * opacity by 0.01 on each FADE_TICK_MS tick, so the fade lasts about 100 ticks before the dialog
 * closes.
 */
#include "app/tips_widget.h"

#include <QApplication>
#include <QDesktopWidget>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

#include "ui_tips_widget.h"

QPoint TipCentrePos(const QRect &desktop, QSize tip)
{
    // Example: a 1920x1080 desktop at 0,0 and a 400x60 tip give the position (760, 510).
    return QPoint(desktop.x() + (desktop.width() - tip.width()) / 2,
                  desktop.y() + (desktop.height() - tip.height()) / 2);
}

TipsWidget::TipsWidget(const QString &message, int showtime, QWidget *parent) : QDialog(parent), ui(new Ui::TipsWidget)
{
    ui->setupUi(this);
    m_opacity = 1.0;
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint);
    m_stayTimer = new QTimer(this);
    m_closeTimer = new QTimer(this);
    connect(m_stayTimer, &QTimer::timeout, this, &TipsWidget::SlotTimerStayOut);
    connect(m_closeTimer, &QTimer::timeout, this, &TipsWidget::SlotTimerCloseOut);

    // A negative time would leave the timer unstarted and the tip on screen
    // for good; a huge one would overflow the millisecond count.
    const int seconds = qBound(0, showtime, 24 * 3600);
    // At most 86400 s, which is 86,400,000 ms and well inside int range.
    m_stayMs = seconds * 1000;
    if (m_stayTimer->isActive())
        m_stayTimer->stop();
    ui->label->setText(message);
    m_stayTimer->start(m_stayMs);

    // The label takes its 16 px font from its style sheet, applied on polish.
    ui->label->ensurePolished();
    // Twice the message's advance in the polished font, so text 200 px wide gives a tip at least
    // 400 px wide.
    setMinimumWidth(2 * QFontMetrics(ui->label->font()).horizontalAdvance(message));
    adjustSize();
    // Moved after adjustSize so the centring uses the final size.
    move(TipCentrePos(QApplication::desktop()->geometry(), size()));
}

TipsWidget::~TipsWidget()
{
    delete ui;
}

QLabel *TipsWidget::label() const
{
    return ui->label;
}

void TipsWidget::SlotTimerStayOut()
{
    m_stayTimer->stop();
    m_closeTimer->start(FADE_TICK_MS);
}

void TipsWidget::SlotTimerCloseOut()
{
    m_opacity = m_opacity - 0.01;
    // The small threshold lets a value that rounding leaves just above zero after about 100 ticks
    // still end the fade.
    if (m_opacity <= 0.0001) {
        m_closeTimer->stop();
        close();
    } else {
        setWindowOpacity(m_opacity);
    }
}

void TipsWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setBrush(QColor(128, 128, 128));
    p.drawRoundedRect(rect(), 10, 10);
}
