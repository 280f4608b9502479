#pragma once

// The window's two doors to the shared history: the server's setting
// ("Сервер истории…") and the choice of one of its devices to look at
// ("История с сервера…"). The dialogs never connect by themselves but for
// "Проверить"; the main window sends and loads.

#include <QDialog>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server_history/server_history.h"
#include "ui_server_devices_dialog.h"
#include "ui_server_dialog.h"

// The shared history as the window uses it: no connection string, no
// server. Kept for the run, as the other settings are.
struct ServerSettings {
    std::string conninfo;
    std::string site;  // empty: each archive file's name without .dat

    bool Enabled() const { return !conninfo.empty(); }
    bool operator==(const ServerSettings&) const = default;
};

class ServerDialog : public QDialog, public Ui_ServerDialog {
    Q_OBJECT

  public:
    explicit ServerDialog(const ServerSettings& settings, QWidget* owner = nullptr);

    ServerSettings Settings() const;
    // What "Проверить" found, in the words beside the button.
    void Check();
    // OK: refused, with the reason beside "Проверить", for a connection
    // string that carries a password.
    void accept() override;
};

class ServerDevicesDialog : public QDialog, public Ui_ServerDevicesDialog {
    Q_OBJECT

  public:
    explicit ServerDevicesDialog(const std::vector<ServerDeviceSpan>& devices,
                                 QWidget* owner = nullptr);
    // The row chosen; nothing when none is.
    std::optional<ServerDevice> Chosen() const;

  private:
    std::vector<ServerDeviceSpan> devices_;
};

// How the main window asks: the dialogs in the program, scripts in tests.
// Nothing when the user cancelled.
using ServerChooser = std::function<std::optional<ServerSettings>(const ServerSettings& current)>;
using ServerDeviceChooser =
    std::function<std::optional<ServerDevice>(const std::vector<ServerDeviceSpan>& devices)>;

std::optional<ServerSettings> ChooseServerInDialog(const ServerSettings& current, QWidget* owner);
std::optional<ServerDevice> ChooseServerDeviceInDialog(const std::vector<ServerDeviceSpan>& devices,
                                                       QWidget* owner);

// The name of the archive file that stands for a server's device in the
// viewer: "Котельная 3 — устройство 2 (сервер).dat", without the characters
// no file name may hold.
std::string ServerCopyName(const ServerDevice& device);
// That archive file, never read into, and beside it a history holding
// `records`; empty, or why they could not be written.
std::string WriteServerCopy(const std::string& archive, const std::vector<HistoryRecord>& records);

// The words of a server that refused the password rule.
inline constexpr const char* kServerPasswordRefused =
    "Пароль в строке подключения не хранится: укажите его в файле паролей libpq или в файле "
    "служб и уберите из строки";
