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
    // a larger message gives the room to its text.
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

QPoint MessageRestPos(const QRect &workArea, const QSize &size)
{
    return QPoint(workArea.x() + workArea.width() - size.width(), workArea.y() + workArea.height() - size.height());
}

int MessageStartY(const QRect &screen)
{
    return screen.y() + screen.height();
}

QRect MessageWorkArea()
{
    // The primary screen's own rectangle: it need not start at (0, 0) when
    // another monitor is left of or above it.
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QApplication::desktop()->geometry();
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
    // The title bar keeps its height and the margins stay whatever the
    // size: what is left of a larger window is the text's.
    m_chromeWidth = WIDTH - m_label->contentsRect().width();
    m_chromeHeight = HEIGHT - m_label->contentsRect().height();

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

int MessageWidget::TextHeight(const QString &text, int width) const
{
    // Laid out as the label lays out its plain text in its room inside the
    // margins: a word longer than the room runs past it.
    const int room = width - m_chromeWidth;
    const QRect used = m_label->fontMetrics().boundingRect(QRect(0, 0, room, QWIDGETSIZE_MAX),
                                                           int(m_label->alignment()) | Qt::TextWordWrap, "  " + text);
    return used.width() <= room ? used.height() : -1;
}

QSize MessageWidget::SizeFor(const QString &text, const QRect &workArea) const
{
    const int usual = TextHeight(text, WIDTH);
    if (usual >= 0 && usual + m_chromeHeight <= HEIGHT)
        return QSize(WIDTH, HEIGHT);
    // Taller first: a narrow message reads like the usual one. Once it would
    // be taller than wide, wider, so its lines stay few enough to follow; a
    // word no narrower size holds (a long folder name) widens it too.
    const int widest = std::min(MAX_WIDTH, workArea.width());
    QSize holds;
    for (int width = std::min(WIDTH, widest);; width = std::min(width + WIDTH_STEP, widest)) {
        const int textHeight = TextHeight(text, width);
        const int height = std::max(HEIGHT, textHeight + m_chromeHeight);
        if (textHeight >= 0 && height <= workArea.height()) {
            holds = QSize(width, height);
            if (height <= width)
                break;
        }
        if (width >= widest)
            break;
    }
    return holds;
}

int MessageWidget::StayTicksFor(const QString &text) const
{
    const QFontMetrics fm = m_label->fontMetrics();
    const int line = std::max(1, fm.lineSpacing());
    const int room = HEIGHT - m_chromeHeight;
    const int height = fm.boundingRect(QRect(0, 0, WIDTH - m_chromeWidth, QWIDGETSIZE_MAX),
                                       int(m_label->alignment()) | Qt::TextWordWrap, "  " + text)
                           .height();
    if (height <= room)
        return STAY_TICKS;
    // Lines counted at the usual width, whatever width the message takes: a
    // line twice as wide counts twice.
    const int lines = (height + line / 2) / line;
    const int extra = std::max(0, lines - room / line);
    return std::min(MAX_STAY_TICKS, STAY_TICKS + STAY_TICKS_PER_LINE * extra);
}

void MessageWidget::ShowMessage(const QString &title, const QString &text)
{
    m_titleBar->SetTitle("  " + title);
    m_label->setText("  " + text);

    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect geometry = screen ? screen->geometry() : QApplication::desktop()->geometry();
    const QRect workArea = MessageWorkArea();

    QSize size = SizeFor(text, workArea);
    // No size holds it (a word wider than the widest message, or a very
    // small screen; notices shorten their paths first): the most room the
    // work area gives.
    if (size.isEmpty())
        size = QSize(std::max(WIDTH, std::min(MAX_WIDTH, workArea.width())), std::max(HEIGHT, workArea.height()));
    setFixedSize(size);
    layout()->activate();

    m_opacity = 1.0f;
    m_stayCount = 0;
    m_stayTicks = StayTicksFor(text);
    m_slid = false;
    m_currentY = MessageStartY(geometry);
    StopTimers();
    setWindowOpacity(1.0);

    const QPoint rest = MessageRestPos(workArea, size);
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
        m_slid = true;
        // One the pointer is on is being read: it rests once it is left.
        if (!m_pointerOver)
            m_stayTimer->start(STAY_TICK_MS);
    }
}

void MessageWidget::SlotWidgetStay()
{
    ++m_stayCount;
    if (m_stayCount >= m_stayTicks) {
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

void MessageWidget::enterEvent(QEvent *event)
{
    // The pointer on the message holds it: its rest stops counting, and a
    // fade under way comes back to full.
    m_pointerOver = true;
    if (m_slid && isVisible()) {
        m_stayTimer->stop();
        m_closeTimer->stop();
        m_opacity = 1.0f;
        setWindowOpacity(1.0);
    }
    QWidget::enterEvent(event);
}

void MessageWidget::leaveEvent(QEvent *event)
{
    // The rest goes on from where it was held; one that was over fades.
    m_pointerOver = false;
    if (m_slid && isVisible()) {
        if (m_stayCount >= m_stayTicks)
            m_closeTimer->start(FADE_TICK_MS);
        else
            m_stayTimer->start(STAY_TICK_MS);
    }
    QWidget::leaveEvent(event);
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
