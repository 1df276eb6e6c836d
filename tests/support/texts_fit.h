// Whether every text a window shows can be read whole:
// - each visible button, label and combo box shows its whole text (its size
//   hint fits its size, in width and in height);
// - each group box shows its whole title, and no field of the group lies on it;
// - each list, tree and table shows every item's text whole in its cell, a
//   list's or a tree's without scrolling sideways, and each header section
//   its whole title;
// - every text a widget of ours paints itself lies whole in the box it was
//   drawn into (the font's ascent, descent and advance against the clip and
//   the widget), and nothing painted later lies on its glyphs, nor do
//   another text's glyphs;
// - each entry of a menu shows its whole text in the entry's box;
// - each of these lies inside every widget that holds it (up to a scrolled
//   view), inside the window, without stray spaces and without overlapping
//   another text;
// - no two texts of different widgets (fields, bars and views included) are
//   drawn over each other, wherever a view that holds both is scrolled to;
// - no two group boxes side by side in one holder overlap, so neither's frame
//   runs through the other's title or fields.
// The window is saved under the build folder so a failed run can be looked at.
#pragma once

#include <QFont>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <vector>

namespace tavimo::test {

// One run of text a widget painted: the box its font's metrics give it and
// the room it was drawn into (the painter's clip, the widget's own rectangle),
// both in the widget's coordinates.
struct PaintedText {
    QString text;
    QRectF box;
    QRectF ink; // what its glyphs cover
    QRectF room;
    qreal baseline = 0;
    QRectF advance;    // the run's extent along its baseline
    QString coveredBy; // what was drawn on it later, if anything
};

// The texts `w` paints itself, without its children, as it would on screen.
std::vector<PaintedText> PaintedTexts(QWidget &w);
// What a run of text covers, drawn alone with font (advance: its width),
// relative to its pen position. The font's own metrics describe neither
// glyphs from a fallback font nor runs of a fraction of a pixel.
QRectF DrawnInk(const QFont &font, const QString &text, qreal advance);

void ExpectTextsFit(QWidget &dlg, const QString &shotName);

} // namespace tavimo::test
