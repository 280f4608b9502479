// The period report as an A4 PDF drawn with QPdfWriter: the summary, a
// chart of the records per day and the table of days, laid out as blocks
// from the top of a page to its foot, the table's header again on every
// page it runs on.

#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "archive/history_dates.h"
#include "archive/period_report_texts.h"
#include "ui/report/date_axis.h"
#include "ui/report/period_report.h"

namespace {

// Dots per inch of the page's coordinates: fine enough for hairlines and
// the narrow bars of a year, in a small file all the same.
constexpr int kResolution = 300;
constexpr double kMarginMm = 15;
constexpr double kFooterMm = 9;
constexpr double kChartHeightMm = 80;
// The column of the summary's labels, at most.
constexpr double kLabelColumnMm = 62;
// Lines of text a little apart, for reading.
constexpr double kLineSpacing = 1.15;
// Bars take this share of their day's column, as in the viewer's chart.
constexpr double kBarWidth = 0.8;
// Vertical room per value label of the chart, in lines of text.
constexpr double kYLabelSpacing = 2.5;
// A table row's height, in lines of its text.
constexpr double kRowSpacing = 1.45;

// The viewer's chart colours, and the pale ones that set days without
// records apart.
const QColor kDayColor(70, 110, 160);
const QColor kMissingColor(246, 218, 214);
// The mark under the axis that keeps a single day without records in sight
// where a year's columns are thinner than a line.
const QColor kMissingMark(214, 96, 84);
constexpr double kMissingMarkMinMm = 0.4;
const QColor kMissingRowColor(252, 238, 236);
const QColor kHeaderColor(228, 234, 242);
const QColor kGrid(225, 225, 225);
const QColor kAxis(120, 120, 120);
const QColor kText(30, 30, 30);
const QColor kFaintText(90, 90, 90);

// Share of the table's width per column: date, records, four values; and
// with the days' notes after them.
constexpr double kColumnShares[kDayColumns] = {0.22, 0.14, 0.16, 0.16, 0.16, 0.16};
constexpr double kNotedColumnShares[kDayColumnsWithNote] = {0.16, 0.11, 0.13, 0.13,
                                                            0.13, 0.13, 0.21};

double ColumnShare(int column, std::size_t columns) {
    return columns > kDayColumns ? kNotedColumnShares[column] : kColumnShares[column];
}

double Mm(double mm) { return mm * kResolution / 25.4; }

QString Q(const std::string& text) { return QString::fromStdString(text); }

struct Fonts {
    QFont title;
    QFont body;
    QFont bold;
    QFont table;
    QFont tableBold;
    QFont small;
};

Fonts MakeFonts() {
    Fonts fonts;
    QFont base;
    base.setStyleHint(QFont::SansSerif);
    fonts.title = base;
    fonts.title.setPointSizeF(15);
    fonts.title.setBold(true);
    fonts.body = base;
    fonts.body.setPointSizeF(9.5);
    fonts.bold = fonts.body;
    fonts.bold.setBold(true);
    fonts.table = base;
    fonts.table.setPointSizeF(8.5);
    fonts.tableBold = fonts.table;
    fonts.tableBold.setBold(true);
    fonts.small = base;
    fonts.small.setPointSizeF(7.5);
    return fonts;
}

// One thing on a page, full width, from `top` down by its height.
struct Block {
    double height = 0;
    // Room that must follow on the same page (a heading and what it heads).
    double keepWithNext = 0;
    // A row of the day table: the table's header goes before the first one
    // on each page.
    bool tableRow = false;
    // Space between blocks, dropped at the top of a page.
    bool space = false;
    std::function<void(QPainter&, double top)> draw;
};

// Text broken into lines of a given width; each line is drawn on its own,
// so that a long text may run on to the next page. A list ("05.03.2026,
// 10.03.2026–12.03.2026") breaks only between its entries, so that no
// span of days is cut at its dash; a path, which has no blanks, breaks
// anywhere rather than overrun.
class Lines {
  public:
    Lines(const QString& text, const QFont& font, double width, QPaintDevice* device) {
        const QFontMetricsF metrics(font, device);
        const QString separator = QStringLiteral(", ");
        QString line;
        qsizetype from = 0;
        while (from < text.size()) {
            const qsizetype comma = text.indexOf(separator, from);
            const qsizetype end = comma < 0 ? text.size() : comma + separator.size();
            const QString entry = text.mid(from, end - from);
            if (!line.isEmpty() && metrics.horizontalAdvance((line + entry).trimmed()) > width) {
                Add(line.trimmed(), font, width, device);
                line.clear();
            }
            line += entry;
            from = end;
        }
        Add(line.trimmed(), font, width, device);
    }

    int Count() const { return static_cast<int>(lines_.size()); }
    double Height(int i) const { return Line(i).height() * kLineSpacing; }
    void Draw(QPainter& painter, int i, double x, double top) const {
        const QTextLine line = Line(i);
        line.draw(&painter, QPointF(x, top - line.position().y()));
    }

  private:
    void Add(const QString& text, const QFont& font, double width, QPaintDevice* device) {
        auto layout = std::make_shared<QTextLayout>(text, font, device);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->beginLayout();
        double y = 0;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout->endLayout();
        for (int i = 0; i < layout->lineCount(); ++i) lines_.push_back({layout, i});
    }

    QTextLine Line(int i) const {
        const auto& [layout, index] = lines_[static_cast<std::size_t>(i)];
        return layout->lineAt(index);
    }

    std::vector<std::pair<std::shared_ptr<QTextLayout>, int>> lines_;
};

class ReportPainter {
  public:
    ReportPainter(const PeriodSummary& summary, const ReportSource& source, QPdfWriter& writer)
        : summary_(summary), source_(source), writer_(writer), fonts_(MakeFonts()) {}

    bool Paint();

  private:
    void AddText(const QString& text, const QFont& font, const QColor& color);
    void AddItem(const ReportItem& item, double labelWidth);
    void AddSpace(double height);
    void AddChart();
    void AddTable();
    void PaintChart(QPainter& painter, const QRectF& area) const;
    void PaintTableHeader(QPainter& painter, double top) const;
    void PaintDay(QPainter& painter, const PeriodDay& day, double top) const;
    void PaintFooter(QPainter& painter, int page, int pages) const;
    double RowHeight() const;
    // A row's height, or more where a channel's name and unit need two
    // lines or three.
    double HeaderHeight() const;

    const PeriodSummary& summary_;
    const ReportSource& source_;
    QPdfWriter& writer_;
    Fonts fonts_;
    // The page's area inside its margins, in device dots from its corner.
    double width_ = 0;
    double bodyHeight_ = 0;
    std::vector<Block> blocks_;
};

void ReportPainter::AddText(const QString& text, const QFont& font, const QColor& color) {
    const Lines lines(text, font, width_, &writer_);
    for (int i = 0; i < lines.Count(); ++i) {
        blocks_.push_back({lines.Height(i), 0, false, false,
                           [lines, i, font, color](QPainter& painter, double top) {
                               painter.setFont(font);
                               painter.setPen(color);
                               lines.Draw(painter, i, 0, top);
                           }});
    }
}

// "Label   value", the value wrapped in its column, each line a block.
void ReportPainter::AddItem(const ReportItem& item, double labelWidth) {
    const double gap = Mm(3);
    const Lines label(Q(item.label) + QLatin1Char(':'), fonts_.body, labelWidth, &writer_);
    const Lines value(Q(item.value), fonts_.bold, width_ - labelWidth - gap, &writer_);
    const int count = std::max(label.Count(), value.Count());
    for (int i = 0; i < count; ++i) {
        double height = 0;
        if (i < label.Count()) height = label.Height(i);
        if (i < value.Count()) height = std::max(height, value.Height(i));
        blocks_.push_back({height, 0, false, false,
                           [this, label, value, i, labelWidth, gap](QPainter& painter, double top) {
                               painter.setPen(kFaintText);
                               painter.setFont(fonts_.body);
                               if (i < label.Count()) label.Draw(painter, i, 0, top);
                               painter.setPen(kText);
                               painter.setFont(fonts_.bold);
                               if (i < value.Count()) value.Draw(painter, i, labelWidth + gap, top);
                           }});
    }
}

void ReportPainter::AddSpace(double height) {
    blocks_.push_back({height, 0, false, true, [](QPainter&, double) {}});
}

void ReportPainter::AddChart() {
    blocks_.push_back({Mm(kChartHeightMm), 0, false, false, [this](QPainter& painter, double top) {
                           PaintChart(painter, QRectF(0, top, width_, Mm(kChartHeightMm)));
                       }});
}

double ReportPainter::RowHeight() const {
    return QFontMetricsF(fonts_.table, &writer_).height() * kRowSpacing;
}

// The font made smaller, down to a point of its size, until the text's
// longest word fits the width: a channel's name is no number to wrap.
QFont FittingFont(const QFont& font, const QString& text, double width, QPaintDevice* device) {
    double widest = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        widest = std::max(widest, QFontMetricsF(font, device).horizontalAdvance(word));
    }
    // A little to spare: the painter rounds sizes and widths.
    const double room = width * 0.92;
    if (widest <= room) return font;
    QFont smaller = font;
    smaller.setPointSizeF(std::max(font.pointSizeF() * room / widest, font.pointSizeF() - 2));
    return smaller;
}

double ReportPainter::HeaderHeight() const {
    const std::vector<std::string> headers = DayTableHeaders(summary_, source_.passport);
    const QFontMetricsF metrics(fonts_.tableBold, &writer_);
    const double pad = Mm(2);
    double height = RowHeight();
    for (std::size_t c = 0; c < headers.size(); ++c) {
        const double cellWidth = ColumnShare(static_cast<int>(c), headers.size()) * width_;
        const QFont font =
            FittingFont(fonts_.tableBold, Q(headers[c]), cellWidth - 2 * pad, &writer_);
        const QRectF text = QFontMetricsF(font, &writer_)
                                .boundingRect(QRectF(0, 0, cellWidth - 2 * pad, 1e6),
                                              Qt::TextWordWrap, Q(headers[c]));
        height = std::max(height, text.height() + RowHeight() - metrics.height());
    }
    return height;
}

void ReportPainter::AddTable() {
    const double titleHeight = QFontMetricsF(fonts_.bold, &writer_).height() * 1.6;
    // The heading stays with the header and the first day.
    blocks_.push_back({titleHeight, HeaderHeight() + RowHeight(), false, false,
                       [this](QPainter& painter, double top) {
                           painter.setFont(fonts_.bold);
                           painter.setPen(kText);
                           painter.drawText(QRectF(0, top, width_, RowHeight()),
                                            Qt::AlignLeft | Qt::AlignVCenter, Q(DayTableTitle()));
                       }});
    for (const PeriodDay& day : summary_.days) {
        blocks_.push_back(
            {RowHeight(), 0, true, false,
             [this, &day](QPainter& painter, double top) { PaintDay(painter, day, top); }});
    }
}

// Cells left and right of a column's edges, the date and the note to the
// left, the numbers to the right, a little in from the lines; a header's
// words wrap, in a smaller font where one of them is wider than its cell.
void PaintCells(QPainter& painter, const std::vector<std::string>& cells, double width, double top,
                double height) {
    const double pad = Mm(2);
    const QFont font = painter.font();
    double left = 0;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        const double cellWidth = ColumnShare(static_cast<int>(c), cells.size()) * width;
        const QRectF rect(left + pad, top, cellWidth - 2 * pad, height);
        const Qt::Alignment align = c == 0 || c == kDayColumns ? Qt::AlignLeft : Qt::AlignRight;
        painter.setFont(FittingFont(font, Q(cells[c]), rect.width(), painter.device()));
        painter.drawText(rect, align | Qt::AlignVCenter | Qt::TextWordWrap, Q(cells[c]));
        left += cellWidth;
    }
    painter.setFont(font);
}

void ReportPainter::PaintTableHeader(QPainter& painter, double top) const {
    const QRectF row(0, top, width_, HeaderHeight());
    painter.fillRect(row, kHeaderColor);
    painter.setPen(QPen(kAxis, 0));
    painter.drawLine(row.topLeft(), row.topRight());
    painter.drawLine(row.bottomLeft(), row.bottomRight());
    painter.setFont(fonts_.tableBold);
    painter.setPen(kText);
    PaintCells(painter, DayTableHeaders(summary_, source_.passport), width_, top, row.height());
}

void ReportPainter::PaintDay(QPainter& painter, const PeriodDay& day, double top) const {
    const QRectF row(0, top, width_, RowHeight());
    // Only a day without records is marked: one before the history or to
    // come lost nothing.
    if (day.state == DayState::Without) painter.fillRect(row, kMissingRowColor);
    painter.setPen(QPen(kGrid, 0));
    painter.drawLine(row.bottomLeft(), row.bottomRight());
    painter.setFont(fonts_.table);
    painter.setPen(day.records == 0 ? kFaintText : kText);
    PaintCells(painter, DayCells(day, "—", summary_, source_.passport), width_, top, RowHeight());
}

// The first of the tick steps 1, 2, 5, 10, 20 ... that `fits` takes.
template <typename Fits>
double FirstStep(Fits fits) {
    for (double magnitude = 1;; magnitude *= 10) {
        for (double multiple : {1.0, 2.0, 5.0}) {
            if (fits(multiple * magnitude)) return multiple * magnitude;
        }
    }
}

void ReportPainter::PaintChart(QPainter& painter, const QRectF& area) const {
    const QFontMetricsF bold(fonts_.bold, &writer_);
    const QFontMetricsF small(fonts_.small, &writer_);
    const double tick = Mm(1);

    // The title, and the legend on the right.
    painter.setFont(fonts_.bold);
    painter.setPen(kText);
    const QRectF titleRect(area.left(), area.top(), area.width(), bold.height());
    painter.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, Q(ChartTitle()));
    painter.setFont(fonts_.small);
    double legendRight = area.right();
    const double square = small.height() * 0.7;
    for (const auto& [text, color] : {std::pair{Q(ChartMissingLegend()), kMissingColor},
                                      std::pair{Q(ChartRecordsLegend()), kDayColor}}) {
        const double textWidth = small.horizontalAdvance(text);
        const QRectF textRect(legendRight - textWidth, titleRect.top(), textWidth,
                              titleRect.height());
        painter.setPen(kFaintText);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
        const QRectF box(textRect.left() - Mm(1) - square, textRect.center().y() - square / 2,
                         square, square);
        painter.fillRect(box, color);
        if (color == kMissingColor) {
            painter.fillRect(QRectF(box.left(), box.bottom() - square / 3, square, square / 3),
                             kMissingMark);
        }
        legendRight = box.left() - Mm(4);
    }

    int most = 0;
    for (const PeriodDay& day : summary_.days) most = std::max(most, day.records);
    // Room for the widest value label the rounded top may take.
    const double yLabelWidth = small.horizontalAdvance(QString::number(std::max(1, most) * 2));
    const double left = area.left() + yLabelWidth + tick + Mm(1.5);
    const double right = area.right() - Mm(2);
    const double days = std::max(1, summary_.DayCount());
    const double dayWidth = (right - left) / days;
    const DateAxis axis = LayOutDateAxis(summary_.period.first, summary_.DayCount(), dayWidth,
                                         small, small.horizontalAdvance(QStringLiteral("M")));
    const int axisRows = (axis.days.empty() ? 0 : 1) + 1 + (axis.years.empty() ? 0 : 1);
    const double rowHeight = small.height() * 1.1;
    const double top = titleRect.bottom() + small.height();
    const double bottom = area.bottom() - tick - axisRows * rowHeight;
    const QRectF plot(left, top, right - left, std::max(1.0, bottom - top));

    // The value axis: the finest step whose labels stay apart, the top at
    // the tick above the busiest day.
    const double spacing = small.height() * kYLabelSpacing;
    const auto topFor = [most](double step) {
        return std::max(step, std::ceil(std::max(1, most) / step) * step);
    };
    const double step = FirstStep([&](double s) {
        return s * plot.height() / topFor(s) >= spacing || s >= std::max(1, most);
    });
    const double yTop = topFor(step);
    const auto yPixel = [&](double value) { return plot.bottom() - value / yTop * plot.height(); };
    const auto xPixel = [&](double column) { return plot.left() + column * dayWidth; };

    // Days without records: pale columns the height of the plot, and a mark
    // under the axis at least as wide as a line.
    std::vector<std::pair<double, double>> silences;  // first column, number of columns
    for (std::size_t i = 0; i < summary_.days.size();) {
        if (summary_.days[i].state != DayState::Without) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < summary_.days.size() && summary_.days[end].state == DayState::Without) ++end;
        silences.emplace_back(static_cast<double>(i), static_cast<double>(end - i));
        i = end;
    }
    for (const auto& [first, count] : silences) {
        painter.fillRect(QRectF(xPixel(first), plot.top(), count * dayWidth, plot.height()),
                         kMissingColor);
    }

    painter.setFont(fonts_.small);
    for (double value = 0; value <= yTop + step / 2; value += step) {
        const double y = yPixel(value);
        painter.setPen(QPen(kGrid, 0));
        if (value > 0) painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(QPen(kAxis, 0));
        painter.drawLine(QPointF(plot.left() - tick, y), QPointF(plot.left(), y));
        painter.setPen(kFaintText);
        painter.drawText(QRectF(area.left(), y - small.height() / 2,
                                plot.left() - tick - Mm(1) - area.left(), small.height()),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(std::llround(value)));
    }

    const double barWidth = dayWidth * kBarWidth >= Mm(0.3) ? dayWidth * kBarWidth : dayWidth;
    for (std::size_t i = 0; i < summary_.days.size(); ++i) {
        const int records = summary_.days[i].records;
        if (records == 0) continue;
        const double x = xPixel(static_cast<double>(i)) + (dayWidth - barWidth) / 2;
        painter.fillRect(QRectF(x, yPixel(records), barWidth, plot.bottom() - yPixel(records)),
                         kDayColor);
    }

    for (const auto& [first, count] : silences) {
        const double width = std::max(count * dayWidth, Mm(kMissingMarkMinMm));
        const double centre = xPixel(first + count / 2);
        painter.fillRect(QRectF(centre - width / 2, plot.bottom(), width, tick), kMissingMark);
    }

    painter.setPen(QPen(kAxis, 0));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());

    // Under the axis: the days, then the months with a tick where each
    // begins, then the years when the months do not name them.
    double rowTop = plot.bottom() + tick;
    painter.setFont(fonts_.small);
    if (!axis.days.empty()) {
        for (const DateAxisLabel& label : axis.days) {
            const double centre = xPixel((label.from + label.to) / 2);
            painter.setPen(QPen(kAxis, 0));
            painter.drawLine(QPointF(centre, plot.bottom()), QPointF(centre, plot.bottom() + tick));
            painter.setPen(kFaintText);
            const double width = small.horizontalAdvance(label.text) + Mm(2);
            painter.drawText(QRectF(centre - width / 2, rowTop, width, rowHeight), Qt::AlignCenter,
                             label.text);
        }
        rowTop += rowHeight;
    }
    for (const std::vector<DateAxisLabel>* row : {&axis.months, &axis.years}) {
        if (row->empty()) continue;
        for (const DateAxisLabel& label : *row) {
            const double from = xPixel(label.from);
            painter.setPen(QPen(kAxis, 0));
            if (label.from > 0) {
                painter.drawLine(QPointF(from, plot.bottom()), QPointF(from, rowTop + rowHeight));
            }
            painter.setPen(kText);
            painter.drawText(QRectF(from, rowTop, (label.to - label.from) * dayWidth, rowHeight),
                             Qt::AlignCenter, label.text);
        }
        rowTop += rowHeight;
    }
}

void ReportPainter::PaintFooter(QPainter& painter, int page, int pages) const {
    const QFontMetricsF small(fonts_.small, &writer_);
    const double top = bodyHeight_ + Mm(kFooterMm) - small.height();
    painter.setPen(QPen(kGrid, 0));
    painter.drawLine(QPointF(0, top - Mm(1)), QPointF(width_, top - Mm(1)));
    painter.setFont(fonts_.small);
    painter.setPen(kFaintText);
    const QString pageText = Q(PageText(page, pages));
    const double pageWidth = small.horizontalAdvance(pageText) + Mm(1);
    const QString name = QFileInfo(Q(source_.archiveFile)).fileName();
    const QString left = small.elidedText(name + QStringLiteral(" — ") + Q(ReportTitle(summary_)),
                                          Qt::ElideMiddle, width_ - pageWidth - Mm(5));
    painter.drawText(QRectF(0, top, width_, small.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     left);
    painter.drawText(QRectF(0, top, width_, small.height()), Qt::AlignRight | Qt::AlignVCenter,
                     pageText);
}

bool ReportPainter::Paint() {
    writer_.setResolution(kResolution);
    writer_.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                                      QPageLayout::Millimeter));
    writer_.setTitle(Q(ReportTitle(summary_)));
    writer_.setCreator(QStringLiteral("ОРБИ-3"));
    const QRect page = writer_.pageLayout().paintRectPixels(kResolution);
    width_ = page.width();
    bodyHeight_ = page.height() - Mm(kFooterMm);

    AddText(Q(ReportTitle(summary_)), fonts_.title, kText);
    AddSpace(Mm(3));
    const std::vector<ReportItem> items = ReportItems(summary_, source_);
    const QFontMetricsF body(fonts_.body, &writer_);
    double labelWidth = 0;
    for (const ReportItem& item : items) {
        labelWidth = std::max(labelWidth, body.horizontalAdvance(Q(item.label) + QLatin1Char(':')));
    }
    labelWidth = std::min(labelWidth + Mm(1), Mm(kLabelColumnMm));
    for (const ReportItem& item : items) AddItem(item, labelWidth);
    AddSpace(Mm(6));
    if (summary_.records == 0) {
        AddText(Q(NoRecordsText()), fonts_.title, kText);
    } else {
        AddChart();
        AddSpace(Mm(7));
        AddTable();
    }

    // Blocks onto pages: a block that does not fit starts the next page, and
    // the first table row on a page has the table's header over it.
    struct Placed {
        const Block* block;  // the table's header when null
        double top;
    };
    std::vector<std::vector<Placed>> pages(1);
    const double headerHeight = HeaderHeight();
    double y = 0;
    bool headerOnPage = false;
    for (const Block& block : blocks_) {
        if (block.space && y == 0) continue;
        const double header = block.tableRow && !headerOnPage ? headerHeight : 0;
        if (y > 0 && y + header + block.height + block.keepWithNext > bodyHeight_) {
            pages.emplace_back();
            y = 0;
            headerOnPage = false;
            if (block.space) continue;
        }
        if (block.tableRow && !headerOnPage) {
            pages.back().push_back({nullptr, y});
            y += headerHeight;
            headerOnPage = true;
        }
        pages.back().push_back({&block, y});
        y += block.height;
        if (!block.tableRow) headerOnPage = false;
    }

    QPainter painter;
    if (!painter.begin(&writer_)) return false;
    const int pageCount = static_cast<int>(pages.size());
    for (int p = 0; p < pageCount; ++p) {
        if (p > 0) writer_.newPage();
        for (const Placed& placed : pages[static_cast<std::size_t>(p)]) {
            if (placed.block == nullptr) {
                PaintTableHeader(painter, placed.top);
            } else {
                placed.block->draw(painter, placed.top);
            }
        }
        PaintFooter(painter, p + 1, pageCount);
    }
    return painter.end();
}

}  // namespace

bool WritePeriodReportPdf(const PeriodSummary& summary, const ReportSource& source,
                          QIODevice* out) {
    QPdfWriter writer(out);
    return ReportPainter(summary, source, writer).Paint();
}

bool WritePeriodReportPdf(const PeriodSummary& summary, const ReportSource& source,
                          const std::string& path) {
    QSaveFile file(Q(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!WritePeriodReportPdf(summary, source, &file)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
