// orbi3-report-bench: how long the period report takes from a history's
// records to its PDF on disk (the summary, the layout and the drawing, the
// file written), for a month of about 1,500 records and a year of about
// 17,500, at one record every half hour. On Qt's offscreen platform unless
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

#include "archive/period_summary.h"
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
    const ReportSource source{"/home/user/котельная 3.dat", "/home/user/котельная 3.history.sqlite",
                              "15.04.2026 10:42"};
    // A few silent days, so that the gaps are drawn too.
    const auto silent = [](const HistoryDate& d) { return d.day == 13 && d.month % 2 == 0; };

    std::printf("period report to PDF (%s platform, %d runs)      wall      cpu     size\n",
                qPrintable(QGuiApplication::platformName()), runs);
    for (const Case& c : {Case{"month", {2026, 3, 1}, {2026, 3, 31}, 1000},
                          Case{"year", {2026, 1, 1}, {2026, 12, 31}, 3000}}) {
        const std::vector<HistoryRecord> records = HalfHourlyHistory(c.from, c.to, silent);
        std::vector<double> times;
        std::vector<double> cpu;
        for (int run = 0; run < runs; ++run) {
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = CpuMs();
            const PeriodSummary summary = SummarizePeriod(records, c.from, c.to);
            if (!WritePeriodReportPdf(summary, source, path)) {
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
        std::printf("  %-5s %6zu records, first                 %7.1f  %7.1f ms\n", c.name,
                    records.size(), first, firstCpu);
        std::printf("  %-5s median of the others                %7.1f  %7.1f ms %5.0f KB\n", c.name,
                    times[times.size() / 2], cpu[cpu.size() / 2], size / 1024);
        std::printf("  %-5s worst wall %.1f ms; target < %.0f ms: %s\n", c.name, worst, c.targetMs,
                    worst < c.targetMs ? "met" : "missed (see cpu on a busy machine)");
    }
    return 0;
}
