#pragma once

// The station's configuration: the sites it reads, each on its line, with
// their devices, folder and schedule, and the station's own settings. Read
// from a TOML file that a person edits; every mistake is found before
// anything is read and named by file, line and what is wrong.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "schedule.h"

namespace station {

// Where a site's line is: a serial port by name, or a network line to a
// serial device server.
struct LineAddress {
    enum class Kind { Serial, Tcp, Rfc2217 };
    Kind kind = Kind::Serial;
    std::string text;  // as written: "/dev/ttyUSB0", "tcp://192.168.1.20:4001"
    std::string host;  // network lines: without the brackets of an IPv6 address
    int port = 0;
};

struct SiteConfig {
    std::string name;
    int line = 0;  // where the site's table starts in the file
    LineAddress address;
    int baud = 9600;
    char parity = 'N';
    int stopBits = 2;
    int txDelayMs = 25;
    int netTimeoutMs = 5000;
    std::vector<int> devices;
    std::string folder;  // absolute
    Timetable timetable;
    // Minutes after midnight of the daily clock broadcast.
    std::optional<int> clockMinute;
    // The shared history's connection string (libpq's), the site's own or
    // the station's; empty: none. The site's name names it there.
    std::string server;
};

struct StationConfig {
    std::string file;  // absolute
    // Tries after a failed one within a due read, and the pause before each.
    int retries = 3;
    std::int64_t retryPauseS = 300;
    // How long a device may go without a good read before it is marked;
    // none: two of its scheduled intervals.
    std::optional<std::int64_t> quietAllowanceS;
    // The journal's folder; the config's own by default.
    std::string journalFolder;
    std::vector<SiteConfig> sites;

    std::string JournalPath() const;
};

struct ConfigError {
    std::string text;  // "FILE, строка N: what is wrong"
};

// Reads and checks the file and makes the sites' folders. Either the whole
// configuration or the first mistake.
std::variant<StationConfig, ConfigError> LoadConfig(const std::string& file);
// The same from text, as read from `file` (for the tests and for LoadConfig).
std::variant<StationConfig, ConfigError> ParseConfig(const std::string& text,
                                                     const std::string& file);

// "30s", "15m", "6h", "1d" in seconds; none for anything else.
std::optional<std::int64_t> ParseDuration(const std::string& text);
// "06:00" in minutes after midnight; none for anything else.
std::optional<int> ParseTimeOfDay(const std::string& text);
// A line as the config names it; none for an address that does not parse.
std::optional<LineAddress> ParseLineAddress(const std::string& text);

}  // namespace station
