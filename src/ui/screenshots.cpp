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

#include "platform/clock.h"
#include "platform/port_list.h"
#include "platform/scripted.h"
#include "ui/form1.h"
#include "ui/obrnastr.h"
#include "ui/obrport.h"
#include "ui/startup.h"

namespace {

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

    DestroyForms();
    return ok ? 0 : 1;
}
