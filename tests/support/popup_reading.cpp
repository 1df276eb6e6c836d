/*
 * Builds a timer driver over a message widget's move, stay and close timers, and finds the text
 * runs a user cannot read whole. CutRuns maps every rectangle into the widget's coordinates before
 * comparing.
 */
#include "support/popup_reading.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QScrollArea>

#include "app/message_widget.h"
#include "support/texts_fit.h"

namespace tavimo::test {

TimerDriver Driver(MessageWidget &w)
{
    return TimerDriver({w.moveTimer(), w.stayTimer(), w.closeTimer()});
}

QStringList CutRuns(MessageWidget &m)
{
    QLabel &label = *m.messageLabel();
    const QRect bar = m.titleBar()->geometry();
    // Corners are inclusive, so with width 200 x runs 3..196, leaving 3 pixels on each side.
    const QRectF readable = QRectF(QRect(QPoint(3, bar.bottom() + 1), QPoint(m.width() - 4, m.height() - 4)));
    const QWidget &view = *m.scrollArea()->viewport();
    const QRectF shown = QRectF(QRect(view.mapTo(&m, QPoint(0, 0)), view.size()));
    const QPointF at = label.mapTo(&m, QPoint(0, 0));
    QStringList cut;
    for (const PaintedText &t : PaintedTexts(label)) {
        const QRectF ink = DrawnInk(label.font(), t.text, QFontMetricsF(label.font()).horizontalAdvance(t.text))
                               .translated(t.advance.x(), t.baseline)
                               .translated(at);
        const QRectF room = t.room.translated(at) & readable & shown;
        // Half a pixel of slack on each side absorbs rounding between fractional ink and
        // whole-pixel rooms.
        if (!room.adjusted(-0.5, -0.5, 0.5, 0.5).contains(ink))
            cut << t.text;
    }
    return cut;
}

} // namespace tavimo::test
