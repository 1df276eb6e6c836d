#include "support/texts_fit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QRawFont>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTableView>
#include <QTextItem>
#include <QTreeView>
#include <climits>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace tavimo::test {

namespace {

// Painted boxes are fractional; a text is taken as cut, covered or leaving
// its holder only beyond half a pixel.
constexpr qreal kSlack = 0.5;

// Glyph boxes are whole pixels around the ink, so glyphs are taken as
// covered only beyond one pixel.
bool Overlap(const QRectF &ink, const QRectF &other)
{
    const QRectF both = ink & other;
    return both.width() > 1 && both.height() > 1;
}

bool Holds(const QRectF &room, const QRectF &box)
{
    return room.adjusted(-kSlack, -kSlack, kSlack, kSlack).contains(box);
}

// Takes what a widget paints instead of drawing it: each text run with its
// font's box, and what lies on it afterwards.
class RecordingEngine final : public QPaintEngine {
public:
    explicit RecordingEngine(const QRectF &bounds) : QPaintEngine(QPaintEngine::AllFeatures), m_bounds(bounds) {}

    std::vector<PaintedText> texts;

    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF &p, const QTextItem &ti) override
    {
        if (ti.text().trimmed().isEmpty())
            return;
        const QTransform &m = state->transform();
        PaintedText t;
        t.text = ti.text();
        // The box is the font's ascent and descent. Glyphs the font lacks
        // (Chinese, without a Chinese application font) come from a
        // fallback font whose own line box Qt does not lay out by; theirs
        // is what their glyphs cover, as drawn.
        const QFontMetricsF fm(ti.font(), painter()->device());
        const QRawFont primary = QRawFont::fromFont(ti.font());
        bool own = true;
        for (const uint c : t.text.toUcs4())
            own = own && primary.supportsCharacter(c);
        t.ink = m.mapRect((own ? fm.tightBoundingRect(t.text) : DrawnInk(ti.font(), t.text, ti.width())).translated(p));
        t.baseline = m.map(p).y();
        t.advance = m.mapRect(QRectF(p.x(), p.y() - 1, ti.width(), 1));
        t.box = own ? m.mapRect(QRectF(p.x(), p.y() - fm.ascent(), ti.width(), fm.ascent() + fm.descent())) : t.ink;
        t.room = m_bounds;
        const QRegion system = systemClip();
        if (!system.isEmpty())
            t.room &= QRectF(system.boundingRect());
        if (painter()->hasClipping())
            t.room &= m.mapRect(painter()->clipBoundingRect());
        for (PaintedText &earlier : texts) {
            // The same text again within a pixel is an emphasis, not another text.
            const bool again = earlier.text == t.text && std::abs(earlier.box.x() - t.box.x()) <= 1 &&
                               std::abs(earlier.box.y() - t.box.y()) <= 1;
            // Runs of one line in two fonts meet; their glyphs may touch.
            const bool nextRun =
                std::abs(earlier.baseline - t.baseline) <= kSlack && (earlier.advance & t.advance).width() <= kSlack;
            if (!again && !nextRun && earlier.coveredBy.isEmpty() && Overlap(earlier.ink, t.ink))
                earlier.coveredBy = QStringLiteral("the text \"%1\"").arg(t.text);
        }
        texts.push_back(t);
    }

    void drawRects(const QRectF *rects, int count) override
    {
        const QBrush brush = painter()->brush();
        if (brush.style() != Qt::SolidPattern || brush.color().alpha() != 255)
            return;
        for (int i = 0; i < count; ++i)
            Cover(rects[i], QStringLiteral("a filled rectangle"));
    }
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            const QRectF r(rects[i]);
            drawRects(&r, 1);
        }
    }
    void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &) override
    {
        if (!pm.hasAlphaChannel())
            Cover(r, QStringLiteral("a picture"));
    }
    void drawImage(const QRectF &r, const QImage &image, const QRectF &, Qt::ImageConversionFlags) override
    {
        if (!image.hasAlphaChannel())
            Cover(r, QStringLiteral("a picture"));
    }
    // Lines, outlines and shapes are thin or drawn under the texts; only what
    // fills a box hides one.
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawPoints(const QPointF *, int) override {}
    void drawPoints(const QPoint *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawEllipse(const QRect &) override {}

private:
    void Cover(const QRectF &r, const QString &what)
    {
        const QRectF at = state->transform().mapRect(r);
        for (PaintedText &t : texts) {
            if (t.coveredBy.isEmpty() && Overlap(t.ink, at))
                t.coveredBy = what;
        }
    }

    QRectF m_bounds;
};

// A device of the widget's size and resolution, so its fonts measure as on
// screen.
class RecordingDevice final : public QPaintDevice {
public:
    explicit RecordingDevice(const QWidget &w) : m_w(w), m_engine(QRectF(QPointF(0, 0), QSizeF(w.size()))) {}
    ~RecordingDevice() override = default;

    QPaintEngine *paintEngine() const override { return &m_engine; }
    std::vector<PaintedText> &texts() { return m_engine.texts; }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_w.width();
        case PdmHeight: return m_w.height();
        case PdmWidthMM: return m_w.widthMM();
        case PdmHeightMM: return m_w.heightMM();
        case PdmNumColors: return INT_MAX;
        case PdmDepth: return 32;
        case PdmDpiX: return m_w.logicalDpiX();
        case PdmDpiY: return m_w.logicalDpiY();
        case PdmPhysicalDpiX: return m_w.physicalDpiX();
        case PdmPhysicalDpiY: return m_w.physicalDpiY();
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget &m_w;
    mutable RecordingEngine m_engine;
};

bool IsQtClass(const char *name)
{
    return name[0] == 'Q' && name[1] >= 'A' && name[1] <= 'Z';
}

// A widget of ours made on a bare container paints what it shows itself.
bool PaintsItself(const QWidget &w)
{
    const QMetaObject *mo = w.metaObject();
    if (IsQtClass(mo->className()))
        return false;
    while (mo && !IsQtClass(mo->className()))
        mo = mo->superClass();
    if (!mo)
        return false;
    const QByteArray base = mo->className();
    return base == "QWidget" || base == "QDialog" || base == "QFrame" || base == "QMainWindow";
}

bool IsScrolledViewport(const QWidget *w)
{
    const auto *area = w->parentWidget() ? qobject_cast<const QAbstractScrollArea *>(w->parentWidget()) : nullptr;
    return area && area->viewport() == w;
}

std::string Name(const QWidget &w)
{
    const QString name = w.objectName();
    return (name.isEmpty() ? QString::fromLatin1(w.metaObject()->className()) : name).toStdString();
}

// `part` (in w's coordinates) lies inside each widget holding w, up to the
// window or a view that scrolls it (what is scrolled out of sight is not cut).
void ExpectHeld(const QWidget &dlg, const QWidget &w, const QRect &part, const std::string &what)
{
    for (const QWidget *c = &w; c != &dlg && c->parentWidget(); c = c->parentWidget()) {
        const QWidget *holder = c->parentWidget();
        if (IsScrolledViewport(holder))
            return;
        const QRect at(w.mapTo(holder, part.topLeft()), part.size());
        if (holder == &dlg)
            EXPECT_TRUE(holder->rect().contains(at)) << what << " leaves the window";
        else
            EXPECT_TRUE(holder->rect().contains(at)) << what << " is cut by " << Name(*holder);
    }
}

// A text as the window shows it, for finding texts of two widgets drawn
// over each other.
struct ShownText {
    QString text;
    const QWidget *owner;
    std::string by;
    // Its glyphs in the window's coordinates, inside every widget holding it
    // up to a view that scrolls it (`view`, null when none).
    QRectF ink;
    const QWidget *view = nullptr;
    // What of them shows through that view.
    QRectF seen;
};

// The window's texts as drawn: w's painted texts as `dlg` shows them.
void AddShown(const QWidget &dlg, const QWidget &w, const std::vector<PaintedText> &painted,
              std::vector<ShownText> &shown)
{
    const QPointF at = w.mapTo(&dlg, QPoint(0, 0));
    for (const PaintedText &t : painted) {
        ShownText s{t.text, &w, Name(w), (t.ink & t.room).translated(at), nullptr, QRectF()};
        for (const QWidget *c = &w; c != &dlg && c->parentWidget() && !s.ink.isEmpty(); c = c->parentWidget()) {
            const QWidget *holder = c->parentWidget();
            const QRectF holderAt(holder->mapTo(&dlg, QPoint(0, 0)), QSizeF(holder->size()));
            if (IsScrolledViewport(holder)) {
                s.view = holder;
                s.seen = s.ink & holderAt;
                break;
            }
            s.ink &= holderAt;
        }
        if (!s.view)
            s.seen = s.ink;
        if (!s.ink.isEmpty())
            shown.push_back(s);
    }
}

// Two widgets' texts are drawn over each other: both in one scrolled view
// wherever it is scrolled to, otherwise where both show.
void ExpectNoTextOnAnother(const std::vector<ShownText> &shown)
{
    for (size_t i = 0; i < shown.size(); ++i) {
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const ShownText &a = shown[i];
            const ShownText &b = shown[j];
            if (a.owner == b.owner)
                continue; // one widget's own texts: what was drawn on what is known as it paints
            const bool over = a.view == b.view ? Overlap(a.ink, b.ink) : Overlap(a.seen, b.seen);
            EXPECT_FALSE(over) << '"' << a.text.toStdString() << "\" painted by " << a.by << " and \""
                               << b.text.toStdString() << "\" painted by " << b.by << " overlap";
        }
    }
}

// Every text the widget paints lies in its room and stays uncovered.
std::vector<PaintedText> ExpectPaintedTextsWhole(const QWidget &dlg, QWidget &w)
{
    std::vector<PaintedText> painted = PaintedTexts(w);
    for (const PaintedText &t : painted) {
        const std::string what = '"' + t.text.toStdString() + "\" painted by " + Name(w);
        EXPECT_TRUE(Holds(t.room, t.box)) << what << " is cut: its box " << t.box.x() << ',' << t.box.y() << ' '
                                          << t.box.width() << 'x' << t.box.height() << " against " << t.room.x() << ','
                                          << t.room.y() << ' ' << t.room.width() << 'x' << t.room.height();
        EXPECT_TRUE(t.coveredBy.isEmpty()) << what << " is covered by " << t.coveredBy.toStdString();
        const QRect inner = t.box.adjusted(kSlack, kSlack, -kSlack, -kSlack).toAlignedRect();
        if (&w != &dlg)
            ExpectHeld(dlg, w, inner, what);
    }
    return painted;
}

// Reaches the header's own measure of what a section needs.
struct HeaderMeasure : QHeaderView {
    using QHeaderView::sectionSizeFromContents;
};

void ExpectHeaderFits(const QHeaderView &h)
{
    if (!h.isVisible() || !h.model())
        return;
    const auto need = &HeaderMeasure::sectionSizeFromContents;
    const bool across = h.orientation() == Qt::Horizontal;
    for (int i = 0; i < h.count(); ++i) {
        if (h.isSectionHidden(i))
            continue;
        const QString text = h.model()->headerData(i, h.orientation()).toString();
        if (text.isEmpty())
            continue;
        const QSize size = (h.*need)(i);
        const int along = across ? size.width() : size.height();
        const int thick = across ? size.height() : size.width();
        EXPECT_LE(along, h.sectionSize(i)) << "the heading \"" << text.toStdString() << "\" is cut";
        EXPECT_LE(thick, across ? h.height() : h.width()) << "the heading \"" << text.toStdString() << "\" is cut";
    }
}

void ExpectItemsFit(const QAbstractItemView &view)
{
    const QAbstractItemModel *model = view.model();
    if (!model)
        return;
    // Table cells keep their columns' widths; a list's or a tree's item is
    // read from the left edge of the view.
    const bool table = qobject_cast<const QTableView *>(&view) != nullptr;
    const int across = view.viewport()->width();
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        for (int r = 0; r < model->rowCount(parent); ++r) {
            for (int c = 0; c < model->columnCount(parent); ++c) {
                const QModelIndex i = model->index(r, c, parent);
                const QRect cell = view.visualRect(i);
                const QString text = i.data(Qt::DisplayRole).toString();
                if (cell.isEmpty() || text.isEmpty())
                    continue;
                const QSize need = view.sizeHintForIndex(i);
                const std::string what = '"' + text.toStdString() + "\" in " + Name(view);
                EXPECT_LE(need.width(), cell.width()) << what << " is cut";
                EXPECT_LE(need.height(), cell.height()) << what << " is cut";
                EXPECT_LE(cell.left() + (table ? cell.width() : need.width()), across)
                    << what << " lies beyond the view's right edge";
            }
            const QModelIndex first = model->index(r, 0, parent);
            const auto *tree = qobject_cast<const QTreeView *>(&view);
            if (tree && tree->isExpanded(first))
                walk(first);
        }
    };
    walk(view.rootIndex());
    if (const auto *tree = qobject_cast<const QTreeView *>(&view))
        ExpectHeaderFits(*tree->header());
    if (const auto *t = qobject_cast<const QTableView *>(&view)) {
        ExpectHeaderFits(*t->horizontalHeader());
        ExpectHeaderFits(*t->verticalHeader());
    }
}

// Reaches the group box's own description of its frame and title.
struct GroupBoxOption : QGroupBox {
    using QGroupBox::initStyleOption;
};

// The title's rectangle in the group box, empty without a title.
QRect GroupTitle(const QGroupBox &box)
{
    if (box.title().isEmpty())
        return QRect();
    QStyleOptionGroupBox opt;
    (box.*(&GroupBoxOption::initStyleOption))(&opt);
    QRect title = box.style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, &box);
    if (box.isCheckable())
        title |= box.style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxCheckBox, &box);
    return title;
}

} // namespace

// What a run's glyphs cover, drawn alone with the same font. The font's own
// metrics do not describe glyphs from a fallback font, least of all when
// that font has no bold face and the bold is made by widening the outlines.
// Faint antialiased edges do not count as ink.
QRectF DrawnInk(const QFont &font, const QString &text, qreal advance)
{
    const QFontMetricsF fm(font);
    const qreal margin = fm.height();
    QImage img(int(std::ceil(advance + 2 * margin)), int(std::ceil(3 * margin)), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    const QPointF origin(margin, margin + fm.ascent());
    {
        QPainter ip(&img);
        ip.setFont(font);
        ip.setPen(Qt::black);
        ip.drawText(origin, text);
    }
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    for (int y = 0; y < img.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            if (qAlpha(line[x]) < 64)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {};
    return QRectF(left, top, right - left + 1, bottom - top + 1).translated(-origin);
}

std::vector<PaintedText> PaintedTexts(QWidget &w)
{
    RecordingDevice device(w);
    w.render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
    return std::move(device.texts());
}

void ExpectTextsFit(QWidget &dlg, const QString &shotName)
{
    // The window as the user sees it: a text set last asks its holder for
    // room, then the holder its own, one posted layout request at a time.
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(dlg.windowTitle(), dlg.windowTitle().trimmed()) << "stray space in the title";
    std::vector<std::pair<QRect, QString>> taken;
    auto take = [&](const QRect &at, const QString &text) {
        for (const auto &other : taken)
            EXPECT_FALSE(at.intersects(other.first))
                << text.toStdString() << " overlaps another text, " << other.second.toStdString();
        taken.emplace_back(at, text);
    };
    std::vector<ShownText> shown;
    // A menu paints its entries itself, each into its entry's box.
    if (PaintsItself(dlg) || qobject_cast<QMenu *>(&dlg))
        AddShown(dlg, dlg, ExpectPaintedTextsWhole(dlg, dlg), shown);
    std::vector<const QGroupBox *> boxes;
    for (QWidget *w : dlg.findChildren<QWidget *>()) {
        if (!w->isVisible())
            continue;
        const QRect at(w->mapTo(&dlg, QPoint(0, 0)), w->size());
        if (auto *box = qobject_cast<QGroupBox *>(w)) {
            const std::string what =
                "the group \"" + (box->title().isEmpty() ? Name(*box) : box->title().toStdString()) + '"';
            for (const QGroupBox *other : boxes) {
                if (other->parentWidget() == box->parentWidget()) {
                    const std::string was =
                        "the group \"" + (other->title().isEmpty() ? Name(*other) : other->title().toStdString()) + '"';
                    EXPECT_FALSE(box->geometry().intersects(other->geometry())) << was << " and " << what << " overlap";
                }
            }
            boxes.push_back(box);
            const QRect title = GroupTitle(*box);
            if (title.isEmpty())
                continue;
            const std::string titled = "the group title \"" + box->title().toStdString() + '"';
            EXPECT_EQ(box->title(), box->title().trimmed()) << "stray space";
            EXPECT_TRUE(box->rect().contains(title)) << titled << " is cut";
            for (QWidget *inner : box->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
                if (inner->isVisible()) {
                    EXPECT_FALSE(inner->geometry().intersects(title)) << Name(*inner) << " lies on " << titled;
                }
            }
            AddShown(dlg, *box, ExpectPaintedTextsWhole(dlg, *box), shown);
            ExpectHeld(dlg, *box, box->rect(), titled);
            take(title.translated(at.topLeft()), box->title());
            continue;
        }
        if (auto *view = qobject_cast<QAbstractItemView *>(w)) {
            if (qobject_cast<QHeaderView *>(w))
                AddShown(dlg, *w, PaintedTexts(*w), shown);
            if (qobject_cast<QHeaderView *>(w) || !view->model() || view->model()->rowCount(view->rootIndex()) == 0)
                continue;
            ExpectItemsFit(*view);
            ExpectHeld(dlg, *w, w->rect(), Name(*w));
            continue;
        }
        if (auto *bar = qobject_cast<QTabBar *>(w)) {
            for (int i = 0; i < bar->count(); ++i) {
                if (bar->isTabVisible(i)) {
                    EXPECT_TRUE(bar->rect().contains(bar->tabRect(i)))
                        << "the tab \"" << bar->tabText(i).toStdString() << "\" is cut";
                }
            }
            AddShown(dlg, *w, PaintedTexts(*w), shown);
            continue;
        }
        QString text;
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            text = b->text();
        else if (auto *l = qobject_cast<QLabel *>(w))
            text = l->text();
        else if (auto *c = qobject_cast<QComboBox *>(w))
            text = c->currentText();
        else {
            // Fields, bars and views draw their texts too, on top of which
            // no other widget's may lie.
            AddShown(dlg, *w, PaintsItself(*w) ? ExpectPaintedTextsWhole(dlg, *w) : PaintedTexts(*w), shown);
            continue;
        }
        if (text.isEmpty())
            continue;
        EXPECT_EQ(text, text.trimmed()) << "stray space";
        auto *label = qobject_cast<QLabel *>(w);
        if (label && label->wordWrap())
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << text.toStdString() << " is cut";
        else
            EXPECT_LE(w->sizeHint().width(), w->width()) << text.toStdString() << " is cut";
        // Heights and what the style leaves for the text: the text as drawn
        // against the box it is drawn into.
        AddShown(dlg, *w, ExpectPaintedTextsWhole(dlg, *w), shown);
        ExpectHeld(dlg, *w, w->rect(), text.toStdString());
        take(at, text);
    }
    ExpectNoTextOnAnother(shown);
    QDir().mkpath(QStringLiteral(TAVIMO_BUILD_DIR "/screenshots"));
    dlg.grab().save(QStringLiteral(TAVIMO_BUILD_DIR "/screenshots/") + shotName + QStringLiteral(".png"));
}

} // namespace tavimo::test
