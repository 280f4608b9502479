// The viewer's chart widget on the offscreen platform: the bars and lines
// it draws, its tips, its zoom, its axis ticks and its saved picture, with
// the viewer's two charts in it.
#include "ui/chart_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPixmap>
#include <QSet>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <string>

#include "ui/viewer_charts.h"

namespace {

// These tests feed small made-up day counts and archive rows into a real chart widget through
// ShowRecordsPerDay and ShowDataBytes, then check it both by its own queries and by the pixels it
// paints. The fixture shows the widget first, and a test fills it before sending mouse or wheel
// events. Places are given in axis values and turned into pixels by the chart itself, so they
// depend on the zoom of the moment and are worked out anew after each zoom. The case tables drive
// parameterized tests whose flag picks the bars or the lines. The period tests at the end need no
// widget and call the text functions directly.
DayCount Day(int day, int month, int records) {
    return {static_cast<std::uint8_t>(day), static_cast<std::uint8_t>(month), records};
}

// 01.06 to 04.06, with nothing recorded on 02.06.
std::vector<DayCount> FourDays() {
    return {Day(1, 6, 3), Day(2, 6, 0), Day(3, 6, 7), Day(4, 6, 12)};
}

// `count` slots, number 1 the newest at 23:58:00 15.06 and each a minute
// older than the one before; Data0 is five times the number, Data1 200 less
// three times it. Number 7 is an invalid record and the last an end marker,
// which the chart leaves out.
std::vector<WalkRow> Rows(int count = 30) {
    std::vector<WalkRow> rows;
    for (int position = 1; position <= count; ++position) {
        WalkRow row;
        row.position = position;
        // The newest row gets the highest slot and the last one slot 0: with 30 rows, number 1 is
        // in slot 29.
        row.slot = count - position;
        // The cast wraps past number 51: 52 gives 260, stored as 4. The expected tips stay with
        // small numbers, where the formula holds as it reads.
        row.record.Data0 = static_cast<std::uint8_t>(position * 5);
        // This one wraps from number 67 on, where 200 - 201 = -1 is stored as 255.
        row.record.Data1 = static_cast<std::uint8_t>(200 - position * 3);
        // Number 7 is tested first, so a call with a count of 7 would end in an invalid record and
        // have no marker.
        row.state = position == 7       ? SlotState::Invalid
                    : position == count ? SlotState::Marker
                                        : SlotState::Valid;
        // The remainder keeps the minutes from going below zero on long lists. Number 12 gives
        // 1439 - 12 = 1427, which is 23:47. After 1440 rows the times would repeat, as the date is
        // fixed.
        const int minutes = 24 * 60 - 1 - position % (24 * 60);
        row.timeKey = QStringLiteral("%1:%2:00 15.06")
                          .arg(minutes / 60, 2, 10, QLatin1Char('0'))
                          .arg(minutes % 60, 2, 10, QLatin1Char('0'))
                          .toStdString();
        rows.push_back(row);
    }
    return rows;
}

// A test's name from its case's; gtest prints a case by its name too (the
// PrintTo beside each case).
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    // gtest accepts only ASCII letters, digits and underscores in these names, so "on a bar"
    // becomes "on_a_bar". Two cases of one table must still differ after the replacement, since
    // gtest also wants the names unique.
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// Counts the pixels in the darker half of the grey scale, as a measure of how much text an area
// holds. Only the difference between two such counts is used.
int DarkPixels(const QImage& image) {
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    }
    return dark;
}

// White, black and the greys have equal channels and give a difference of 0, so only a clearly
// bluish pixel counts as part of a bar.
bool IsBarPixel(QRgb pixel) { return qBlue(pixel) - qRed(pixel) > 30; }

// How many units of the y axis a pixel is, from where its labels stand.
double UnitsPerPixel(const ChartWidget& chart) {
    // Expects the ticks from the lowest value to the highest. Pixel rows count downwards, so the
    // low label has the larger y and the divisor is positive: labels 0 at row 250 and 15 at row 50
    // give 15 / 200 = 0.075. With fewer than two ticks there is no scale and the result is 0,
    // which the caller must check for.
    const std::vector<ChartWidget::Tick> ticks = chart.YTicks();
    if (ticks.size() < 2) return 0;
    const ChartWidget::Tick& low = ticks.front();
    const ChartWidget::Tick& high = ticks.back();
    return (high.value - low.value) / (low.textRect.center().y() - high.textRect.center().y());
}

// The fixed pixel format lets the grab be compared with a saved picture converted to the same
// format.
QImage Shown(ChartWidget& chart) {
    return chart.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// A blank image gives 1, so a higher count shows that something was painted.
int Colours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) seen.insert(image.pixel(x, y));
    }
    return static_cast<int>(seen.size());
}

class ChartWidgetTest : public ::testing::Test {
  protected:
    // The parameterized fixtures below inherit this, so their charts start at this size too. A
    // failed wait ends the test before its body runs.
    void SetUp() override {
        chart.resize(640, 300);
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    }

    // Rounds to a whole pixel, so a place read back from the mouse can be off by up to half a
    // pixel's worth of the axis. The result holds only for the range visible at the time of the
    // call.
    QPoint At(const QPointF& value) const { return chart.PositionOf(value).toPoint(); }

    // Sends a move halfway as well as one at the end, so the chart sees the button held over a
    // path and not just a press and a release. Both points are fixed before the press.
    void Drag(const QPoint& from, const QPoint& to) {
        QTest::mousePress(&chart, Qt::LeftButton, {}, from);
        QTest::mouseMove(&chart, (from + to) / 2);
        QTest::mouseMove(&chart, to);
        QTest::mouseRelease(&chart, Qt::LeftButton, {}, to);
    }

    void RightClick() {
        QTest::mouseClick(&chart, Qt::RightButton, {}, chart.PlotArea().center().toPoint());
    }

    ChartWidget chart;
};

// -------------------------------------------------------------------- bars

TEST_F(ChartWidgetTest, ABarForEveryDayAsHighAsItsCountReadsOnTheAxis) {
    const std::vector<DayCount> days = FourDays();
    ShowRecordsPerDay(chart, days);
    ASSERT_EQ(chart.Bars().size(), days.size());

    // Measured on the picture against the y labels, as the user reads it.
    const QImage picture = Shown(chart);
    const double unitsPerPixel = UnitsPerPixel(chart);
    ASSERT_GT(unitsPerPixel, 0);
    // The pixel row of the value 0, where the bars stand. Heights are counted upwards from it.
    const double zero = chart.PositionOf({0, 0}).y();
    int drawn = 0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chart.Bars()[i].label.toStdString(),
                  QStringLiteral("%1.06").arg(i + 1, 2, 10, QLatin1Char('0')).toStdString());
        // The bar of day i stands around the axis value i, so this is the middle of its column.
        const int x = chart.PositionOf({static_cast<double>(i), 0}).toPoint().x();
        int top = -1;
        // Goes down from the top of the plot, so the first bar pixel met is the bar's upper edge.
        for (int y = static_cast<int>(chart.PlotArea().top()); y < zero; ++y) {
            if (IsBarPixel(picture.pixel(x, y))) {
                top = y;
                break;
            }
        }
        if (days[i].records == 0) {
            EXPECT_EQ(top, -1) << "a day without records has no bar";
            continue;
        }
        ASSERT_NE(top, -1);
        ++drawn;
        // The height in pixels is turned back into records. One and a half pixels of slack cover
        // the rounding of the bar's edge and of the labels' places.
        EXPECT_NEAR((zero - top) * unitsPerPixel, days[i].records, 1.5 * unitsPerPixel);
    }
    // Three of the four days have records. The count makes sure that the heights were really
    // compared.
    EXPECT_EQ(drawn, 3);
    // The top of the axis is a labelled tick at or above the tallest bar.
    EXPECT_GE(chart.YTicks().back().value, 12);
    EXPECT_EQ(chart.YTicks().back().value, chart.YRange().high);
}

// -------------------------------------------------------------------- tips

struct TipCase {
    const char* name;
    bool bars;
    // The x is the day's index from 0 for the bars and the record's number for the lines; the y is
    // a count or a byte value.
    QPointF value;
    QPoint offset;  // pixels from the value's place
    // Empty when no tip is expected.
    const char* tip;
};

const TipCase kTipCases[] = {
    {"on a bar", true, {2, 3}, {}, "03.06: 7 записей"},
    {"above a bar in its column", true, {0, 10}, {}, "01.06: 3 записи"},
    {"near the edge of a column", true, {2.4, 1}, {}, "03.06: 7 записей"},
    {"over a day without records", true, {1, 1}, {}, "02.06: 0 записей"},
    {"left of the plot", true, {-0.6, 1}, {}, ""},
    {"under the axis", true, {2, 0}, {0, 8}, ""},
    {"on a Data0 point",
     false,
     {12, 60},
     {},
     "№ 12, 23:47:00 15.06: Data0 3C (60), Data1 A4 (164)"},
    {"on a Data1 point",
     false,
     {20, 140},
     {},
     "№ 20, 23:39:00 15.06: Data0 64 (100), Data1 8C (140)"},
    {"a few pixels off a point",
     false,
     {12, 60},
     {4, -5},
     "№ 12, 23:47:00 15.06: Data0 3C (60), Data1 A4 (164)"},
    {"between the lines, away from both", false, {12, 110}, {}, ""},
    {"where an invalid record would be", false, {7, 35}, {}, ""},
    {"right of the plot", false, {-0.5, 5}, {}, ""},
};

void PrintTo(const TipCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds only the parameter, as ChartWidgetTest already brings the gtest base
// class. The other widget case tables are joined to the fixture in the same way.
class ChartTipTest : public ChartWidgetTest, public ::testing::WithParamInterface<TipCase> {};

TEST_P(ChartTipTest, NamesTheDayOrRecordUnderTheMouse) {
    const TipCase& c = GetParam();
    if (c.bars) {
        ShowRecordsPerDay(chart, FourDays());
    } else {
        ShowDataBytes(chart, Rows());
    }
    // The offset is added after the value has become a pixel, so it means the same distance on
    // either chart.
    EXPECT_EQ(chart.TextAt(At(c.value) + c.offset).toStdString(), c.tip);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChartTipTest, ::testing::ValuesIn(kTipCases), CaseName<TipCase>);

// -------------------------------------------------------------------- zoom

struct ZoomCase {
    const char* name;
    bool bars;
    // Where the drag starts and ends, in values of the x axis.
    double from;
    // May be less than the start, for a drag the other way, or lie outside the data.
    double to;
    // Low end first whichever way the drag went. From 10 to 11 is too narrow, so four records
    // around the middle 10.5 are expected, 8.5 to 12.5. From 1.2 to 2 the same widening would give
    // -0.4 to 3.6, which is moved to 1 to 5 to stay in the data. Bars widen to whole columns: 0.8
    // to 2.2 becomes 0.5 to 2.5.
    ChartWidget::Range shown;
};

// The lines span records 1 to 30, newest on the right; the bars 4 columns,
// from -0.5 to 3.5.
const ZoomCase kZoomCases[] = {
    {"a stretch fills the plot", false, 20, 10, {10, 20}},
    {"dragged the other way", false, 10, 20, {10, 20}},
    {"past the plot stops at the data", false, 15, 31, {15, 30}},
    {"a narrow stretch shows four records", false, 10, 11, {8.5, 12.5}},
    {"a narrow stretch at the end stays within the data", false, 1.2, 2, {1, 5}},
    {"a click is no drag", false, 10, 10.1, {1, 30}},
    {"bars are never cut in two", true, 0.8, 2.2, {0.5, 2.5}},
    {"one bar at least", true, 1.9, 2.1, {1.5, 2.5}},
    {"bars past the plot stop at the data", true, 1.2, -0.6, {-0.5, 1.5}},
};

void PrintTo(const ZoomCase& c, std::ostream* out) { *out << c.name; }

class ChartZoomTest : public ChartWidgetTest, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ChartZoomTest, ADragZoomsInAndTheRightButtonBackOut) {
    const ZoomCase& c = GetParam();
    if (c.bars) {
        ShowRecordsPerDay(chart, FourDays());
    } else {
        ShowDataBytes(chart, Rows());
    }
    // Taken before the drag, both as the scale for the tolerance and as the range the right button
    // must bring back.
    const ChartWidget::Range full = chart.FullXRange();
    // The height is no part of the case; it only has to be a value that lies inside the plot.
    const double y = c.bars ? 1 : 100;
    Drag(At({c.from, y}), At({c.to, y}));

    // Within a pixel's worth of the drag's ends.
    const double pixel = full.Span() / chart.PlotArea().width();
    EXPECT_NEAR(chart.VisibleXRange().low, c.shown.low, 1.5 * pixel);
    EXPECT_NEAR(chart.VisibleXRange().high, c.shown.high, 1.5 * pixel);
    // No tolerance here: a drag past the edge must not show even a fraction of a unit outside the
    // data.
    EXPECT_GE(chart.VisibleXRange().low, full.low);
    EXPECT_LE(chart.VisibleXRange().high, full.high);

    RightClick();
    EXPECT_EQ(chart.VisibleXRange(), full);
    EXPECT_FALSE(chart.ZoomedIn());
    // Never beyond the data.
    RightClick();
    EXPECT_EQ(chart.VisibleXRange(), full);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChartZoomTest, ::testing::ValuesIn(kZoomCases), CaseName<ZoomCase>);

TEST_F(ChartWidgetTest, TheRightButtonUndoesOneZoomAtATime) {
    ShowDataBytes(chart, Rows());
    Drag(At({25, 100}), At({5, 100}));
    // Kept to be compared exactly after the undo, since its ends come from rounded pixels and are
    // only near 5 and 25.
    const ChartWidget::Range first = chart.VisibleXRange();
    // The second drag is on the zoomed chart.
    Drag(At({12, 100}), At({8, 100}));
    // The visible part is about 20 records wide, so half a pixel of rounding is 10 divided by the
    // plot's width, under 0.1 for a plot wider than 100 pixels.
    EXPECT_NEAR(chart.VisibleXRange().low, 8, 0.1);
    EXPECT_NEAR(chart.VisibleXRange().high, 12, 0.1);
    // The tip follows the zoom.
    EXPECT_EQ(chart.TextAt(At({10, 50})).toStdString(),
              "№ 10, 23:49:00 15.06: Data0 32 (50), Data1 AA (170)");

    // The first click must go back to the range between the two drags, not straight to the whole
    // chart.
    RightClick();
    EXPECT_EQ(chart.VisibleXRange(), first);
    RightClick();
    EXPECT_EQ(chart.VisibleXRange(), chart.FullXRange());
    EXPECT_FALSE(chart.ZoomedIn());
}

// Rolling the wheel forward zooms in around the pointer, back out a step.
TEST_F(ChartWidgetTest, TheWheelZoomsInAroundThePointerAndBackOut) {
    ShowDataBytes(chart, Rows());
    const ChartWidget::Range full = chart.FullXRange();
    const auto roll = [&](double at, int delta) {
        // Worked out at each roll, so the pointer is placed on the value by the current zoom.
        const QPointF position = At({at, 100});
        // A delta of 120 is one notch of a usual wheel, positive when rolled away from the user.
        // No pixel delta is given, so the chart has only the angle to go by.
        QWheelEvent wheel(position, chart.mapToGlobal(position), {}, {0, delta}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&chart, &wheel);
    };
    // Read before the first roll, so the later check covers the drift of both steps together.
    const int pointer = At({10, 100}).x();
    roll(10, 120);
    const ChartWidget::Range once = chart.VisibleXRange();
    EXPECT_LT(once.Span(), full.Span());
    EXPECT_LT(once.low, 10);
    EXPECT_GT(once.high, 10);
    roll(10, 120);
    EXPECT_LT(chart.VisibleXRange().Span(), once.Span());
    // The value under the pointer stays under it.
    EXPECT_NEAR(chart.PositionOf({10, 100}).x(), pointer, 2);
    roll(10, -120);
    // Exact equality: a roll back must return to the very range of the step before, not to one
    // computed near it.
    EXPECT_EQ(chart.VisibleXRange(), once);
    roll(10, -120);
    EXPECT_EQ(chart.VisibleXRange(), full);
    // One roll more than was zoomed in, which must leave the whole range as it is.
    roll(10, -120);
    EXPECT_EQ(chart.VisibleXRange(), full);
}

TEST_F(ChartWidgetTest, NewDataShowsAllOfIt) {
    ShowDataBytes(chart, Rows());
    Drag(At({25, 100}), At({5, 100}));
    // Without a zoom in place the checks after the reload would pass whatever the reload did.
    ASSERT_TRUE(chart.ZoomedIn());
    // As after the file was read into again.
    ShowDataBytes(chart, Rows());
    EXPECT_FALSE(chart.ZoomedIn());
    EXPECT_EQ(chart.VisibleXRange(), chart.FullXRange());
}

TEST_F(ChartWidgetTest, AnEmptyChartSaysSoAndNeitherZoomsNorTips) {
    ShowRecordsPerDay(chart, {});
    EXPECT_TRUE(chart.Bars().empty());
    EXPECT_TRUE(chart.XTicks().empty());
    const QRectF plot = chart.PlotArea();
    // With no data there are no axis values to aim at, so the drag runs in pixels, 5 inside the
    // corners of the plot.
    Drag(plot.topLeft().toPoint() + QPoint(5, 5), plot.bottomRight().toPoint() - QPoint(5, 5));
    EXPECT_FALSE(chart.ZoomedIn());
    EXPECT_TRUE(chart.TextAt(plot.center().toPoint()).isEmpty());
    // The plot shows the empty text, not a blank.
    chart.SetEmptyText(QStringLiteral("Записей нет"));
    // The two grabs differ only in the empty text, so equal images would mean that it was not
    // painted.
    const QImage withText = Shown(chart);
    chart.SetEmptyText({});
    EXPECT_NE(withText, Shown(chart));
}

// ------------------------------------------------------------------- ticks

struct TickCase {
    const char* name;
    bool bars;
    // For slots this includes the end marker, which takes the last number.
    int count;  // days or slots
    int width;
    ChartWidget::Range zoom;  // none when {0, 1}
};

const TickCase kTickCases[] = {
    {"a full ring", false, 1024, 640, {}},
    {"a full ring, narrow", false, 1024, 300, {}},
    {"a hundred records", false, 1024, 640, {300, 400}},
    {"the fewest records", false, 1024, 640, {500, 504}},
    {"thirty records, wide", false, 30, 1200, {}},
    {"three weeks", true, 22, 640, {}},
    {"three weeks, narrow", true, 22, 300, {}},
    {"a thousand days", true, 1000, 640, {}},
    {"a few of a thousand days", true, 1000, 640, {100.5, 105.5}},
    {"one day", true, 1, 640, {}},
};

void PrintTo(const TickCase& c, std::ostream* out) { *out << c.name; }

class ChartTickTest : public ChartWidgetTest, public ::testing::WithParamInterface<TickCase> {};

// Accepts 1, 2 or 5 times a power of ten, from 1 to 5,000,000. Comparing doubles exactly works
// because these are whole numbers. Zero, negative steps and fractions such as 0.5 are refused, so
// a caller with falling values passes the absolute step.
bool IsNiceStep(double step) {
    for (double magnitude = 1; magnitude <= 1e6; magnitude *= 10) {
        for (double multiple : {1.0, 2.0, 5.0}) {
            if (step == multiple * magnitude) return true;
        }
    }
    return false;
}

TEST_P(ChartTickTest, LabelsAreEvenlySteppedAndNeverOverlap) {
    const TickCase& c = GetParam();
    // Resized before the data and the zoom, so the ticks are asked for at the case's width.
    chart.resize(c.width, 300);
    if (c.bars) {
        std::vector<DayCount> days;
        // Each made-up month has 28 days, which keeps every date valid: i = 30 gives 03.02. After
        // 336 days the dates start again, and the counts run from 0 to 49.
        for (int i = 0; i < c.count; ++i) days.push_back(Day(1 + i % 28, 1 + i / 28 % 12, i % 50));
        ShowRecordsPerDay(chart, days);
    } else {
        ShowDataBytes(chart, Rows(c.count));
    }
    // A default range stands for no zoom in the table, so such a case looks at the whole chart.
    if (c.zoom != ChartWidget::Range{}) chart.ZoomTo(c.zoom);

    const QRectF widget(chart.rect());
    std::vector<ChartWidget::Tick> x = chart.XTicks();
    // A single day can have only one label; the other cases need two for a step to exist.
    ASSERT_GE(x.size(), c.count == 1 ? 1u : 2u);
    // Sorted by place on the screen, because record numbers fall from left to right while day
    // indexes rise. The neighbour checks then work for both, with the step taken as an absolute
    // value.
    std::sort(x.begin(), x.end(), [](const ChartWidget::Tick& a, const ChartWidget::Tick& b) {
        return a.textRect.left() < b.textRect.left();
    });
    for (std::size_t i = 0; i < x.size(); ++i) {
        SCOPED_TRACE(x[i].text.toStdString());
        EXPECT_FALSE(x[i].text.isEmpty());
        EXPECT_TRUE(widget.contains(x[i].textRect));
        EXPECT_GE(x[i].value, chart.VisibleXRange().low);
        EXPECT_LE(x[i].value, chart.VisibleXRange().high);
        if (i == 0) continue;
        // A space at least between neighbours, and one step throughout.
        EXPECT_GE(x[i].textRect.left() - x[i - 1].textRect.right(), 4);
        const double step = std::abs(x[i].value - x[i - 1].value);
        EXPECT_TRUE(IsNiceStep(step)) << step;
        EXPECT_EQ(step, std::abs(x[1].value - x[0].value));
    }
    const std::vector<ChartWidget::Tick> y = chart.YTicks();
    ASSERT_GE(y.size(), 2u);
    for (std::size_t i = 1; i < y.size(); ++i) {
        // The ticks go upwards, so the gap is from the top of the lower label to the bottom of the
        // next one above it.
        EXPECT_GE(y[i - 1].textRect.top() - y[i].textRect.bottom(), 2) << y[i].value;
        EXPECT_TRUE(IsNiceStep(y[i].value - y[i - 1].value));
        EXPECT_TRUE(widget.contains(y[i].textRect));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChartTickTest, ::testing::ValuesIn(kTickCases), CaseName<TickCase>);

// ----------------------------------------------------------------- picture

// Points further apart than a line's joinWithin leave the plot empty between
// them; closer ones are joined.
TEST_F(ChartWidgetTest, ALineIsBrokenWhereItsPointsLieTooFarApart) {
    const QColor red(220, 0, 0);
    ChartWidget::Line line{QStringLiteral("Data0"),
                           red,
                           {{0, 100}, {1, 100}, {2, 100}, {8, 100}, {9, 100}, {10, 100}}};
    // Neighbours one unit apart stay joined, while the 6 units from 2 to 8 exceed the limit and
    // leave a gap.
    line.joinWithin = 1.5;
    chart.SetLines({line});
    chart.SetXRange({0, 10});
    chart.SetYRange({0, 255}, false);
    // Without a caption the picture has the chart's own size, so places from the chart can be used
    // in it unchanged.
    const QImage picture = chart.Picture({}).convertToFormat(QImage::Format_RGB32);
    const auto redNear = [&](const QPointF& value) {
        const QPoint at = At(value);
        // Looks two pixels up and down, as the line may fall beside the rounded row.
        for (int dy = -2; dy <= 2; ++dy) {
            const QRgb pixel = picture.pixel(at.x(), at.y() + dy);
            // The green limit is what rules out a white background, whose red is as strong as the
            // line's.
            if (qRed(pixel) > 150 && qGreen(pixel) < 120) return true;
        }
        return false;
    };
    EXPECT_TRUE(redNear({0.5, 100}));
    EXPECT_TRUE(redNear({9.5, 100}));
    for (const double x : {3.0, 5.0, 7.0}) EXPECT_FALSE(redNear({x, 100})) << x;

    line.joinWithin = 0;
    chart.SetLines({line});
    chart.SetXRange({0, 10});
    const QImage joined = chart.Picture({}).convertToFormat(QImage::Format_RGB32);
    const QPoint middle = At({5, 100});
    EXPECT_GT(qRed(joined.pixel(middle)), 150);
}

TEST_F(ChartWidgetTest, ThePictureIsTheChartAsShownWithItsCaption) {
    ShowDataBytes(chart, Rows());
    // A size and a zoom other than the starting ones, so a picture drawn in some default state
    // would not match.
    chart.resize(700, 280);
    Drag(At({25, 100}), At({5, 100}));
    const QImage shown = Shown(chart);

    const QImage bare = chart.Picture({});
    EXPECT_EQ(bare.size(), chart.size());
    EXPECT_EQ(bare.convertToFormat(QImage::Format_RGB32), shown);

    const QImage picture =
        chart.Picture(QStringLiteral("arch.dat, с 23:34:00 15.06 по 23:54:00 15.06"));
    EXPECT_EQ(picture.width(), chart.width());
    EXPECT_GT(picture.height(), chart.height());
    EXPECT_GT(Colours(picture), 3);
    // Below the caption the plot lies as on the screen, zoomed as it is.
    const int plotTop = static_cast<int>(chart.PlotArea().top()) - 2;
    // The caption only adds height above the plot. If it takes 20 rows, row 50 of the screen is
    // row 70 of the picture.
    const int shift = picture.height() - shown.height();
    EXPECT_EQ(picture.copy(0, plotTop + shift, shown.width(), shown.height() - plotTop),
              shown.copy(0, plotTop, shown.width(), shown.height() - plotTop));
    // The caption is there, between the title and the plot: more text above
    // the plot than the title and legend alone.
    EXPECT_GT(DarkPixels(picture.copy(0, 0, shown.width(), plotTop + shift)),
              DarkPixels(shown.copy(0, 0, shown.width(), plotTop)) + 100);
}

// ----------------------------------------------------------------- periods

struct PeriodCase {
    const char* name;
    bool days;
    // In day indexes or record numbers, as on the x axis of the matching chart.
    ChartWidget::Range shown;
    const char* period;
};

// From 0.5 to 2.5 covers the indexes 1 and 2, so the period starts on 02.06 although nothing was
// recorded then. Of the records, 30 is the marker, so the oldest is 29, at 1439 - 29 = 1410
// minutes, 23:30. From 5.5 to 12.5 the ends are records 12 and 6, with the invalid 7 between them.
const PeriodCase kPeriodCases[] = {
    {"all days", true, {-0.5, 3.5}, "с 01.06 по 04.06"},
    {"some days", true, {0.5, 2.5}, "с 02.06 по 03.06"},
    {"all records, the marker left out", false, {0, 30}, "с 23:30:00 15.06 по 23:58:00 15.06"},
    {"some records", false, {5.5, 12.5}, "с 23:47:00 15.06 по 23:53:00 15.06"},
    {"only an invalid record", false, {6.5, 7.5}, "записей нет"},
};

void PrintTo(const PeriodCase& c, std::ostream* out) { *out << c.name; }

class ChartPeriodTest : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(ChartPeriodTest, SaysTheTimeTheShownPartCovers) {
    const PeriodCase& c = GetParam();
    const QString period = c.days ? DayPeriod(FourDays(), c.shown) : RecordPeriod(Rows(), c.shown);
    EXPECT_EQ(period.toStdString(), c.period);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChartPeriodTest, ::testing::ValuesIn(kPeriodCases),
                         CaseName<PeriodCase>);

TEST(ChartPeriodOfNothing, IsNoRecords) {
    // Empty lists have no first or last entry to name, so both functions must answer with the text
    // for no records.
    EXPECT_EQ(DayPeriod({}, {-0.5, 0.5}).toStdString(), "записей нет");
    EXPECT_EQ(RecordPeriod({}, {0, 1}).toStdString(), "записей нет");
}

}  // namespace
