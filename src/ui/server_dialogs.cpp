/*
 * Runs the two modal dialogs of the shared history, one to edit the server's settings and one to
 * pick a device, and writes a device's records out as a local archive with its history. The Choose
 * functions build a dialog on the stack, run it and read the answer before it goes; anything but
 * acceptance gives nothing. A connection string with a password is stopped both at the check and
 * at OK.
 */
#include "ui/server_dialogs.h"

#include <QHeaderView>
#include <QPushButton>

#include "archive/archive_commands.h"
#include "archive/archive_summary.h"
#include "archive/history_store.h"
#include "archive/history_text.h"
#include "platform/utf8_path.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

QString SpanTime(const std::optional<HistoryRecord>& record) {
    return record ? Q(HistoryTimeKey(*record)) : QStringLiteral("—");
}

}  // namespace

ServerDialog::ServerDialog(const ServerSettings& settings, QWidget* owner) : QDialog(owner) {
    setupUi(this);
    ConnInfo->setText(Q(settings.conninfo));
    Site->setText(Q(settings.site));
    connect(CheckButton, &QPushButton::clicked, this, &ServerDialog::Check);
    connect(Buttons, &QDialogButtonBox::accepted, this, &ServerDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &ServerDialog::reject);
}

// Read from the fields at each call, so the check and OK judge what is typed now. Trimming makes a
// string of blanks empty, which counts as no server.
ServerSettings ServerDialog::Settings() const {
    return {ConnInfo->text().trimmed().toStdString(), Site->text().trimmed().toStdString()};
}

// The answers that need no connection come first: an empty string, then a password. Only then is
// the server asked, and the dialog waits in this call until CheckServer returns.
void ServerDialog::Check() {
    const ServerSettings settings = Settings();
    if (!settings.Enabled()) {
        CheckResult->setText(QStringLiteral("строка подключения пуста: чтение без сервера"));
        return;
    }
    if (ConninfoHasPassword(settings.conninfo)) {
        CheckResult->setText(kServerPasswordRefused);
        return;
    }
    const ServerResult<int> checked = CheckServer(settings.conninfo);
    if (!checked) {
        // A successful check carries the version of the history tables, with 0 for a server that
        // answers but has none yet.
        CheckResult->setText(
            Q(ServerFailureText(checked.fault, checked.detail, checked.schemaVersion)));
    } else if (checked.value == 0) {
        CheckResult->setText(QStringLiteral(
            "сервер доступен; таблиц истории там еще нет, их создаст первая передача"));
    } else {
        CheckResult->setText(
            QStringLiteral("сервер доступен, таблицы истории версии %1").arg(checked.value));
    }
}

// Returning without QDialog::accept keeps the dialog open, so the user can correct the string. An
// empty one passes, as it means working without a server.
void ServerDialog::accept() {
    if (ConninfoHasPassword(Settings().conninfo)) {
        CheckResult->setText(kServerPasswordRefused);
        return;
    }
    QDialog::accept();
}

// Row n of the table shows devices_[n], and Chosen relies on that: the rows must stay in the
// vector's order, so the table must not be sorted on its own.
ServerDevicesDialog::ServerDevicesDialog(const std::vector<ServerDeviceSpan>& devices,
                                         QWidget* owner)
    : QDialog(owner), devices_(devices) {
    setupUi(this);
    Devices->setColumnCount(5);
    Devices->setHorizontalHeaderLabels({QStringLiteral("Объект"), QStringLiteral("Устройство"),
                                        QStringLiteral("Записей"), QStringLiteral("Первая запись"),
                                        QStringLiteral("Последняя запись")});
    Devices->setRowCount(static_cast<int>(devices_.size()));
    for (int row = 0; row < Devices->rowCount(); ++row) {
        const ServerDeviceSpan& span = devices_[static_cast<std::size_t>(row)];
        const QStringList cells = {Q(span.device.site), QString::number(span.device.device),
                                   QString::number(span.records), SpanTime(span.first),
                                   SpanTime(span.last)};
        for (int column = 0; column < cells.size(); ++column) {
            // The table takes ownership of the item.
            Devices->setItem(row, column, new QTableWidgetItem(cells[column]));
        }
    }
    Devices->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    Devices->resizeColumnsToContents();
    Devices->verticalHeader()->hide();
    // The first row is chosen beforehand, so "Открыть" has a device to return without a click;
    // with an empty list that button is disabled below.
    if (!devices_.empty()) Devices->selectRow(0);
    QPushButton* open = Buttons->button(QDialogButtonBox::Open);
    open->setText(QStringLiteral("Открыть"));
    open->setEnabled(!devices_.empty());
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(Buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(Devices, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
}

std::optional<ServerDevice> ServerDevicesDialog::Chosen() const {
    const int row = Devices->currentRow();
    // The current row is -1 when there is none, which the lower bound catches.
    if (row < 0 || row >= static_cast<int>(devices_.size())) return std::nullopt;
    return devices_[static_cast<std::size_t>(row)].device;
}

std::optional<ServerSettings> ChooseServerInDialog(const ServerSettings& current, QWidget* owner) {
    ServerDialog dialog(current, owner);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Settings();
}

std::optional<ServerDevice> ChooseServerDeviceInDialog(const std::vector<ServerDeviceSpan>& devices,
                                                       QWidget* owner) {
    ServerDevicesDialog dialog(devices, owner);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Chosen();
}

std::string ServerCopyName(const ServerDevice& device) {
    std::string site;
    // Goes byte by byte over UTF-8 text: the bytes of Cyrillic letters are 0x80 and above and pass
    // unchanged. The cast matters, since with a signed char they would be negative and fall below
    // 0x20. Site "Цех 1/2" with device 4 gives "Цех 1_2 — устройство 4 (сервер).dat".
    for (const char c : device.site) {
        site += std::string_view("/\\:*?\"<>|").find(c) == std::string_view::npos &&
                        static_cast<unsigned char>(c) >= 0x20
                    ? c
                    : '_';
    }
    return site + " — устройство " + std::to_string(device.device) + " (сервер).dat";
}

// The archive is created first, and any outcome but Created ends the work before a history is
// opened. Each failing step returns its own words, so an empty string means that all of them
// succeeded.
std::string WriteServerCopy(const std::string& archive, const std::vector<HistoryRecord>& records) {
    const ArchiveResult made = CreateArchive({.fileName = archive});
    if (made.outcome != ArchiveOutcome::Created) return ArchiveOutcomeText(made);
    auto store = HistoryStore::Open(HistoryPathFor(PathFromUtf8(archive)), HistoryAccess::Add);
    if (!store) return HistoryFailureText(*store.failure);
    HistoryRead read;
    // Merge takes a description of the read along with the records; here the server is named where
    // a file would be.
    read.file = "сервер истории";
    const HistoryResult<int> merged = store.value->Merge(records, read);
    if (!merged) return HistoryFailureText(*merged.failure);
    return {};
}
