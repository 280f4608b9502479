// orbi3-cli's period report through the real program: a history on disk,
// the PDF read back with poppler's pdftotext and the spreadsheet file line
// by line, a period without records, the files it cannot use or write, and
// its usage errors. Real files in a temporary folder with a Cyrillic name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <ostream>
#include <string>
#include <vector>

#include "archive/history_store.h"
#include "cli_process.h"
#include "history_test_support.h"
#include "platform/utf8_path.h"

namespace {

using history_test::Record;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// A desktop's setting that would need a screen: the report must not use it.
QProcessEnvironment WithoutScreen() {
    // Starts from the tests' own environment, so PATH, locale and library paths stay as they are
    // and just the display settings change.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // With both display variables gone, the xcb platform has no server to connect to. A run that
    // honoured this setting would fail to start its GUI, so a report that succeeds shows that the
    // program does not depend on it.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return env;
}

// Runs the program to its end with the real clock; RunCliAt is the variant with a set one. The
// exit code, standard output and standard error come back through FinishCli.
CliResult RunCli(const QStringList& args) {
    QProcess process;
    process.setProgram(ORBI3_CLI_PATH);
    process.setArguments(args);
    process.setProcessEnvironment(WithoutScreen());
    process.start();
    // A program that cannot be started gives the default result with exit code -1 and no text. No
    // failure is recorded here; the caller's check of the exit code reports it.
    if (!process.waitForStarted(kHangGuardMs)) return {};
    // Closing standard input makes a read from it see end of file at once, instead of waiting
    // until the hang guard.
    process.closeWriteChannel();
    return FinishCli(process);
}

// The text of a PDF as pdftotext lays it out, blanks run together, pages
// split at their form feeds.
std::vector<std::string> PdfPages(const std::string& path) {
    // A missing tool or a failed conversion records a failure and gives no pages. Callers
    // therefore have to assert on the page count before they take front() or back().
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (tool.isEmpty()) {
        ADD_FAILURE() << "pdftotext not found: install poppler-utils (scripts/bootstrap)";
        return {};
    }
    QProcess process;
    // -layout keeps the cells of a table row on one line, which PdfDayRows relies on, and the
    // final "-" sends the text to standard output. A start that fails needs no check of its own,
    // since waitForFinished then returns false.
    process.start(tool, {QStringLiteral("-layout"), QStringLiteral("-enc"), QStringLiteral("UTF-8"),
                         QString::fromStdString(path), QStringLiteral("-")});
    if (!process.waitForFinished(kHangGuardMs) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftotext failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    // Blanks and tabs are folded but line breaks are kept, because the row pattern in PdfDayRows
    // is anchored to lines.
    text.replace(QRegularExpression(QStringLiteral("[ \t]+")), QStringLiteral(" "));
    std::vector<std::string> pages;
    for (const QString& page : text.split(QLatin1Char('\f'))) {
        // pdftotext ends a page with a form feed, so the split leaves an empty piece after the
        // last one. Dropping blank pieces keeps pages.size() equal to the number of printed pages,
        // which the check of the page footer uses.
        if (!page.trimmed().isEmpty()) pages.push_back(page.toStdString());
    }
    return pages;
}

// The day rows of the PDF's table: "05.03.2026 0 — — — —".
std::vector<std::string> PdfDayRows(const std::vector<std::string>& pages) {
    // A row is a date, a record count and four cells, each a whole number or a dash.
    // MultilineOption lets ^ and $ match at line ends inside a page. Scaled or hexadecimal cells
    // such as "3,0" or "1F" do not match, so this helper suits reports of plain channel values.
    static const QRegularExpression row(
        QStringLiteral(R"(^ ?(\d\d\.\d\d\.\d{4} \d+ (\d+|—) (\d+|—) (\d+|—) (\d+|—)) ?$)"),
        QRegularExpression::MultilineOption);
    std::vector<std::string> rows;
    for (const std::string& page : pages) {
        // Capture 1 leaves out the single blank that folding may have left at either end of the
        // line, so rows compare equal to plain text.
        auto it = row.globalMatch(QString::fromStdString(page));
        while (it.hasNext()) rows.push_back(it.next().captured(1).toStdString());
    }
    return rows;
}

// The page's text as one line, for texts that may wrap (a long path).
std::string Flat(const std::string& page) {
    // simplified() turns line breaks into single blanks too. A text wrapped at a blank is whole
    // again, while one broken inside a word would gain a blank there.
    return QString::fromStdString(page).simplified().toStdString();
}

// Splits at CR LF alone: a bare line feed stays inside its line and makes the comparison fail.
// "a\r\nb\r\n" gives "a" and "b" with no empty line after them, because the loop stops once from
// reaches the end of the text. A file that cannot be read gives no lines.
std::vector<std::string> CsvLines(const std::string& path) {
    const Bytes bytes = ReadBytes(path);
    std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = text.find("\r\n", from);
        // A last line without CR LF is still returned, not lost.
        if (end == std::string::npos) {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 2;
    }
    return lines;
}

// Gives a test its own folder and the paths within it. The paths are only names: the history is
// there once a test writes it, and the archive file exists only where a test creates it. The
// members are public because the set-up functions in the fault table are not members and call Path
// and WriteHistory from outside.
class CliReportTest : public ::testing::Test {
  public:
    // The members are already initialized when this body runs. The subfolder has to exist before a
    // history can be created in it.
    CliReportTest() { fs::create_directories(folder / "Архив ОРБИ"); }

    std::string Path(const std::string& name) const { return Utf8Of(folder / name); }

    // March 2026 at four records a day, without 05.03 and 10.03–12.03; a
    // record of 01.04 beyond the period.
    void WriteHistory() const {
        // 31 days less the 4 left out are 27, and 27 × 4 gives the 108 records the tests expect.
        // Data0 is day + hour and Data1 is 100 + hour, so 01.03 runs from 1 to 19 and 31.03 from
        // 31 to 49, with Data1 from 100 to 118 on both. The largest values, 49 and 118, fit a
        // byte.
        std::vector<HistoryRecord> records;
        for (int day = 1; day <= 31; ++day) {
            if (day == 5 || (day >= 10 && day <= 12)) continue;
            for (int hour : {0, 6, 12, 18}) {
                records.push_back(Record(2026, 3, day, hour, 30, 0,
                                         static_cast<std::uint8_t>(day + hour),
                                         static_cast<std::uint8_t>(100 + hour), 7));
            }
        }
        // Lies just past the end of March. A report that let it in would count 109 records and
        // name a different last one.
        records.push_back(Record(2026, 4, 1, 0, 0));
        auto store = HistoryStore::Open(PathFromUtf8(history), HistoryAccess::Add);
        ASSERT_TRUE(store) << HistoryFailureText(*store.failure);
        ASSERT_TRUE(store.value->Merge(records, {}));
    }

    // Has to stay above the paths: members are initialized in order of declaration, and Path()
    // reads folder.
    history_test::Folder folder;
    const std::string archive = Path("Архив ОРБИ/котельная 3.dat");
    const std::string history = Path("Архив ОРБИ/котельная 3.history.sqlite");
    const std::string pdf = Path("отчет за март.pdf");
    const std::string table = Path("отчет за март.csv");
};

TEST_F(CliReportTest, AMonthWithMissingDaysAsAPdfAndASpreadsheet) {
    WriteHistory();

    // The two dates are given in the two accepted forms on purpose of coverage, "--from VALUE" and
    // "--to=VALUE".
    const CliResult result = RunCli(Args({"report", archive, "--from", "01.03.2026",
                                          "--to=31.03.2026", "--pdf", pdf, "--table", table}));

    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_THAT(Lines(result.out),
                ElementsAre("Отчет за период 01.03.2026–31.03.2026: записей 108, дней с "
                            "записями 27 из 31",
                            "Отчет записан в файл " + pdf, "Отчет записан в файл " + table));

    const std::vector<std::string> pages = PdfPages(pdf);
    // The summary is looked for on the first page and the page footer on the last, so a fatal
    // check on the count comes before front() and back().
    ASSERT_GE(pages.size(), 2u);
    const std::string first = Flat(pages.front());
    EXPECT_THAT(first, HasSubstr("Отчет за период 01.03.2026–31.03.2026"));
    EXPECT_THAT(first, HasSubstr("Архивный файл: " + archive));
    EXPECT_THAT(first, HasSubstr("История: " + history));
    EXPECT_THAT(first, HasSubstr("Период: с 01.03.2026 по 31.03.2026"));
    EXPECT_THAT(first, HasSubstr("Записей: 108"));
    EXPECT_THAT(first, HasSubstr("Дней с записями: 27"));
    EXPECT_THAT(first, HasSubstr("Дней без записей: 4"));
    EXPECT_THAT(first, HasSubstr("Дни без записей: 05.03.2026, 10.03.2026–12.03.2026"));
    EXPECT_THAT(first, HasSubstr("Первая запись: 00:30:00 01.03.2026, Data0 1, Data1 100"));
    EXPECT_THAT(first, HasSubstr("Последняя запись: 18:30:00 31.03.2026, Data0 49, Data1 118"));
    EXPECT_THAT(pages.back(), HasSubstr("Страница " + std::to_string(pages.size()) + " из " +
                                        std::to_string(pages.size())));
    // Days without records have rows too, so there are 31 and the index is the day less one:
    // rows[4] is 05.03 with count 0 and four dashes.
    const std::vector<std::string> rows = PdfDayRows(pages);
    ASSERT_EQ(rows.size(), 31u);
    EXPECT_EQ(rows[0], "01.03.2026 4 1 19 100 118");
    EXPECT_EQ(rows[4], "05.03.2026 0 — — — —");
    EXPECT_EQ(rows[11], "12.03.2026 0 — — — —");
    EXPECT_EQ(rows[30], "31.03.2026 4 31 49 100 118");

    const std::vector<std::string> csv = CsvLines(table);
    ASSERT_GE(csv.size(), 3u);
    // The UTF-8 byte order mark stands directly before the title, so both belong to the first
    // line.
    EXPECT_EQ(csv[0], "\xEF\xBB\xBFОтчет за период 01.03.2026–31.03.2026");
    EXPECT_THAT(csv, ::testing::Contains("Записей;108"));
    EXPECT_THAT(csv, ::testing::Contains("Дни без записей;05.03.2026, 10.03.2026–12.03.2026"));
    // The table is found by its header, not by a line number, so the summary above it may change
    // in length. The header must be found before header + 1 is formed.
    const auto header = std::find(csv.begin(), csv.end(),
                                  "Дата;Записей;Data0 мин.;Data0 макс.;Data1 мин.;Data1 макс.");
    ASSERT_NE(header, csv.end());
    const std::vector<std::string> days(header + 1, csv.end());
    // Exactly 31 lines after the header also means that nothing follows the table. A day without
    // records has empty cells here, where the PDF has dashes.
    ASSERT_EQ(days.size(), 31u);
    EXPECT_EQ(days[0], "01.03.2026;4;1;19;100;118");
    EXPECT_EQ(days[9], "10.03.2026;0;;;;");
    EXPECT_EQ(days[30], "31.03.2026;4;31;49;100;118");
}

// The history exists but ends on 01.04, so June is empty. That is a normal result with exit code
// 0: one page that says so, and no day rows at all.
TEST_F(CliReportTest, APeriodWithoutRecordsGivesAReportThatSaysSo) {
    WriteHistory();

    const CliResult result = RunCli(
        Args({"report", archive, "--from", "01.06.2026", "--to", "30.06.2026", "--pdf", pdf}));

    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Lines(result.out).front(), "Отчет за период 01.06.2026–30.06.2026: записей нет");
    const std::vector<std::string> pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_THAT(pages[0], HasSubstr("Записей: 0"));
    EXPECT_THAT(pages[0], HasSubstr("Дни без записей: весь период"));
    EXPECT_THAT(pages[0], HasSubstr("За период записей нет."));
    EXPECT_TRUE(PdfDayRows(pages).empty());
}

// libfaketime sets the program's clock: the report's today is the clock's,
// whatever day the test runs on.
QString FakeTimeLibrary() {
    // Gives the first of the known install paths that exists, or an empty string, on which the
    // calling test skips itself.
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/faketime/libfaketime.so.1"}) {
        if (fs::exists(path)) return QString::fromUtf8(path);
    }
    return {};
}

// Works like RunCli but preloads libfaketime into the program. The variables go into the child's
// environment alone, so the test's own clock and the hang guard keep real time.
CliResult RunCliAt(const QStringList& args, const char* moment) {
    QProcessEnvironment env = WithoutScreen();
    env.insert(QStringLiteral("LD_PRELOAD"), FakeTimeLibrary());
    env.insert(QStringLiteral("FAKETIME"), QString::fromUtf8(moment));
    // Leaves the monotonic clock real, so that timeouts and waits inside the program are not
    // shifted with the date.
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    // A sanitized build's runtime wants to come first; libfaketime only
    // answers the clock calls, so the order does not matter here.
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    // Options already set are kept and this one is joined with a colon: "a=1" becomes
    // "a=1:verify_asan_link_order=0". With none set, no leading colon is written.
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) +
                   QStringLiteral("verify_asan_link_order=0"));
    QProcess process;
    process.setProgram(ORBI3_CLI_PATH);
    process.setArguments(args);
    process.setProcessEnvironment(env);
    process.start();
    if (!process.waitForStarted(kHangGuardMs)) return {};
    process.closeWriteChannel();
    return FinishCli(process);
}

// A month that has not ended, of a history that began within it, with the
// passport set through the program: the site, the device and the channels
// named, no day to come and none before the history among the days without
// records.
TEST_F(CliReportTest, AMonthNotEndedListsNoDayToComeAsWithoutRecords) {
    if (FakeTimeLibrary().isEmpty()) GTEST_SKIP() << "libfaketime is missing (scripts/bootstrap)";
    std::vector<HistoryRecord> records;
    // Days 3 to 15 are 13, less the 4 left out makes 9 days with records. Eight of them have 4
    // records and the 15th has 2, which gives the expected 34.
    for (int day = 3; day <= 15; ++day) {
        if (day == 5 || (day >= 10 && day <= 12)) continue;
        for (int hour : {0, 6, 12, 18}) {
            // The report is run at 09:00 on the 15th, so the records of 12:30 and 18:30 would lie
            // in its future.
            if (day == 15 && hour > 6) continue;
            records.push_back(
                Record(2026, 3, day, hour, 30, 0, static_cast<std::uint8_t>(2 * day), 0x1F, 7));
        }
    }
    {
        // The inner block destroys the store before the program is started on the same history.
        auto store = HistoryStore::Open(PathFromUtf8(history), HistoryAccess::Add);
        ASSERT_TRUE(store) << HistoryFailureText(*store.failure);
        ASSERT_TRUE(store.value->Merge(records, {}));
    }
    // The fixture merely names the archive; here a file is put in place before the passport
    // command is run on it.
    WriteBytes(archive, Bytes(8196, 0));
    // This run uses the real clock; the set clock applies to the report alone. The channel names,
    // scale and form given here decide the texts expected below, so a failed passport ends the
    // test.
    const CliResult passport =
        RunCli(Args({"history", "passport", archive, "--site", "Котельная 3", "--device", "3",
                     "--data0", "Температура, °C", "--data0-scale", "0.5", "--data1", "Состояние",
                     "--data1-form", "hex"}));
    ASSERT_EQ(passport.exitCode, 0) << passport.err;

    // The leading "@" makes the clock start at this moment and run on, so the expected "09:00"
    // holds as long as the report is composed within the first minute.
    const CliResult result = RunCliAt(Args({"report", archive, "--from", "01.03.2026", "--to",
                                            "31.03.2026", "--pdf", pdf, "--table", table}),
                                      "@2026-03-15 09:00:00");

    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(Lines(result.out).front(),
              "Отчет за период 01.03.2026–31.03.2026: записей 34, дней с записями 9 из 31");
    const std::vector<std::string> pages = PdfPages(pdf);
    ASSERT_FALSE(pages.empty());
    // The text read back may have a blank after the number sign; removing it lets one expected
    // text, "№3", fit both forms.
    const std::string first =
        QString::fromStdString(Flat(pages.front())).replace("№ ", "№").toStdString();
    // The 31 days split into 9 with records, 4 without, 2 before the history and 16 still to come,
    // and only the 4 count as days without records. The stored Data0 is twice the day, so the
    // scale of 0.5 gives the day back: on 03.03 the byte 6 is shown as 3,0.
    for (const char* line :
         {"Объект: Котельная 3", "Устройство: №3", "Канал Data0: Температура, °C",
          "Канал Data1: Состояние", "Дней без записей: 4",
          "Дни без записей: 05.03.2026, 10.03.2026–12.03.2026",
          "Дни до начала истории: 01.03.2026–02.03.2026",
          "Дни, которые ещё не наступили: 16.03.2026–31.03.2026",
          "Первая запись: 00:30:00 03.03.2026, Температура 3,0 °C, Состояние 1F",
          "Отчет составлен: 15.03.2026 09:00"}) {
        EXPECT_THAT(first, HasSubstr(line));
    }

    const std::vector<std::string> csv = CsvLines(table);
    EXPECT_THAT(csv, ::testing::Contains("Дни без записей;05.03.2026, 10.03.2026–12.03.2026"));
    // The passport's names replace Data0 and Data1, and a seventh column holds the note. An
    // ordinary day ends in a semicolon with an empty note, so a gap such as 05.03 differs from a
    // day before the history or still to come.
    EXPECT_THAT(csv, ::testing::Contains("Дата;Записей;Температура мин., °C;Температура макс., "
                                         "°C;Состояние мин.;Состояние макс.;Примечание"));
    EXPECT_THAT(csv, ::testing::Contains("01.03.2026;0;;;;;до начала истории"));
    EXPECT_THAT(csv, ::testing::Contains("04.03.2026;4;4,0;4,0;1F;1F;"));
    EXPECT_THAT(csv, ::testing::Contains("05.03.2026;0;;;;;"));
    EXPECT_THAT(csv, ::testing::Contains("15.03.2026;2;15,0;15,0;1F;1F;текущий день"));
    EXPECT_THAT(csv, ::testing::Contains("31.03.2026;0;;;;;ещё не наступил"));
}

// What cannot be used or written: named, with the reason, on standard
// error; nothing is left in place of the report.
struct FaultCase {
    // Becomes the last part of the test's name, so it may hold letters and digits only and must
    // differ from the other rows.
    const char* name;
    // Sets the case up in the test's folder; gives the report's PDF path.
    std::string (*setUp)(CliReportTest& test, const std::string& history);
    // The message after "orbi3-cli: ", with {history} and {out} for the
    // paths.
    const char* message;
};

// Takes the parameter through WithParamInterface because CliReportTest already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class CliReportFaults : public CliReportTest, public ::testing::WithParamInterface<FaultCase> {};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Replaces all occurrences of key, which must not be empty, since an empty one is found at every
// position and the loop would not end.
std::string Replaced(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
        text.replace(at, key.size(), value);
        // Moves past the inserted value, so a value that itself contains the key is not replaced
        // again.
        at += value.size();
    }
    return text;
}

TEST_P(CliReportFaults, AreToldWithTheFileAndWhy) {
    const std::string out = GetParam().setUp(*this, history);
    // Taken after the set-up and before the run. It stays empty when there is no history file.
    const Bytes before =
        fs::exists(PathFromUtf8(history)) && fs::is_regular_file(PathFromUtf8(history))
            ? ReadBytes(history)
            : Bytes{};

    const CliResult result = RunCli(
        Args({"report", archive, "--from", "01.03.2026", "--to", "31.03.2026", "--pdf", out}));

    // Code 3 stands for a file that cannot be used or written, while wrong arguments give 2 in
    // CliReportUsage. The usage text must be absent here, because the command line itself was
    // right.
    EXPECT_EQ(result.exitCode, 3);
    const std::string message =
        Replaced(Replaced(GetParam().message, "{history}", history), "{out}", out);
    EXPECT_THAT(result.err, HasSubstr("orbi3-cli: " + message + "\n"));
    EXPECT_EQ(result.err.find("вызов:"), std::string::npos);
    // A failed report must leave an existing history byte for byte as it was.
    if (fs::is_regular_file(PathFromUtf8(history))) {
        EXPECT_EQ(ReadBytes(history), before);
    }
    // Asks for a regular file rather than for existence, because in OutputIsAFolder the path does
    // exist, as a folder.
    EXPECT_FALSE(fs::is_regular_file(PathFromUtf8(out)));
    // No entry with ".part-" in its name may remain after the failure. The iteration covers the
    // top level of the folder, where the outputs of these cases lie, not its subfolders.
    for (const auto& entry : fs::directory_iterator(folder.Path())) {
        EXPECT_EQ(Utf8Of(entry.path()).find(".part-"), std::string::npos) << Utf8Of(entry.path());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, CliReportFaults,
    ::testing::Values(
        FaultCase{"NoHistory",
                  [](CliReportTest& t, const std::string&) { return t.Path("отчет.pdf"); },
                  "отчет не составлен: файла истории {history} нет"},
        FaultCase{"NotAHistory",
                  [](CliReportTest& t, const std::string& history) {
                      // The content has to be non-empty, since SQLite accepts an empty file as an
                      // empty database. These bytes lack its file header.
                      WriteBytes(history, Bytes(4096, 'x'));
                      return t.Path("отчет.pdf");
                  },
                  "отчет не составлен: файл {history} не является файлом истории: это не база "
                  "данных SQLite"},
        FaultCase{"NoSuchFolder",
                  [](CliReportTest& t, const std::string&) {
                      // A good history is needed here, or the run would fail over the missing
                      // history before the output path mattered.
                      t.WriteHistory();
                      return t.Path("нет такой/отчет.pdf");
                  },
                  "отчет не записан в файл {out}: папка не существует"},
        FaultCase{"OutputIsAFolder",
                  [](CliReportTest& t, const std::string&) {
                      t.WriteHistory();
                      fs::create_directories(PathFromUtf8(t.Path("отчеты")));
                      return t.Path("отчеты");
                  },
                  "отчет не записан в файл {out}: это папка, а не файл"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// args holds what follows "report" on the command line, and message what stands between
// "orbi3-cli: " and the end of that line.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

// Needs no folder: names such as a.dat refer to files that the tests do not create, so the
// complaint has to be about the arguments and not about a file.
class CliReportUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliReportUsage, IsRefusedWithTheUsage) {
    QStringList args = {"report"};
    for (const std::string& arg : GetParam().args) args << QString::fromStdString(arg);

    const CliResult result = RunCli(args);

    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    // The prefix and the line break are part of the match, so the message must be complete and not
    // just the start of a longer one.
    EXPECT_THAT(result.err, HasSubstr(std::string("orbi3-cli: ") + GetParam().message + "\n"));
    EXPECT_THAT(result.err, HasSubstr("вызов: orbi3-cli report"));
}

// Most rows are a full command line with one thing wrong. 30.02.2026 has the right form but is no
// calendar date, and "--table=" gives an empty value, unlike "--pdf" at the end, which has none.
// The last two rows also lack the dates, so their faults must be told ahead of the missing
// options.
INSTANTIATE_TEST_SUITE_P(
    Table, CliReportUsage,
    ::testing::Values(
        UsageCase{"NoFile",
                  {"--from", "01.03.2026", "--to", "31.03.2026", "--pdf", "a.pdf"},
                  "не указан FILE"},
        UsageCase{
            "TwoFiles",
            {"a.dat", "b.dat", "--from", "01.03.2026", "--to", "31.03.2026", "--pdf", "a.pdf"},
            "лишний аргумент b.dat"},
        UsageCase{"NoFrom",
                  {"a.dat", "--to", "31.03.2026", "--pdf", "a.pdf"},
                  "не указан --from ДД.ММ.ГГГГ"},
        UsageCase{"NoTo",
                  {"a.dat", "--from", "01.03.2026", "--table", "a.csv"},
                  "не указан --to ДД.ММ.ГГГГ"},
        UsageCase{"NoCalendarDate",
                  {"a.dat", "--from", "01.02.2026", "--to", "30.02.2026", "--pdf", "a.pdf"},
                  "--to должен быть датой ДД.ММ.ГГГГ, а не '30.02.2026'"},
        UsageCase{"FromAfterTo",
                  {"a.dat", "--from", "02.03.2026", "--to", "01.03.2026", "--pdf", "a.pdf"},
                  "--from не может быть позже --to"},
        UsageCase{"NoOutput",
                  {"a.dat", "--from", "01.03.2026", "--to", "31.03.2026"},
                  "не указан ни --pdf, ни --table"},
        UsageCase{"OutputEmpty",
                  {"a.dat", "--from", "01.03.2026", "--to", "31.03.2026", "--table="},
                  "--table должен называть файл"},
        UsageCase{
            "OneFileForBoth",
            {"a.dat", "--from", "01.03.2026", "--to", "31.03.2026", "--pdf", "r", "--table", "r"},
            "--pdf и --table называют один и тот же файл"},
        UsageCase{"ValueMissing", {"a.dat", "--pdf"}, "параметру --pdf нужно значение"},
        UsageCase{"UnknownOption", {"a.dat", "--csv"}, "неизвестный параметр --csv"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// Help that was asked for is a success: it goes to standard output with code 0, while the usage
// after a mistake goes to standard error with code 2.
TEST(CliReportHelp, TellsTheOptionsInRussian) {
    const CliResult help = RunCli(Args({"report", "--help"}));
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr("вызов: orbi3-cli report --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ"));
    EXPECT_THAT(help.out, HasSubstr("--table OUT.csv"));
    EXPECT_THAT(help.out, HasSubstr("Просмотр архива → Отчет за период…"));

    const CliResult overview = RunCli(Args({"--help"}));
    // The blanks around the name are part of the match, which ties it to the command's own row in
    // the list rather than to the word elsewhere in the text.
    EXPECT_THAT(overview.out, HasSubstr("  report   "));
}

}  // namespace
