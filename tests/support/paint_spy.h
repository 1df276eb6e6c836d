// Collects the areas a widget is asked to repaint: install it as the
// widget's event filter.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>

namespace tavimo::test {

class PaintSpy : public QObject {
public:
    QRegion region;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(e)->region();
        return false;
    }
};

} // namespace tavimo::test
