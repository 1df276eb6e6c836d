// Whether every text a dialog shows fits its widget: each visible button,
// label and combo box shows its whole text (its size hint fits its size),
// inside the dialog, without stray spaces and without overlapping another
// text. The dialog is saved under the build folder so a failed run can be
// looked at.
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace tavimo::test {

inline void ExpectTextsFit(QWidget &dlg, const QString &shotName)
{
    EXPECT_EQ(dlg.windowTitle(), dlg.windowTitle().trimmed()) << "stray space in the title";
    std::vector<QRect> taken;
    for (QWidget *w : dlg.findChildren<QWidget *>()) {
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            text = l->text();
        else if (auto *c = qobject_cast<QComboBox *>(w))
            text = c->currentText();
        else
            continue;
        if (!w->isVisible() || text.isEmpty())
            continue;
        EXPECT_EQ(text, text.trimmed()) << "stray space";
        auto *label = qobject_cast<QLabel *>(w);
        if (label && label->wordWrap())
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << text.toStdString() << " is cut";
        else
            EXPECT_LE(w->sizeHint().width(), w->width()) << text.toStdString() << " is cut";
        const QRect at(w->mapTo(&dlg, QPoint(0, 0)), w->size());
        EXPECT_TRUE(dlg.rect().contains(at)) << text.toStdString() << " leaves the dialog";
        for (const QRect &other : taken)
            EXPECT_FALSE(at.intersects(other)) << text.toStdString() << " overlaps another text";
        taken.push_back(at);
    }
    QDir().mkpath(QStringLiteral(TAVIMO_BUILD_DIR "/screenshots"));
    dlg.grab().save(QStringLiteral(TAVIMO_BUILD_DIR "/screenshots/") + shotName + QStringLiteral(".png"));
}

} // namespace tavimo::test
