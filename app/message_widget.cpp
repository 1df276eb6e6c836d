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
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "app/shell_images.h"
#include "platform/display_flush.h"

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

// Paragraphs of the messages shown together are a blank line apart.
const QString kParagraphBreak = QStringLiteral("\n\n");

// The text as laid out: line separators for its newlines, and a break
// opportunity (a zero-width space) after each folder separator, which the
// line breaking rules give none before a dot or a letter, so a long path
// wraps between its names.
QString LaidOutText(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        out += c == QLatin1Char('\n') ? QChar(QChar::LineSeparator) : c;
        if (c == QLatin1Char('/'))
            out += QChar(0x200B);
    }
    return out;
}

// One text shaped once, laid out at any width: words stay whole where a line
// holds them, and a run no line holds breaks anywhere rather than running
// past the edge.
class MessageLayout {
public:
    // Measured in the font's own resolution, as the label's metrics are,
    // and drawn as measured: a window not yet on a screen may report
    // another one.
    MessageLayout(const QString &text, const QFont &font)
        : m_layout(LaidOutText(text), font), m_leading(QFontMetricsF(font).leading())
    {
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout.setTextOption(option);
        m_layout.setCacheEnabled(true);
    }
    // Lays the lines out room pixels wide, one below the other on whole
    // pixels, as the toolkit lays out a label's text; returns their height.
    int LayOut(int room)
    {
        qreal height = 0;
        m_layout.beginLayout();
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            line.setLineWidth(room);
            height = std::ceil(height + m_leading);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        m_layout.endLayout();
        return int(std::ceil(height));
    }
    void Draw(QPainter *painter, const QPointF &at) { m_layout.draw(painter, at); }

private:
    QTextLayout m_layout;
    qreal m_leading;
};

} // namespace

MessageText::MessageText(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignCenter);
}

int MessageText::TextHeight(const QString &text, int room) const
{
    return MessageLayout(text, font()).LayOut(std::max(1, room));
}

int MessageText::heightForWidth(int width) const
{
    if (width != m_hfwWidth || text() != m_hfwText) {
        const QMargins m = contentsMargins();
        m_hfwText = text();
        m_hfwWidth = width;
        m_hfwHeight = TextHeight(m_hfwText, width - m.left() - m.right()) + m.top() + m.bottom();
    }
    return m_hfwHeight;
}

QSize MessageText::sizeHint() const
{
    return QSize(width(), heightForWidth(width()));
}

QSize MessageText::minimumSizeHint() const
{
    // Any width holds the text: its lines break where they must.
    return QSize(0, 0);
}

void MessageText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        m_hfwWidth = -1;
    QLabel::changeEvent(event);
}

void MessageText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect room = contentsRect();
    MessageLayout laid(text(), font());
    const int height = laid.LayOut(room.width());
    // Centred while it is shorter than its room; a taller text starts at its
    // first line and the rest is scrolled to.
    const int top = room.top() + std::max(0, (room.height() - height) / 2);
    p.setPen(palette().color(foregroundRole()));
    laid.Draw(&p, QPointF(room.left(), top));
}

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
    m_label = new MessageText;
    // Clear of the border the paint event draws 3 pixels into the window.
    m_label->setContentsMargins(TEXT_MARGIN, TEXT_MARGIN, TEXT_MARGIN, TEXT_MARGIN);
    // A text the whole work area cannot hold is scrolled (wheel and bar)
    // rather than cut; the window's own face shows through.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_label);
    m_scroll->setAutoFillBackground(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_label->setAutoFillBackground(false);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_scroll);
    setFixedSize(WIDTH, HEIGHT);
    layout->activate();
    // The title bar keeps its height and the margins stay whatever the
    // size: what is left of a larger window is the text's.
    m_chromeWidth = WIDTH - (m_scroll->width() - 2 * TEXT_MARGIN);
    m_chromeHeight = HEIGHT - (m_scroll->height() - 2 * TEXT_MARGIN);
    m_label->setGeometry(0, 0, m_scroll->width(), m_scroll->height());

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
    return m_label->TextHeight("  " + text, width - m_chromeWidth);
}

QSize MessageWidget::SizeFor(const QString &text, const QRect &workArea) const
{
    return SizeFor(text, workArea, false);
}

bool MessageWidget::TextFits(const QString &text, const QRect &workArea) const
{
    return !SizeFor(text, workArea, true).isEmpty();
}

QSize MessageWidget::SizeFor(const QString &text, const QRect &workArea, bool whetherOnly) const
{
    // Shaped once, laid out at each width tried.
    MessageLayout laid("  " + text, m_label->font());
    const auto heightAt = [&](int width) { return laid.LayOut(width - m_chromeWidth) + m_chromeHeight; };
    // Lines break wherever they must, so a wider message is never taller:
    // one the widest cannot hold, none can. Whether it holds is asked of
    // every form of a notice's paths, so it costs one layout.
    const int widest = std::min(MAX_WIDTH, workArea.width());
    const int widestHeight = std::max(HEIGHT, heightAt(widest));
    if (widestHeight > workArea.height())
        return heightAt(WIDTH) <= HEIGHT ? QSize(WIDTH, HEIGHT) : QSize();
    if (whetherOnly)
        return QSize(widest, widestHeight);
    if (heightAt(WIDTH) <= HEIGHT)
        return QSize(WIDTH, HEIGHT);
    // Taller first: a narrow message reads like the usual one. Once it would
    // be taller than wide, wider, so its lines stay few enough to follow.
    for (int width = std::min(WIDTH, widest); width < widest; width += WIDTH_STEP) {
        const int height = std::max(HEIGHT, heightAt(width));
        if (height <= width && height <= workArea.height())
            return QSize(width, height);
    }
    return QSize(widest, widestHeight);
}

int MessageWidget::StayTicksFor(const QString &text) const
{
    const int line = std::max(1, m_label->fontMetrics().lineSpacing());
    const int room = HEIGHT - m_chromeHeight;
    const int height = TextHeight(text, WIDTH);
    if (height <= room)
        return STAY_TICKS;
    // Lines counted at the usual width, whatever width the message takes: a
    // line twice as wide counts twice.
    const int lines = (height + line / 2) / line;
    const int extra = std::max(0, lines - room / line);
    return std::min(MAX_STAY_TICKS, STAY_TICKS + STAY_TICKS_PER_LINE * extra);
}

void MessageWidget::TakeText(const QString &text)
{
    m_label->setText("  " + text);
    const QRect workArea = MessageWorkArea();
    QSize size = SizeFor(text, workArea);
    // Not even the work area holds it (a small screen, a large font, many
    // notices): the most room the work area gives, and the text scrolls.
    if (size.isEmpty())
        size = QSize(std::max(WIDTH, std::min(MAX_WIDTH, workArea.width())), std::max(HEIGHT, workArea.height()));
    setFixedSize(size);
    // A hidden window's layout would wait for the resize event it gets when
    // shown: the text's room is needed now.
    layout()->invalidate();
    layout()->activate();
    const QSize view = m_scroll->size();
    const bool scrolls = m_label->heightForWidth(view.width()) > view.height();
    m_scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int width = scrolls ? view.width() - m_scroll->verticalScrollBar()->sizeHint().width() : view.width();
    m_label->setGeometry(0, 0, width, std::max(view.height(), m_label->heightForWidth(width)));
    m_scroll->verticalScrollBar()->setValue(0);

    const QPoint rest = MessageRestPos(workArea, size);
    m_finalX = rest.x();
    m_finalY = rest.y();
    m_stayTicks = StayTicksFor(text);
    m_stayCount = 0;
}

void MessageWidget::ShowMessage(const QString &title, const QString &text)
{
    m_titleBar->SetTitle("  " + title);
    m_paragraphs = text.split(kParagraphBreak);
    TakeText(text);

    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect geometry = screen ? screen->geometry() : QApplication::desktop()->geometry();
    m_opacity = 1.0f;
    m_slid = false;
    m_currentY = MessageStartY(geometry);
    StopTimers();
    setWindowOpacity(1.0);
    move(m_finalX, m_currentY);
    show();
    m_moveTimer->start(MOVE_TICK_MS);
}

void MessageWidget::JoinMessage(const QString &title, const QString &text)
{
    if (!isVisible()) {
        ShowMessage(title, text);
        return;
    }
    // A notice told again (the same save refused twice) is shown once.
    for (const QString &paragraph : text.split(kParagraphBreak))
        if (!m_paragraphs.contains(paragraph))
            m_paragraphs << paragraph;
    TakeText(m_paragraphs.join(kParagraphBreak));
    m_opacity = 1.0f;
    m_closeTimer->stop();
    m_stayTimer->stop();
    ShowOpacity(1.0);
    if (m_moveTimer->isActive()) {
        // Still sliding: on up to where the grown message rests.
        move(m_finalX, m_currentY);
        return;
    }
    // It grows upwards from the corner and rests afresh, unless the
    // pointer holds it.
    m_currentY = m_finalY;
    move(m_finalX, m_finalY);
    if (!m_pointerOver)
        m_stayTimer->start(STAY_TICK_MS);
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
        ShowOpacity(m_opacity);
    }
}

void MessageWidget::ShowOpacity(qreal opacity)
{
    setWindowOpacity(opacity);
    // Without this a fade would stay opaque on the display and then vanish
    // at once.
    if (isVisible())
        tavimo::platform::FlushDisplayRequests();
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
        ShowOpacity(1.0);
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

QString MessageNoticesText(const std::vector<UserNotice> &notices, const QRect &workArea)
{
    const MessageWidget measure;
    return UserNoticesText(notices, [&](const QString &t) { return measure.TextFits(t, workArea); });
}
