/*
 * Makes the report for a period of archive history and writes it as a PDF, a table or both.
 * RunReport fills a ReportInput through one of two loaders, the local history's or the server's,
 * chosen by whether a server is named; each loader prints its own error and returns an exit code.
 * The records are summarized once, and that summary feeds the printed line, the PDF and the table,
 * so the three agree. A failed load ends the run before any output, while a failure of one output
 * file does not keep the other from being tried.
 */
#include "report_command.h"

#include <cstdio>
#include <filesystem>
#include <optional>

#include "archive/file_error_text.h"
#include "archive/history_dates.h"
#include "archive/history_passport.h"
#include "archive/history_store.h"
#include "archive/history_update.h"
#include "archive/period_report_sheet.h"
#include "cli/console_output.h"
#include "cli_commands.h"
#include "history_commands.h"
#include "platform/clock.h"
#include "platform/utf8_path.h"
#include "report_pdf.h"
#include "server_history/server_history.h"

namespace cli {

namespace {

// "15.04.2026 10:42", as the report says when it was made.
std::string MadeAtText(const LocalDateTime& now) {
    // The text takes 16 characters and the terminator with a four-digit year; a longer one would
    // be cut by snprintf, not run past the buffer.
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", now.day, now.month, now.year,
                  now.hour, now.minute);
    return text;
}

// The absolute path for messages, so that the user sees where a relative name led. When it cannot
// be worked out, the name is told as it was given.
std::string FullName(const std::string& file) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(PathFromUtf8(file), error);
    return error ? file : Utf8Of(full);
}

// "Отчет за период 01.03.2026–31.03.2026: записей 1488, дней с записями 30
// из 31"
std::string PeriodLine(const PeriodSummary& summary) {
    std::string line = ReportTitle(summary) + ": ";
    // A period without records is a result, not an error: RunReport still writes the files after
    // this line and its exit code stays kExitOk.
    if (summary.records == 0) return line + "записей нет";
    return line + "записей " + std::to_string(summary.records) + ", дней с записями " +
           std::to_string(summary.daysWithRecords) + " из " + std::to_string(summary.DayCount());
}

// What a report is made of: the period's records and where they came from.
struct ReportInput {
    std::vector<HistoryRecord> records;
    // The archive's path for a local report, or the site and device number for one from the
    // server.
    std::string sourceName;
    std::string historyName;
    // Empty when the history has no first record, or when the server's list has no entry with a
    // first record for the device.
    std::optional<HistoryDate> historyStart;
    // This and otherDevices are filled only by LoadLocalRecords; a report from the server leaves
    // both at their defaults.
    HistoryPassport passport;
    std::string otherDevices;  // that the history holds another device's records too
};

// The period's records from the archive file's history; kExitOk, or the
// exit code after saying why there are none.
int LoadLocalRecords(const ReportOptions& options, ReportInput* input) {
    // The archive's name serves here to find its history and to name the source; the records come
    // from the history.
    const std::optional<std::filesystem::path> archive = ArchivePathOf(options.file);
    if (!archive) {
        Print(stderr, "orbi3-cli: %s: Неверно задано имя файла\n", options.file.c_str());
        return ExitCodeOf(ArchiveOutcome::OpenFailed);
    }
    const std::filesystem::path historyFile = HistoryPathFor(*archive);
    auto opened = HistoryStore::Open(historyFile, HistoryAccess::Look);
    if (!opened) {
        Print(stderr, "orbi3-cli: отчет не составлен: %s\n",
              HistoryFailureText(*opened.failure).c_str());
        return ExitCodeOf(ArchiveOutcome::OpenFailed);
    }
    // Only the records are limited to the period. The span is asked for the whole history, since
    // its first day may lie well before options.from.
    HistoryResult<std::vector<HistoryRecord>> records =
        opened.value->Records(options.from, options.to);
    const HistoryResult<HistorySpan> span = opened.value->Span();
    const HistoryResult<HistoryPassport> passport = opened.value->Passport();
    // Pointers to the three results above, which outlive the loop. They are checked in this order
    // and the first failure found is the one told.
    const std::initializer_list<const std::optional<HistoryFailure>*> failures = {
        &records.failure, &span.failure, &passport.failure};
    for (const std::optional<HistoryFailure>* failure : failures) {
        if (*failure) {
            Print(stderr, "orbi3-cli: отчет не составлен: %s\n",
                  HistoryFailureText(**failure).c_str());
            return ExitCodeOf(ArchiveOutcome::Damaged);
        }
    }
    // Input is filled only after all three checks, so a failed load leaves it as it was. The
    // records are moved since `records` is not used again.
    input->records = std::move(records.value);
    input->sourceName = Utf8Of(*archive);
    input->historyName = Utf8Of(historyFile);
    if (span.value.first) input->historyStart = DateOf(*span.value.first);
    input->passport = passport.value;
    // The note on other devices is optional: if the devices cannot be read, the report is still
    // made, only without it.
    if (const HistoryResult<HistoryDevices> devices = opened.value->Devices()) {
        input->otherDevices = OtherDevicesText(devices.value);
    }
    return kExitOk;
}

// The same from the shared history: the device's records there, and its
// first record as the history's start.
int LoadServerRecordsFor(const ReportOptions& options, ReportInput* input) {
    const ServerDevice device{options.site, options.device};
    auto records = LoadServerRecords(options.server, device, options.from, options.to);
    // The devices are asked for only once the records have come. Otherwise an empty result of the
    // same type stands in, so that both branches agree; decltype names that type without making a
    // call.
    auto devices = records ? LoadServerDevices(options.server) : decltype(LoadServerDevices(""))();
    if (!records || !devices) {
        // The failure told is that of the request that failed: the records' if they did not come,
        // else the devices'.
        const auto& failed = records ? devices.fault : records.fault;
        const auto& detail = records ? devices.detail : records.detail;
        const int version = records ? devices.schemaVersion : records.schemaVersion;
        Print(stderr, "orbi3-cli: отчет не составлен: %s\n",
              ServerFailureText(failed, detail, version).c_str());
        return kExitExchange;
    }
    input->records = std::move(records.value);
    input->sourceName = options.site + ", устройство " + std::to_string(options.device);
    input->historyName = "сервер истории";
    for (const ServerDeviceSpan& span : devices.value) {
        // Site and number must both match, as two sites may each have a device 1. With no match
        // the start stays empty and the report is still made.
        if (span.device.site == device.site && span.device.device == device.device && span.first) {
            input->historyStart = DateOf(*span.first);
        }
    }
    return kExitOk;
}

}  // namespace

std::string ReportUsageText() {
    return "вызов: orbi3-cli report --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ [--pdf OUT.pdf]\n"
           "                        [--table OUT.csv] FILE\n"
           "       orbi3-cli report --server CONNINFO --site NAME --device N --from ДД.ММ.ГГГГ\n"
           "                        --to ДД.ММ.ГГГГ [--pdf OUT.pdf] [--table OUT.csv]\n";
}

std::string ReportHelpText() {
    // The raw string opens with a line break, which puts a blank line between the usage and the
    // help.
    return ReportUsageText() +
           R"(
Составляет отчет за период по истории файла архива FILE (см. history): из
какого файла и истории он взят, период, число записей, дни с записями и дни
без записей (списком), первая и последняя запись, таблица по дням (дата,
число записей, наименьшие и наибольшие Data0 и Data1). Период без записей
дает отчет, в котором так и сказано (код 0).

Днем без записей считается только прошедший день после первой записи
истории; дни до нее названы «до начала истории», дни после сегодняшнего —
«ещё не наступили», сегодняшний — «текущий день». День с записями неполный,
если их меньше половины медианы записей соседних дней с записями (до трех
дней с каждой стороны в пределах периода); первый день истории и сегодняшний
неполными не бывают. Паспорт устройства (history passport) дает отчету
объект, устройство, имена и единицы каналов и вид значений.

  --from ДД.ММ.ГГГГ   первый день периода (обязателен)
  --to ДД.ММ.ГГГГ     последний день периода включительно (обязателен)
  --pdf OUT.pdf       отчет для печати: PDF на листах A4 с графиком записей по
                      дням и нумерацией страниц. В Windows его составляет
                      оконная программа (Просмотр архива → Отчет за период…)
  --table OUT.csv     тот же отчет таблицей, как ее открывает программа
                      электронных таблиц двойным щелчком: UTF-8, ячейки через
                      ";", сначала сводка, затем таблица по дням

  --server CONNINFO --site NAME --device N
                      отчет по записям устройства на сервере истории (см.
                      history --help) вместо FILE

Нужен хотя бы один из --pdf и --table, можно оба. Файл отчета заменяется
целиком или остается как был. В стандартный вывод — строка о периоде и по
строке на каждый записанный файл (в Windows, направленные в файл, — с меткой
UTF-8 и строками через CR LF, для Блокнота).

Коды завершения: 0 успех, 2 ошибка в командной строке (в Windows также
--pdf), 3 истории нет, ее не удается открыть или прочитать, или файл отчета не
удается записать; 1 сервер истории недоступен.
)";
}

int RunReport(const ReportOptions& options, Clock& clock) {
    ReportInput input;
    const int loaded = options.server.empty() ? LoadLocalRecords(options, &input)
                                              : LoadServerRecordsFor(options, &input);
    if (loaded != kExitOk) return loaded;

    // The clock is read once, so that the time printed in the report and the day taken as today
    // cannot fall on two sides of midnight.
    const LocalDateTime now = clock.Now();
    PeriodBounds bounds;
    // These bounds let the summary tell days before the history began, and days still to come,
    // from days that truly lack records.
    bounds.historyStart = input.historyStart;
    bounds.today = HistoryDate{now.year, now.month, now.day};
    const PeriodSummary summary = SummarizePeriod(input.records, options.from, options.to, bounds);
    ReportSource source{input.sourceName, input.historyName, MadeAtText(now)};
    source.passport = input.passport;
    source.otherDevices = input.otherDevices;
    // Called before the first line is printed, since a mark for the reader of a redirected output
    // has to stand at its head.
    Console().MarkReadable(stdout);
    PrintLine(PeriodLine(summary));

    int exitCode = kExitOk;
    // A failure is kept in exitCode rather than returned, and a success never resets it: if the
    // PDF fails and the table is then written, the run still ends with the code for WriteFailed.
    const auto write = [&exitCode](const std::string& path, const std::string& content) {
        const std::string name = FullName(path);
        std::error_code error;
        if (!WriteReportFile(path, content, &error)) {
            // The report is written beside its name first, then renamed.
            Print(stderr, "orbi3-cli: отчет не записан в файл %s: %s\n", name.c_str(),
                  FileErrorReason(name, error, FileUse::NewBeside).c_str());
            exitCode = ExitCodeOf(ArchiveOutcome::WriteFailed);
            return;
        }
        PrintLine("Отчет записан в файл " + name);
    };
    if (!options.pdf.empty()) {
        std::string pdf;
        // The PDF is complete in memory before `write` is called, so a failed drawing leaves an
        // earlier file of that name untouched.
        if (DrawReportPdf(summary, source, &pdf)) {
            write(options.pdf, pdf);
        } else {
            Print(stderr, "orbi3-cli: PDF-отчет %s не удалось нарисовать\n",
                  FullName(options.pdf).c_str());
            exitCode = ExitCodeOf(ArchiveOutcome::WriteFailed);
        }
    }
    // Tried whatever became of the PDF, from the same summary and source.
    if (!options.table.empty()) write(options.table, PeriodReportSpreadsheet(summary, source));
    return exitCode;
}

}  // namespace cli
