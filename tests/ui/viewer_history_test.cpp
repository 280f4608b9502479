// The viewer over the history beside an archive file: the choice between
// the file and the history, the filter with years, the table, the chart
// over months with its gaps, both exports, the period report, and the
// main window's adding of old files to a history. Real files and a real
// history in a temporary folder; the dialogs are scripted.
#include <QApplication>
#include <QCalendarWidget>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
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
#include "ui/qt_services.h"
#include "ui/viewer.h"
#include "ui_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The year 2026 at 48 records a day, but for the days of `gaps`.
const DateSpan kGaps[] = {{{2026, 3, 10}, {2026, 3, 12}}, {{2026, 8, 1}, {2026, 8, 31}}};
// 365 days less the three of 10.03 to 12.03 and the 31 of August leave 331. The lengths are
// written by hand, so a change to kGaps needs the same change here.
constexpr int kDaysWithRecords = 365 - 3 - 31;
// 331 days of 48 records: 15888. The expected row counts, summaries and record numbers below rest
// on this total.
constexpr int kRecords = kDaysWithRecords * 48;

// Both ends of a span belong to the gap: 10.03 and 12.03 are as empty as 11.03.
bool InGap(const HistoryDate& date) {
    for (const DateSpan& gap : kGaps) {
        if (gap.first <= date && date <= gap.last) return true;
    }
    return false;
}

// Builds the records oldest first, one for each half hour of a day outside the gaps. The loop ends
// when NextDay steps from 31.12.2026 into 2027. The three data values are the half hour's index,
// the day and the month, so a test can work out what a row must hold: 23:30 on 31.03 carries 47,
// 31 and 3.
std::vector<HistoryRecord> YearOfRecords() {
    std::vector<HistoryRecord> records;
    for (HistoryDate date{2026, 1, 1}; date.year == 2026; date = NextDay(date)) {
        if (InGap(date)) continue;
        for (int half = 0; half < 48; ++half) {
            // The half hour's index gives the time: 47 is hour 47 / 2 = 23 and minute 47 % 2 * 30
            // = 30, so 23:30.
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
    // These five assignments settle the date and time by name, whatever the list above put in
    // those fields. The list decides only the data values.
    image.Ring[kRingSlots - 1].Day = 31;
    image.Ring[kRingSlots - 1].Month = 12;
    image.Ring[kRingSlots - 1].Hour = 23;
    image.Ring[kRingSlots - 1].Minute = 30;
    image.Ring[kRingSlots - 1].Second = 0;
    // The slot just before offset 0, going round the ring, is the last one, so the record above
    // stands as the newest.
    image.NextWriteOffset = 0;
    const auto bytes = image.Bytes();
    return Bytes(bytes.begin(), bytes.end());
}

// Replaces whatever the file held. The stream closes on return, so a caller may read the file, or
// set its time, straight after. The path goes through PathFromUtf8 because the tests use Cyrillic
// names.
void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Reads in binary, so that the byte order mark and the carriage returns of an export reach the
// comparison unchanged. A file that cannot be opened gives an empty array.
QByteArray ReadAll(const std::string& path) {
    std::ifstream in(PathFromUtf8(path), std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Each test starts with a one-record archive file in its own temporary folder and no history
// beside it. A test that needs one calls MakeHistory before Open, then works the viewer through
// its widgets and reads back the models, labels and scripted dialogs.
class ViewerHistoryTest : public UiTest {
  protected:
    // The base class comes first, since it makes the main window that Open passes on. A failed
    // assertion here keeps the test's body from running.
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        archive_ = Path("котельная 3.dat");
        WriteFile(archive_, OneRecordFile());
    }

    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

    // Puts the year's records into the history that belongs to the archive file; its path is
    // derived from the archive's, which is how the viewer finds it. The read is a default one,
    // with no device set. A failed assertion leaves only this helper, not the test that called it.
    void MakeHistory() {
        auto store = HistoryStore::Open(HistoryPathFor(PathFromUtf8(archive_)), HistoryAccess::Add);
        ASSERT_TRUE(store);
        const std::vector<HistoryRecord> records = YearOfRecords();
        ASSERT_TRUE(store.value->Merge(records, HistoryRead{}));
    }

    // Opens the viewer on the real file system but with scripted boxes and file dialogs. The
    // period dialog is replaced by a function that notes the period suggested to it and answers
    // with `period`. It reads the field at the time of the call, so a test may change the answer
    // between two reports.
    TFormViewer* Open() {
        return TFormViewer::Open(archive_,
                                 {messages, files, SystemFileSystem(),
                                  [this](const DateSpan& suggested) {
                                      suggestedPeriods.push_back(suggested);
                                      return period;
                                  }},
                                 Form1);
    }

    // Goes through the model's display text, so rows count in the table's order: row 0 is the
    // newest record of a history.
    static QString Cell(TFormViewer* viewer, int row, int column) {
        return viewer->Table->model()->index(row, column).data().toString();
    }

    std::string archive_;
    // The answer of the replaced period dialog; empty stands for a cancelled dialog.
    std::optional<DateSpan> period;
    // One entry for each time the period was asked for, in order, cancelled or not.
    std::vector<DateSpan> suggestedPeriods;

  private:
    // Removes the folder and all files in it when the fixture is destroyed.
    QTemporaryDir dir_;
};

TEST_F(ViewerHistoryTest, TheChoiceShowsOnlyBesideAHistory) {
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    EXPECT_FALSE(viewer->HasHistory());
    // isHidden asks whether the box itself was hidden, so the answer does not depend on the window
    // being on the screen.
    EXPECT_TRUE(viewer->SourceBox->isHidden());
    viewer->close();
    // Lets the events of the closing run before a second viewer is opened on the same archive.
    QApplication::processEvents();

    MakeHistory();
    viewer = Open();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->HasHistory());
    EXPECT_FALSE(viewer->SourceBox->isHidden());
    // The file, as ever, until the user chooses the history.
    EXPECT_EQ(viewer->Source(), ViewerSource::File);
    // The file's table has a row for each slot of the ring, although only one slot was given a
    // record.
    EXPECT_EQ(viewer->Table->model()->rowCount(), kRingSlots);

    QTest::mouseClick(viewer->SourceHistory, Qt::LeftButton);
    ASSERT_EQ(viewer->Source(), ViewerSource::History);
    EXPECT_EQ(viewer->Table->model()->rowCount(), kRecords);
    // One argument fills both places marked %1: without a filter the rows shown are all the rows
    // there are.
    EXPECT_EQ(viewer->Shown->text(), QStringLiteral("Строк: %1 из %1").arg(kRecords));
    // Newest first, with the year.
    EXPECT_EQ(Cell(viewer, 0, HistoryTableModel::kNumber), "1");
    EXPECT_EQ(Cell(viewer, 0, HistoryTableModel::kTime), "23:30:00 31.12.2026");
    // The last row is the oldest record, which shows that the order holds to the end and not only
    // at the top.
    EXPECT_EQ(Cell(viewer, kRecords - 1, HistoryTableModel::kTime), "00:00:00 01.01.2026");
    EXPECT_EQ(viewer->SummaryLine->text(),
              QStringLiteral("История: %1 записей, с 00:00:00 01.01.2026 по 23:30:00 31.12.2026")
                  .arg(kRecords));

    QTest::mouseClick(viewer->SourceFile, Qt::LeftButton);
    EXPECT_EQ(viewer->Source(), ViewerSource::File);
    EXPECT_EQ(viewer->Table->model()->rowCount(), kRingSlots);
    EXPECT_TRUE(messages.Shown().empty());
}

// Records a read of another device brought into the file stay apart: the
// history shows the file's own device and says the others are there.
TEST_F(ViewerHistoryTest, RecordsOfAnotherDeviceAreLeftOutAndTold) {
    {
        // The inner block closes the store before the viewer opens the same history.
        auto store = HistoryStore::Open(HistoryPathFor(PathFromUtf8(archive_)), HistoryAccess::Add);
        ASSERT_TRUE(store);
        const std::vector<HistoryRecord> records = YearOfRecords();
        HistoryRead own;
        own.device = 3;
        ASSERT_TRUE(store.value->Merge(records, own));
        HistoryRead slip;
        slip.device = 7;
        // The two foreign records are dated 2027, later than all the others. Were they let in,
        // they would take the first rows, and the count and the end of the summary would change
        // with them.
        ASSERT_TRUE(store.value->Merge(std::vector<HistoryRecord>{{2027, 2, 1, 10, 0, 0, 9, 9, 9},
                                                                  {2027, 2, 1, 10, 30, 0, 9, 9, 9}},
                                       slip));
    }
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);

    QTest::mouseClick(viewer->SourceHistory, Qt::LeftButton);

    ASSERT_EQ(viewer->Source(), ViewerSource::History);
    EXPECT_EQ(viewer->Table->model()->rowCount(), kRecords);
    EXPECT_EQ(Cell(viewer, 0, HistoryTableModel::kTime), "23:30:00 31.12.2026");
    EXPECT_EQ(viewer->SummaryLine->text(),
              QStringLiteral("История: %1 записей, с 00:00:00 01.01.2026 по 23:30:00 31.12.2026; в "
                             "истории есть записи другого устройства (устройство 7: 2), показаны "
                             "записи устройства 3")
                  .arg(kRecords));
}

// `rows` is how many of the year's records the filter must leave, and `note` is what must follow
// the count on the line under it, empty for a filter that was understood.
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
    // March has 31 - 3 = 28 days with records. The night shift takes 12 records from 18:00 to
    // 23:30 and 17 from 00:00 to 08:00, both ends counted: 29. A bare time matches one record a
    // day. 20.12-10.01 gives the 12 days of December alone, so its January is that of 2027, not
    // the one at the start of the records. A day inside a gap is a valid filter that finds
    // nothing, so it has no note, unlike a reversed period or a year of two digits.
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
        // The checks follow with no wait between, so the filter has to act as the text is set.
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
    // A bar for each day of the year, the 34 days without records included.
    ASSERT_EQ(bars.size(), 365u);
    EXPECT_EQ(bars[0].label, "01.01.2026");
    EXPECT_EQ(bars[0].value, 48);
    // 10.03 to 12.03 are days 68 to 70: empty places, not left out.
    EXPECT_EQ(bars[68].label, "10.03.2026");
    // January's 31 days, February's 28 and the nine days before 10.03 make 68, counting from 0.
    // Bar 71 is 13.03, the first day with records again.
    EXPECT_EQ(bars[68].value, 0);
    EXPECT_EQ(bars[71].value, 48);
    viewer->show();
    // The tick labels are read only once the window is up at the size set above, as they depend on
    // the room along the axis.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    std::vector<QString> labels;
    for (const ChartWidget::Tick& tick : viewer->DayChart->XTicks()) labels.push_back(tick.text);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "03.2026"), labels.end());
    for (const QString& label : labels) EXPECT_TRUE(label.endsWith(".2026")) << label.toStdString();

    // The charts follow the filter.
    viewer->Filter->setText("01.03.2026-31.03.2026");
    // The filter names 31 days, so there are 31 bars, three of them empty, while the data chart
    // has points only for the 28 days with records.
    EXPECT_EQ(viewer->DayChart->Bars().size(), 31u);
    EXPECT_EQ(viewer->DataChart->Lines()[0].points.size(), 28u * 48);
}

// Runs the command line program over the same archive and returns its CSV. A failure comes back as
// words in place of the table, so the caller's comparison fails and shows the reason.
QByteArray CliHistoryCsv(const std::string& archive, const char* from, const char* to) {
    QProcess cli;
    cli.start(ORBI3_CLI_PATH,
              {"history", "--from", from, "--to", to, "--csv", QString::fromStdString(archive)});
    // False both when the program does not end within a minute and when it could not be started.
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
    // Compared byte for byte: the window and the command line must write the same table for the
    // same period, order and line ends included.
    EXPECT_EQ(ReadAll(csv), CliHistoryCsv(archive_, "01.03.2026", "31.03.2026"));
    // The title tells how much will be saved before a name is chosen: 28 days of 48 records are
    // 1344 rows of 15888.
    EXPECT_EQ(files.Titles().back(),
              "Сохранение таблицы в CSV — строк: 1344 из " + std::to_string(kRecords));
    EXPECT_EQ(viewer->statusBar()->currentMessage(),
              "Сохранено в " + QString::fromStdString(csv) + ", строк: 1344");

    const std::string table = Path("март-таблица.csv");
    files.Choose(table);
    viewer->ASaveTable->trigger();
    EXPECT_EQ(files.Titles().back(),
              "Сохранение для электронной таблицы — строк: 1344 из " + std::to_string(kRecords));
    const QList<QByteArray> lines = ReadAll(table).split('\n');
    // A header, 1344 rows and the empty piece that split leaves after the last line break.
    ASSERT_EQ(lines.size(), 1344 + 2);
    // The file begins with the UTF-8 byte order mark. The split is at the line feed alone, so the
    // carriage return stays at the end of each line.
    EXPECT_EQ(lines[0], "\xEF\xBB\xBFВремя;Data0;Data1;Data7\r");
    // In the table's order, newest first.
    EXPECT_EQ(lines[1], "31.03.2026 23:30:00;47;31;3\r");
    EXPECT_TRUE(messages.Shown().empty());
}

// The widest title an export offers, a filtered history's, fits the title
// bar of a file dialog at its first size, with room for the window's
// buttons.
TEST_F(ViewerHistoryTest, AnExportsTitleFitsItsDialog) {
    MakeHistory();
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    viewer->SelectSource(ViewerSource::History);
    viewer->Filter->setText("01.03.2026-31.03.2026");
    // A cancelled dialog is enough here: its title is noted all the same, and nothing is written.
    files.Cancel();
    viewer->ASaveTable->trigger();
    files.Cancel();
    viewer->ASaveCsv->trigger();
    QFileDialog dialog;
    // Qt's own dialog gives a size hint that does not hang on the system's file dialog.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    QFont bold = dialog.font();
    // The titles are measured in bold, as many title bars draw them.
    bold.setBold(true);
    // Without this count the loop below would pass on an empty list.
    ASSERT_EQ(files.Titles().size(), 2u);
    for (const std::string& title : files.Titles()) {
        EXPECT_LT(QFontMetrics(bold).horizontalAdvance(QString::fromStdString(title)),
                  dialog.sizeHint().width() - 120)
            << title;
    }
}

TEST_F(ViewerHistoryTest, TheReportIsOfTheChosenPeriod) {
    MakeHistory();
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->AReport->text(), "Отчет за период…");

    // The spreadsheet form: the summary and the table of days.
    period = DateSpan{{2026, 3, 1}, {2026, 3, 31}};
    // The two reports of this test differ in the ending of the chosen name: .csv here, .pdf
    // further down.
    const std::string sheet = Path("отчет.csv");
    files.Choose(sheet);
    viewer->AReport->trigger();
    // The period is asked for once, and the check has to stop the test before the first element is
    // read.
    ASSERT_EQ(suggestedPeriods.size(), 1u);
    // The newest record closes December: the last full month.
    EXPECT_EQ(suggestedPeriods[0], (DateSpan{{2026, 12, 1}, {2026, 12, 31}}));
    EXPECT_EQ(files.SaveOffers().back().filter,
              "Файлы типа .pdf (*.pdf);;Файлы типа .csv для Excel и LibreOffice (*.csv)");
    const QByteArray content = ReadAll(sheet);
    // 10.03 lies in a gap, so the table of days names days without records too. The message is cut
    // to 400 bytes to keep a failure readable.
    EXPECT_TRUE(content.contains("10.03.2026")) << content.left(400).toStdString();
    // The total of the period: 28 days of March at 48 records.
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
    // pdftotext need not be installed: if it does not start or fails, the words are not checked
    // and only the PDF's first bytes are. The "-" sends the text to the standard output.
    text.start("pdftotext", {QString::fromStdString(pdf), "-"});
    if (text.waitForFinished(60'000) && text.exitCode() == 0) {
        const QString words = QString::fromUtf8(text.readAllStandardOutput());
        EXPECT_TRUE(words.contains("За период записей нет.")) << words.toStdString();
    }
    EXPECT_TRUE(messages.Shown().empty());

    // Cancelled: nothing asked further.
    period.reset();
    // Counted before the report is asked for, so that a save dialog opened after the cancelled
    // period would show as one more offer.
    const std::size_t offers = files.SaveOffers().size();
    viewer->AReport->trigger();
    EXPECT_EQ(files.SaveOffers().size(), offers);
}

// No MakeHistory here, so the only records to report on are those of the archive file. The period
// is still suggested and asked for as with a history.
TEST_F(ViewerHistoryTest, TheReportOfAFileWithoutHistoryTakesTheFilesRecords) {
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    period = DateSpan{{2026, 1, 1}, {2026, 12, 31}};
    const std::string sheet = Path("год.csv");
    files.Choose(sheet);
    viewer->AReport->trigger();
    ASSERT_EQ(suggestedPeriods.size(), 1u);
    // The first 16 letters are the fixed words; the path and the count after them are left out of
    // the comparison.
    EXPECT_EQ(viewer->statusBar()->currentMessage().left(16), "Отчет сохранен в");
}

// ------------------------------------------------- the main window's import

TEST_F(ViewerHistoryTest, OldFilesAreAddedToTheHistoryOfTheChosenFile) {
    const std::string copy = Path("котельная 3.dat.20261216-235813.bak");
    WriteFile(copy, OneRecordFile());
    const std::string foreign = Path("заметки.txt");
    // A hundred letters are no archive file, so this one has to be skipped without stopping the
    // other.
    WriteFile(foreign, Bytes(100, 'x'));

    files.Choose(archive_);
    // The command asks twice: first for the archive whose history is to grow, then for the files
    // to add.
    files.ChooseFiles({copy, foreign});
    Form1->AAddToHistory->trigger();

    // One box reports on both files together. It is a warning because one of them was skipped.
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
    // The choice of files opens in the folder of the archive chosen just before.
    EXPECT_EQ(files.OpenFolders().back(), Utf8Of(PathFromUtf8(archive_).parent_path()));
    // No test step made a history, so the import itself has created it.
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
    // Something that is no database stands where the history belongs, so opening it must fail
    // before any file is added.
    WriteFile(history, Bytes(3000, 'x'));

    files.Choose(archive_);
    files.ChooseFiles({copy});
    Form1->AAddToHistory->trigger();

    ASSERT_EQ(messages.Shown().size(), 1u);
    const ShownMessage& box = messages.Shown()[0];
    EXPECT_EQ(box.icon, MessageIcon::Warning);
    EXPECT_EQ(box.text, "История не обновлена: файл " + history +
                            " не является файлом истории: это не база данных SQLite");
    // The status line repeats the box's words, so the reason can still be read after the box is
    // closed.
    EXPECT_EQ(Form1->StatusOutcomeText().toStdString(), box.text);
    // The file that could not be used is left as it was, neither replaced nor emptied.
    EXPECT_EQ(ReadAll(history), QByteArray(3000, 'x'));
}

TEST_F(ViewerHistoryTest, AddingIsCancelledAtEitherChoice) {
    files.Cancel();
    Form1->AAddToHistory->trigger();
    files.Choose(archive_);
    // Only the archive is chosen this time and no files are scripted after it, which is the cancel
    // at the second choice.
    Form1->AAddToHistory->trigger();
    EXPECT_TRUE(messages.Shown().empty());
    // A cancelled command must not leave a new, empty history behind.
    EXPECT_FALSE(std::filesystem::exists(HistoryPathFor(PathFromUtf8(archive_))));
}

// ------------------------------------------------- following the history

// An archive file whose one record is 12:00:00 11.03, a day the history
// lacks, and whose last change, which gives it its year, is in March 2026.
std::string MarchFile(const std::string& path) {
    ArchiveImage image;
    // In order: Data0, Data1, second, minute, hour, day, month, Data7.
    image.Ring[kRingSlots - 1] = {5, 6, 0, 0, 12, 11, 3, 7};
    image.NextWriteOffset = 0;
    const auto bytes = image.Bytes();
    WriteFile(path, Bytes(bytes.begin(), bytes.end()));
    // The time is set after the content is written, as writing would move it to the present. Qt
    // sets it only on an open file.
    QFile file(QString::fromStdString(path));
    // The ASSERT macros return without a value, which a function that returns a string cannot do,
    // so these are EXPECT.
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.setFileTime(QDateTime(QDate(2026, 3, 15), QTime(12, 0)),
                                 QFileDevice::FileModificationTime));
    return path;
}

// How long a change on disk may take to be seen: a hang guard.
constexpr int kSeenMs = 30'000;

// Only the count varies: the records these tests add fall on 11.03, inside the year, and leave its
// first and last record as they are.
QString SummaryOf(int records) {
    return QStringLiteral("История: %1 записей, с 00:00:00 01.01.2026 по 23:30:00 31.12.2026")
        .arg(records);
}

TEST_F(ViewerHistoryTest, TheSummaryFollowsAnImportIntoTheHistoryShown) {
    MakeHistory();
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    viewer->SelectSource(ViewerSource::History);
    // The starting point: without it, the waits below could not show that the import caused the
    // change.
    ASSERT_EQ(viewer->SummaryLine->text(), SummaryOf(kRecords));

    // "Добавить в историю…" of the main window.
    files.Choose(archive_);
    // The record's day lies in the March gap, so it cannot meet one already there and the count
    // grows by exactly one.
    files.ChooseFiles({MarchFile(Path("март.dat"))});
    Form1->AAddToHistory->trigger();
    ASSERT_EQ(messages.Shown().size(), 1u);
    // The watch on the history: a hang guard, not a duration.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return viewer->SummaryLine->text() == SummaryOf(kRecords + 1); }, kSeenMs))
        << viewer->SummaryLine->text().toStdString();
    // The table has taken the new record too, not just the summary above it.
    EXPECT_EQ(viewer->Shown->text(), QStringLiteral("Строк: %1 из %1").arg(kRecords + 1));

    // The command line's import, another program.
    QProcess cli;
    ArchiveImage image;
    // An hour later than the first file's record, at 13:00 on the same day, so it is new as well
    // and brings the count to kRecords + 2.
    image.Ring[kRingSlots - 1] = {5, 6, 0, 0, 13, 11, 3, 7};
    image.NextWriteOffset = 0;
    const auto bytes = image.Bytes();
    const std::string second = Path("март-2.dat");
    WriteFile(second, Bytes(bytes.begin(), bytes.end()));
    {
        // The block closes the file before the other program reads it.
        QFile file(QString::fromStdString(second));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2026, 3, 15), QTime(12, 0)),
                                     QFileDevice::FileModificationTime));
    }
    // The command is given the archive's name, and the history is found from it.
    cli.start(ORBI3_CLI_PATH, {"history", "import", "--into", QString::fromStdString(archive_),
                               QString::fromStdString(second)});
    ASSERT_TRUE(cli.waitForFinished(60'000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    // qWaitFor keeps the event loop running while it waits, so the viewer can hear of the change,
    // and it returns as soon as the summary is right.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return viewer->SummaryLine->text() == SummaryOf(kRecords + 2); }, kSeenMs))
        << viewer->SummaryLine->text().toStdString();
}

TEST_F(ViewerHistoryTest, AHistoryChangedWhileTheFileWasShownIsReadAgainWhenChosen) {
    MakeHistory();
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    viewer->SelectSource(ViewerSource::History);
    // The history has been read once by now, so a viewer that kept those records would show the
    // old count at the end.
    viewer->SelectSource(ViewerSource::File);
    {
        auto store = HistoryStore::Open(HistoryPathFor(PathFromUtf8(archive_)), HistoryAccess::Add);
        ASSERT_TRUE(store);
        const std::vector<HistoryRecord> record = {{2026, 3, 11, 12, 0, 0, 5, 6, 7}};
        ASSERT_TRUE(store.value->Merge(record, HistoryRead{}));
    }
    // No events are processed between the merge and this choice, so the new count has to come from
    // the choice itself and not from the watch on the file.
    viewer->SelectSource(ViewerSource::History);
    EXPECT_EQ(viewer->SummaryLine->text(), SummaryOf(kRecords + 1));
}

TEST_F(ViewerHistoryTest, AFilterNotUnderstoodKeepsTheWindowsWidth) {
    MakeHistory();
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    for (const ViewerSource source : {ViewerSource::File, ViewerSource::History}) {
        SCOPED_TRACE(source == ViewerSource::File ? "file" : "history");
        viewer->SelectSource(source);
        // Changing the source may ask for a new layout; it has to be finished before the width is
        // taken, or its effect would be blamed on the filter.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const int width = viewer->width();
        viewer->Filter->setText("12.06.26");
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(viewer->width(), width);
        // The words wrap within the window, whole.
        EXPECT_TRUE(viewer->Shown->text().endsWith(" — фильтр не понят, см. подсказку"));
        EXPECT_LE(viewer->Shown->geometry().right(), viewer->centralWidget()->width());
        // The label is at least as high as its text needs when wrapped at this width, so no line
        // of it is cut off.
        EXPECT_GE(viewer->Shown->height(), viewer->Shown->heightForWidth(viewer->Shown->width()));
        // The next source starts without a filter, so its width is measured without the long note.
        viewer->Filter->clear();
    }
}

// The days chart runs over the filter's whole period, records or none, and
// its title says how its axis goes.
struct DaySpanCase {
    // `days` is the number of bars, one a day, and `firstDay` the label of the first. `title`
    // tells whether the axis is marked by days or by months.
    const char* name;
    const char* filter;
    std::size_t days;
    const char* firstDay;
    const char* title;
};

TEST_F(ViewerHistoryTest, TheDayChartSpansTheFiltersPeriod) {
    MakeHistory();
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    viewer->SelectSource(ViewerSource::History);
    const char* const byDays = "Записи истории за день, по дням";
    const char* const byMonths = "Записи истории за день, по месяцам";
    // A period given at both ends is drawn whole, even past the records: 15.12 to 15.01 is 17 + 15
    // = 32 days. An open end stops at the records: from 20.12 there are 12 days, up to 10.01 there
    // are 10. A time of day narrows no days, so all 365 stay. The axis still goes by days at 31 +
    // 30 = 61 and by months at 92.
    const DaySpanCase cases[] = {
        {"NoFilter", "", 365, "01.01.2026", byMonths},
        {"ThreeWeeks", "05.03.2026–25.03.2026", 21, "05.03.2026", byDays},
        {"ThreeWeeksOfTheGap", "01.08.2026–21.08.2026", 21, "01.08.2026", byDays},
        {"BeyondTheRecords", "15.12.2026–15.01.2027", 32, "15.12.2026", byDays},
        {"TwoMonths", "01.10.2026–30.11.2026", 61, "01.10.2026", byDays},
        {"ThreeMonths", "01.10.2026–31.12.2026", 92, "01.10.2026", byMonths},
        {"FromADay", "20.12.2026–", 12, "20.12.2026", byDays},
        {"UpToADay", "–10.01.2026", 10, "01.01.2026", byDays},
        {"TimeOfDay", "12:00-13:00", 365, "01.01.2026", byMonths},
    };
    for (const DaySpanCase& c : cases) {
        SCOPED_TRACE(c.name);
        viewer->Filter->setText(QString::fromUtf8(c.filter));
        const std::vector<ChartWidget::Bar>& bars = viewer->DayChart->Bars();
        // Has to stop the test on a wrong count, since front() of an empty list is undefined.
        ASSERT_EQ(bars.size(), c.days);
        EXPECT_EQ(bars.front().label, c.firstDay);
        EXPECT_EQ(viewer->DayChart->Title(), QString::fromUtf8(c.title));
        // The data chart over the same days.
        EXPECT_EQ(viewer->DataChart->FullXRange(),
                  (ChartWidget::Range{0, static_cast<double>(c.days)}));
    }
}

TEST_F(ViewerHistoryTest, TheDataRunAgainstTheTimeWithTheirGaps) {
    MakeHistory();
    TFormViewer* viewer = Open();
    ASSERT_NE(viewer, nullptr);
    viewer->resize(900, 700);
    viewer->SelectSource(ViewerSource::History);
    const std::vector<ChartWidget::Line>& lines = viewer->DataChart->Lines();
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<QPointF>& points = lines[0].points;
    // Points are kept oldest first, the reverse of the table; the indexes below count from 00:00
    // on 01.01.
    ASSERT_EQ(points.size(), static_cast<std::size_t>(kRecords));
    // Days from 01.01.2026: 12:00 on 02.01 is 1.5.
    EXPECT_EQ(points[0], QPointF(0, 0));
    // The 48 records of 01.01 and 24 half hours lead to 12:00 on 02.01. The height is Data0, the
    // half hour's index 24.
    EXPECT_EQ(points[48 + 24], QPointF(1.5, 24));
    // Half an hour apart, joined; the three days of 10.03 to 12.03 not.
    EXPECT_GT(lines[0].joinWithin, 0.5 / 24);
    // Neighbours are 0.5 / 24, about 0.021 of a day, apart, and the records on the two sides of
    // the gap about 3.02 days. A limit between 0.021 and 1 joins the first and not the second.
    EXPECT_LT(lines[0].joinWithin, 1.0);
    // The last record before the gap, 23:30 on 09.03: the 68 days before 10.03 hold 68 * 48 = 3264
    // records, so its index is 3263.
    const std::size_t beforeGap = 68 * 48 - 1;
    EXPECT_DOUBLE_EQ(points[beforeGap].x(), 68 - 0.5 / 24);
    // The next point is 00:00 on 13.03, day 71. The gap keeps its width on the axis.
    EXPECT_DOUBLE_EQ(points[beforeGap + 1].x(), 71);
    EXPECT_EQ(viewer->DataChart->Title(), "Data0 и Data1 записей истории по времени, по месяцам");
    viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
    // Brings the data chart's tab to the front, so that the chart is laid out at its real size
    // before ticks and positions are asked of it.
    viewer->Charts->setCurrentWidget(viewer->DataTab);
    std::vector<QString> labels;
    for (const ChartWidget::Tick& tick : viewer->DataChart->XTicks()) labels.push_back(tick.text);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "03.2026"), labels.end());
    // The tip names the record under the pointer, on a day zoomed in on.
    viewer->DataChart->ZoomTo({1, 2});
    const QPoint at = viewer->DataChart->PositionOf(points[48 + 24]).toPoint();
    // Records are numbered from the newest, points from the oldest: point 72 of 15888 is number
    // 15888 - 72 = 15816.
    EXPECT_TRUE(viewer->DataChart->TextAt(at).startsWith("№ 15816, 12:00:00 02.01.2026"))
        << viewer->DataChart->TextAt(at).toStdString();

    // A saved picture says the time shown.
    viewer->Filter->setText("01.03.2026-31.03.2026");
    viewer->DataChart->ZoomTo({0, 2});
    files.Choose(Path("март.png"));
    viewer->ASaveChart->trigger();
    // The offered name lies in the archive's folder and is built from the archive's name, the
    // source and the data drawn.
    EXPECT_EQ(files.SaveOffers().back().suggested, Path("котельная 3-история-Data0-Data1.png"));
    EXPECT_EQ(viewer->statusBar()->currentMessage(),
              "Сохранено в " + QString::fromStdString(Path("март.png")));
}

TEST_F(ViewerHistoryTest, TheCalendarsAreRussianWhateverTheLocale) {
    // Takes the default locale as it is now, so that it can be put back.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    PeriodDialog dialog({{2026, 3, 1}, {2026, 3, 31}}, nullptr);
    // Put back before the first check, so that a failed assertion cannot leave the American locale
    // to the tests that follow.
    QLocale::setDefault(before);
    for (QDateEdit* edit : {dialog.FromDate, dialog.ToDate}) {
        QCalendarWidget* calendar = edit->calendarWidget();
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(calendar->locale().language(), QLocale::Russian);
        EXPECT_EQ(calendar->locale().standaloneMonthName(3), "март");
        // An American calendar would begin with Sunday, so this fails if the default locale
        // reaches the dialog.
        EXPECT_EQ(calendar->firstDayOfWeek(), Qt::Monday);
        EXPECT_EQ(edit->text(), edit == dialog.FromDate ? "01.03.2026" : "31.03.2026");
    }
}

// The period a report offers first: the last whole month, but never a month
// that lies wholly before the first record.
// The period dialog is wide enough for its whole caption.
TEST_F(ViewerHistoryTest, ThePeriodDialogsCaptionFits) {
    PeriodDialog dialog({{2026, 5, 1}, {2026, 5, 31}}, Form1);
    dialog.show();
    // Lets the dialog be laid out before its width is read.
    QApplication::processEvents();
    EXPECT_EQ(dialog.windowTitle(), "Отчет за период");
    EXPECT_GE(dialog.width(), CaptionWidth(dialog.windowTitle()));
    dialog.close();
}

// `records` runs from the day of the first record to the day of the newest, and `offered` is the
// period the dialog should start with.
struct SuggestedCase {
    const char* name;
    DateSpan records;
    DateSpan offered;
};

// Names the case in the output of a failed test, where the bytes of the structure would stand
// otherwise.
void PrintTo(const SuggestedCase& c, std::ostream* out) { *out << c.name; }

class SuggestedPeriod : public ::testing::TestWithParam<SuggestedCase> {};

// Asks the function directly, without a viewer or a history, so that months can be tried which the
// year of records above does not reach.
TEST_P(SuggestedPeriod, IsTheLastWholeMonthThatHasRecords) {
    EXPECT_EQ(SuggestedReportPeriod(GetParam().records), GetParam().offered);
}

// With the newest record on 15.06, June is unfinished and May is offered; on 30.06 June itself is
// whole. From 02.01.2026 the step back leads into December 2025. Records of 04.06 to 15.06 leave
// nothing in May, so June is offered to its last day, but a single day, 31.05, is enough for May.
// February 2028 ends on the 29th.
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
