// The viewer over the history beside an archive file: the choice between
// the file and the history, the filter with years, the table, the chart
// over months with its gaps, both exports, the period report, and the
// main window's adding of old files to a history. Real files and a real
// history in a temporary folder; the dialogs are scripted.
#include <QProcess>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive/archive_format.h"
#include "archive/history_dates.h"
#include "archive/history_store.h"
#include "archive/history_text.h"
#include "platform/utf8_path.h"
#include "ui/form1.h"
#include "ui/history_import.h"
#include "ui/period_dialog.h"
#include "ui/viewer.h"
#include "ui_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The year 2026 at 48 records a day, but for the days of `gaps`.
const DateSpan kGaps[] = {{{2026, 3, 10}, {2026, 3, 12}}, {{2026, 8, 1}, {2026, 8, 31}}};
constexpr int kDaysWithRecords = 365 - 3 - 31;
constexpr int kRecords = kDaysWithRecords * 48;

bool InGap(const HistoryDate& date) {
    for (const DateSpan& gap : kGaps) {
        if (gap.first <= date && date <= gap.last) return true;
    }
    return false;
}

std::vector<HistoryRecord> YearOfRecords() {
    std::vector<HistoryRecord> records;
    for (HistoryDate date{2026, 1, 1}; date.year == 2026; date = NextDay(date)) {
        if (InGap(date)) continue;
        for (int half = 0; half < 48; ++half) {
            records.push_back(
                {2026, static_cast<std::uint8_t>(date.month), static_cast<std::uint8_t>(date.day),
                 static_cast<std::uint8_t>(half / 2), static_cast<std::uint8_t>(half % 2 * 30), 0,
                 static_cast<std::uint8_t>(half), static_cast<std::uint8_t>(date.day),
                 static_cast<std::uint8_t>(date.month)});
        }
    }
    return records;
}

// An archive file of one record, 23:30 31.12: the ring is not the point.
Bytes OneRecordFile() {
    ArchiveImage image;
    image.Ring[kRingSlots - 1] = {7, 31, 12, 0, 30, 23, 31, 12};
    image.Ring[kRingSlots - 1].Day = 31;
    image.Ring[kRingSlots - 1].Month = 12;
    image.Ring[kRingSlots - 1].Hour = 23;
    image.Ring[kRingSlots - 1].Minute = 30;
    image.Ring[kRingSlots - 1].Second = 0;
    image.NextWriteOffset = 0;
    const auto bytes = image.Bytes();
    return Bytes(bytes.begin(), bytes.end());
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

QByteArray ReadAll(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

class ViewerHistoryTest : public UiTest {
  protected:
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        archive_ = Path("котельная 3.dat");
        WriteFile(archive_, OneRecordFile());
    }

    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

    void MakeHistory() {
        auto store = HistoryStore::Open(HistoryPathFor(PathFromUtf8(archive_)), HistoryAccess::Add);
        ASSERT_TRUE(store);
        const std::vector<HistoryRecord> records = YearOfRecords();
        ASSERT_TRUE(store.value->Merge(records, HistoryRead{}));
    }

    TFormViewer* Open() {
        return TFormViewer::Open(archive_,
                                 {messages, files, SystemFileSystem(),
                                  [this](const DateSpan& suggested) {
                                      suggestedPeriods.push_back(suggested);
                                      return period;
                                  }},
                                 Form1);
    }

    static QString Cell(TFormViewer* viewer, int row, int column) {
        return viewer->Table->model()->index(row, column).data().toString();
    }

    std::string archive_;
    std::optional<DateSpan> period;
    std::vector<DateSpan> suggestedPeriods;

  private:
    QTemporaryDir dir_;
};

TEST_F(ViewerHistoryTest, TheChoiceShowsOnlyBesideAHistory) {
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->HasHistory());
    EXPECT_TRUE(viewer->SourceBox->isHidden());
    viewer->close();
    QApplication::processEvents();

    MakeHistory();
    viewer = Open();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->HasHistory());
    EXPECT_FALSE(viewer->SourceBox->isHidden());
    // The file, as ever, until the user chooses the history.
    EXPECT_EQ(viewer->Source(), ViewerSource::File);
    EXPECT_EQ(viewer->Table->model()->rowCount(), kRingSlots);

    QTest::mouseClick(viewer->SourceHistory, Qt::LeftButton);
    ASSERT_EQ(viewer->Source(), ViewerSource::History);
    EXPECT_EQ(viewer->Table->model()->rowCount(), kRecords);
    EXPECT_EQ(viewer->Shown->text(), QStringLiteral("Строк: %1 из %1").arg(kRecords));
    // Newest first, with the year.
    EXPECT_EQ(Cell(viewer, 0, HistoryTableModel::kNumber), "1");
    EXPECT_EQ(Cell(viewer, 0, HistoryTableModel::kTime), "23:30:00 31.12.2026");
    EXPECT_EQ(Cell(viewer, kRecords - 1, HistoryTableModel::kTime), "00:00:00 01.01.2026");
    EXPECT_EQ(viewer->SummaryLine->text(),
              QStringLiteral("История: %1 записей, с 00:00:00 01.01.2026 по 23:30:00 31.12.2026")
                  .arg(kRecords));

    QTest::mouseClick(viewer->SourceFile, Qt::LeftButton);
    EXPECT_EQ(viewer->Source(), ViewerSource::File);
    EXPECT_EQ(viewer->Table->model()->rowCount(), kRingSlots);
    EXPECT_TRUE(messages.Shown().empty());
}

struct HistoryFilterCase {
    const char* name;
    const char* text;
    int rows;
    const char* note;
};

TEST_F(ViewerHistoryTest, TheFilterTakesDatesWithYears) {
    MakeHistory();
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    viewer->SelectSource(ViewerSource::History);
    const HistoryFilterCase cases[] = {
        {"AMonth", "01.03.2026–31.03.2026", 28 * 48, ""},
        {"ADayOfAGap", "11.03.2026", 0, ""},
        {"ADayWithoutItsYear", "15.06", 48, ""},
        {"AnEndWithoutItsYear", "01.03.2026-05.03", 5 * 48, ""},
        {"NightShift", "12.06.2026 18:00-08:00", 29, ""},
        {"TimeOfDay", "12:00", kDaysWithRecords, ""},
        {"AcrossNewYear", "20.12-10.01", 12 * 48, ""},
        {"FromADay", "30.12.2026-", 96, ""},
        {"Reversed", "12.06-10.06", 0, " — конец периода раньше его начала"},
        {"ReversedWithYears", "12.06.2026-10.06.2026", 0, " — конец периода раньше его начала"},
        {"NotUnderstood", "12.06.26", 0, " — фильтр не понят, см. подсказку"},
    };
    for (const HistoryFilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        viewer->Filter->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(viewer->Table->model()->rowCount(), c.rows);
        EXPECT_EQ(viewer->Shown->text(),
                  QStringLiteral("Строк: %1 из %2").arg(c.rows).arg(kRecords) + c.note);
    }
}

TEST_F(ViewerHistoryTest, TheDayChartRunsOverMonthsWithItsGaps) {
    MakeHistory();
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    viewer->resize(900, 700);
    viewer->SelectSource(ViewerSource::History);
    const std::vector<ChartWidget::Bar>& bars = viewer->DayChart->Bars();
    ASSERT_EQ(bars.size(), 365u);
    EXPECT_EQ(bars[0].label, "01.01.2026");
    EXPECT_EQ(bars[0].value, 48);
    // 10.03 to 12.03 are days 68 to 70: empty places, not left out.
    EXPECT_EQ(bars[68].label, "10.03.2026");
    EXPECT_EQ(bars[68].value, 0);
    EXPECT_EQ(bars[71].value, 48);
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    std::vector<QString> labels;
    for (const ChartWidget::Tick& tick : viewer->DayChart->XTicks()) labels.push_back(tick.text);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "03.2026"), labels.end());
    for (const QString& label : labels) EXPECT_TRUE(label.endsWith(".2026")) << label.toStdString();

    // The charts follow the filter.
    viewer->Filter->setText("01.03.2026-31.03.2026");
    EXPECT_EQ(viewer->DayChart->Bars().size(), 31u);
    EXPECT_EQ(viewer->DataChart->Lines()[0].points.size(), 28u * 48);
}

QByteArray CliHistoryCsv(const std::string& archive, const char* from, const char* to) {
    QProcess cli;
    cli.start(ORBI3_CLI_PATH,
              {"history", "--from", from, "--to", to, "--csv", QString::fromStdString(archive)});
    if (!cli.waitForFinished(60'000)) return "orbi3-cli did not finish";
    if (cli.exitCode() != 0) return "orbi3-cli failed: " + cli.readAllStandardError();
    return cli.readAllStandardOutput();
}

TEST_F(ViewerHistoryTest, BothExportsWriteTheRowsShown) {
    MakeHistory();
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    viewer->SelectSource(ViewerSource::History);
    viewer->Filter->setText("01.03.2026-31.03.2026");

    const std::string csv = Path("март.csv");
    files.Choose(csv);
    viewer->ASaveCsv->trigger();
    EXPECT_EQ(ReadAll(csv), CliHistoryCsv(archive_, "01.03.2026", "31.03.2026"));
    EXPECT_EQ(
        files.Titles().back(),
        "Сохранение таблицы в CSV — только строки по фильтру: 1344 из " + std::to_string(kRecords));
    EXPECT_EQ(viewer->statusBar()->currentMessage(),
              "Сохранено в " + QString::fromStdString(csv) + ", строк: 1344");

    const std::string table = Path("март-таблица.csv");
    files.Choose(table);
    viewer->ASaveTable->trigger();
    const QList<QByteArray> lines = ReadAll(table).split('\n');
    ASSERT_EQ(lines.size(), 1344 + 2);
    EXPECT_EQ(lines[0], "\xEF\xBB\xBFВремя;Data0;Data1;Data7\r");
    // In the table's order, newest first.
    EXPECT_EQ(lines[1], "31.03.2026 23:30:00;47;31;3\r");
    EXPECT_TRUE(messages.Shown().empty());
}

TEST_F(ViewerHistoryTest, TheReportIsOfTheChosenPeriod) {
    MakeHistory();
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->AReport->text(), "Отчет за период…");

    // The spreadsheet form: the summary and the table of days.
    period = DateSpan{{2026, 3, 1}, {2026, 3, 31}};
    const std::string sheet = Path("отчет.csv");
    files.Choose(sheet);
    viewer->AReport->trigger();
    ASSERT_EQ(suggestedPeriods.size(), 1u);
    // The newest record closes December: the last full month.
    EXPECT_EQ(suggestedPeriods[0], (DateSpan{{2026, 12, 1}, {2026, 12, 31}}));
    EXPECT_EQ(files.SaveOffers().back().filter,
              "Файлы PDF (*.pdf);;Файлы CSV для Excel и LibreOffice (*.csv)");
    const QByteArray content = ReadAll(sheet);
    EXPECT_TRUE(content.contains("10.03.2026")) << content.left(400).toStdString();
    EXPECT_TRUE(content.contains("1344"));
    EXPECT_EQ(viewer->statusBar()->currentMessage(),
              "Отчет сохранен в " + QString::fromStdString(sheet) + ", записей за период: 1344");

    // A period without records is a report that says so.
    period = DateSpan{{2026, 8, 1}, {2026, 8, 31}};
    const std::string pdf = Path("август.pdf");
    files.Choose(pdf);
    viewer->AReport->trigger();
    EXPECT_TRUE(ReadAll(pdf).startsWith("%PDF"));
    QProcess text;
    text.start("pdftotext", {QString::fromStdString(pdf), "-"});
    if (text.waitForFinished(60'000) && text.exitCode() == 0) {
        const QString words = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_TRUE(words.contains("За период записей нет.")) << words.toStdString();
    }
    EXPECT_TRUE(messages.Shown().empty());

    // Cancelled: nothing asked further.
    period.reset();
    const std::size_t offers = files.SaveOffers().size();
    viewer->AReport->trigger();
    EXPECT_EQ(files.SaveOffers().size(), offers);
}

TEST_F(ViewerHistoryTest, TheReportOfAFileWithoutHistoryTakesTheFilesRecords) {
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    period = DateSpan{{2026, 1, 1}, {2026, 12, 31}};
    const std::string sheet = Path("год.csv");
    files.Choose(sheet);
    viewer->AReport->trigger();
    ASSERT_EQ(suggestedPeriods.size(), 1u);
    EXPECT_EQ(viewer->statusBar()->currentMessage().left(16), "Отчет сохранен в");
}

// ------------------------------------------------- the main window's import

TEST_F(ViewerHistoryTest, OldFilesAreAddedToTheHistoryOfTheChosenFile) {
    const std::string copy = Path("котельная 3.dat.20261216-235813.bak");
    WriteFile(copy, OneRecordFile());
    const std::string foreign = Path("заметки.txt");
    WriteFile(foreign, Bytes(100, 'x'));

    files.Choose(archive_);
    files.ChooseFiles({copy, foreign});
    Form1->AAddToHistory->trigger();

    ASSERT_EQ(messages.Shown().size(), 1u);
    const ShownMessage& box = messages.Shown()[0];
    EXPECT_EQ(box.caption, kAddToHistoryTitle);
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_NE(box.text.find("котельная 3.dat.20261216-235813.bak: добавлено записей: 1 из 1"),
              std::string::npos)
        << box.text;
    EXPECT_NE(box.text.find("заметки.txt: пропущен"), std::string::npos) << box.text;
    EXPECT_EQ(Form1->StatusOutcomeText(),
              "В историю котельная 3.history.sqlite добавлено записей: 1, пропущено файлов: 1");
    EXPECT_EQ(files.OpenFilters().back(), kAddToHistoryFilter);
    EXPECT_EQ(files.OpenFolders().back(), Utf8Of(PathFromUtf8(archive_).parent_path()));
    EXPECT_TRUE(std::filesystem::exists(HistoryPathFor(PathFromUtf8(archive_))));
    // The chosen file is the one offered next time.
    EXPECT_EQ(ArchiveFileName, archive_);
}

// A history that cannot take the files says so first, once, and no file
// is counted as added to it.
TEST_F(ViewerHistoryTest, AHistoryThatCannotTakeTheFilesSaysSoFirst) {
    const std::string copy = Path("котельная 3.dat.20261216-235813.bak");
    WriteFile(copy, OneRecordFile());
    const std::string history = Utf8Of(HistoryPathFor(PathFromUtf8(archive_)));
    WriteFile(history, Bytes(3000, 'x'));

    files.Choose(archive_);
    files.ChooseFiles({copy});
    Form1->AAddToHistory->trigger();

    ASSERT_EQ(messages.Shown().size(), 1u);
    const ShownMessage& box = messages.Shown()[0];
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_EQ(box.text, "История не обновлена: файл " + history +
                            " не является файлом истории: это не база данных SQLite");
    EXPECT_EQ(Form1->StatusOutcomeText().toStdString(), box.text);
    EXPECT_EQ(ReadAll(history), QByteArray(3000, 'x'));
}

TEST_F(ViewerHistoryTest, AddingIsCancelledAtEitherChoice) {
    files.Cancel();
    Form1->AAddToHistory->trigger();
    files.Choose(archive_);
    Form1->AAddToHistory->trigger();
    EXPECT_TRUE(messages.Shown().empty());
    EXPECT_FALSE(std::filesystem::exists(HistoryPathFor(PathFromUtf8(archive_))));
}

// The period a report offers first: the last whole month, but never a month
// that lies wholly before the first record.
struct SuggestedCase {
    const char* name;
    DateSpan records;
    DateSpan offered;
};

void PrintTo(const SuggestedCase& c, std::ostream* out) { *out << c.name; }

class SuggestedPeriod : public ::testing::TestWithParam<SuggestedCase> {};

TEST_P(SuggestedPeriod, IsTheLastWholeMonthThatHasRecords) {
    EXPECT_EQ(SuggestedReportPeriod(GetParam().records), GetParam().offered);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SuggestedPeriod,
    ::testing::Values(
        SuggestedCase{
            "MonthsOfRecords", {{2026, 1, 5}, {2026, 6, 15}}, {{2026, 5, 1}, {2026, 5, 31}}},
        SuggestedCase{"NewestOnTheMonthsLastDay",
                      {{2026, 1, 5}, {2026, 6, 30}},
                      {{2026, 6, 1}, {2026, 6, 30}}},
        SuggestedCase{
            "OverNewYear", {{2025, 11, 1}, {2026, 1, 2}}, {{2025, 12, 1}, {2025, 12, 31}}},
        SuggestedCase{
            "OnlyTheNewestMonth", {{2026, 6, 4}, {2026, 6, 15}}, {{2026, 6, 1}, {2026, 6, 30}}},
        SuggestedCase{
            "FromTheMonthsLastDay", {{2026, 5, 31}, {2026, 6, 15}}, {{2026, 5, 1}, {2026, 5, 31}}},
        SuggestedCase{
            "FebruaryOfALeapYear", {{2028, 2, 3}, {2028, 2, 20}}, {{2028, 2, 1}, {2028, 2, 29}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
