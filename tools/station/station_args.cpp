/*
 * Checks the command word first and then the parameters, and returns either the filled StationArgs
 * or the text of the first mistake found.
 */
#include "station_args.h"

#include <algorithm>
#include <array>

namespace station {

std::variant<StationArgs, std::string> ParseStationArgs(const std::vector<std::string>& args) {
    if (args.empty()) return std::string("не задана команда");
    StationArgs parsed;
    parsed.command = args[0];
    if (parsed.command == "--help" || parsed.command == "-h" || parsed.command == "help") {
        parsed.command = "help";
        return parsed;
    }
    static constexpr std::array<const char*, 6> kCommands = {"run",     "check",     "status",
                                                             "install", "uninstall", "service"};
    if (std::none_of(kCommands.begin(), kCommands.end(),
                     [&](const char* command) { return parsed.command == command; })) {
        return "неизвестная команда '" + parsed.command + "'";
    }
    // Every command that gets this far, apart from uninstall, needs exactly one file.
    const bool takesFile = parsed.command != "uninstall";
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (parsed.command == "status" && args[i] == "--json") {
            // Accepted after status only; with another command it falls to the refusal below, like
            // any word that starts with "--", a second file, or whatever follows uninstall.
            parsed.json = true;
        } else if (args[i].rfind("--", 0) == 0 || !takesFile || !parsed.file.empty()) {
            return "лишний параметр '" + args[i] + "'";
        } else {
            parsed.file = args[i];
        }
    }
    // An empty argument leaves the file empty and so counts as missing.
    if (takesFile && parsed.file.empty()) return std::string("не задан файл настроек");
    return parsed;
}

}  // namespace station
