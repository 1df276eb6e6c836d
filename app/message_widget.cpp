#include "app/message_widget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "app/shell_images.h"

namespace {

const QColor kBlue(55, 135, 215);

Qt::WindowFlags PopupFlags()
{
    return Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint;
}

QTimer *RepeatingTimer(QObject *parent, const char *slot)
{
    auto *t = new QTimer(parent);
    t->setSingleShot(false);
    QObject::connect(t, SIGNAL(timeout()), parent, slot);
    return t;
}

} // namespace

MessageTitle::MessageTitle(QWidget *parent) : QWidget(parent)
{
    ShellImages_Register();
    setMinimumHeight(30);
    // The bar keeps its height, however much room a long message asks for:
    // the message fits below it or is shortened.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_title = new QLabel(this);
    // Titles come from boards and other layers: shown as they are, never
    // interpreted as markup.
    m_title->setTextFormat(Qt::PlainText);
    QFont f = m_title->font();
    f.setWeight(QFont::Bold); // 75
    m_title->setFont(f);

    m_close = new QPushButton(this);
    m_close->setMinimumHeight(23);
    // Square, so the cross of the border image is not stretched.
    m_close->setFixedWidth(23);
    m_close->setToolTip(tr("close"));
    m_close->setStyleSheet("QPushButton::hover{border-image:url(:/images/close_hover.png)}"
                           "QPushButton{border-image:url(:/images/close.png)}"
                           "QPushButton::pressed{border-image:url(:/images/close_pressed.png)}");

    layout->addWidget(m_title);
    layout->addStretch();
    layout->addWidget(m_close);
    connect(m_close, &QPushButton::clicked, this, &MessageTitle::myClose);
}

void MessageTitle::SetTitle(const QString &title)
{
    m_title->setText(title);
}

void MessageTitle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient g(QPointF(0, 0), QPointF(width() - 1, height() - 1));
    g.setColorAt(0, kBlue);
    g.setColorAt(0.5, QColor(140, 120, 185));
    g.setColorAt(1, kBlue);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(rect());
}

QPoint MessageRestPos(const QRect &workArea)
{
    return QPoint(workArea.x() + workArea.width() - MessageWidget::WIDTH,
                  workArea.y() + workArea.height() - MessageWidget::HEIGHT);
}

int MessageStartY(const QRect &screen)
{
    return screen.y() + screen.height();
}

MessageWidget::MessageWidget(QWidget *parent) : QWidget(parent)
{
    setWindowFlags(PopupFlags());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_titleBar = new MessageTitle(this);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignCenter);
    // Clear of the border the paint event draws 3 pixels into the window.
    m_label->setContentsMargins(TEXT_MARGIN, TEXT_MARGIN, TEXT_MARGIN, TEXT_MARGIN);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_label);
    setFixedSize(WIDTH, HEIGHT);
    layout->activate();

    m_moveTimer = RepeatingTimer(this, SLOT(SlotWidgetMove()));
    m_stayTimer = RepeatingTimer(this, SLOT(SlotWidgetStay()));
    m_closeTimer = RepeatingTimer(this, SLOT(SlotWidgetClose()));
    connect(m_titleBar, &MessageTitle::myClose, this, &QWidget::close);
}

void MessageWidget::StopTimers()
{
    m_moveTimer->stop();
    m_stayTimer->stop();
    m_closeTimer->stop();
}

bool MessageWidget::TextFits(const QString &text) const
{
    // Laid out as the label lays out its plain text, in its room inside
    // the margins: no line may run past it, nor the lines below it.
    const QRect room = m_label->contentsRect();
    const QRect used = m_label->fontMetrics().boundingRect(QRect(0, 0, room.width(), QWIDGETSIZE_MAX),
                                                           int(m_label->alignment()) | Qt::TextWordWrap, "  " + text);
    return used.width() <= room.width() && used.height() <= room.height();
}

void MessageWidget::ShowMessage(const QString &title, const QString &text)
{
    m_titleBar->SetTitle("  " + title);
    m_label->setText("  " + text);

    // The primary screen's own rectangles: it need not start at (0, 0) when
    // another monitor is left of or above it.
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect geometry = screen ? screen->geometry() : QApplication::desktop()->geometry();
    const QRect workArea = screen ? screen->availableGeometry() : geometry;

    m_opacity = 1.0f;
    m_stayCount = 0;
    m_currentY = MessageStartY(geometry);
    StopTimers();
    setWindowOpacity(1.0);

    const QPoint rest = MessageRestPos(workArea);
    m_finalX = rest.x();
    m_finalY = rest.y();
    move(m_finalX, m_currentY);
    show();
    m_moveTimer->start(MOVE_TICK_MS);
}

void MessageWidget::SlotWidgetMove()
{
    --m_currentY;
    move(m_finalX, m_currentY);
    if (m_currentY <= m_finalY) {
        m_moveTimer->stop();
        m_stayTimer->start(STAY_TICK_MS);
    }
}

void MessageWidget::SlotWidgetStay()
{
    ++m_stayCount;
    if (m_stayCount >= STAY_TICKS) {
        m_stayTimer->stop();
        m_closeTimer->start(FADE_TICK_MS);
    }
}

void MessageWidget::SlotWidgetClose()
{
    m_opacity = m_opacity - 0.01f;
    if (m_opacity <= 0.0001f) {
        m_closeTimer->stop();
        close();
    } else {
        setWindowOpacity(m_opacity);
    }
}

void MessageWidget::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QPen pen(kBlue, 6, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
    p.setPen(pen);
    p.setBrush(QColor(250, 240, 230));
    p.drawRoundedRect(rect(), 5, 5, Qt::AbsoluteSize);
}

void MessageWidget::closeEvent(QCloseEvent *event)
{
    // A message closed by its button does not go on sliding or fading.
    StopTimers();
    QWidget::closeEvent(event);
}
