// Renders each window of the program, the main window in the middle of a
// read, the archive viewer on a full archive (and a saved chart), the port
// menu, the exchange log and the device scan, to PNG files in the folder
// given as the only argument.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTranslator>
#include <cmath>
#include <cstdio>
#include <span>

#include "archive/archive_file.h"
#include "archive/archive_format.h"
#include "exchange/device_scan.h"
#include "platform/clock.h"
#include "platform/port_list.h"
#include "support/fixed_port_list.h"
#include "support/scripted.h"
#include "support/virtual_clock.h"
#include "ui/device_scan_dialog.h"
#include "ui/exchange_log_window.h"
#include "ui/form1.h"
#include "ui/network_port_dialog.h"
#include "ui/obrnastr.h"
#include "ui/obrport.h"
#include "ui/startup.h"
#include "ui/viewer.h"

namespace {

// What a complete first read of a device that recorded every half hour or
// so for three weeks leaves, with two days on which it was switched off:
// Data0 follows the time of day, Data1 climbs slowly.
bool WriteScreenshotArchive(const std::string& path) {
    constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    ArchiveImage image;
    // Minutes since 00:00 on 01.01; the newest record at 12:00:00 15.06.
    int when = (31 + 28 + 31 + 30 + 31 + 14) * 1440 + 12 * 60;
    std::uint32_t random = 12345;
    for (int p = 0; p < kRingSlots; ++p) {
        random = random * 1103515245u + 12345u;
        when -= 20 + static_cast<int>(random >> 16) % 21;
        // Off from 06.06 to 07.06.
        const int off = (31 + 28 + 31 + 30 + 31 + 5) * 1440;
        if (when >= off && when < off + 2 * 1440) when = off - 30;
        int day = when / 1440;
        int month = 0;
        while (day >= kMonthDays[month]) day -= kMonthDays[month++];
        const int minute = when % 1440;
        const double phase = (minute / 1440.0 - 0.25) * 2 * 3.14159265358979;
        ArchiveRecord& record = image.Ring[static_cast<std::size_t>(kRingSlots - 1 - p)];
        record.Data0 = static_cast<std::uint8_t>(120 + 70 * std::sin(phase));
        record.Data1 = static_cast<std::uint8_t>(220 - p / 5);
        record.Second = static_cast<std::uint8_t>(random % 60);
        record.Minute = static_cast<std::uint8_t>(minute % 60);
        record.Hour = static_cast<std::uint8_t>(minute / 60);
        record.Day = static_cast<std::uint8_t>(day + 1);
        record.Month = static_cast<std::uint8_t>(month + 1);
        record.Data7 = static_cast<std::uint8_t>(p);
        if (p >= kRingSlots - kEndMarkerCount) record.Data0 = 0xFF;
    }
    image.NextWriteOffset = 0;
    const auto bytes = image.Bytes();
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly) &&
           file.write(reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
               static_cast<qint64>(bytes.size());
}

bool Save(QWidget* window, const QDir& folder, const char* name) {
    window->show();
    QApplication::processEvents();
    const QString path = folder.filePath(name);
    const bool saved = window->grab().save(path, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTranslator translator;
    if (translator.load(QLocale(QLocale::Russian, QLocale::Russia), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&translator);
    }

    ScriptedMessageBoxes messages;
    ScriptedFileDialog fileDialog;
    FixedPortList ports({"/dev/ttyUSB0", "/dev/ttyS0", "/dev/pts/3"});
    VirtualClock clock;
    UiServices services{messages, fileDialog, ports, clock};
    CreateForms(services);

    bool ok = Save(Form1, folder, "form1.png");
    ok = Save(FormPort, folder, "formport.png") && ok;
    FormPort->hide();
    ok = Save(FormNastr, folder, "formnastr.png") && ok;
    FormNastr->hide();

    // Half-way through a read: the status line and the bar at block 32 of 64.
    Form1->Label5->setText("Идет чтение архива");
    Form1->Label5->show();
    Form1->ProgressBar1->setRange(0, 64);
    Form1->ProgressBar1->setValue(32);
    Form1->ProgressBar1->show();
    ok = Save(Form1, folder, "form1-reading.png") && ok;

    // The open file menu: the create command with its picture and key, and
    // the greyed exit.
    Form1->N1File->popup(Form1->mapToGlobal(QPoint(0, Form1->MainMenu1->height())));
    QApplication::processEvents();
    ok = Save(Form1->N1File, folder, "form1-menu.png") && ok;
    Form1->N1File->hide();

    // The open port list, as wide as its longest device path.
    FormPort->show();
    FormPort->CBoxPort->showPopup();
    QApplication::processEvents();
    if (QWidget* popup = FormPort->CBoxPort->view()->window()) {
        ok = Save(popup, folder, "formport-list.png") && ok;
    }
    FormPort->CBoxPort->hidePopup();
    FormPort->hide();

    // The viewer on a full archive: the table with the records-per-day
    // chart, then the data chart.
    QTemporaryDir archiveDir;
    const std::string archive = archiveDir.filePath("arch.dat").toStdString();
    if (!WriteScreenshotArchive(archive)) {
        std::fprintf(stderr, "could not write %s\n", archive.c_str());
        ok = false;
    } else if (TFormViewer* viewer =
                   TFormViewer::Open(archive, {messages, fileDialog, SystemFileSystem()}, Form1)) {
        viewer->resize(820, 700);
        ok = Save(viewer, folder, "viewer.png") && ok;
        viewer->Charts->setCurrentWidget(viewer->DataTab);
        ok = Save(viewer, folder, "viewer-data.png") && ok;
        // Zoomed in on the newest hundred records, and that chart saved as
        // the user saves it.
        viewer->DataChart->ZoomTo({0, 100});
        ok = Save(viewer, folder, "viewer-data-zoomed.png") && ok;
        const QString saved = folder.filePath("viewer-data-saved.png");
        fileDialog.Choose(saved.toStdString());
        viewer->ASaveChart->trigger();
        const bool written = QFile::exists(saved) && messages.Shown().empty();
        std::printf("%s %s\n", written ? "wrote" : "could not write", qPrintable(saved));
        ok = written && ok;
        viewer->close();
    } else {
        ok = false;
    }

    // The port menu with the exchange log and the device scan.
    Form1->N1->popup(Form1->mapToGlobal(QPoint(0, Form1->MainMenu1->height())));
    QApplication::processEvents();
    ok = Save(Form1->N1, folder, "form1-port-menu.png") && ok;
    Form1->N1->hide();

    // The exchange log of a request that was repeated once: after the
    // silence the line is waited on until it has been quiet for a whole
    // reply's time, then the request goes out again.
    ExchangeLogWindow* log = Form1->LogWindow();
    log->BeginCommand("Чтение архива, устройство 5, порт /dev/ttyUSB0");
    const std::uint8_t frame[] = {0x05, 0x43, 0x00, 0x01, 0x30, 0xFC};
    const std::uint8_t head[] = {0x05, 0x43, 0x80};
    struct Step {
        ExchangeEventKind kind;
        std::int64_t us;
        std::span<const std::uint8_t> bytes;
        std::int32_t asked;
        std::int32_t milliseconds;
        std::int32_t code;
    };
    const Step steps[] = {
        {ExchangeEventKind::Clear, 0, {}, 0, 0, 0},
        {ExchangeEventKind::Pause, 30, {}, 0, 25, 0},
        {ExchangeEventKind::Write, 25'200, frame, 0, 0, 0},
        {ExchangeEventKind::Read, 1'325'400, {}, 3, 0, 0},
        {ExchangeEventKind::Pause, 1'325'450, {}, 0, 300, 0},
        {ExchangeEventKind::Repeat, 1'625'470, {}, 0, 0, kResultNoReply},
        {ExchangeEventKind::Pause, 1'625'500, {}, 0, 25, 0},
        {ExchangeEventKind::Read, 2'048'600, {}, 260, 0, 0},
        {ExchangeEventKind::Write, 2'048'700, frame, 0, 0, 0},
        {ExchangeEventKind::Read, 2'060'400, head, 3, 0, 0},
    };
    for (const Step& step : steps) {
        ExchangeEvent e;
        e.kind = step.kind;
        e.timeUs = step.us;
        e.bytes = step.bytes;
        e.asked = step.asked;
        e.milliseconds = step.milliseconds;
        e.code = step.code;
        e.portName = "/dev/ttyUSB0";
        e.deviceIndex = 4;
        log->OnExchangeEvent(e);
    }
    ok = Save(log, folder, "exchange-log.png") && ok;
    log->hide();

    // The device scan after a scan of 1 to 31.
    DeviceScanDialog* scan = Form1->ScanDialog();
    scan->show();
    for (const ScanFinding& finding :
         {ScanFinding{2, ScanAnswer::Reply, 0}, ScanFinding{5, ScanAnswer::Exception, 6},
          ScanFinding{9, ScanAnswer::BadCrc, 131}}) {
        scan->ResultList->addItem(QString::fromStdString(
            "Устройство " + std::to_string(finding.device) + ": " + DescribeFinding(finding)));
    }
    scan->ResultList->setCurrentRow(0);
    scan->ScanProgress->setRange(0, 31);
    scan->ScanProgress->setValue(31);
    scan->StatusLabel->setText("Поиск закончен. Найдено устройств: 3.");
    ok = Save(scan, folder, "device-scan.png") && ok;
    scan->hide();

    // The network port dialog with an address used before.
    NetworkPortDialog* network = Form1->NetworkDialog();
    const LineAddress used{LineKind::Tcp, "192.168.1.20", 4001};
    network->Show({used, 3000}, {used, {LineKind::Rfc2217, "nport.local", 2217}});
    network->show();
    ok = Save(network, folder, "network-port.png") && ok;
    network->hide();

    DestroyForms();
    return ok ? 0 : 1;
}
