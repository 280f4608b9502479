/*
 * Turns the station's TOML file into a StationConfig, or into one message that names the file and,
 * where there is one, the line. LoadConfig makes the path absolute, reads the text, hands it to
 * ParseConfig and then creates the folders the settings name. ParseConfig parses the TOML and lets
 * ConfigOf walk the root table, with SiteOf for each site. Their checks throw a Mistake at the
 * first wrong value, which ParseConfig catches and words as a ConfigError. The parsers of
 * durations, times and addresses do not throw it: they return nothing for bad text, and the caller
 * adds the line.
 */
#include "station_config.h"

// Both settings have to stand before the toml++ include, which reads them: the library is compiled
// in from its headers, without the part that writes TOML.
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "archive/batch_read.h"
#include "exchange/line_settings.h"
#include "platform/utf8_path.h"
#include "serial/port_name.h"
#include "server_history/server_history.h"

namespace station {

namespace {

// The first mistake found, as a value thrown out of the checks.
struct Mistake {
    // Counted from 1, as toml++ counts lines.
    int line;
    std::string what;
};

int LineOf(const toml::node& node) { return static_cast<int>(node.source().begin.line); }

std::string Quoted(std::string_view key) { return "«" + std::string(key) + "»"; }

// Nothing is converted: a bare number where a string belongs is a mistake. The key serves only the
// message.
std::string StringOf(const toml::node& node, std::string_view key) {
    const auto* value = node.as_string();
    if (value == nullptr)
        throw Mistake{LineOf(node), Quoted(key) + " должен быть строкой в кавычках"};
    return value->get();
}

// Both bounds are allowed. The check is made on 64 bits, so the callers can cast the result to int
// without loss, their bounds being far inside its range.
std::int64_t IntegerOf(const toml::node& node, std::string_view key, std::int64_t min,
                       std::int64_t max) {
    const auto* value = node.as_integer();
    if (value == nullptr) throw Mistake{LineOf(node), Quoted(key) + " должен быть целым числом"};
    if (value->get() < min || value->get() > max) {
        throw Mistake{LineOf(node), Quoted(key) + " должен быть от " + std::to_string(min) +
                                        " до " + std::to_string(max)};
    }
    return value->get();
}

// The result is in seconds, so "15m" gives 900. A zero such as "0s" is refused along with
// malformed text.
std::int64_t DurationOf(const toml::node& node, std::string_view key) {
    const std::string text = StringOf(node, key);
    const std::optional<std::int64_t> seconds = ParseDuration(text);
    if (!seconds) {
        throw Mistake{LineOf(node), Quoted(key) +
                                        " должен быть промежутком вида \"30s\", \"15m\", \"6h\" "
                                        "или \"1d\", а не \"" +
                                        text + "\""};
    }
    return *seconds;
}

// The result is in minutes after midnight: "06:00" gives 360.
int TimeOfDayOf(const toml::node& node, std::string_view key) {
    const std::string text = StringOf(node, key);
    const std::optional<int> minute = ParseTimeOfDay(text);
    if (!minute) {
        throw Mistake{LineOf(node),
                      Quoted(key) + " должен быть временем вида \"06:00\", а не \"" + text + "\""};
    }
    return *minute;
}

// A misspelt optional key would otherwise pass unnoticed and leave its default in force. The line
// reported is that of the key, and `where` is the tail of the message.
void RefuseUnknownKeys(const toml::table& table, const std::set<std::string_view>& known,
                       const std::string& where) {
    for (const auto& [key, node] : table) {
        if (known.count(key.str()) == 0) {
            throw Mistake{static_cast<int>(key.source().begin.line),
                          "неизвестный ключ " + Quoted(key.str()) + where};
        }
    }
}

// A key that ConfigOf or SiteOf learns to read has to be added to its set here too, or the file is
// refused before the key is looked at.
const std::set<std::string_view> kStationKeys = {"retries",        "retry_pause", "quiet_allowance",
                                                 "journal_folder", "server",      "site"};
const std::set<std::string_view> kSiteKeys = {
    "name",    "line",   "baud",  "parity", "stop_bits", "tx_delay", "net_timeout",
    "devices", "folder", "every", "at",     "clock",     "server"};

// Relative paths count from the configuration's folder, not from the current one, which differs
// between a console and a service. With /etc/st/a.toml the path "x/../data/" becomes /etc/st/data/
// and then /etc/st/data. The result is absolute only if configFile is, which LoadConfig sees to.
std::string Absolute(const std::string& path, const std::string& configFile) {
    const std::filesystem::path base = PathFromUtf8(configFile).parent_path();
    std::filesystem::path name = PathFromUtf8(path);
    if (name.is_relative()) name = base / name;
    name = name.lexically_normal();
    // "a/" is the folder "a".
    if (name.has_parent_path() && name.filename().empty()) name = name.parent_path();
    return Utf8Of(name);
}

// A connection string of the shared history; a password in it would be
// kept in the clear in the config, so it is refused: libpq's password file
// holds it.
std::string ServerOf(const toml::node& node) {
    const std::string server = StringOf(node, "server");
    // An empty string stands for "no server given" in ConfigOf, which would then put the common
    // server in its place.
    if (server.empty()) throw Mistake{LineOf(node), "«server» не может быть пустым"};
    if (ConninfoHasPassword(server)) {
        throw Mistake{LineOf(node),
                      "пароль в «server» не хранится: укажите его в файле паролей libpq "
                      "(~/.pgpass) или в файле служб"};
    }
    return server;
}

// Reads one site. Optional keys that are missing leave the defaults of SiteConfig; `line` is where
// the site's table begins, for mistakes that have no node of their own, such as a missing key.
SiteConfig SiteOf(const toml::table& table, int line, const std::string& configFile) {
    RefuseUnknownKeys(table, kSiteKeys, " в [[site]]");
    SiteConfig site;
    site.line = line;
    // Returns a reference into the table, so it is good for as long as the table is.
    auto required = [&](std::string_view key) -> const toml::node& {
        const toml::node* node = table.get(key);
        if (node == nullptr) throw Mistake{line, "у площадки нет ключа " + Quoted(key)};
        return *node;
    };
    site.name = StringOf(required("name"), "name");
    if (site.name.empty()) throw Mistake{LineOf(required("name")), "имя площадки пусто"};

    const toml::node& lineNode = required("line");
    const std::string lineText = StringOf(lineNode, "line");
    const std::optional<LineAddress> address = ParseLineAddress(lineText);
    if (!address) {
        throw Mistake{LineOf(lineNode), "линия \"" + lineText + "\" не годится: нужен " +
                                            kPortNameHelp +
                                            ", tcp://УЗЕЛ:ПОРТ или rfc2217://УЗЕЛ:ПОРТ"};
    }
    site.address = *address;

    if (const toml::node* node = table.get("baud")) {
        // The range keeps the cast to int whole; which speeds are really allowed is decided by
        // BaudRateOf below.
        site.baud = static_cast<int>(IntegerOf(*node, "baud", 1, 10'000'000));
        if (!BaudRateOf(site.baud)) {
            throw Mistake{LineOf(*node),
                          "«baud» должен быть одной из скоростей " + BaudRateList(", ", " или ")};
        }
    }
    if (const toml::node* node = table.get("parity")) {
        const std::string parity = StringOf(*node, "parity");
        if (parity == "none") {
            site.parity = 'N';
        } else if (parity == "odd") {
            site.parity = 'O';
        } else if (parity == "even") {
            site.parity = 'E';
        } else {
            throw Mistake{
                LineOf(*node),
                "«parity» должен быть \"none\", \"odd\" или \"even\", а не \"" + parity + "\""};
        }
    }
    if (const toml::node* node = table.get("stop_bits")) {
        site.stopBits = static_cast<int>(IntegerOf(*node, "stop_bits", 1, 2));
    }
    // This and net_timeout are bare integers in milliseconds, unlike the durations with a unit
    // letter: at most 10 seconds here and 10 minutes there, where zero is refused.
    if (const toml::node* node = table.get("tx_delay")) {
        site.txDelayMs = static_cast<int>(IntegerOf(*node, "tx_delay", 0, 10'000));
    }
    if (const toml::node* node = table.get("net_timeout")) {
        site.netTimeoutMs = static_cast<int>(IntegerOf(*node, "net_timeout", 1, 600'000));
    }

    const toml::node& devicesNode = required("devices");
    const std::string devices = StringOf(devicesNode, "devices");
    const std::optional<std::vector<int>> list = ParseDeviceList(devices);
    if (!list) {
        throw Mistake{LineOf(devicesNode),
                      "«devices» должен быть номерами от 1 до 31 или диапазонами вида 5-7 через "
                      "запятую, каждый номер один раз, а не \"" +
                          devices + "\""};
    }
    site.devices = *list;

    const toml::node& folderNode = required("folder");
    const std::string folder = StringOf(folderNode, "folder");
    if (folder.empty()) throw Mistake{LineOf(folderNode), "папка площадки не названа"};
    // Stored in its normal form, which ConfigOf relies on when it looks for two sites with one
    // folder.
    site.folder = Absolute(folder, configFile);

    const toml::node* every = table.get("every");
    const toml::node* at = table.get("at");
    // The two sides are equal when both keys are missing or both are present, and either case is
    // refused.
    if ((every == nullptr) == (at == nullptr)) {
        throw Mistake{line, "у площадки должен быть ровно один из ключей «every» и «at»"};
    }
    if (every != nullptr) {
        site.timetable.everyS = DurationOf(*every, "every");
    } else {
        const toml::array* times = at->as_array();
        // An empty list is refused as well, since it would leave the site with neither an interval
        // nor a time.
        if (times == nullptr || times->empty()) {
            throw Mistake{LineOf(*at),
                          "«at» должен быть списком времен вида [\"06:00\", \"18:00\"]"};
        }
        for (const toml::node& item : *times) {
            const int minute = TimeOfDayOf(item, "at");
            // Compared as minutes before the value is added, so the message points at the second
            // of two equal times.
            if (std::find(site.timetable.atMinutes.begin(), site.timetable.atMinutes.end(),
                          minute) != site.timetable.atMinutes.end()) {
                throw Mistake{LineOf(item), "время в «at» повторяется"};
            }
            site.timetable.atMinutes.push_back(minute);
        }
        // The file may list the times in any order: "18:00", "06:00" is kept as 360, 1080.
        std::sort(site.timetable.atMinutes.begin(), site.timetable.atMinutes.end());
    }
    if (const toml::node* node = table.get("clock")) site.clockMinute = TimeOfDayOf(*node, "clock");
    if (const toml::node* node = table.get("server")) site.server = ServerOf(*node);
    return site;
}

// Reads the common settings first and then the sites in file order, so a mistake in the common
// part is reported before one in a site.
StationConfig ConfigOf(const toml::table& root, const std::string& file) {
    RefuseUnknownKeys(root, kStationKeys, "");
    StationConfig config;
    config.file = file;
    if (const toml::node* node = root.get("retries")) {
        config.retries = static_cast<int>(IntegerOf(*node, "retries", 0, 100));
    }
    if (const toml::node* node = root.get("retry_pause")) {
        config.retryPauseS = DurationOf(*node, "retry_pause");
    }
    if (const toml::node* node = root.get("quiet_allowance")) {
        config.quietAllowanceS = DurationOf(*node, "quiet_allowance");
    }
    // "." resolves to the configuration's own folder, the default place of the journal.
    config.journalFolder = Absolute(".", file);
    if (const toml::node* node = root.get("journal_folder")) {
        const std::string folder = StringOf(*node, "journal_folder");
        if (folder.empty()) throw Mistake{LineOf(*node), "папка журнала не названа"};
        config.journalFolder = Absolute(folder, file);
    }
    const toml::node* sites = root.get("site");
    // There is no node to take a line from, so the message points at the start of the file.
    if (sites == nullptr) throw Mistake{1, "нет ни одной площадки [[site]]"};
    const toml::array* list = sites->as_array();
    // A single [site] is a table and not an array, so it is refused here. Past this check each
    // element is a table, and as_table() in the loop is not null.
    if (list == nullptr || !list->is_array_of_tables()) {
        throw Mistake{LineOf(*sites), "площадки записываются таблицами [[site]]"};
    }
    std::string server;
    if (const toml::node* node = root.get("server")) server = ServerOf(*node);
    // Each map goes from a folder or name to the line of the site that took it first, so that the
    // message can name both places.
    std::map<std::string, int> folders;
    std::map<std::string, int> names;
    for (const toml::node& item : *list) {
        SiteConfig site = SiteOf(*item.as_table(), LineOf(item), file);
        // A site's own server wins over the common one; with neither given it stays empty.
        if (site.server.empty()) site.server = server;
        // The paths are already normalized, so "a" and "a/" are found to be the same folder.
        if (const auto other = folders.find(site.folder); other != folders.end()) {
            throw Mistake{site.line, "папка " + site.folder + " уже занята площадкой в строке " +
                                         std::to_string(other->second)};
        }
        if (const auto other = names.find(site.name); other != names.end()) {
            throw Mistake{site.line, "имя площадки \"" + site.name + "\" уже есть в строке " +
                                         std::to_string(other->second)};
        }
        folders.emplace(site.folder, site.line);
        names.emplace(site.name, site.line);
        // Moved last, after the maps have copied the folder and the name.
        config.sites.push_back(std::move(site));
    }
    return config;
}

// Nine digits at most, so that std::stoi and std::stoll cannot overflow and throw: 999 999 999
// fits in 32 bits. Signs, spaces and an empty text are refused.
bool DigitsOnly(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string StationConfig::JournalPath() const {
    return Utf8Of(PathFromUtf8(journalFolder) / "orbi3-station.journal.sqlite");
}

std::optional<std::int64_t> ParseDuration(const std::string& text) {
    if (text.size() < 2) return std::nullopt;
    const std::string_view digits = std::string_view(text).substr(0, text.size() - 1);
    if (!DigitsOnly(digits)) return std::nullopt;
    const std::int64_t count = std::stoll(std::string(digits));
    if (count == 0) return std::nullopt;
    switch (text.back()) {
        case 's':
            return count;
        case 'm':
            return count * 60;
        case 'h':
            return count * 3600;
        case 'd':
            return count * 86'400;
        default:
            return std::nullopt;
    }
}

// Both parts need two digits, so "6:30" is refused by its length; "06:30" gives 390. The last
// minute of the day is "23:59", 1439, and "24:00" is refused.
std::optional<int> ParseTimeOfDay(const std::string& text) {
    if (text.size() != 5 || text[2] != ':') return std::nullopt;
    const std::string_view view(text);
    if (!DigitsOnly(view.substr(0, 2)) || !DigitsOnly(view.substr(3, 2))) return std::nullopt;
    const int hour = std::stoi(text.substr(0, 2));
    const int minute = std::stoi(text.substr(3, 2));
    if (hour > 23 || minute > 59) return std::nullopt;
    return hour * 60 + minute;
}

// Splits a network address into host and port. Text without one of the two prefixes is tried as
// the name of a serial port, and then only `text` is filled in, the other fields keeping their
// defaults.
std::optional<LineAddress> ParseLineAddress(const std::string& text) {
    LineAddress address;
    address.text = text;
    std::string_view rest(text);
    if (rest.rfind("tcp://", 0) == 0) {
        address.kind = LineAddress::Kind::Tcp;
        rest.remove_prefix(6);
    } else if (rest.rfind("rfc2217://", 0) == 0) {
        address.kind = LineAddress::Kind::Rfc2217;
        rest.remove_prefix(10);
    } else {
        // The search for "://" keeps an unknown scheme from being taken for a port name.
        if (text.find("://") != std::string::npos || !PortNameAcceptable(text)) return std::nullopt;
        return address;
    }
    std::size_t colon = 0;
    // Brackets hold an IPv6 host, whose own colons would hide the one before the port. In
    // "[::1]:4001" the bracket closes at 4, so the host is "::1", the colon is at 5 and the port
    // is 4001.
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
            return std::nullopt;
        address.host = std::string(rest.substr(1, close - 1));
        colon = close + 1;
    } else {
        colon = rest.rfind(':');
        if (colon == std::string_view::npos) return std::nullopt;
        address.host = std::string(rest.substr(0, colon));
        // An IPv6 host without brackets, as in "::1:4001", is refused, because it cannot be told
        // where the address ends and the port begins.
        if (address.host.find(':') != std::string::npos) return std::nullopt;
    }
    if (address.host.empty() || address.host.find_first_of(" \t/") != std::string::npos) {
        return std::nullopt;
    }
    const std::string_view port = rest.substr(colon + 1);
    // A sign, a trailing slash or a missing port fails here. Five digits can still reach 99999,
    // hence the range check after the conversion.
    if (!DigitsOnly(port) || port.size() > 5) return std::nullopt;
    address.port = std::stoi(std::string(port));
    if (address.port < 1 || address.port > 65535) return std::nullopt;
    return address;
}

// Works on text already read: `file` is not opened here, but serves the messages and as the base
// for relative folders.
std::variant<StationConfig, ConfigError> ParseConfig(const std::string& text,
                                                     const std::string& file) {
    try {
        const toml::table root = toml::parse(text, file);
        return ConfigOf(root, file);
    } catch (const toml::parse_error& e) {
        return ConfigError{file + ", строка " + std::to_string(e.source().begin.line) +
                           ": файл не читается как TOML (" + std::string(e.description()) + ")"};
    } catch (const Mistake& mistake) {
        // Only the first mistake is reported, since the throw ends the checks.
        return ConfigError{file + ", строка " + std::to_string(mistake.line) + ": " + mistake.what};
    }
}

std::variant<StationConfig, ConfigError> LoadConfig(const std::string& file) {
    // Made absolute before parsing, because the folders in the settings are resolved against this
    // path.
    const std::string absolute =
        Utf8Of(std::filesystem::absolute(PathFromUtf8(file)).lexically_normal());
    // Binary, so that the parser gets the bytes as they are in the file, line ends included.
    std::ifstream in(PathFromUtf8(absolute), std::ios::binary);
    if (!in) return ConfigError{absolute + ": файл настроек не удается открыть"};
    std::ostringstream text;
    text << in.rdbuf();
    std::variant<StationConfig, ConfigError> parsed = ParseConfig(text.str(), absolute);
    // Points into `parsed`, so the folders can be checked before the same object is returned. An
    // error from ParseConfig goes back unchanged.
    auto* config = std::get_if<StationConfig>(&parsed);
    if (config == nullptr) return parsed;
    // The folders are created while loading, so one that cannot be made is reported now and not at
    // the first read. Those created before a failure stay.
    for (const SiteConfig& site : config->sites) {
        std::string folder;
        if (!MakeBatchFolder(site.folder, &folder)) {
            return ConfigError{absolute + ", строка " + std::to_string(site.line) + ": папку " +
                               site.folder + " не удается создать"};
        }
    }
    std::string journal;
    if (!MakeBatchFolder(config->journalFolder, &journal)) {
        // Without a line number, since the folder may be the default and appear nowhere in the
        // file.
        return ConfigError{absolute + ": папку журнала " + config->journalFolder +
                           " не удается создать"};
    }
    return parsed;
}

}  // namespace station
