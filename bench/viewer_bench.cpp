// orbi3-viewer-bench: how long the archive viewer takes to open on a full
// archive file in the running program (its main window up), from the
// user's choice of the file to the painted window: loading, the walk and
// summary, the table model, both charts and a whole paint. On Qt's
// offscreen platform unless QT_QPA_PLATFORM says otherwise.
//
//   orbi3-viewer-bench [RUNS]   (default 20)
//
// Target: every opening under 100 ms. The first one also pays for what Qt
// sets up once (fonts, styles) and is shown apart.
#include <time.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "archive/archive_file.h"
#include "archive/archive_format.h"
#include "platform/clock.h"
#include "platform/port_list.h"
#include "platform/utf8_path.h"
#include "support/fixed_port_list.h"
#include "support/scripted.h"
#include "support/virtual_clock.h"
#include "ui/form1.h"
#include "ui/startup.h"
#include "ui/viewer.h"

namespace {

constexpr double kTargetMs = 100;

// Processor time of the whole process: on a machine busy with other work
// the wall time of one opening says more about the machine than the viewer.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// A full ring as a first complete read leaves it: records a quarter of an
// hour apart, end markers in slots 0 to 3.
std::vector<std::uint8_t> FullArchive() {
    ArchiveImage image;
    for (int p = 0; p < kRingSlots; ++p) {
        const int minutes = 30 * 1440 - p * 15;
        ArchiveRecord& record = image.Ring[static_cast<std::size_t>(kRingSlots - 1 - p)];
        record = {static_cast<std::uint8_t>(p % 200),
                  static_cast<std::uint8_t>(p / 4),
                  0,
                  static_cast<std::uint8_t>(minutes % 60),
                  static_cast<std::uint8_t>(minutes / 60 % 24),
                  static_cast<std::uint8_t>(minutes / 1440),
                  6,
                  static_cast<std::uint8_t>(p)};
        if (p >= kRingSlots - kEndMarkerCount) record.Data0 = 0xFF;
    }
    image.NextWriteOffset = 0;
    const auto bytes = image.Bytes();
    return {bytes.begin(), bytes.end()};
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform remarks on every window raised; only the
    // figures matter here.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;

    QTemporaryDir dir;
    const std::string path = dir.filePath("arch.dat").toStdString();
    {
        const auto bytes = FullArchive();
        std::ofstream out(PathFromUtf8(path), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }

    ScriptedMessageBoxes messages;
    ScriptedFileDialog dialog;
    FixedPortList ports;
    VirtualClock clock;
    UiServices services{messages, dialog, ports, clock};
    CreateForms(services);
    Form1->show();
    QApplication::processEvents();

    std::vector<double> times;
    std::vector<double> cpu;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const double cpuStart = CpuMs();
        TFormViewer* viewer =
            TFormViewer::Open(path, {messages, dialog, SystemFileSystem()}, Form1);
        // Layout happens in the event loop; the paint is forced, whole, so
        // that it is counted even where the platform would defer it.
        QApplication::processEvents();
        viewer->repaint();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        cpu.push_back(CpuMs() - cpuStart);
        if (viewer == nullptr || viewer->Model().rowCount() != kRingSlots) {
            std::fprintf(stderr, "the viewer did not open the archive\n");
            return 1;
        }
        viewer->close();
        QApplication::processEvents();
    }
    DestroyForms();

    const auto median = [](std::vector<double> values) {
        values.erase(values.begin());
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    const double worst = *std::max_element(times.begin(), times.end());
    std::printf("viewer open, full archive (%s platform, %d runs)   wall      cpu\n",
                qPrintable(QApplication::platformName()), runs);
    std::printf("  first                                           %7.1f  %7.1f ms\n",
                times.front(), cpu.front());
    std::printf("  median of the others                            %7.1f  %7.1f ms\n",
                median(times), median(cpu));
    std::printf("  worst wall %.1f ms; target < %.0f ms: %s\n", worst, kTargetMs,
                worst < kTargetMs ? "met" : "missed (see cpu on a busy machine)");
    return 0;
}
