#pragma once

#include <QDialog>
#include <cstdint>

#include "ui/dialog_settings.h"
#include "ui/modal_result.h"
#include "ui/services.h"
#include "ui_obrport.h"

// The last confirmed items of the three line settings lists, kept for the
// whole run outside the dialog's controls.
extern std::int32_t SavedSpeedIndex;
extern std::int32_t SavedParityIndex;
extern std::int32_t SavedStopBitsIndex;
// Whether the port was open when the current showing of the dialog began.
extern bool PortWasOpen;

// The COM port settings dialog: the port and the line settings. While it
// is shown the port is closed; a cancelled showing reopens it. The port
// command of the main window reads the choices with Settings() and applies
// them; the dialog reaches the port only through `link`.
class TFormPort : public QDialog, public Ui_TFormPort {
    Q_OBJECT

  public:
    TFormPort(UiServices& services, PortDialogLink& link);

    // The choices as they stand; after result 1, the confirmed ones.
    PortSettings Settings() const;

    // Ends the dialog; every closing, whatever its result, passes FormClose.
    void done(int result) override;
    // The close box and Escape: the window was closed, result 2.
    void reject() override;

  public slots:
    void OKClick(QObject* Sender);
    void Button1Click(QObject* Sender);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void FormCreate(QObject* Sender);
    void FormShow(QObject* Sender);
    void FormClose(int modalResult);
    void FillPortList();

    UiServices& services_;
    PortDialogLink& link_;
    int modalResult_ = 0;
};

extern TFormPort* FormPort;
