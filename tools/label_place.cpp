#include "tools/label_place.h"

#include <algorithm>

namespace {

struct Corner {
    long long distance;
    int x, y;
};

void KeepWithin(std::vector<int> &v, int lo, int hi)
{
    v.erase(std::remove_if(v.begin(), v.end(), [&](int c) { return c < lo || c > hi; }), v.end());
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

} // namespace

QRect NearestClearPlace(const QRect &box, const QRect &corners, const QRect &bounds, const std::vector<QRect> &taken,
                        int gap, const std::function<bool(const QRect &)> &acceptable)
{
    const int w = box.width(), h = box.height();
    if (w <= 0 || h <= 0 || gap < 0)
        return QRect();
    const int x0 = std::max(corners.left(), bounds.left()), x1 = std::min(corners.right(), bounds.right() - w + 1);
    const int y0 = std::max(corners.top(), bounds.top()), y1 = std::min(corners.bottom(), bounds.bottom() - h + 1);
    if (x0 > x1 || y0 > y1)
        return QRect();
    // Only what a box with its corner in range can come near matters.
    const QRect reach(QPoint(x0 - gap, y0 - gap), QPoint(x1 + w - 1 + gap, y1 + h - 1 + gap));
    std::vector<QRect> nearTaken;
    for (const QRect &t : taken)
        if (t.intersects(reach))
            nearTaken.push_back(t);
    // The nearest clear corner is the preferred one, or it has been pushed
    // against the edge of a taken box or of the range, in each direction:
    // those are all the places worth trying.
    std::vector<int> xs{std::min(std::max(box.x(), x0), x1), x0, x1};
    std::vector<int> ys{std::min(std::max(box.y(), y0), y1), y0, y1};
    for (const QRect &t : nearTaken) {
        xs.push_back(t.right() + gap + 1);
        xs.push_back(t.left() - gap - w);
        ys.push_back(t.bottom() + gap + 1);
        ys.push_back(t.top() - gap - h);
    }
    KeepWithin(xs, x0, x1);
    KeepWithin(ys, y0, y1);
    std::vector<Corner> tries;
    tries.reserve(xs.size() * ys.size());
    for (const int x : xs)
        for (const int y : ys) {
            const long long dx = x - box.x(), dy = y - box.y();
            tries.push_back({dx * dx + dy * dy, x, y});
        }
    std::sort(tries.begin(), tries.end(), [](const Corner &a, const Corner &b) {
        return a.distance != b.distance ? a.distance < b.distance : (a.y != b.y ? a.y < b.y : a.x < b.x);
    });
    for (const Corner &c : tries) {
        const QRect place(c.x, c.y, w, h);
        const QRect clear = place.adjusted(-gap, -gap, gap, gap);
        if (std::none_of(nearTaken.begin(), nearTaken.end(), [&](const QRect &t) { return t.intersects(clear); }) &&
            (!acceptable || acceptable(place)))
            return place;
    }
    return QRect();
}
