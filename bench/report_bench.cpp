// orbi3-report-bench: how long the period report takes from a history of
// 100,000 records on disk (five to six years at one record every half
// hour) to its PDF and its spreadsheet file on disk, as `orbi3-cli report`
// makes them: the history opened, the period's records read, the summary,
// the layout and the drawing, the files written. For a month of about 1,500
// records and a year of about 17,500. On Qt's offscreen platform unless
// QT_QPA_PLATFORM says otherwise.
//
//   orbi3-report-bench [RUNS]   (default 10)
//
// Targets: a month under 1 s, a year under 3 s. The first report also pays
// for what Qt sets up once (fonts) and is shown apart.
#include <time.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "archive/history_dates.h"
#include "archive/history_store.h"
#include "archive/period_report_sheet.h"
#include "archive/period_summary.h"
#include "platform/utf8_path.h"
#include "report/synthetic_history.h"
#include "ui/report/period_report.h"

namespace {

// Processor time of the whole process: on a machine busy with other work
// the wall time says more about the machine than the report.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

constexpr std::size_t kHistoryRecords = 100'000;

struct Case {
    const char* name;
    HistoryDate from;
    HistoryDate to;
    double targetMs;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 10;

    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral("отчет.pdf")).toStdString();
    const std::string tablePath = dir.filePath(QStringLiteral("отчет.csv")).toStdString();
    const std::string historyPath =
        dir.filePath(QStringLiteral("котельная 3.history.sqlite")).toStdString();
    const ReportSource source{"/home/user/котельная 3.dat", historyPath, "15.04.2026 10:42"};
    // A few silent days, so that the gaps are drawn too.
    const auto silent = [](const HistoryDate& d) { return d.day == 13 && d.month % 2 == 0; };

    // Whole days up to the end of 2026, the silent ones left out, from the
    // first day that makes 100,000 records at least.
    const HistoryDate lastDay{2026, 12, 31};
    HistoryDate firstDay =
        DateOfDayNumber(DayNumber(lastDay) - static_cast<long>(kHistoryRecords / 48) + 1);
    std::vector<HistoryRecord> all = HalfHourlyHistory(firstDay, lastDay, silent);
    while (all.size() < kHistoryRecords) {
        firstDay = DateOfDayNumber(DayNumber(firstDay) - 1);
        all = HalfHourlyHistory(firstDay, lastDay, silent);
    }
    {
        QElapsedTimer timer;
        timer.start();
        auto store = HistoryStore::Open(PathFromUtf8(historyPath), HistoryAccess::Add);
        if (!store || !store.value->Merge(all, {})) {
            std::fprintf(stderr, "the history could not be built\n");
            return 1;
        }
        std::printf("history of %zu records, %s to %s, built in %.0f ms\n", all.size(),
                    DateSpanText({firstDay, firstDay}).c_str(),
                    DateSpanText({lastDay, lastDay}).c_str(),
                    static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    all.clear();

    std::printf(
        "period report from the history to PDF and spreadsheet file\n"
        "(%s platform, %d runs)                             wall      cpu     size\n",
        qPrintable(QGuiApplication::platformName()), runs);
    for (const Case& c : {Case{"month", {2026, 3, 1}, {2026, 3, 31}, 1000},
                          Case{"year", {2026, 1, 1}, {2026, 12, 31}, 3000}}) {
        std::vector<double> times;
        std::vector<double> cpu;
        std::size_t records = 0;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = CpuMs();
            auto store = HistoryStore::Open(PathFromUtf8(historyPath), HistoryAccess::Look);
            if (!store) {
                std::fprintf(stderr, "the history could not be opened\n");
                return 1;
            }
            const auto period = store.value->Records(c.from, c.to);
            if (!period) {
                std::fprintf(stderr, "the history could not be read\n");
                return 1;
            }
            records = period.value.size();
            const PeriodSummary summary = SummarizePeriod(period.value, c.from, c.to);
            if (!WritePeriodReportPdf(summary, source, path) ||
                !WritePeriodReportSpreadsheet(summary, source, tablePath)) {
                std::fprintf(stderr, "the report could not be written\n");
                return 1;
            }
            times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            cpu.push_back(CpuMs() - cpuStart);
        }
        const double size = static_cast<double>(QFileInfo(QString::fromStdString(path)).size());
        const double first = times.front();
        const double firstCpu = cpu.front();
        times.erase(times.begin());
        cpu.erase(cpu.begin());
        std::sort(times.begin(), times.end());
        std::sort(cpu.begin(), cpu.end());
        const double worst = std::max(first, times.back());
        std::printf("  %-5s %6zu records, first                 %7.1f  %7.1f ms\n", c.name, records,
                    first, firstCpu);
        std::printf("  %-5s median of the others                %7.1f  %7.1f ms %5.0f KB\n", c.name,
                    times[times.size() / 2], cpu[cpu.size() / 2], size / 1024);
        std::printf("  %-5s worst wall %.1f ms; target < %.0f ms: %s\n", c.name, worst, c.targetMs,
                    worst < c.targetMs ? "met" : "missed (see cpu on a busy machine)");
    }
    return 0;
}
