// Where a label goes when the place it would take is taken: the nearest
// place that stays inside its bounds and stands clear of every box already
// drawn or written. Free of widgets.
#pragma once

#include <QRect>
#include <functional>
#include <vector>

// Of the boxes the size of `box` whose top-left corner lies in `corners`,
// inside `bounds`, `gap` pixels clear of every rectangle in `taken` and
// (where given) `acceptable`, the one whose corner is nearest box's own; an
// empty rectangle when none is. Places are tried against the edges of what
// is taken, so an acceptable place between those edges may be passed over.
QRect NearestClearPlace(const QRect &box, const QRect &corners, const QRect &bounds, const std::vector<QRect> &taken,
                        int gap, const std::function<bool(const QRect &)> &acceptable = {});
