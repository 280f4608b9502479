/*
 * Draws a bar chart or a line chart with titles, a legend and whole-number ticks, and lets the
 * user zoom along x by dragging or with the wheel. The setters store data and ranges and ask for a
 * repaint; LayoutFor then computes the geometry afresh each time, for painting, for hit tests and
 * for the mouse handlers, so all of them agree on where a value lies. Bars and lines exclude each
 * other, and bars_ being non-empty selects bar behaviour throughout. Zooming changes only
 * visibleX_, kept within fullX_, with the earlier ranges on zoomHistory_.
 */
#include "ui/chart_widget.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// Room around everything, and the length of a tick mark.
constexpr double kPad = 6;
constexpr double kTickLength = 4;
// Bars take this share of their column; the rest keeps them apart.
constexpr double kBarWidth = 0.8;
// How near the cursor must come to a point of a line to name it.
constexpr double kNearPixels = 10;
// A shorter drag is taken for a click.
constexpr double kShortestDrag = 5;
// The fewest units a zoomed line chart shows, so that a point never fills it.
constexpr double kNarrowestLineSpan = 4;
// From this many pixels per unit the points of a line get a mark each.
constexpr double kMarkedPointSpacing = 6;
constexpr double kMarkRadius = 2.5;
// Vertical room per y label, in lines of text, so that they stay apart.
constexpr double kYLabelSpacing = 1.6;

const QColor kBackground(255, 255, 255);
const QColor kGrid(225, 225, 225);
const QColor kAxis(120, 120, 120);
const QColor kText(30, 30, 30);
const QColor kFaintText(90, 90, 90);
// The fourth number is the opacity: the chart stays visible under the band being dragged.
const QColor kBand(70, 110, 160, 50);

// The first of the tick steps 1, 2, 5, 10, 20 ... that `fits` takes. Ticks
// fall on whole numbers: what these charts show are counts and numbers.
template <typename Fits>
double FirstStep(Fits fits) {
    // Has no upper limit, so `fits` must accept some step for the loop to end. A test for "at
    // least 12" refuses 1, 2, 5 and 10 and gives 20.
    for (double magnitude = 1;; magnitude *= 10) {
        for (double multiple : {1.0, 2.0, 5.0}) {
            if (fits(multiple * magnitude)) return multiple * magnitude;
        }
    }
}

QString NumberText(double value) { return QString::number(std::llround(value)); }

// A label centred under `x`, shifted as little as needed to stay within
// `left` and `right`.
QRectF LabelRect(double x, double top, double width, double height, double left, double right) {
    // The right edge is applied first and the left one last, so a label wider than the room starts
    // at `left` and runs over on the right. With x 10, width 40 and left 0, the start moves from
    // -10 to 0.
    double labelLeft = x - width / 2;
    labelLeft = std::min(labelLeft, right - width);
    labelLeft = std::max(labelLeft, left);
    return QRectF(labelLeft, top, width, height);
}

}  // namespace

ChartWidget::ChartWidget(QWidget* parent) : QWidget(parent) {
    // Every paint fills the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ChartWidget::SetTitle(const QString& title) {
    title_ = title;
    update();
}

void ChartWidget::SetXTitle(const QString& title) {
    xTitle_ = title;
    update();
}

void ChartWidget::SetEmptyText(const QString& text) {
    emptyText_ = text;
    update();
}

void ChartWidget::SetXReversed(bool reversed) {
    xReversed_ = reversed;
    update();
}

// Bar i is centred on x = i, so five bars span -0.5 to 4.5, and no bars still give one column,
// -0.5 to 0.5. Clearing the lines keeps the chart to one kind of data.
void ChartWidget::SetBars(std::vector<Bar> bars, const QColor& color) {
    bars_ = std::move(bars);
    barColor_ = color;
    lines_.clear();
    // Each bar has the column from half a unit before it to half after.
    SetXRange({-0.5, static_cast<double>(std::max<std::size_t>(1, bars_.size())) - 0.5});
}

// The range covers the points of all lines together. Without a single point it stays 0 to 0, which
// SetXRange widens to 0 to 1.
void ChartWidget::SetLines(std::vector<Line> lines) {
    lines_ = std::move(lines);
    bars_.clear();
    Range range{0, 0};
    bool first = true;
    for (const Line& line : lines_) {
        for (const QPointF& point : line.points) {
            range.low = first ? point.x() : std::min(range.low, point.x());
            range.high = first ? point.x() : std::max(range.high, point.x());
            first = false;
        }
    }
    SetXRange(range);
}

// New data drops the zoom, its history and a drag under way, as they refer to the old range. The
// span must stay above zero because XPixel and the tick search divide by it: {5, 5} becomes {5,
// 6}.
void ChartWidget::SetXRange(Range range) {
    if (range.high < range.low) std::swap(range.low, range.high);
    if (range.Span() <= 0) range.high = range.low + 1;
    fullX_ = range;
    visibleX_ = range;
    zoomHistory_.clear();
    dragging_ = false;
    update();
}

// Keeps the span above zero as SetXRange does, since Map divides by it. The zoom is along x only
// and is left alone.
void ChartWidget::SetYRange(Range range, bool roundUp) {
    if (range.high < range.low) std::swap(range.low, range.high);
    if (range.Span() <= 0) range.high = range.low + 1;
    y_ = range;
    roundYUp_ = roundUp;
    update();
}

// Taken from the layout and not from y_, since rounding up may have raised the top to a tick that
// depends on the widget's height.
ChartWidget::Range ChartWidget::YRange() const { return LayoutFor(rect(), {}).y; }

// Makes any requested range showable: ends in order, whole columns for bars, inside fullX_ and not
// too narrow. For bars, 1.2 to 3.4 becomes 0.5 to 3.5, the columns 1, 2 and 3.
ChartWidget::Range ChartWidget::Clamped(Range range) const {
    if (range.high < range.low) std::swap(range.low, range.high);
    if (!bars_.empty()) {
        // Whole columns only: a bar cut in two would look like a smaller one.
        range.low = std::round(range.low) - 0.5;
        range.high = std::round(range.high) + 0.5;
    }
    range.low = std::max(range.low, fullX_.low);
    range.high = std::min(range.high, fullX_.high);
    const double narrowest = bars_.empty() ? kNarrowestLineSpan : 1;
    if (range.Span() < narrowest) {
        // If the data spans no more than the narrowest zoom, all of it is shown. Past this point a
        // window of that width fits into fullX_, so the shifts below cannot push it out at the
        // other end. For a line over 0 to 100, a request of 98 to 99 widens to 96.5 to 100.5 and
        // is moved to 96 to 100.
        if (fullX_.Span() <= narrowest) return fullX_;
        const double middle = (range.low + range.high) / 2;
        range = {middle - narrowest / 2, middle + narrowest / 2};
        if (range.low < fullX_.low) range = {fullX_.low, fullX_.low + narrowest};
        if (range.high > fullX_.high) range = {fullX_.high - narrowest, fullX_.high};
    }
    return range;
}

// The ends may come in either order, as after a drag to the left or on a reversed axis; Clamped
// sorts them. A zoom that changes nothing is not recorded, so each ZoomOut has a visible effect.
void ChartWidget::ZoomTo(Range range) {
    const Range shown = Clamped(range);
    if (shown == visibleX_) return;
    zoomHistory_.push_back(visibleX_);
    visibleX_ = shown;
    update();
}

void ChartWidget::ZoomOut() {
    if (zoomHistory_.empty()) return;
    visibleX_ = zoomHistory_.back();
    zoomHistory_.pop_back();
    update();
}

// A line without points does not count, so lines_ may hold entries while the chart still shows its
// empty text and refuses to zoom.
bool ChartWidget::HasData() const {
    if (!bars_.empty()) return true;
    return std::any_of(lines_.begin(), lines_.end(),
                       [](const Line& line) { return !line.points.empty(); });
}

// Works from the outside in, and the order matters: titles and legend fix the plot's height, the
// height fixes the y step, the step fixes the y labels, their width fixes the left edge, and only
// the finished plot can place the x ticks.
ChartWidget::Layout ChartWidget::LayoutFor(const QRectF& area, const QString& caption) const {
    Layout layout;
    const QFontMetricsF metrics(font());
    QFont bold = font();
    bold.setBold(true);
    const QFontMetricsF boldMetrics(bold);

    double top = area.top() + kPad;
    if (!title_.isEmpty()) {
        layout.titleRect = QRectF(area.left(), top, area.width(), boldMetrics.height());
        top = layout.titleRect.bottom() + 2;
    }
    if (!caption.isEmpty()) {
        layout.captionRect = QRectF(area.left(), top, area.width(), CaptionHeight(caption));
        top = layout.captionRect.bottom() + 2;
    }
    // One named line is enough for a legend row; with no names the rectangle stays empty, which
    // PaintLegend checks.
    const bool legend = std::any_of(lines_.begin(), lines_.end(),
                                    [](const Line& line) { return !line.name.isEmpty(); });
    if (legend) {
        layout.legendRect = QRectF(area.left(), top, area.width(), metrics.height());
        top = layout.legendRect.bottom() + 2;
    }
    // The top y label is centred on the plot's top edge.
    top += metrics.height() / 2;

    double bottom = area.bottom() - kPad;
    if (!xTitle_.isEmpty()) {
        layout.xTitleRect =
            QRectF(area.left(), bottom - metrics.height(), area.width(), metrics.height());
        bottom = layout.xTitleRect.top() - 2;
    }
    bottom -= metrics.height() + kTickLength + 2;
    // At least one pixel, as is the width below, so that a tiny widget never yields an empty or
    // negative plot to divide by.
    const double plotHeight = std::max(1.0, bottom - top);

    // The y step: the finest whose labels stay apart; with roundYUp_ the
    // top moves up to the tick above it.
    const double spacing = metrics.height() * kYLabelSpacing;
    const auto yFor = [this](double step) {
        return Range{y_.low, roundYUp_ ? std::ceil(y_.high / step) * step : y_.high};
    };
    // step * plotHeight / span is the distance in pixels between two ticks. With a height of 200,
    // a spacing of 24 and y from 0 to 47 rounded up, step 5 gives a top of 50 and 20 pixels, too
    // close; step 10 gives 50 and 40 pixels and is taken.
    layout.yStep = FirstStep([&](double step) {
        const Range y = yFor(step);
        return step * plotHeight / y.Span() >= spacing || step >= y.Span();
    });
    layout.y = yFor(layout.yStep);
    std::vector<double> yValues;
    std::vector<QString> yTexts;
    double yLabelWidth = 0;
    // Starts at the first multiple of the step at or above the low end: from 3 with step 5, at 5.
    // Multiplying k anew each time keeps rounding errors from adding up.
    for (double k = std::ceil(layout.y.low / layout.yStep); k * layout.yStep <= layout.y.high;
         k += 1) {
        yValues.push_back(k * layout.yStep);
        yTexts.push_back(NumberText(yValues.back()));
        yLabelWidth = std::max(yLabelWidth, metrics.horizontalAdvance(yTexts.back()));
    }

    // An x label may sit on either edge of the plot, half of it outside.
    double widestXLabel = 0;
    // Measured over all bars, or over the full x range, and not over what is visible: the margins,
    // and with them the plot, stay put while zooming.
    if (!bars_.empty()) {
        for (const Bar& bar : bars_) {
            widestXLabel = std::max(widestXLabel, metrics.horizontalAdvance(bar.label));
        }
    } else {
        widestXLabel = std::max(metrics.horizontalAdvance(NumberText(fullX_.low)),
                                metrics.horizontalAdvance(NumberText(fullX_.high)));
    }
    // The left margin has to hold the y labels with their tick marks or half an x label, whichever
    // is wider: labels of 30 need 37, half of a 50 wide x label needs 25, so 37 is used.
    const double left =
        area.left() + kPad + std::max(yLabelWidth + kTickLength + 3, widestXLabel / 2);
    const double right = area.right() - kPad - std::max(4.0, widestXLabel / 2);
    layout.plot = QRectF(left, top, std::max(1.0, right - left), plotHeight);

    // Right-aligned against the tick marks and centred on their values, which is possible only now
    // that the plot's edges are known.
    for (std::size_t i = 0; i < yTexts.size(); ++i) {
        const double value = yValues[i];
        const double y =
            layout.plot.bottom() - (value - layout.y.low) / layout.y.Span() * layout.plot.height();
        const double width = metrics.horizontalAdvance(yTexts[i]);
        layout.yTicks.push_back({value, yTexts[i],
                                 QRectF(left - kTickLength - 3 - width, y - metrics.height() / 2,
                                        width, metrics.height())});
    }
    layout.xTicks = XTicksFor(layout.plot, area);
    return layout;
}

std::vector<ChartWidget::Tick> ChartWidget::XTicksFor(const QRectF& plot,
                                                      const QRectF& area) const {
    std::vector<Tick> ticks;
    if (!HasData()) return ticks;
    const QFontMetricsF metrics(font());
    const Range& shown = visibleX_;
    // A label function, when set, replaces the tick search below entirely. It is given the visible
    // range, the pixels per unit and the font's metrics, so that it can judge for itself how many
    // labels fit.
    if (xLabels_) {
        const double top = plot.bottom() + kTickLength + 2;
        for (const auto& [value, text] : xLabels_(shown, plot.width() / shown.Span(), metrics)) {
            ticks.push_back({value, text,
                             LabelRect(XPixel(plot, value), top, metrics.horizontalAdvance(text),
                                       metrics.height(), area.left(), area.right())});
        }
        return ticks;
    }
    const auto textOf = [this](double value) {
        return bars_.empty() ? NumberText(value) : bars_[static_cast<std::size_t>(value)].label;
    };
    // The whole indices inside the view: -0.5 to 4.5 gives 0 to 4, a zoom to 0.5 to 3.5 gives 1 to
    // 3. textOf uses them to index bars_ without a check, so they must stay within it.
    const double firstIndex = bars_.empty() ? shown.low : std::max(0.0, std::ceil(shown.low));
    const double lastIndex =
        bars_.empty() ? shown.high
                      : std::min(static_cast<double>(bars_.size()) - 1, std::floor(shown.high));
    double widest = 0;
    if (!bars_.empty()) {
        for (double i = firstIndex; i <= lastIndex; i += 1) {
            widest = std::max(widest, metrics.horizontalAdvance(textOf(i)));
        }
    } else {
        widest = std::max(metrics.horizontalAdvance(textOf(shown.low)),
                          metrics.horizontalAdvance(textOf(shown.high)));
    }
    // Labels at least two letters apart.
    const double spacing = widest + metrics.horizontalAdvance(QStringLiteral("MM"));
    const double pixelsPerUnit = plot.width() / shown.Span();
    // With 31 bars on 620 pixels a column is 20 wide; if labels need 50, steps 1 and 2 give 20 and
    // 40, and step 5 with 100 is taken, labelling bars 0, 5, 10 and so on. A step as wide as the
    // view is accepted in any case, which ends the search.
    const double step = FirstStep(
        [&](double step) { return step * pixelsPerUnit >= spacing || step >= shown.Span(); });
    const double top = plot.bottom() + kTickLength + 2;
    // The small allowance keeps a tick on the very end when rounding has put the end a hair below
    // it.
    for (double k = std::ceil(firstIndex / step); k * step <= lastIndex + 1e-9; k += 1) {
        const double value = k * step;
        const QString text = textOf(value);
        ticks.push_back({value, text,
                         LabelRect(XPixel(plot, value), top, metrics.horizontalAdvance(text),
                                   metrics.height(), area.left(), area.right())});
    }
    return ticks;
}

// Works on the visible range, so values zoomed out of view land outside the plot. On a reversed
// axis over 0 to 10, the value 2 has share 0.2, drawn at 0.8 of the width.
double ChartWidget::XPixel(const QRectF& plot, double x) const {
    double share = (x - visibleX_.low) / visibleX_.Span();
    if (xReversed_) share = 1 - share;
    return plot.left() + share * plot.width();
}

// Pixels grow downwards and values upwards, hence the distance is taken off the plot's bottom.
QPointF ChartWidget::Map(const Layout& layout, const QPointF& value) const {
    const QRectF& plot = layout.plot;
    const Range& y = layout.y;
    return QPointF(XPixel(plot, value.x()),
                   plot.bottom() - (value.y() - y.low) / y.Span() * plot.height());
}

// The exact inverse of XPixel; the reversal has to be undone in both or clicks would name the
// mirrored value.
double ChartWidget::XAt(const QRectF& plot, double pixel) const {
    double share = (pixel - plot.left()) / plot.width();
    if (xReversed_) share = 1 - share;
    return visibleX_.low + share * visibleX_.Span();
}

// Laid out with no caption, just as paintEvent does, so mouse positions are measured against the
// plot that is on the screen.
QRectF ChartWidget::PlotArea() const { return LayoutFor(rect(), {}).plot; }

QPointF ChartWidget::PositionOf(const QPointF& value) const {
    return Map(LayoutFor(rect(), {}), value);
}

std::vector<ChartWidget::Tick> ChartWidget::XTicks() const { return LayoutFor(rect(), {}).xTicks; }

std::vector<ChartWidget::Tick> ChartWidget::YTicks() const { return LayoutFor(rect(), {}).yTicks; }

// Bars are found by column, line points by distance in pixels. Nothing found gives a default Hit,
// and TextAt takes a negative index for that.
ChartWidget::Hit ChartWidget::HitAt(const QPoint& position) const {
    const Layout layout = LayoutFor(rect(), {});
    if (!layout.plot.contains(position)) return {};
    if (!bars_.empty()) {
        // Anywhere in a bar's column, also above it or over an empty day.
        const long index = std::lround(XAt(layout.plot, position.x()));
        // Halves round away from zero, so the outermost edges of five bars, -0.5 and 4.5, become
        // -1 and 5 and must be refused.
        if (index < 0 || index >= static_cast<long>(bars_.size())) return {};
        return {0, static_cast<int>(index)};
    }
    Hit nearest;
    // Doubles as the limit: a point has to be strictly nearer than this, and of two equally near
    // points the first one found stays.
    double nearestDistance = kNearPixels;
    for (std::size_t line = 0; line < lines_.size(); ++line) {
        const std::vector<QPointF>& points = lines_[line].points;
        for (std::size_t i = 0; i < points.size(); ++i) {
            // A point just outside the view could still lie within reach of a cursor at the plot's
            // edge, and would name something not shown.
            if (points[i].x() < visibleX_.low || points[i].x() > visibleX_.high) continue;
            const QPointF at = Map(layout, points[i]);
            const double distance = std::hypot(at.x() - position.x(), at.y() - position.y());
            if (distance < nearestDistance) {
                nearestDistance = distance;
                nearest = {static_cast<int>(line), static_cast<int>(i)};
            }
        }
    }
    return nearest;
}

QString ChartWidget::TextAt(const QPoint& position) const {
    const Hit hit = HitAt(position);
    if (hit.index < 0 || !tipText_) return {};
    return tipText_(hit);
}

QImage ChartWidget::Picture(const QString& caption) const {
    const QSize shown = size().expandedTo(minimumSizeHint());
    // The caption gets room of its own: the plot keeps the size it has on
    // the screen.
    const int captionHeight = caption.isEmpty() ? 0 : CaptionHeight(caption) + 2;
    // The extra height equals what LayoutFor gives the caption, including its gap of 2: two lines
    // with a spacing of 15.4 need 31 pixels, so the picture grows by 33 and the plot moves down by
    // as much.
    QImage picture(shown.width(), shown.height() + captionHeight, QImage::Format_RGB32);
    picture.fill(kBackground);
    QPainter painter(&picture);
    Paint(painter, LayoutFor(QRectF(picture.rect()), caption), caption);
    return picture;
}

// Both Picture and LayoutFor take the height from here; the plot keeps its size only while they
// agree.
int ChartWidget::CaptionHeight(const QString& caption) const {
    const int lineCount = static_cast<int>(caption.count(QLatin1Char('\n'))) + 1;
    return static_cast<int>(std::ceil(lineCount * QFontMetricsF(font()).lineSpacing()));
}

QSize ChartWidget::sizeHint() const { return QSize(640, 300); }

QSize ChartWidget::minimumSizeHint() const { return QSize(240, 160); }

void ChartWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    Paint(painter, LayoutFor(rect(), {}), {});
    if (dragging_) {
        // Painted last, over the finished chart. The ends are sorted because the drag may run
        // leftwards.
        const QRectF plot = PlotArea();
        const QRectF band(QPointF(std::min(dragFrom_, dragTo_), plot.top()),
                          QPointF(std::max(dragFrom_, dragTo_), plot.bottom()));
        painter.fillRect(band, kBand);
        painter.setPen(QPen(kBand.darker(), 1));
        painter.drawRect(band);
    }
}

void ChartWidget::Paint(QPainter& painter, const Layout& layout, const QString& caption) const {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(font());
    painter.fillRect(painter.viewport(), kBackground);
    const QRectF& plot = layout.plot;

    if (!title_.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        painter.setPen(kText);
        // Elided rather than cut at both ends in a narrow window.
        const QString title = QFontMetricsF(bold).elidedText(title_, Qt::ElideRight,
                                                             layout.titleRect.width() - 2 * kPad);
        painter.drawText(layout.titleRect, Qt::AlignHCenter | Qt::AlignTop, title);
        painter.setFont(font());
    }
    if (!caption.isEmpty()) {
        painter.setPen(kFaintText);
        // A long caption loses its middle rather than both ends.
        QStringList lines = caption.split(QLatin1Char('\n'));
        for (QString& line : lines) {
            line = QFontMetricsF(font()).elidedText(line, Qt::ElideMiddle,
                                                    layout.captionRect.width() - 2 * kPad);
        }
        painter.drawText(layout.captionRect, Qt::AlignHCenter | Qt::AlignTop,
                         lines.join(QLatin1Char('\n')));
    }
    PaintLegend(painter, layout);

    // The grid under the data, the axes over it.
    painter.setPen(QPen(kGrid, 1));
    for (const Tick& tick : layout.yTicks) {
        // Rounded the same way as the tick marks below, so a grid line meets its mark on the same
        // pixel row.
        const double y = std::round(Map(layout, QPointF(0, tick.value)).y()) + 0.5;
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }

    painter.save();
    // One pixel wider than the plot on each side, leaving room for outlines on its edge. The
    // restore after the data lifts the clip, without which the axis labels outside the plot would
    // vanish.
    painter.setClipRect(plot.adjusted(-1, -1, 1, 1));
    if (!bars_.empty()) PaintBars(painter, layout);
    if (!lines_.empty()) PaintLines(painter, layout);
    painter.restore();

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(kAxis, 1));
    // The axes run just outside the plot, on the pixel row under it and the column left of it, so
    // they do not cover the data's first pixels.
    const double axisY = std::round(plot.bottom()) + 0.5;
    const double axisX = std::round(plot.left()) - 0.5;
    painter.drawLine(QPointF(plot.left() - 1, axisY), QPointF(plot.right(), axisY));
    painter.drawLine(QPointF(axisX, plot.top()), QPointF(axisX, plot.bottom() + 1));
    painter.setPen(kText);
    for (const Tick& tick : layout.yTicks) {
        const double y = std::round(Map(layout, QPointF(0, tick.value)).y()) + 0.5;
        painter.setPen(kAxis);
        painter.drawLine(QPointF(axisX - kTickLength, y), QPointF(axisX, y));
        painter.setPen(kText);
        painter.drawText(tick.textRect, Qt::AlignRight | Qt::AlignVCenter, tick.text);
    }
    for (const Tick& tick : layout.xTicks) {
        const double x = std::round(Map(layout, QPointF(tick.value, 0)).x()) + 0.5;
        painter.setPen(kAxis);
        painter.drawLine(QPointF(x, axisY), QPointF(x, axisY + kTickLength));
        painter.setPen(kText);
        painter.drawText(tick.textRect, Qt::AlignHCenter | Qt::AlignTop, tick.text);
    }
    if (!xTitle_.isEmpty()) {
        painter.setPen(kText);
        painter.drawText(layout.xTitleRect, Qt::AlignHCenter | Qt::AlignTop, xTitle_);
    }
    if (!HasData() && !emptyText_.isEmpty()) {
        painter.setPen(kFaintText);
        painter.drawText(plot, Qt::AlignCenter, emptyText_);
    }
}

void ChartWidget::PaintBars(QPainter& painter, const Layout& layout) const {
    const double unit = layout.plot.width() / visibleX_.Span();
    // Never under one pixel, so bars stay visible however many there are: a column of 20 pixels
    // gives a bar of 16 with a border, one of 0.5 a bar of 1 without.
    const double width = std::max(1.0, unit * kBarWidth);
    // Narrow bars get no border, which would leave no fill to see.
    const bool bordered = width >= 4;
    painter.setPen(bordered ? QPen(barColor_.darker(140), 1) : QPen(Qt::NoPen));
    painter.setBrush(barColor_);
    // Bars stand on the value 0, not on the bottom of the y range; if the range starts higher, the
    // clip cuts them off at the plot's edge.
    const double zero = Map(layout, QPointF(0, 0)).y();
    for (std::size_t i = 0; i < bars_.size(); ++i) {
        const double x = static_cast<double>(i);
        if (x + 0.5 < visibleX_.low || x - 0.5 > visibleX_.high || bars_[i].value <= 0) continue;
        const QPointF top = Map(layout, QPointF(x, bars_[i].value));
        QRectF bar(QPointF(top.x() - width / 2, top.y()), QPointF(top.x() + width / 2, zero));
        // Whole pixels: bars of equal height look equal.
        bar = QRectF(QPointF(std::round(bar.left()) + 0.5, std::round(bar.top()) + 0.5),
                     QPointF(std::round(bar.right()) - 0.5, std::round(bar.bottom()) + 0.5));
        // Without a pen the outline's half pixels would be missing: a bar from 10 to 11 has shrunk
        // to 10.5 to 10.5, no width at all, and this brings it back to 10 to 11.
        if (!bordered) bar.adjust(-0.5, -0.5, 0.5, 0.5);
        painter.drawRect(bar);
    }
    painter.setBrush(Qt::NoBrush);
}

void ChartWidget::PaintLines(QPainter& painter, const Layout& layout) const {
    painter.setRenderHint(QPainter::Antialiasing, true);
    const double unit = layout.plot.width() / visibleX_.Span();
    for (const Line& line : lines_) {
        // All of it: the clip keeps the line within the plot and runs it
        // on to the edges.
        QPolygonF polygon;
        // polygon gathers all mapped points for the marks drawn afterwards, while piece holds only
        // the current unbroken run and is emptied at each gap.
        polygon.reserve(static_cast<qsizetype>(line.points.size()));
        painter.setPen(QPen(line.color, 1.2));
        QPolygonF piece;
        // A point alone between two gaps is a dot, not nothing.
        const auto draw = [&] {
            if (piece.size() == 1) piece.append(piece.front() + QPointF(0.5, 0));
            painter.drawPolyline(piece);
            piece.clear();
        };
        for (std::size_t i = 0; i < line.points.size(); ++i) {
            const QPointF& point = line.points[i];
            // A joinWithin of zero or less joins everything. With joinWithin 1 and points at x 3,
            // 4 and 7, the last step of 3 breaks the line: 3 to 4 is one piece and 7 a piece of
            // its own.
            if (i > 0 && line.joinWithin > 0 &&
                point.x() - line.points[i - 1].x() > line.joinWithin) {
                draw();
            }
            polygon.append(Map(layout, point));
            piece.append(polygon.back());
        }
        // The last run has no gap after it to trigger its drawing.
        draw();
        // On a plot 600 pixels wide this means at most 100 units in view. The missing pen does not
        // carry over, since each line sets its own at the start; the brush would, so it is reset.
        if (unit >= kMarkedPointSpacing) {
            painter.setBrush(line.color);
            painter.setPen(Qt::NoPen);
            for (const QPointF& at : polygon) {
                // Widened sideways by a mark's radius, so a point just beyond the edge still shows
                // the part of its mark that reaches in.
                if (layout.plot.adjusted(-kMarkRadius, 0, kMarkRadius, 0).contains(at)) {
                    painter.drawEllipse(at, kMarkRadius, kMarkRadius);
                }
            }
            painter.setBrush(Qt::NoBrush);
        }
    }
}

void ChartWidget::PaintLegend(QPainter& painter, const Layout& layout) const {
    // Past this check at least one line exists, so the unsigned size() - 1 below cannot wrap
    // around.
    if (layout.legendRect.isEmpty()) return;
    const QFontMetricsF metrics(font());
    constexpr double kSample = 18;
    constexpr double kGap = 16;
    // The row is measured first so that it can be centred: names of 40 and 60 take 62 and 82 with
    // their samples, plus a gap of 16, so 160 in all, starting 80 left of the middle.
    double total = 0;
    for (const Line& line : lines_) total += kSample + 4 + metrics.horizontalAdvance(line.name);
    total += kGap * static_cast<double>(lines_.size() - 1);
    double x = layout.legendRect.center().x() - total / 2;
    const double y = layout.legendRect.center().y();
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const Line& line : lines_) {
        painter.setPen(QPen(line.color, 2));
        painter.drawLine(QPointF(x, y), QPointF(x + kSample, y));
        x += kSample + 4;
        const double width = metrics.horizontalAdvance(line.name);
        painter.setPen(kText);
        painter.drawText(QRectF(x, layout.legendRect.top(), width + 1, layout.legendRect.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, line.name);
        x += width + kGap;
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
}

// Only tooltip requests are handled here; the rest goes to QWidget, which hands it on to the other
// handlers. No text, as during a drag, hides a tip still open from another place.
bool ChartWidget::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = dragging_ ? QString() : TextAt(help->pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
    } else {
        QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
}

void ChartWidget::mousePressEvent(QMouseEvent* event) {
    const QRectF plot = PlotArea();
    const double x = event->position().x();
    if (event->button() == Qt::RightButton) {
        // The right button also gives up a drag under way; the left button's release then finds
        // dragging_ false and zooms nothing.
        dragging_ = false;
        ZoomOut();
    } else if (event->button() == Qt::LeftButton && HasData() && plot.contains(event->position())) {
        dragging_ = true;
        // Both ends start at the same place, so a click without movement has length 0 and falls
        // under kShortestDrag.
        dragFrom_ = dragTo_ = std::clamp(x, plot.left(), plot.right());
        QToolTip::hideText();
    }
    event->accept();
}

void ChartWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    const QRectF plot = PlotArea();
    // Held to the plot, so a drag that leaves it selects up to its edge.
    dragTo_ = std::clamp(event->position().x(), plot.left(), plot.right());
    update();
}

void ChartWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_) return QWidget::mouseReleaseEvent(event);
    const QRectF plot = PlotArea();
    dragTo_ = std::clamp(event->position().x(), plot.left(), plot.right());
    dragging_ = false;
    if (std::abs(dragTo_ - dragFrom_) >= kShortestDrag) {
        // Both pixels are turned into values before ZoomTo changes visibleX_, on which XAt
        // depends.
        ZoomTo({XAt(plot, dragFrom_), XAt(plot, dragTo_)});
    }
    // Needed even when nothing was zoomed, to wipe the band.
    update();
}

void ChartWidget::wheelEvent(QWheelEvent* event) {
    event->accept();
    const int steps = event->angleDelta().y();
    if (steps == 0 || !HasData()) return;
    // Turning back does not widen by a factor but returns to the range before the last zoom, the
    // same as the right button.
    if (steps < 0) {
        ZoomOut();
        return;
    }
    // A third narrower, the value under the pointer staying where it is.
    const QRectF plot = PlotArea();
    const double at = XAt(plot, event->position().x());
    // With 0 to 30 in view and the pointer on 12, this gives 4 to 24: 12 lay at 0.4 of the width
    // and still does. For bars Clamped then rounds to whole columns, 3.5 to 24.5, so the value may
    // shift a little.
    const double low = at - (at - visibleX_.low) * 2 / 3;
    const double high = at + (visibleX_.high - at) * 2 / 3;
    ZoomTo({low, high});
}

void ChartWidget::contextMenuEvent(QContextMenuEvent* event) {
    // The right button zooms out; no menu of the window's should open too.
    event->accept();
}
