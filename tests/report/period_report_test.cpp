// The period report: PDFs rendered into a temporary folder and read back
// with poppler's pdftotext, the spreadsheet file byte for byte, and the
// labels of the chart's date axis.
#include "ui/report/period_report.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <ostream>

#include "archive/history_dates.h"
#include "report/synthetic_history.h"
#include "ui/report/date_axis.h"

namespace {

// Only a guard against a hang; poppler's tools take well under a second.
constexpr int kPopplerMs = 60'000;

// The passport and `otherDevices` keep their defaults here, so tests using this source expect the
// channels under their plain names Data0 and Data1, as in kHeader. The third text is printed as
// given after "Отчет составлен", so the expected text needs no clock.
const ReportSource kSource{"/home/user/котельная 3.dat", "/home/user/котельная 3.history.sqlite",
                           "15.04.2026 10:42"};

// What one of poppler's tools prints.
QString Poppler(const char* name, const QStringList& arguments) {
    const QString tool = QStandardPaths::findExecutable(QString::fromUtf8(name));
    if (tool.isEmpty()) {
        // GoogleTest's fatal ASSERT macros need a void function. This one returns a text, so it
        // records the failure and hands back an empty text, which PdfPages turns into an empty
        // list.
        ADD_FAILURE() << name << " not found: install poppler-utils (scripts/bootstrap)";
        return {};
    }
    QProcess process;
    process.start(tool, arguments);
    // waitForFinished returns false after the time-out and also when the tool could not be
    // started, so the exit code is looked at only for a run that ended in time.
    if (!process.waitForFinished(kPopplerMs) || process.exitCode() != 0) {
        ADD_FAILURE() << name << " failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of each page, as pdftotext lays it out, blanks run together.
QStringList PdfPages(const QString& path) {
    // "-layout" keeps a table row's cells on one line, which kRow relies on, and the last "-"
    // sends the text to standard output, where Poppler picks it up as UTF-8.
    QString text = Poppler("pdftotext", {QStringLiteral("-layout"), QStringLiteral("-enc"),
                                         QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // Column padding varies with the width of the cells; one blank between them lets kRow and
    // kHeader match literally. Line ends are left alone, since kRow is anchored to lines.
    text.replace(QRegularExpression(QStringLiteral("[ \t]+")), QStringLiteral(" "));
    // Pages are parted by form feeds: "A\fB\f" splits into "A", "B" and an empty rest, which is
    // dropped below. An empty text gives one empty part, so a failed Poppler call ends as an empty
    // list.
    QStringList pages = text.split(QLatin1Char('\f'));
    // pdftotext ends the last page with a form feed too.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
    return pages;
}

// The table rows of a page's text: date, records and four values or "—".
const QRegularExpression kRow(
    QStringLiteral(R"(^ ?(\d\d\.\d\d\.\d{4}) (\d+) (\d+|—) (\d+|—) (\d+|—) (\d+|—) ?$)"),
    QRegularExpression::MultilineOption);
// Written with single blanks because it is searched for in text that PdfPages has already run
// together.
const QString kHeader =
    QStringLiteral("Дата Записей Data0 мин. Data0 макс. Data1 мин. Data1 макс.");

// One line of the day table as read back from a page. `cells` is what follows the date, still one
// text, such as "48 1 48 3 233": the record count, then the least and greatest Data0 and the least
// and greatest Data1.
struct Row {
    QString date;
    QString cells;
};

// Renders into a folder of its own for each test and reads the file back through poppler, so these
// tests need pdftotext, and one of them pdfinfo.
class PeriodReport : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // The report of `records` for the period, its pages' text.
    QStringList Render(const std::vector<HistoryRecord>& records, const HistoryDate& from,
                       const HistoryDate& to) {
        // Not fatal, as the function returns a value. If the write fails, pdftotext finds no file,
        // a second failure is recorded and the caller gets an empty list, which is why tests
        // assert on the pages before taking the first one.
        EXPECT_TRUE(
            WritePeriodReportPdf(SummarizePeriod(records, from, to), kSource, path_.toStdString()));
        return PdfPages(path_);
    }

    // Must stay declared before `path_`: members are initialized in the order of declaration, and
    // `path_` is built from this folder. The folder is removed with the fixture.
    QTemporaryDir dir_;
    const QString path_ = dir_.filePath(QStringLiteral("report.pdf"));
};

// Every page says which it is of how many; every page with table rows has
// the table's header over them; the rows are the period's days in order,
// each once. Returns the rows.
std::vector<Row> CheckPages(const QStringList& pages) {
    std::vector<Row> rows;
    for (int p = 0; p < pages.size(); ++p) {
        const QString& page = pages[p];
        // The total is taken from the pages actually read back, so a page count worked out wrongly
        // by the renderer shows up here.
        EXPECT_TRUE(page.contains(QStringLiteral("Страница %1 из %2").arg(p + 1).arg(pages.size())))
            << "page " << p + 1 << ":\n"
            << page.toStdString();
        auto match = kRow.globalMatch(page);
        // A page without day rows, such as one holding just the summary or the chart, needs no
        // table header.
        if (!match.hasNext()) continue;
        const qsizetype header = page.indexOf(kHeader);
        EXPECT_GE(header, 0) << "no table header on page " << p + 1;
        EXPECT_EQ(page.count(kHeader), 1) << "page " << p + 1;
        bool first = true;
        while (match.hasNext()) {
            const auto row = match.next();
            if (first) {
                // Matches come in the order of the text, so a header before the first row is
                // before the rest too. A missing header (-1) would pass here; the check for
                // `header` >= 0 above catches that.
                EXPECT_LT(header, row.capturedStart()) << "header over the rows";
            }
            first = false;
            // The date takes 10 characters and the blank after it one, so mid(11) turns
            // "01.03.2026 48 1 48 3 233" into "48 1 48 3 233". Trimming comes first because kRow
            // lets a row begin with a blank, which would shift the cut.
            rows.push_back({row.captured(1), row.captured(0).trimmed().mid(11)});
        }
    }
    return rows;
}

// Checks the order and completeness of the rows that CheckPages has merely collected. The expected
// date moves on by a day for each row, so a row left out, doubled or swapped makes the dates
// disagree from there on.
void ExpectDays(const std::vector<Row>& rows, const HistoryDate& from, const HistoryDate& to) {
    HistoryDate date = from;
    for (const Row& row : rows) {
        EXPECT_EQ(row.date.toStdString(), DateSpanText({date, date}));
        date = NextDay(date);
    }
    // Catches rows missing at the end, which the loop cannot see: for March, 31 rows leave `date`
    // at 1 April, the day after `to`, while 30 would leave it at the 31st.
    EXPECT_EQ(date, NextDay(to)) << "rows for all of the period's days";
}

TEST_F(PeriodReport, AMonthWithMissingDaysListsThemAndCountsTheRest) {
    const HistoryDate from{2026, 3, 1};
    const HistoryDate to{2026, 3, 31};
    // Silences four days, the 5th and the 10th to 12th: a lone day and a run, so that the list of
    // missing days must show both a single date and a span. The other 27 days of March give 27 *
    // 48 = 1296 records.
    const auto silent = [](const HistoryDate& d) {
        return d.day == 5 || (d.day >= 10 && d.day <= 12);
    };
    // A day of February and of April around it, which the period leaves out.
    const QStringList pages =
        Render(HalfHourlyHistory({2026, 2, 28}, {2026, 4, 1}, silent), from, to);
    // Fatal, since front() on an empty list is undefined.
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_TRUE(Poppler("pdfinfo", {path_}).contains(QStringLiteral("(A4)")));
    const QString& first = pages.front();
    // The first record is slot 0 of the 1st: Data0 0 + 1 = 1, Data1 0 * 10 + 3 = 3. The last is
    // slot 47 of the 31st: Data0 47 + 31 = 78, Data1 23 * 10 + 3 = 233.
    for (const char* line : {
             "Отчет за период 01.03.2026–31.03.2026",
             "Архивный файл: /home/user/котельная 3.dat",
             "История: /home/user/котельная 3.history.sqlite",
             "Период: с 01.03.2026 по 31.03.2026",
             "Дней в периоде: 31",
             "Записей: 1296",
             "Дней с записями: 27",
             "Дней без записей: 4",
             "Дни без записей: 05.03.2026, 10.03.2026–12.03.2026",
             "Первая запись: 00:00:00 01.03.2026, Data0 1, Data1 3",
             "Последняя запись: 23:30:00 31.03.2026, Data0 78, Data1 233",
             "Отчет составлен: 15.04.2026 10:42",
             "Записей за день",
             "март 2026",
         }) {
        EXPECT_TRUE(first.contains(QString::fromUtf8(line))) << line << "\n" << first.toStdString();
    }
    const std::vector<Row> rows = CheckPages(pages);
    ExpectDays(rows, from, to);
    // Stops before the indexing below if a row is missing.
    ASSERT_EQ(rows.size(), 31u);
    // Row i is day i + 1. On the 1st Data0 runs from 0 + 1 to 47 + 1, on the 31st from 31 to 78;
    // Data1 depends on the hour and month alone, so it spans 3 to 233 on both. The silent 5th
    // keeps its row, with a zero count and dashes for values.
    EXPECT_EQ(rows[0].cells.toStdString(), "48 1 48 3 233");
    EXPECT_EQ(rows[4].cells.toStdString(), "0 — — — —");
    EXPECT_EQ(rows[30].cells.toStdString(), "48 31 78 3 233");
}

// The history holds a full January and nothing of March, so the emptiness comes from the choice of
// period, not from an empty history.
TEST_F(PeriodReport, APeriodWithoutRecordsSaysSo) {
    const QStringList pages =
        Render(HalfHourlyHistory({2026, 1, 1}, {2026, 1, 31}), {2026, 3, 1}, {2026, 3, 31});
    ASSERT_EQ(pages.size(), 1);
    const QString& page = pages.front();
    for (const char* line :
         {"Отчет за период 01.03.2026–31.03.2026", "Записей: 0", "Дней с записями: 0",
          "Дней без записей: 31", "Дни без записей: весь период", "Первая запись: нет",
          "Последняя запись: нет", "За период записей нет.", "Страница 1 из 1"}) {
        EXPECT_TRUE(page.contains(QString::fromUtf8(line))) << line << "\n" << page.toStdString();
    }
    // The sentence "За период записей нет." stands in place of the table, so not even its header
    // may appear.
    EXPECT_FALSE(page.contains(kHeader));
}

// 2024 has 366 days and 21 to 31 July are silent, which leaves 355 days * 48 = 17040 records.
TEST_F(PeriodReport, ALeapYearRunsOverPagesWithTheTableHeadedOnEach) {
    const HistoryDate from{2024, 1, 1};
    const HistoryDate to{2024, 12, 31};
    const QStringList pages =
        Render(HalfHourlyHistory(from, to,
                                 [](const HistoryDate& d) { return d.month == 7 && d.day > 20; }),
               from, to);
    ASSERT_GE(pages.size(), 5);
    EXPECT_TRUE(pages.front().contains(QStringLiteral("Записей: 17040")));
    EXPECT_TRUE(pages.front().contains(QStringLiteral("Дни без записей: 21.07.2024–31.07.2024")));
    const std::vector<Row> rows = CheckPages(pages);
    ExpectDays(rows, from, to);
    ASSERT_EQ(rows.size(), 366u);
    // Index 59 is the 60th day: 31 days of January and 28 of February come before it. Data0 then
    // runs from 29 to 47 + 29 = 76, and Data1 from 2 to 230 + 2 = 232.
    EXPECT_EQ(rows[59].date.toStdString(), "29.02.2024");
    EXPECT_EQ(rows[59].cells.toStdString(), "48 29 76 2 232");
}

// The report of a month that has not ended, of a history that began within
// it, with a passport: the site, the device and the channels named, values
// scaled, and no day before the history or to come among the days without
// records.
TEST_F(PeriodReport, AMonthNotEndedNamesTheSiteTheDeviceAndTheChannels) {
    std::vector<HistoryRecord> records = HalfHourlyHistory(
        {2026, 3, 4}, {2026, 3, 15}, [](const HistoryDate& d) { return d.day == 9; });
    // The 12th lost most of its records.
    std::erase_if(records, [](const HistoryRecord& r) { return r.day == 12 && r.hour >= 4; });
    // The bounds part the days without records into three kinds: 1 to 3 March lie before the
    // history, 16 to 31 March are still to come, and just the 9th counts as missing. Hence "Дней
    // без записей: 1" although 20 days of the month are empty.
    PeriodBounds bounds;
    bounds.historyStart = HistoryDate{2026, 3, 4};
    bounds.today = HistoryDate{2026, 3, 15};
    ReportSource source = kSource;
    source.passport.site = "Котельная 3";
    source.passport.device = 3;
    // A scale of 0.5 turns the byte 4 into "2,0", with a decimal comma, and the unit follows the
    // channel's name in the summary.
    source.passport.channels[0] = {"Температура", "°C", 0.5, NumberForm::Decimal};
    // The hexadecimal form prints two digits: 3 becomes "03" and the day's greatest value 233
    // becomes "E9". With an empty unit the name stands alone, without a comma after it.
    source.passport.channels[1] = {"Состояние", "", 1.0, NumberForm::Hex};
    // Written directly and not through Render, which passes no bounds and uses the source without
    // a passport.
    ASSERT_TRUE(WritePeriodReportPdf(SummarizePeriod(records, {2026, 3, 1}, {2026, 3, 31}, bounds),
                                     source, path_.toStdString()));
    const QStringList pages = PdfPages(path_);
    ASSERT_FALSE(pages.isEmpty());
    // The notes belong to days spread over the whole month, so they are looked for in the joined
    // pages and not just on the first.
    const QString all = pages.join(QLatin1Char('\n'));
    // pdftotext sets "№" and its number together or apart.
    QString first = pages.front();
    first.replace(QStringLiteral("№ "), QStringLiteral("№"));
    for (const char* line :
         {"Объект: Котельная 3", "Устройство: №3", "Канал Data0: Температура, °C",
          "Канал Data1: Состояние", "Дней без записей: 1", "Дни без записей: 09.03.2026",
          "Неполные дни: 12.03.2026", "Дни до начала истории: 01.03.2026–03.03.2026",
          "Дни, которые ещё не наступили: 16.03.2026–31.03.2026",
          // 00:00 on the 4th: Data0 is 0 + 4 halved, Data1 0 * 10 + 3.
          "Первая запись: 00:00:00 04.03.2026, Температура 2,0 °C, Состояние 03"}) {
        EXPECT_TRUE(pages.front().contains(QString::fromUtf8(line))) << line << "\n"
                                                                     << pages.front().toStdString();
    }
    for (const char* note :
         {"до начала истории", "неполный день", "текущий день", "ещё не наступил", "Примечание"}) {
        EXPECT_TRUE(all.contains(QString::fromUtf8(note))) << note;
    }
    // The day table: the 5th's Data0 from 5 to 52, halved.
    EXPECT_TRUE(
        all.contains(QRegularExpression(QStringLiteral(R"(05\.03\.2026 48 2,5 26,0 03 E9)"))))
        << all.toStdString();
}

// The file cases run under Wine too, where there is no pdftotext.
class PeriodReportFile : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Two full days, 96 records, summarized once for each test; the cases vary only where the
    // report is written.
    const PeriodSummary summary_ =
        SummarizePeriod(HalfHourlyHistory({2026, 3, 1}, {2026, 3, 2}), {2026, 3, 1}, {2026, 3, 2});
    QTemporaryDir dir_;
};

TEST_F(PeriodReportFile, ACyrillicFileNameIsWritten) {
    const QString path = dir_.filePath(QStringLiteral("отчет за март.pdf"));
    ASSERT_TRUE(WritePeriodReportPdf(summary_, kSource, path.toStdString()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    // The signature and the end marker show a complete PDF without any outside tool. Trimming
    // allows for a line end after the marker.
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    // Looked up here first because Poppler records a failure when its tool is missing, and this
    // case must pass without it.
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        const QStringList pages = PdfPages(path);
        ASSERT_FALSE(pages.isEmpty());
        EXPECT_TRUE(pages.front().contains(QStringLiteral("Записей: 96")));
    }
}

TEST_F(PeriodReportFile, AFileThatCannotBeWrittenIsReported) {
    // The subfolder "нет" is not created, so neither file can be opened for writing. Both writers
    // must report that with false, and the PDF must leave nothing behind.
    const std::string missingFolder = dir_.filePath(QStringLiteral("нет/отчет")).toStdString();
    EXPECT_FALSE(WritePeriodReportPdf(summary_, kSource, missingFolder + ".pdf"));
    EXPECT_FALSE(WritePeriodReportSpreadsheet(summary_, kSource, missingFolder + ".csv"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(missingFolder + ".pdf")));
}

// ---------------------------------------------------------------- spreadsheet

TEST(PeriodSpreadsheet, HoldsTheSummaryAndTheDaysAsASpreadsheetOpensThem) {
    // The least and greatest values are taken for each channel apart: on the 1st Data0's least, 7,
    // comes from `b` and its greatest, 12, from `a`. `c` holds the ends of a byte's range, 0 and
    // 255, so a real zero is printed as 0 while the empty 2nd has blank cells.
    HistoryRecord a{2026, 3, 1, 8, 0, 0, 12, 200, 0x77};
    HistoryRecord b{2026, 3, 1, 9, 30, 5, 7, 201, 0x77};
    HistoryRecord c{2026, 3, 3, 0, 0, 0, 0, 255, 0x77};
    const PeriodSummary summary = SummarizePeriod({a, b, c}, {2026, 3, 1}, {2026, 3, 3});
    // A path with the separator and a quote in it, as a file name may have.
    const ReportSource source{"/data/a;b \"c\".dat", "", ""};
    // The file is named as the system writes names (backslashes on Windows).
    const QString shownPath = QDir::toNativeSeparators(QStringLiteral("/data/a;b \"\"c\"\".dat"));
    // Fields are parted by semicolons and lines end in CR LF. A field with a semicolon or a quote
    // in it is wrapped in quotes, with its inner quotes doubled. The source's empty second and
    // third texts produce no lines of their own.
    const QByteArray expected =
        (QStringLiteral("\uFEFFОтчет за период 01.03.2026–03.03.2026\r\n"
                        "Архивный файл;\"") +
         shownPath +
         QStringLiteral("\"\r\n"
                        "Период;с 01.03.2026 по 03.03.2026\r\n"
                        "Дней в периоде;3\r\n"
                        "Записей;3\r\n"
                        "Дней с записями;2\r\n"
                        "Дней без записей;1\r\n"
                        "Дни без записей;02.03.2026\r\n"
                        "Первая запись;08:00:00 01.03.2026, Data0 12, Data1 200\r\n"
                        "Последняя запись;00:00:00 03.03.2026, Data0 0, Data1 255\r\n"
                        "\r\n"
                        "Дата;Записей;Data0 мин.;Data0 макс.;Data1 мин.;Data1 макс.\r\n"
                        "01.03.2026;2;7;12;200;201\r\n"
                        "02.03.2026;0;;;;\r\n"
                        "03.03.2026;1;0;0;255;255\r\n"))
            .toUtf8();
    EXPECT_EQ(PeriodReportSpreadsheet(summary, source), expected.toStdString());
    // Guards the expectation itself: U+FEFF must have become the three bytes of the UTF-8 byte
    // order mark, by which a spreadsheet program recognizes the encoding.
    EXPECT_TRUE(expected.startsWith("\xEF\xBB\xBF"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("отчет.csv"));
    ASSERT_TRUE(WritePeriodReportSpreadsheet(summary, source, path.toStdString()));
    QFile file(path);
    // Opened without QIODevice::Text, so CR LF is not translated on reading and the comparison
    // covers the bytes as stored.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
}

TEST(PeriodSpreadsheet, TakesThePassportAndNotesTheDays) {
    const HistoryRecord a{2026, 3, 2, 8, 0, 0, 12, 0x2F, 0x77};
    // Of the four days the 1st is before the history, the 2nd has the record, the 3rd is today and
    // the 4th is to come. An empty today is not counted as a day without records, so that count is
    // 0 and no list of missing days is written. The table gains a last column for these notes.
    PeriodBounds bounds;
    bounds.historyStart = HistoryDate{2026, 3, 2};
    bounds.today = HistoryDate{2026, 3, 3};
    const PeriodSummary summary = SummarizePeriod({a}, {2026, 3, 1}, {2026, 3, 4}, bounds);
    ReportSource source{"arch.dat", "", ""};
    // The semicolon forces quotes around the field; unquoted it would open another column.
    source.passport.site = "Котельная; 3";
    source.passport.channels[0] = {"Температура", "°C", 0.5, NumberForm::Decimal};
    // 0x2F is printed as "2F", while 12 * 0.5 gives "6,0". In the table the unit moves into the
    // column heading, so the cells hold bare numbers.
    source.passport.channels[1] = {"Состояние", "", 1.0, NumberForm::Hex};
    EXPECT_EQ(
        PeriodReportSpreadsheet(summary, source),
        QStringLiteral("\uFEFFОтчет за период 01.03.2026–04.03.2026\r\n"
                       "Объект;\"Котельная; 3\"\r\n"
                       "Канал Data0;Температура, °C\r\n"
                       "Канал Data1;Состояние\r\n"
                       "Архивный файл;arch.dat\r\n"
                       "Период;с 01.03.2026 по 04.03.2026\r\n"
                       "Дней в периоде;4\r\n"
                       "Записей;1\r\n"
                       "Дней с записями;1\r\n"
                       "Дней без записей;0\r\n"
                       "Дни до начала истории;01.03.2026\r\n"
                       "Дни, которые ещё не наступили;04.03.2026\r\n"
                       "Первая запись;08:00:00 02.03.2026, Температура 6,0 °C, Состояние 2F\r\n"
                       "Последняя запись;08:00:00 02.03.2026, Температура 6,0 °C, Состояние "
                       "2F\r\n"
                       "\r\n"
                       "Дата;Записей;Температура мин., °C;Температура макс., °C;Состояние "
                       "мин.;Состояние макс.;Примечание\r\n"
                       "01.03.2026;0;;;;;до начала истории\r\n"
                       "02.03.2026;1;6,0;6,0;2F;2F;\r\n"
                       "03.03.2026;0;;;;;текущий день\r\n"
                       "04.03.2026;0;;;;;ещё не наступил\r\n")
            .toUtf8()
            .toStdString());
}

// Records of another device in the history are left out, and said to be
// there, after the history's line.
TEST(PeriodSpreadsheet, SaysThatRecordsOfAnotherDeviceWereLeftOut) {
    const PeriodSummary summary = SummarizePeriod({}, {2026, 3, 1}, {2026, 3, 2});
    ReportSource source{"arch.dat", "arch.history.sqlite", ""};
    // The report prints this sentence as it is given. It contains no semicolon, so it is expected
    // without quotes.
    source.otherDevices =
        "в истории есть записи другого устройства (устройство 7: 2), показаны "
        "записи устройства 3";
    const std::string bytes = PeriodReportSpreadsheet(summary, source);
    // One unbroken search text also fixes the place: directly after the history's line and
    // directly before the period's.
    EXPECT_NE(bytes.find("История;arch.history.sqlite\r\n"
                         "Другие устройства (в отчет не вошли);в истории есть записи другого "
                         "устройства (устройство 7: 2), показаны записи устройства 3\r\n"
                         "Период;"),
              std::string::npos)
        << bytes;
}

// With no day holding a record, the list of missing days shrinks to "весь период", both record
// lines say "нет", and one sentence follows the blank line where the table would begin.
TEST(PeriodSpreadsheet, APeriodWithoutRecordsSaysSoInsteadOfTheTable) {
    const PeriodSummary summary = SummarizePeriod({}, {2026, 3, 1}, {2026, 3, 2});
    const std::string bytes =
        PeriodReportSpreadsheet(summary, {"arch.dat", "arch.history.sqlite", ""});
    EXPECT_EQ(bytes, QStringLiteral("\uFEFFОтчет за период 01.03.2026–02.03.2026\r\n"
                                    "Архивный файл;arch.dat\r\n"
                                    "История;arch.history.sqlite\r\n"
                                    "Период;с 01.03.2026 по 02.03.2026\r\n"
                                    "Дней в периоде;2\r\n"
                                    "Записей;0\r\n"
                                    "Дней с записями;0\r\n"
                                    "Дней без записей;2\r\n"
                                    "Дни без записей;весь период\r\n"
                                    "Первая запись;нет\r\n"
                                    "Последняя запись;нет\r\n"
                                    "\r\n"
                                    "За период записей нет.\r\n")
                         .toUtf8()
                         .toStdString());
}

// ---------------------------------------------------------------- date axis

QStringList Texts(const std::vector<DateAxisLabel>& labels) {
    QStringList texts;
    for (const DateAxisLabel& label : labels) texts << label.text;
    return texts;
}

// `last` is included when the step lands on it: Numbers(1, 31, 2) ends with 31.
QStringList Numbers(int first, int last, int step) {
    QStringList numbers;
    for (int n = first; n <= last; n += step) numbers << QString::number(n);
    return numbers;
}

// A period, the width of its day columns and the label texts expected in the three rows of the
// axis. An empty list means that the row has no labels at all; an empty text means that a label is
// there but unnamed.
struct AxisCase {
    const char* name;
    HistoryDate first;
    // Counts both ends: 33 days from 28 February 2026 reach 1 April.
    int dayCount;
    // The width of a day's column, from the font's measures and the gap.
    std::function<double(const QFontMetricsF&, double gap)> dayWidth;
    QStringList days;
    QStringList months;
    QStringList years;
};

// Found by GoogleTest through the argument's namespace, so a failing case is shown by its name.
void PrintTo(const AxisCase& c, std::ostream* os) { *os << c.name; }

class DateAxisLabels : public ::testing::TestWithParam<AxisCase> {};

// Just over the room a label needs, so that rounding never takes it away.
constexpr double kRoom = 1.001;

// The width is measured and not fixed in numbers, since it depends on the fonts of the machine. It
// may be called only once the QGuiApplication exists; the cases are therefore built with functions
// that the test body calls later.
double Width(const QFontMetricsF& metrics, const char* text) {
    return metrics.horizontalAdvance(QString::fromUtf8(text));
}

TEST_P(DateAxisLabels, NameTheDaysMonthsAndYearsThatFit) {
    const AxisCase& c = GetParam();
    QFont font;
    font.setPointSizeF(7.5);
    const QFontMetricsF metrics(font);
    // The blank kept between neighbouring labels, one "M" wide. The same value goes to the case's
    // width function and to the layout, so both reckon with the same room.
    const double gap = metrics.horizontalAdvance(QLatin1Char('M'));
    const DateAxis axis =
        LayOutDateAxis(c.first, c.dayCount, c.dayWidth(metrics, gap), metrics, gap);
    EXPECT_EQ(Texts(axis.days), c.days);
    EXPECT_EQ(Texts(axis.months), c.months);
    EXPECT_EQ(Texts(axis.years), c.years);
    // Label ranges count in days from the start of the period: they must not be empty and must
    // stay within 0 to `dayCount`, also for months cut off by the period's ends.
    for (const auto* row : {&axis.days, &axis.months, &axis.years}) {
        for (const DateAxisLabel& label : *row) {
            EXPECT_GE(label.from, 0);
            EXPECT_LE(label.to, c.dayCount);
            EXPECT_LT(label.from, label.to);
        }
    }
}

// The widths are fractions of the room one day number needs, "30" and the gap. Half of it leaves
// room for every second day, a fifth for every fifth. At 0.6 two columns make 1.2 labels, enough,
// but the single column from the 31st to the 1st is not.
INSTANTIATE_TEST_SUITE_P(
    Periods, DateAxisLabels,
    ::testing::Values(
        AxisCase{"AMonthWithRoomForEveryDay",
                 {2026, 3, 1},
                 31,
                 [](const QFontMetricsF& m, double gap) { return (Width(m, "30") + gap) * kRoom; },
                 Numbers(1, 31, 1),
                 {"март 2026"},
                 {}},
        AxisCase{
            "AMonthWithRoomForEveryOtherDay",
            {2026, 3, 1},
            31,
            [](const QFontMetricsF& m, double gap) { return (Width(m, "30") + gap) / 2 * kRoom; },
            Numbers(1, 31, 2),
            {"март 2026"},
            {}},
        AxisCase{
            "AMonthWithRoomForEveryFifthDay",
            {2026, 4, 1},
            30,
            [](const QFontMetricsF& m, double gap) { return (Width(m, "30") + gap) / 5 * kRoom; },
            {"1", "5", "10", "15", "20", "25", "30"},
            {"апрель 2026"},
            {}},
        // The first of the month is named before the 31st of the one before
        // it, which it would crowd.
        AxisCase{"AcrossTheEndOfAMonth",
                 {2026, 1, 20},
                 20,
                 [](const QFontMetricsF& m, double gap) { return (Width(m, "30") + gap) * 0.6; },
                 {"21", "23", "25", "27", "29", "1", "3", "5", "7"},
                 {"январь 2026", "февраль 2026"},
                 {}},
        // A year at the width of a page: no room for days; the months'
        // numbers with their years fit where the names do not.
        AxisCase{"AYearNarrowerThanTheMonthsNames",
                 {2026, 1, 1},
                 365,
                 [](const QFontMetricsF& m, double gap) {
                     // Divided by 28 because February, 28 days long in 2026, is the narrowest
                     // month: its columns together are 1.001 times the label and gap, so the
                     // numbered form just fits in each month.
                     return (Width(m, "09.2026") + gap) / 28 * kRoom;
                 },
                 {},
                 {"01.2026", "02.2026", "03.2026", "04.2026", "05.2026", "06.2026", "07.2026",
                  "08.2026", "09.2026", "10.2026", "11.2026", "12.2026"},
                 {}},
        // Months cut short by the ends of the period go without a name when
        // even the short one does not fit.
        AxisCase{
            "MonthsCutShortAtTheEnds",
            {2026, 2, 28},
            33,
            [](const QFontMetricsF& m, double gap) { return (Width(m, "30") + gap) / 2 * kRoom; },
            Numbers(1, 29, 2) << "1",
            {"", "март 2026", ""},
            {}},
        // Years of months too narrow for their numbers with the year.
        AxisCase{
            "YearsOfNarrowMonths",
            {2024, 1, 1},
            366 + 365 + 365,
            [](const QFontMetricsF& m, double gap) { return (Width(m, "12") + gap) / 28 * kRoom; },
            {},
            Numbers(1, 12, 1) + Numbers(1, 12, 1) + Numbers(1, 12, 1),
            {"2024", "2025", "2026"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
