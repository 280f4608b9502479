#pragma once

#include <QColor>
#include <QFontMetricsF>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <utility>
#include <vector>

class QPainter;

// A small chart drawn with QPainter: either bars standing on zero at x = 0,
// 1, 2 ..., each with a label under it, or lines through points, against a
// value axis on the left. A stretch dragged out with the left button fills
// the plot; the right button goes back one step, never beyond the data.
// Resting the mouse on a bar or near a point shows the text the owner gives
// for it.
class ChartWidget : public QWidget {
    Q_OBJECT

  public:
    struct Bar {
        QString label;
        double value = 0;
    };
    struct Line {
        QString name;
        QColor color;
        std::vector<QPointF> points;
        // Points further apart in x are not joined, so that a time without
        // data shows as a gap; 0 joins all.
        double joinWithin = 0;
    };
    struct Range {
        double low = 0;
        double high = 1;
        double Span() const { return high - low; }
        bool operator==(const Range&) const = default;
    };
    // A bar, or a point of a line; the bars count as line 0.
    struct Hit {
        int line = -1;
        int index = -1;
        bool operator==(const Hit&) const = default;
    };
    // A tick of an axis with its label, where the label is drawn.
    struct Tick {
        double value = 0;
        QString text;
        QRectF textRect;
    };
    // The tip text for what a hit found; empty for none.
    using TipText = std::function<QString(const Hit& hit)>;
    // The x labels, where the bars' own labels or the lines' numbers would
    // not do (an axis of months): the values and texts for the shown range
    // at the given pixels per unit.
    using XLabels = std::function<std::vector<std::pair<double, QString>>(
        Range shown, double pixelsPerUnit, const QFontMetricsF& metrics)>;

    explicit ChartWidget(QWidget* parent = nullptr);

    void SetTitle(const QString& title);
    const QString& Title() const { return title_; }
    // Under the x axis's labels; none when empty.
    void SetXTitle(const QString& title);
    // Shown in the middle of a plot that has nothing to show.
    void SetEmptyText(const QString& text);
    // Higher x on the left, e.g. so that the newest of records numbered from
    // the newest stands on the right.
    void SetXReversed(bool reversed);
    void SetTipText(TipText tipText) { tipText_ = std::move(tipText); }
    // None: the bars' labels or the lines' x values, as many as fit.
    void SetXLabels(XLabels labels) { xLabels_ = std::move(labels); }

    // Replace what the chart shows; the x range becomes the bars' own, and
    // the chart is no longer zoomed in.
    void SetBars(std::vector<Bar> bars, const QColor& color);
    void SetLines(std::vector<Line> lines);
    const std::vector<Bar>& Bars() const { return bars_; }
    const std::vector<Line>& Lines() const { return lines_; }

    // The whole x range of the lines, which the zoom stays within; not
    // zoomed in afterwards.
    void SetXRange(Range range);
    // From `low` to `high`; with `roundUp`, to the tick above `high`, so
    // that the top of the plot has a label.
    void SetYRange(Range range, bool roundUp);
    Range FullXRange() const { return fullX_; }
    Range VisibleXRange() const { return visibleX_; }
    Range YRange() const;

    // Shows `range`, as far as it lies within the data (a bar is never cut in
    // two); the view before it is kept for ZoomOut.
    void ZoomTo(Range range);
    // Back to the view before the last ZoomTo; nothing when showing it all.
    void ZoomOut();
    bool ZoomedIn() const { return !zoomHistory_.empty(); }

    // Where things are on the widget at its present size.
    QRectF PlotArea() const;
    QPointF PositionOf(const QPointF& value) const;
    std::vector<Tick> XTicks() const;
    std::vector<Tick> YTicks() const;

    // The bar whose column holds `position`, or the point nearest to it
    // within a few pixels; {} for nothing there.
    Hit HitAt(const QPoint& position) const;
    // What the tooltip says at `position`: empty for nothing there.
    QString TextAt(const QPoint& position) const;

    // The chart as it is shown, at the widget's size (a minimum when it has
    // never been laid out), with `caption` lines under the title.
    QImage Picture(const QString& caption) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Rolling forward zooms in around the pointer, back zooms out a step.
    void wheelEvent(QWheelEvent* event) override;

  private:
    // Where the parts go in a rectangle of a given size; computed afresh
    // for every use, which costs little beside the painting.
    struct Layout {
        QRectF titleRect;
        QRectF captionRect;
        QRectF legendRect;
        QRectF plot;
        QRectF xTitleRect;
        Range y;
        double yStep = 1;
        std::vector<Tick> xTicks;
        std::vector<Tick> yTicks;
    };

    Layout LayoutFor(const QRectF& area, const QString& caption) const;
    void Paint(QPainter& painter, const Layout& layout, const QString& caption) const;
    void PaintBars(QPainter& painter, const Layout& layout) const;
    void PaintLines(QPainter& painter, const Layout& layout) const;
    void PaintLegend(QPainter& painter, const Layout& layout) const;
    double XPixel(const QRectF& plot, double x) const;
    QPointF Map(const Layout& layout, const QPointF& value) const;
    double XAt(const QRectF& plot, double pixel) const;
    std::vector<Tick> XTicksFor(const QRectF& plot, const QRectF& area) const;
    bool HasData() const;
    // Whole pixels, so that a picture's plot lies on the same pixels as the
    // widget's.
    int CaptionHeight(const QString& caption) const;
    Range Clamped(Range range) const;

    QString title_;
    QString xTitle_;
    QString emptyText_;
    bool xReversed_ = false;
    TipText tipText_;
    XLabels xLabels_;

    std::vector<Bar> bars_;
    QColor barColor_;
    std::vector<Line> lines_;

    Range fullX_;
    Range visibleX_;
    Range y_;
    bool roundYUp_ = false;
    std::vector<Range> zoomHistory_;

    // The stretch being dragged out, in widget pixels.
    bool dragging_ = false;
    double dragFrom_ = 0;
    double dragTo_ = 0;
};
