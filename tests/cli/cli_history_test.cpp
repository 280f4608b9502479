// orbi3-cli's history commands through the real program: `history import`
// bringing old archive files into one history, `history` printing its rows,
// a history refused, and an import killed at any of its writes. Real files
// in a temporary folder with a Cyrillic name and a blank.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "archive/history_store.h"
#include "archive/history_text.h"
#include "archive/history_update.h"
#include "cli_process.h"
#include "history_test_support.h"
#include "platform/utf8_path.h"

namespace {

using history_test::FileOf;
using history_test::Record;
using history_test::RingOf;
using history_test::SetChangedDate;
using history_test::Timeline;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

// Runs a program to its end and hands back what FinishCli gathers. The default program is
// orbi3-cli itself; the kill test passes strace instead, with the path of orbi3-cli among the
// arguments. A program that cannot be started gives a default CliResult, so the caller's check of
// the exit code has to notice it.
CliResult RunCli(const QStringList& args, const QString& program = ORBI3_CLI_PATH) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    process.start();
    if (!process.waitForStarted(kHangGuardMs)) return {};
    // With its standard input closed, a child that reads from it meets end of file instead of
    // waiting for input until the hang guard.
    process.closeWriteChannel();
    return FinishCli(process);
}

// Gives each test a fresh folder with a never-filled archive and no history beside it. Tests that
// need a history make it themselves, by an import, a passport or AddReadToHistory.
class CliHistoryTest : public ::testing::Test {
  protected:
    // The archive file that the history goes beside.
    CliHistoryTest() {
        // The subfolder has to exist before the write, since creating a file does not create its
        // parent folders.
        fs::create_directories(folder / "Архив ОРБИ");
        // 8196 bytes is the size the import demands of an archive file; the text file of 100 bytes
        // below is skipped for missing it.
        history_test::WriteBytes(PathFromUtf8(archive), Bytes(8196, 0xFF));
    }

    std::string Path(const std::string& name) const { return Utf8Of(folder / name); }

    // Writes an archive file holding the records, last changed on a date.
    std::string ArchiveFile(const std::string& name, const std::vector<HistoryRecord>& records,
                            int year, int month, int day) const {
        const std::string path = Path(name);
        history_test::WriteBytes(PathFromUtf8(path), FileOf(RingOf(records)));
        // The date is set after the bytes are written, because writing would move the time of last
        // change to now. The import relies on this date to give the records their years.
        SetChangedDate(PathFromUtf8(path), year, month, day);
        return path;
    }

    // Must stay above archive and history: both are built with Path(), which reads folder, and
    // members are initialised in the order of declaration.
    history_test::Folder folder;
    // Three weeks across New Year.
    const std::vector<HistoryRecord> device = Timeline(Record(2027, 12, 20, 0, 0, 0), 1'500);
    const std::string archive = Path("Архив ОРБИ/котельная 3.dat");
    // The name the program derives from the archive's: ".dat" gives way to ".history.sqlite" in
    // the same folder. The tests never pass this path to the program, they look for it in its
    // messages and on disk.
    const std::string history = Path("Архив ОРБИ/котельная 3.history.sqlite");
};

TEST_F(CliHistoryTest, ImportsOldFilesAndPrintsTheRowsWithTheirYears) {
    // Changed on 5 January 2028 while its records begin on 20 December, so the December rows must
    // come out as 2027 and the January ones as 2028.
    const std::string bak = ArchiveFile("Архив ОРБИ/котельная 3.dat.20280105-080000.bak",
                                        {device.begin(), device.begin() + 800}, 2028, 1, 5);
    // Overlaps the first file by the records 700 to 799. Of its 800 records 100 are in the history
    // already, so 700 are added and the sum is 800 + 700 = 1500.
    const std::string copy =
        ArchiveFile("копия с ноутбука.dat", {device.begin() + 700, device.end()}, 2028, 1, 20);
    // Passed between the two good files, so that the run has to go on past a skipped file to reach
    // the last one.
    const std::string shortFile = Path("заметки.txt");
    WriteBytes(shortFile, Bytes(100, 'x'));

    const CliResult imported =
        RunCli(Args({"history", "import", "--into", archive, bak, shortFile, copy}));

    EXPECT_EQ(imported.exitCode, 3) << imported.err;  // a file was skipped
    // Each file with the period and years its records got, then the sum and
    // the files skipped.
    const auto period = [&](std::size_t first, std::size_t last) {
        // The period spans all the records of a file, also those not added: the second file's
        // starts at record 700 although its first new one is record 800.
        return ", записи с " + HistoryTimeKey(device[first]) + " по " +
               HistoryTimeKey(device[last]);
    };
    EXPECT_EQ(Lines(imported.out),
              (std::vector<std::string>{
                  bak + ": добавлено записей: 800 из 800" + period(0, 799),
                  shortFile + ": пропущен: не файл архива (100 байт, а не 8196)",
                  copy + ": добавлено записей: 700 из 800" + period(700, 1499),
                  "В историю " + history + " добавлено записей: 1500", "Пропущено файлов: 1"}));

    const CliResult table = RunCli(Args({"history", archive}));
    ASSERT_EQ(table.exitCode, 0) << table.err;
    const std::vector<std::string> rows = Lines(table.out);
    // One heading line and one row for each of the 1500 records: the overlapping records are not
    // printed twice.
    ASSERT_EQ(rows.size(), 1u + device.size());
    EXPECT_EQ(rows[0], "время                D0 D1 D7");
    // Two blanks and three two-digit bytes parted by blanks take 10 characters, 11 with the
    // terminator, so 16 is enough.
    char bytes[16];
    std::snprintf(bytes, sizeof bytes, "  %02X %02X %02X", device[0].data0, device[0].data1,
                  device[0].data7);
    EXPECT_EQ(rows[1], "00:00:00 20.12.2027" + std::string(bytes));
    EXPECT_THAT(rows.back(), ::testing::StartsWith(HistoryTimeKey(device.back())));

    // New Year's week, as CSV; the name without ".dat" names the same file.
    const CliResult week = RunCli(Args({"history", "--from", "30.12.2027", "--to=02.01.2028",
                                        "--csv", Path("Архив ОРБИ/котельная 3")}));
    ASSERT_EQ(week.exitCode, 0) << week.err;
    const std::vector<std::string> csv = Lines(week.out);
    // Both end dates are included: 30 and 31 December, 1 and 2 January, with 48 half-hourly rows a
    // day, make 192 rows under the heading.
    ASSERT_EQ(csv.size(), 1u + 4 * 48);
    EXPECT_EQ(csv[0], "time,Data0,Data1,Data7");
    EXPECT_THAT(csv[1], ::testing::StartsWith("2027-12-30 00:00:"));
    EXPECT_THAT(csv.back(), ::testing::StartsWith("2028-01-02 23:30:"));
}

// A history is kept beside its archive file: an import into one that is
// not there (or is no file) is refused, and no lone history is made.
TEST_F(CliHistoryTest, AnImportIntoAMissingArchiveFileIsRefused) {
    // A sound file to add, so that the missing target is the one reason left for the refusal.
    const std::string copy =
        ArchiveFile("копия.dat", {device.begin(), device.begin() + 10}, 2028, 1, 5);
    const std::string missing = Path("Архив ОРБИ/нет такого.dat");

    const CliResult result = RunCli(Args({"history", "import", "--into", missing, copy}));

    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err,
                ::testing::StartsWith("orbi3-cli: история не обновлена: Файл архива не удается "
                                      "открыть: " +
                                      missing + ": файл не существует"));
    EXPECT_THAT(result.err, HasSubstr("; создайте его: orbi3-cli create "));
    // Opening a database for writing can create it, so the refusal has to come before the history
    // is opened.
    EXPECT_FALSE(fs::exists(PathFromUtf8(Path("Архив ОРБИ/нет такого.history.sqlite"))));

    // The path exists here and even ends in ".dat", so a mere check for existence would let it
    // through.
    fs::create_directories(folder / "папка.dat");
    const CliResult folderAsArchive =
        RunCli(Args({"history", "import", "--into", Path("папка.dat"), copy}));
    EXPECT_EQ(folderAsArchive.exitCode, 3);
    EXPECT_THAT(folderAsArchive.err, HasSubstr("это папка, а не файл"));
}

// A file whose date of last change is after today is named with a warning
// on standard error, and still goes in.
TEST_F(CliHistoryTest, AFileChangedInTheFutureIsWarnedAbout) {
    const std::string copy =
        ArchiveFile("копия.dat", {device.begin(), device.begin() + 10}, 2100, 1, 5);

    const CliResult result = RunCli(Args({"history", "import", "--into", archive, copy}));

    // The warning leaves the exit code at 0, unlike a skipped file, which makes it 3.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "внимание: " + copy +
                              ": дата изменения файла 05.01.2100 позже сегодняшней: годы его "
                              "записей могут быть неверны\n");
    EXPECT_THAT(result.out, HasSubstr(copy + ": добавлено записей: 10 из 10, записи с "));
}

// The fixture's archive exists but its history does not. The exit code is 3, as for other file
// errors, and not the 2 of a wrong command line.
TEST_F(CliHistoryTest, AFileWithoutHistoryIsAFileError) {
    const CliResult result = RunCli(Args({"history", archive}));

    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "orbi3-cli: файла истории " + history + " нет\n");
}

TEST_F(CliHistoryTest, ARefusedHistoryIsNamedAndLeftAsItWas) {
    // An SQLite file starts with a fixed header, which a page of 'x' lacks, so this can't be
    // opened as a database.
    WriteBytes(history, Bytes(4096, 'x'));
    const std::string copy =
        ArchiveFile("копия.dat", {device.begin(), device.begin() + 10}, 2028, 1, 5);

    const CliResult result = RunCli(Args({"history", "import", "--into", archive, copy}));

    // Said once, first, and no file counted as added.
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err, "история не обновлена: файл " + history +
                              " не является файлом истории: это не база данных SQLite\n");
    // The copy is not counted as skipped: the fault lies in the history and not in the file
    // offered to it.
    EXPECT_EQ(result.out, "Пропущено файлов: 0\n");
    // Compared byte for byte: a refused file must be neither repaired nor replaced by a new
    // history.
    EXPECT_EQ(ReadBytes(history), Bytes(4096, 'x'));
    const CliResult table = RunCli(Args({"history", archive}));
    EXPECT_EQ(table.exitCode, 3);
    EXPECT_THAT(table.err, HasSubstr("это не база данных SQLite"));
}

// One wrong command line. The args follow "history"; the message is the text between the
// "orbi3-cli: " prefix and the line end, both added by the test. The name becomes part of the
// test's name, so it must be unique in the table and made of letters and digits.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

// GoogleTest finds this by the type of the parameter; without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class CliHistoryUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliHistoryUsage, IsRefusedWithTheUsage) {
    QStringList args = {"history"};
    for (const std::string& arg : GetParam().args) args << QString::fromStdString(arg);

    const CliResult result = RunCli(args);

    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    // The line end belongs to the match, so a message that goes on after the expected words fails.
    EXPECT_THAT(result.err, HasSubstr(std::string("orbi3-cli: ") + GetParam().message + "\n"));
    EXPECT_THAT(result.err, HasSubstr("вызов: orbi3-cli history"));
}

// The file names need not exist, as these command lines are to be refused for their form with exit
// code 2. 29.02.2027 is well formed but 2027 is no leap year; 1.3.26 lacks the full digits; a
// trailing --from has no value after it.
INSTANTIATE_TEST_SUITE_P(
    Table, CliHistoryUsage,
    ::testing::Values(
        UsageCase{"NoFile", {}, "не указан FILE"},
        UsageCase{"TwoFiles", {"a.dat", "b.dat"}, "лишний аргумент b.dat"},
        UsageCase{"NoCalendarDate",
                  {"--from", "29.02.2027", "a.dat"},
                  "--from должен быть датой ДД.ММ.ГГГГ, а не '29.02.2027'"},
        UsageCase{"ShortYear",
                  {"--to=1.3.26", "a.dat"},
                  "--to должен быть датой ДД.ММ.ГГГГ, а не '1.3.26'"},
        UsageCase{"FromAfterTo",
                  {"--from", "02.01.2026", "--to", "01.01.2026", "a.dat"},
                  "--from не может быть позже --to"},
        UsageCase{"DateMissing", {"a.dat", "--from"}, "параметру --from нужно значение"},
        UsageCase{"UnknownOption", {"--year", "2026", "a.dat"}, "неизвестный параметр --year"},
        UsageCase{"ImportWithoutInto", {"import", "a.dat"}, "не указан --into ARCHIVE"},
        UsageCase{"ImportWithoutFiles",
                  {"import", "--into", "a.dat"},
                  "не указаны файлы для добавления"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- passport

TEST_F(CliHistoryTest, APassportIsSetPartByPartAndPrinted) {
    history_test::WriteBytes(PathFromUtf8(archive), FileOf(RingOf(device)));
    const CliResult none = RunCli(Args({"history", "passport", archive}));
    // No history yet: told as for the rows.
    EXPECT_EQ(none.exitCode, 3);

    // Mixes the accepted spellings: a value after a blank or after "=", --data0 as well as
    // --data1-name for a channel's name, and a decimal comma in the scale.
    const CliResult set = RunCli(Args({"history", "passport", archive, "--site", "Котельная 3",
                                       "--device=3", "--data0", "Температура, °C", "--data0-scale",
                                       "0,5", "--data1-name", "Состояние", "--data1-form", "hex"}));
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // Parts not given are filled in or left out: Data0 got no form and is shown as decimal, Data1
    // got no scale and none is printed.
    EXPECT_EQ(set.out, "Паспорт устройства записан в историю " + history +
                           "\n"
                           "Объект: Котельная 3\n"
                           "Устройство: № 3\n"
                           "Data0: Температура, °C; десятичное число, множитель 0,5\n"
                           "Data1: Состояние; шестнадцатеричное число\n");

    // One part changed, the rest kept.
    ASSERT_EQ(RunCli(Args({"history", "passport", archive, "--site=Котельная 4"})).exitCode, 0);
    // With no part to set the command prints the passport alone, without the line that says it was
    // written.
    const CliResult shown = RunCli(Args({"history", "passport", archive}));
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out,
              "Объект: Котельная 4\n"
              "Устройство: № 3\n"
              "Data0: Температура, °C; десятичное число, множитель 0,5\n"
              "Data1: Состояние; шестнадцатеричное число\n");

    // The history's CSV keeps its bytes and adds the values as the passport
    // writes them.
    ASSERT_EQ(RunCli(Args({"history", "import", "--into", archive,
                           ArchiveFile("копия.dat", device, 2028, 1, 10)}))
                  .exitCode,
              0);
    const CliResult csv = RunCli(Args({"history", "--csv", archive}));
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    // The names from the passport follow the byte columns in quotes; unquoted, the comma in the
    // first name would split it into two columns.
    EXPECT_EQ(Lines(csv.out).front(), "time,Data0,Data1,Data7,\"Температура, °C\",\"Состояние\"");

    const CliResult cleared = RunCli(Args({"history", "passport", archive, "--clear"}));
    EXPECT_EQ(cleared.exitCode, 0);
    EXPECT_THAT(cleared.out, HasSubstr("Паспорт устройства не задан.\n"));
}

TEST_F(CliHistoryTest, APassportOfNoArchiveFileMakesNoHistory) {
    // The fixture has made the archive, so it has to be taken away for this case.
    fs::remove(PathFromUtf8(archive));
    const CliResult result = RunCli(Args({"history", "passport", archive, "--site", "Котельная"}));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.err, "orbi3-cli: паспорт не записан: файла архива " + archive + " нет\n");
    EXPECT_FALSE(fs::exists(PathFromUtf8(history)));
}

// The counterpart of UsageCase for "history passport": its args come after both words, and the
// name again serves as part of the test's name.
struct PassportUsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* message;
};

void PrintTo(const PassportUsageCase& c, std::ostream* os) { *os << c.name; }

class CliPassportUsage : public ::testing::TestWithParam<PassportUsageCase> {};

TEST_P(CliPassportUsage, IsRefusedWithTheUsage) {
    QStringList args = {"history", "passport"};
    for (const std::string& arg : GetParam().args) args << QString::fromStdString(arg);
    const CliResult result = RunCli(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_THAT(result.err, HasSubstr(std::string("orbi3-cli: ") + GetParam().message + "\n"));
    EXPECT_THAT(result.err, HasSubstr("orbi3-cli history passport FILE"));
}

// Values just past what is accepted: device 32 where 31 is the last, and a scale of 0 where it
// must be positive. --data2 is refused as an unknown option, not as a bad value.
INSTANTIATE_TEST_SUITE_P(
    Table, CliPassportUsage,
    ::testing::Values(
        PassportUsageCase{"NoFile", {"--site", "Котельная"}, "не указан FILE"},
        PassportUsageCase{"DeviceOutOfRange",
                          {"--device", "32", "a.dat"},
                          "--device должен быть числом от 1 до 31 (0 — не задан), а не '32'"},
        PassportUsageCase{"ScaleNotANumber",
                          {"--data1-scale", "половина", "a.dat"},
                          "--data1-scale должен быть положительным числом, а не 'половина'"},
        PassportUsageCase{"ZeroScale",
                          {"--data0-scale=0", "a.dat"},
                          "--data0-scale должен быть положительным числом, а не '0'"},
        PassportUsageCase{"UnknownForm",
                          {"--data0-form", "oct", "a.dat"},
                          "--data0-form должен быть dec или hex, а не 'oct'"},
        PassportUsageCase{
            "NoThirdChannel", {"--data2", "x", "a.dat"}, "неизвестный параметр --data2"},
        PassportUsageCase{"ValueMissing", {"a.dat", "--site"}, "параметру --site нужно значение"}),
    [](const auto& info) { return std::string(info.param.name); });

// `history check` tells a sound history from a damaged one and changes
// neither.
TEST_F(CliHistoryTest, CheckTellsASoundHistoryFromADamagedOneAndChangesNothing) {
    const std::string copy = ArchiveFile("копия.dat", device, 2028, 1, 20);
    ASSERT_EQ(RunCli(Args({"history", "import", "--into", archive, copy})).exitCode, 0);
    // Taken after the import, as the reference for both halves: the check must leave the sound
    // file equal to it, and the damaged one is made from it.
    const Bytes sound = history_test::ReadBytes(PathFromUtf8(history));

    const CliResult fine = RunCli(Args({"history", "check", archive}));
    EXPECT_EQ(fine.exitCode, 0) << fine.err;
    EXPECT_THAT(fine.out, HasSubstr("в порядке"));
    EXPECT_EQ(history_test::ReadBytes(PathFromUtf8(history)), sound);

    Bytes damaged = sound;
    // Offset 12288, the start of the fourth page if pages are 4096 bytes. The first page is no
    // good for this, since the file header comes before its b-tree header.
    const std::size_t page = 3 * 4096;
    // Makes sure the bytes changed below lie within the file: the last is at most page + 12 + 5.
    ASSERT_GT(damaged.size(), page + 32);
    // The b-tree header is 8 bytes long on leaf pages, whose type byte is 0x0A or 0x0D, and 12 on
    // interior ones. The cell pointers come right after it.
    const std::size_t header = damaged[page] == 0x0A || damaged[page] == 0x0D ? 8 : 12;
    // Six bytes are three cell pointers of two bytes each. XOR with a value other than zero is
    // sure to change every one of them.
    for (std::size_t i = 0; i < 6; ++i) damaged[page + header + i] ^= 0x5A;
    history_test::WriteBytes(PathFromUtf8(history), damaged);

    const CliResult found = RunCli(Args({"history", "check", archive}));
    EXPECT_EQ(found.exitCode, 3);
    EXPECT_THAT(found.out, HasSubstr("поврежден"));
    EXPECT_THAT(found.out, HasSubstr("history import"));
    // The check reports the damage and does not repair it, so the damaged bytes must still be
    // there.
    EXPECT_EQ(history_test::ReadBytes(PathFromUtf8(history)), damaged);
}

// `restore --force` from the copy a read of another device kept undoes the
// read wholly: the file and what the read brought into the history.
TEST_F(CliHistoryTest, RestoreFromTheCopyOfAReadTakesThatReadOutOfTheHistory) {
    // The two devices' records differ in number, 600 and 300, so the count in the output tells
    // whose were taken out.
    const std::vector<HistoryRecord> own(device.begin(), device.begin() + 600);
    const std::vector<HistoryRecord> other = Timeline(Record(2028, 1, 2, 0, 10, 0), 300);
    const std::string copy = archive + ".20280110-090000.bak";
    history_test::WriteBytes(PathFromUtf8(copy), FileOf(RingOf(own)));
    // The state after device 2 was read over device 1's file: the archive holds the new records
    // and the copy the old ones.
    history_test::WriteBytes(PathFromUtf8(archive), FileOf(RingOf(other)));
    // Device 1's read goes in first and names no copy, so the restore has to leave it alone.
    ASSERT_TRUE(AddReadToHistory(PathFromUtf8(archive), RingOf(own), {"/dev/ttyUSB0", 1, "9600"},
                                 history_test::Moment(2028, 1, 3))
                    .updated);
    // This read carries the path of the copy, which ties it to the file restored below.
    ASSERT_TRUE(AddReadToHistory(PathFromUtf8(archive), RingOf(other),
                                 {"/dev/ttyUSB0", 2, "9600", PathFromUtf8(copy)},
                                 history_test::Moment(2028, 1, 10, 9, 0))
                    .updated);

    // Only the copy is named; the program has to find the archive, and from it the history, by the
    // copy's name.
    const CliResult restored = RunCli(Args({"restore", "--force", copy}));

    EXPECT_EQ(restored.exitCode, 0) << restored.err;
    EXPECT_THAT(restored.out, HasSubstr("; из истории убрано записей: 300"));
    auto opened = HistoryStore::Open(PathFromUtf8(history), HistoryAccess::Look);
    ASSERT_TRUE(opened);
    // Equality with device 1's records shows that all 300 of the other read are gone and none of
    // the 600 went with them.
    EXPECT_EQ(opened.value->AllRecords().value, own);
    EXPECT_EQ(opened.value->Reads().value.size(), 1u);
}

TEST(CliHistoryHelp, TellsWhereTheHistoryIs) {
    const CliResult help = RunCli(Args({"history", "--help"}));
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.out, HasSubstr(".history.sqlite"));
    EXPECT_THAT(help.out, HasSubstr("history import --into ARCHIVE FILE..."));
    EXPECT_THAT(help.out, HasSubstr("history check FILE"));

    const CliResult overview = RunCli(Args({"--help"}));
    EXPECT_THAT(overview.out, HasSubstr("  history  "));
}

// ---------------------------------------------------------------- killed while adding

// strace delivers SIGKILL to the import at the Nth call of one of the calls
// with which SQLite changes the files (its writes, its flushes to disk, the
// removal of its journal that commits), N = 1, 2, ... until the import runs
// through: every moment of the update.
constexpr const char* kStrace = "/usr/bin/strace";

// Finding strace is not enough, as the system may forbid tracing. A harmless traced run of "true"
// tells whether it works here.
bool StraceCanKill() {
    if (::access(kStrace, X_OK) != 0) return false;
    const CliResult probe = RunCli({"-qq", "-o", "/dev/null", "true"}, kStrace);
    return probe.exitCode == 0;
}

// Counts through the real program, so after a kill this also shows that the history can still be
// read. The heading line is taken off; a run that prints nothing gives -1 and a failed
// expectation.
int RowsOf(const std::string& archive) {
    const CliResult result = RunCli(Args({"history", "--csv", archive}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return static_cast<int>(Lines(result.out).size()) - 1;
}

// Kills the second import at each call in turn. The first file gives 500 records; the second holds
// records 480 to 1499, 20 of them known, so it adds 1000. After a kill the history must have 500
// rows or 1500, and nothing between.
TEST_F(CliHistoryTest, AnImportKilledAtAnyMomentAddsAllOrNothingAndTheNextAddsTheRest) {
    if (!StraceCanKill()) GTEST_SKIP() << "strace is missing or may not trace here";
    const std::string first =
        ArchiveFile("первое.dat", {device.begin(), device.begin() + 500}, 2027, 12, 31);
    const std::string second =
        ArchiveFile("второе.dat", {device.begin() + 480, device.begin() + 1'500}, 2028, 1, 21);
    ASSERT_EQ(RunCli(Args({"history", "import", "--into", archive, first})).exitCode, 0);
    const Bytes before = ReadBytes(history);
    // SQLite's rollback journal. It is removed whenever the old history is put back, since a
    // journal left from the last kill could be rolled back into the fresh copy.
    const std::string journal = history + "-journal";

    int kills = 0;
    int midUpdate = 0;
    for (const char* call : {"pwrite64", "fdatasync", "unlink"}) {
        // Has no upper limit of its own: it ends when a run is not killed, or at the assertion on
        // n below.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(call) + " #" + std::to_string(n));
            // Each run starts from the history of the first import alone.
            WriteBytes(history, before);
            ::unlink(journal.c_str());
            // Tracing is limited to the call under test, and "when" picks its nth occurrence, so n
            // = 3 lets two calls pass and kills at the third. With -f the calls of other threads
            // and children are covered too.
            const CliResult killed = RunCli(
                QStringList{
                    "-f", "-qq", "-o", "/dev/null",
                    // LeakSanitizer cannot work under ptrace: a run that is not
                    // killed would end in its fatal error instead of its exit code.
                    "-E", "ASAN_OPTIONS=detect_leaks=0", "-e", QString("trace=%1").arg(call), "-e",
                    QString("inject=%1:signal=SIGKILL:when=%2").arg(call).arg(n), ORBI3_CLI_PATH} +
                    Args({"history", "import", "--into", archive, second}),
                kStrace);
            // strace ends by the signal that ended the program it traced, so a kill shows up here
            // as a negative exit code and a run to the end as the import's own.
            if (killed.exitCode >= 0) {
                // Not killed: this call comes fewer than n times.
                EXPECT_EQ(killed.exitCode, 0) << killed.err;
                break;
            }
            ++kills;
            // A journal left beside it: killed in the middle of the update.
            if (::access(journal.c_str(), F_OK) == 0) ++midUpdate;
            // Counted before the import is repeated, as that one fills up whatever is missing.
            const int rows = RowsOf(archive);
            EXPECT_TRUE(rows == 500 || rows == 1'500) << rows;

            // Repeating the import must end at 1500 rows from either state: it adds 1000 to a
            // history of 500 and nothing to a full one.
            const CliResult next = RunCli(Args({"history", "import", "--into", archive, second}));
            EXPECT_EQ(next.exitCode, 0) << next.err;
            EXPECT_EQ(RowsOf(archive), 1'500);
            ASSERT_LT(n, 200) << "the import never ran through";
        }
    }
    // Without these two checks the test could pass without testing anything: if no signal were
    // delivered, each call's loop would end at n = 1 with no kill.
    EXPECT_GT(kills, 5);
    EXPECT_GT(midUpdate, 0);
}

}  // namespace
