/*
 * Lets the user choose a network line and gives the choice back as plain values. Show fills the
 * controls and keeps the used addresses in the order of the host list, so that an index picked
 * there finds its address. Settings reads the controls at any time, and accept puts that reading
 * through ParseLineAddress before the dialog may close with OK.
 */
#include "ui/network_port_dialog.h"

#include <QPushButton>
#include <algorithm>

NetworkPortDialog::NetworkPortDialog(QWidget* parent) : QDialog(parent) {
    setupUi(this);
    ComboKind->addItem(QStringLiteral("TCP, кадры как есть"), static_cast<int>(LineKind::Tcp));
    ComboKind->addItem(QStringLiteral("RFC 2217, telnet с настройкой порта"),
                       static_cast<int>(LineKind::Rfc2217));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    LabelError->hide();
    // Choosing an address used before fills in its kind and port too.
    connect(ComboHost, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= static_cast<int>(used_.size())) return;
        const LineAddress& address = used_[static_cast<std::size_t>(index)];
        ComboKind->setCurrentIndex(ComboKind->findData(static_cast<int>(address.kind)));
        // The list entry is the whole address text; the edit takes the name alone, since kind and
        // port have controls of their own.
        ComboHost->setEditText(QString::fromStdString(address.name));
        SpinPort->setValue(address.tcpPort);
    });
}

NetworkPortSettings NetworkPortDialog::Settings() const {
    NetworkPortSettings settings;
    settings.address.kind = static_cast<LineKind>(ComboKind->currentData().toInt());
    settings.address.name = ComboHost->currentText().trimmed().toStdString();
    settings.address.tcpPort = SpinPort->value();
    settings.netTimeoutMs = SpinTimeout->value();
    return settings;
}

void NetworkPortDialog::Show(const NetworkPortSettings& settings,
                             const std::vector<LineAddress>& used) {
    used_ = used;
    ComboHost->clear();
    for (const LineAddress& address : used_) {
        ComboHost->addItem(QString::fromStdString(address.Text()));
    }
    // findData gives -1 for a kind the list does not offer, which becomes 0, the TCP item.
    ComboKind->setCurrentIndex(
        std::max(0, ComboKind->findData(static_cast<int>(settings.address.kind))));
    ComboHost->setEditText(QString::fromStdString(settings.address.name));
    SpinPort->setValue(settings.address.tcpPort > 0 ? settings.address.tcpPort : 4001);
    SpinTimeout->setValue(settings.netTimeoutMs);
    LabelError->hide();
}

void NetworkPortDialog::accept() {
    // The address as the command line would take it, so that both say the
    // same of a bad one.
    const ParsedAddress parsed = ParseLineAddress(Settings().address.Text());
    // An address may parse and still not be a network one, so both are tested. Returning here
    // leaves the dialog open.
    if (!parsed.address || !parsed.address->IsNetwork()) {
        LabelError->setText(QStringLiteral("Неверный адрес: ") +
                            QString::fromStdString(parsed.error));
        LabelError->show();
        return;
    }
    QDialog::accept();
}
