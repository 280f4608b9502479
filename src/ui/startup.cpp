/*
 * Builds, runs and tears down the program's windows. RunProgram prepares the application,
 * translation, pictures and services, has CreateForms fill the shared window pointers, runs the
 * event loop and finishes with DestroyForms. The services are its locals and the windows receive
 * references to them, so the windows must go first.
 */
#include "ui/startup.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "serial/port_list.h"
#include "ui/form1.h"
#include "ui/guard.h"
#include "ui/obrnastr.h"
#include "ui/obrport.h"
#include "ui/qt_services.h"
#include "ui/resources.h"

void CreateForms(UiServices& services) {
    Form1 = new TForm1(services);
    // Needs Form1 to exist already, for its PortLink.
    FormPort = new TFormPort(services, Form1->PortLink());
    FormNastr = new TFormNastr(services);
}

void DestroyForms() {
    delete FormNastr;
    FormNastr = nullptr;
    delete FormPort;
    FormPort = nullptr;
    delete Form1;
    Form1 = nullptr;
}

int RunProgram(int argc, char** argv) {
    TApplication application(argc, argv);
    TApplication::setApplicationName("orbi3-reader");
    QtMessageBoxes messages;
    application.SetExceptionBoxes(&messages);

    // The standard buttons and the file dialog speak Russian like the rest.
    QTranslator translator;
    if (translator.load(QLocale(QLocale::Russian, QLocale::Russia), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        TApplication::installTranslator(&translator);
    }
    // The icon path below resolves only once the pictures are registered.
    InitUiResources();
    TApplication::setWindowIcon(QIcon(":/ui/orbi3-reader-48.png"));

    QtFileDialog fileDialog;
    SystemPortList ports;
    SystemClock clock;
    UiServices services{messages, fileDialog, ports, clock};

    try {
        CreateForms(services);
        Form1->show();
        TApplication::exec();
    } catch (...) {
        // Start-up failed (or something escaped the loop): shown, and the
        // program ends as after a normal run.
        ReportHandlerException(messages, std::current_exception());
    }
    // Reached after a normal run and after a reported exception alike.
    DestroyForms();
    return 0;
}
