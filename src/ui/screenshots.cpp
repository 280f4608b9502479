// Renders each window of the program, and the main window in the middle of
// a read, to PNG files in the folder given as the only argument.
#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QTranslator>
#include <cstdio>

#include "exchange/device_scan.h"
#include "platform/clock.h"
#include "platform/port_list.h"
#include "platform/scripted.h"
#include "ui/device_scan_dialog.h"
#include "ui/exchange_log_window.h"
#include "ui/form1.h"
#include "ui/obrnastr.h"
#include "ui/obrport.h"
#include "ui/port_tools.h"
#include "ui/startup.h"

namespace {

// Running the pending events after show lets layout and painting settle before grab takes the
// picture. The window stays visible afterwards, so callers hide it themselves. The result is false
// when the PNG cannot be written, for example because the folder does not exist.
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
    // The platform plugin is chosen while QApplication is constructed, so the default has to be
    // set before it. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Counted after QApplication has taken its own options out of argc and argv, so that those are
    // not mistaken for the folder.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QTranslator translator;
    // A missing translation is no error: the pictures are still made, with Qt's standard texts
    // untranslated.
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
    // Save stands to the left of && so that it runs even after an earlier failure; ok stays false
    // once one picture has failed.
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
    // popup returns at once, where exec would wait for a choice, so the events are run here before
    // the menu is grabbed.
    QApplication::processEvents();
    ok = Save(Form1->N1File, folder, "form1-menu.png") && ok;
    Form1->N1File->hide();

    // The open port list, as wide as its longest device path.
    FormPort->show();
    FormPort->CBoxPort->showPopup();
    QApplication::processEvents();
    // The open list is a top-level window of its own, reached through its view; a picture of the
    // dialog would not contain it.
    if (QWidget* popup = FormPort->CBoxPort->view()->window()) {
        ok = Save(popup, folder, "formport-list.png") && ok;
    }
    FormPort->CBoxPort->hidePopup();
    FormPort->hide();

    // The port menu with the exchange log and the device scan.
    Form1->N1->popup(Form1->mapToGlobal(QPoint(0, Form1->MainMenu1->height())));
    QApplication::processEvents();
    ok = Save(Form1->N1, folder, "form1-port-menu.png") && ok;
    Form1->N1->hide();

    // The exchange log of a request that was repeated once.
    ExchangeLogWindow* log = Form1->Tools()->LogWindow();
    log->BeginCommand("Чтение архива, устройство 5, порт /dev/ttyUSB0");
    const std::uint8_t frame[] = {0x05, 0x43, 0x00, 0x01, 0x30, 0xFC};
    const std::uint8_t head[] = {0x05, 0x43, 0x80};
    const auto event = [&](ExchangeEventKind kind, std::int64_t us) {
        ExchangeEvent e;
        e.kind = kind;
        e.timeUs = us;
        e.portName = "/dev/ttyUSB0";
        // One less than the device number in the command's title: 4 for device 5.
        e.deviceIndex = 4;
        return e;
    };
    auto e = event(ExchangeEventKind::Clear, 0);
    log->OnExchangeEvent(e);
    // Two passes, starting at 0 and at 1,625,000 microseconds. The first read, at 1,325,400,
    // brings nothing and leads to the repeat; the second, at 1,625,000 + 36,900 = 1,661,900,
    // brings three bytes.
    for (const std::int64_t start : {0LL, 1'625'000LL}) {
        e = event(ExchangeEventKind::Pause, start + 30);
        e.milliseconds = 25;
        log->OnExchangeEvent(e);
        e = event(ExchangeEventKind::Write, start + 25'200);
        e.bytes = frame;
        log->OnExchangeEvent(e);
        e = event(ExchangeEventKind::Read, start + (start == 0 ? 1'325'400 : 36'900));
        e.asked = 3;
        // The event is made afresh for each read, so on the first pass its bytes stay as
        // constructed, which stands for no answer.
        if (start != 0) e.bytes = head;
        log->OnExchangeEvent(e);
        if (start == 0) {
            e = event(ExchangeEventKind::Pause, 1'325'450);
            e.milliseconds = 300;
            log->OnExchangeEvent(e);
            e = event(ExchangeEventKind::Repeat, 1'625'000);
            e.code = 130;
            log->OnExchangeEvent(e);
        }
    }
    ok = Save(log, folder, "exchange-log.png") && ok;
    log->hide();

    // The device scan after a scan of 1 to 31.
    DeviceScanDialog* scan = Form1->Tools()->ScanDialog();
    scan->show();
    // The findings go straight into the list, so no scan runs and no port is needed. Their count
    // must agree with the 3 in the status text below.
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

    // The windows were built on references to the local services, so they are destroyed while
    // those still exist.
    DestroyForms();
    return ok ? 0 : 1;
}
