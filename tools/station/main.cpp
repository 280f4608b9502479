// orbi3-station: reads the devices of a list of sites by itself, on a
// schedule, and says which device has gone quiet.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "cli/console_output.h"
#include "cli/process.h"
#include "journal.h"
#include "station_config.h"
#include "station_run.h"
#include "station_status.h"
#include "stop_signals.h"

namespace {

// The exit codes; a monitoring system relies on those of `status`.
enum StationExit : int {
    kExitOk = 0,      // done; status: no device is marked
    kExitMarked = 1,  // status: some device is marked as gone quiet
    kExitUsage = 2,   // bad command line
    kExitConfig = 3,  // the configuration or the journal cannot be used
};

const char* const kUsage =
    "вызов: orbi3-station run CONFIG.toml\n"
    "       orbi3-station check CONFIG.toml\n"
    "       orbi3-station status CONFIG.toml [--json]\n";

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
    "\n"
    "Коды выхода: 0 — готово (status: отметок нет), 1 — status: есть отмеченные\n"
    "устройства, 2 — неверная командная строка, 3 — настройки или журнал не годятся.\n";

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

int Run(const station::StationConfig& config) {
    std::unique_ptr<station::Journal> journal;
    try {
        journal = std::make_unique<station::Journal>(config.JournalPath(), true);
    } catch (const SqliteError& e) {
        cli::Print(stderr, "orbi3-station: %s\n",
                   station::JournalFailureText(config.JournalPath(), e).c_str());
        return kExitConfig;
    }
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
    cli::Print(stdout, "Станция запущена: %s, журнал %s\n", config.file.c_str(),
               config.JournalPath().c_str());
    std::fflush(stdout);
    station::RunStation(config, *journal, stop, [](const std::string& line) {
        cli::Write(stdout, line + "\n");
        std::fflush(stdout);
    });
    finished.store(true);
    stop.Request();
    watcher.join();
    cli::Write(stdout, "Станция остановлена\n");
    return kExitOk;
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
    const std::vector<std::string>& args = process.Arguments();
    if (args.empty()) return Usage("не задана команда");
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        cli::Write(stdout, std::string(kHelp) + "\n" + kUsage);
        return kExitOk;
    }
    if (command != "run" && command != "check" && command != "status") {
        return Usage("неизвестная команда '" + command + "'");
    }
    bool json = false;
    std::string file;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (command == "status" && args[i] == "--json") {
            json = true;
        } else if (args[i].rfind("--", 0) == 0 || !file.empty()) {
            return Usage("лишний параметр '" + args[i] + "'");
        } else {
            file = args[i];
        }
    }
    if (file.empty()) return Usage("не задан файл настроек");
    process.Start(cli::ProcessNeeds::Plain);
    std::variant<station::StationConfig, int> loaded = Loaded(file);
    if (const int* code = std::get_if<int>(&loaded)) return *code;
    const station::StationConfig& config = std::get<station::StationConfig>(loaded);
    if (command == "check") return Check(config);
    if (command == "status") return Status(config, json);
    return Run(config);
}
