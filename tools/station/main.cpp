// orbi3-station: reads the devices of a list of sites by itself, on a
// schedule, and says which device has gone quiet.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "cli/console_output.h"
#include "cli/process.h"
#include "journal.h"
#include "service.h"
#include "station_args.h"
#include "station_config.h"
#include "station_run.h"
#include "station_status.h"
#include "stop_signals.h"

namespace {

using station::kExitConfig;
using station::kExitMarked;
using station::kExitOk;
using station::kExitUsage;

const char* const kUsage =
    "вызов: orbi3-station run CONFIG.toml\n"
    "       orbi3-station check CONFIG.toml\n"
    "       orbi3-station status CONFIG.toml [--json]\n"
    "       orbi3-station install CONFIG.toml\n"
    "       orbi3-station uninstall\n";

const char* const kHelp =
    "orbi3-station — чтение архивов устройств по расписанию.\n"
    "\n"
    "  run CONFIG.toml      читать площадки файла настроек по их расписанию, пока\n"
    "                       не остановят (Ctrl+C, SIGTERM); каждая попытка — строка\n"
    "                       на стандартном выводе и запись в журнале\n"
    "  check CONFIG.toml    проверить файл настроек, ничего не читая\n"
    "  status CONFIG.toml   по каждому устройству: последняя попытка, последнее\n"
    "                       удачное чтение, самая новая запись, записей в истории,\n"
    "                       следующее чтение и отметка о замолчавшем устройстве;\n"
    "                       --json — то же для других программ\n"
    "  install CONFIG.toml  Windows: проверить файл настроек и установить службу\n"
    "                       orbi3-station, которая читает его площадки и запускается\n"
    "                       вместе с Windows (нужны права администратора); запуск\n"
    "                       сейчас: net start orbi3-station\n"
    "  uninstall            Windows: остановить службу и удалить её\n"
    "                       На Linux службу запускает systemd: orbi3-station.service\n"
    "                       (make install), systemctl enable --now orbi3-station\n"
    "\n"
    "Коды выхода: 0 — готово (status: отметок нет), 1 — status: есть отмеченные\n"
    "устройства, 2 — неверная командная строка (и install, uninstall на Linux),\n"
    "3 — настройки или журнал не годятся, 4 — диспетчер служб Windows отказал.\n";

int Usage(const std::string& message) {
    cli::Print(stderr, "orbi3-station: %s\n%s", message.c_str(), kUsage);
    return kExitUsage;
}

std::variant<station::StationConfig, int> Loaded(const std::string& file) {
    std::variant<station::StationConfig, station::ConfigError> loaded = station::LoadConfig(file);
    if (const auto* error = std::get_if<station::ConfigError>(&loaded)) {
        cli::Print(stderr, "orbi3-station: %s\n", error->text.c_str());
        return static_cast<int>(kExitConfig);
    }
    return std::move(std::get<station::StationConfig>(loaded));
}

int Check(const station::StationConfig& config) {
    std::size_t devices = 0;
    for (const station::SiteConfig& site : config.sites) devices += site.devices.size();
    cli::Write(stdout, config.file + ": настройки в порядке; площадок: " +
                           std::to_string(config.sites.size()) +
                           ", устройств: " + std::to_string(devices) + "\n");
    return kExitOk;
}

// The station until `stop`; `started` once the journal is open.
int RunUntil(const station::StationConfig& config, station::StopFlag& stop,
             const std::function<void()>& started) {
    std::unique_ptr<station::Journal> journal;
    try {
        journal = std::make_unique<station::Journal>(config.JournalPath(), true);
    } catch (const SqliteError& e) {
        cli::Print(stderr, "orbi3-station: %s\n",
                   station::JournalFailureText(config.JournalPath(), e).c_str());
        return kExitConfig;
    }
    started();
    cli::Print(stdout, "Станция запущена: %s, журнал %s\n", config.file.c_str(),
               config.JournalPath().c_str());
    std::fflush(stdout);
    station::RunStation(config, *journal, stop, [](const std::string& line) {
        cli::Write(stdout, line + "\n");
        std::fflush(stdout);
    });
    cli::Write(stdout, "Станция остановлена\n");
    return kExitOk;
}

// In a console: until Ctrl+C or SIGTERM.
int Run(const station::StationConfig& config) {
    station::CatchStopRequests();
    station::StopFlag stop;
    std::atomic<bool> finished{false};
    std::thread watcher([&] {
        // The signal only notes itself; the lines hear of it here.
        while (!stop.Requested()) {
            if (station::StopRequestCame()) {
                cli::Write(stdout, "Остановка: чтения заканчиваются на следующем блоке\n");
                std::fflush(stdout);
                stop.Request();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (finished.load()) break;
        }
    });
    const int code = RunUntil(config, stop, [] {});
    finished.store(true);
    stop.Request();
    watcher.join();
    return code;
}

// Under the Windows service control manager, which also stops it; a
// configuration that does not load is the service's exit code.
int Serve(const std::string& file) {
    return station::RunService([&](station::StopFlag& stop, const std::function<void()>& started) {
        std::variant<station::StationConfig, int> loaded = Loaded(file);
        if (const int* code = std::get_if<int>(&loaded)) return *code;
        return RunUntil(std::get<station::StationConfig>(loaded), stop, started);
    });
}

int Status(const station::StationConfig& config, bool json) {
    std::unique_ptr<station::Journal> journal;
    try {
        journal = std::make_unique<station::Journal>(config.JournalPath(), false);
    } catch (const SqliteError&) {
        // No journal yet: the station never ran.
    }
    station::SystemZone zone;
    const std::vector<station::DeviceStatus> devices = station::CollectStatus(
        config, journal.get(), static_cast<std::int64_t>(std::time(nullptr)), zone);
    cli::Write(stdout, json ? station::StatusJson(devices) : station::StatusText(devices));
    return station::AnyMarked(devices) ? kExitMarked : kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    cli::Process process(argc, argv);
    std::variant<station::StationArgs, std::string> parsed =
        station::ParseStationArgs(process.Arguments());
    if (const auto* error = std::get_if<std::string>(&parsed)) return Usage(*error);
    const station::StationArgs& args = std::get<station::StationArgs>(parsed);
    if (args.command == "help") {
        cli::Write(stdout, std::string(kHelp) + "\n" + kUsage);
        return kExitOk;
    }
    if (args.command == "uninstall") return station::UninstallService();
    process.Start(cli::ProcessNeeds::Plain);
    if (args.command == "service") return Serve(args.file);
    if (args.command == "install") {
        return station::InstallService(args.file, [&] {
            std::variant<station::StationConfig, int> loaded = Loaded(args.file);
            const int* code = std::get_if<int>(&loaded);
            return code != nullptr ? *code : static_cast<int>(kExitOk);
        });
    }
    std::variant<station::StationConfig, int> loaded = Loaded(args.file);
    if (const int* code = std::get_if<int>(&loaded)) return *code;
    const station::StationConfig& config = std::get<station::StationConfig>(loaded);
    if (args.command == "check") return Check(config);
    if (args.command == "status") return Status(config, args.json);
    return Run(config);
}
