#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "serial/line_address.h"
#include "ui_network_port_dialog.h"

// The network line's choices as the window takes them after OK.
struct NetworkPortSettings {
    LineAddress address;
    int netTimeoutMs = 0;
};

// "Сетевой порт": the kind of network line (raw TCP or RFC 2217), the host
// (offering the addresses used before), the TCP port and the network
// allowance. OK is taken only with an address the line accepts; the dialog
// never opens the line itself.
class NetworkPortDialog : public QDialog, public Ui_NetworkPortDialog {
    Q_OBJECT

  public:
    explicit NetworkPortDialog(QWidget* parent = nullptr);

    // The values as the controls hold them.
    NetworkPortSettings Settings() const;
    // Fills the controls with `settings`, and the host list with the
    // addresses used before, newest first.
    void Show(const NetworkPortSettings& settings, const std::vector<LineAddress>& used);

    void accept() override;

  private:
    std::vector<LineAddress> used_;
};
