#include "cli_options.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "platform/baud_rates.h"

namespace cli {

namespace {

constexpr long kMaxTxDelayMs = 100'000;

struct OptionSpec {
    const char* name;  // without the leading dashes
    bool takesValue;
};

// One option as found on the command line.
struct FoundOption {
    std::string name;
    std::string value;
};

struct SplitArguments {
    std::vector<FoundOption> options;
    std::vector<std::string> operands;
    bool help = false;
    std::optional<std::string> error;
};

// Options may stand before or after FILE, as "--name value" or
// "--name=value"; "--" ends the options, and a lone "-" is an operand.
SplitArguments Split(const std::vector<std::string>& args,
                     std::initializer_list<OptionSpec> specs) {
    SplitArguments out;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            out.operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            out.help = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            out.error = "unknown option " + arg;
            return out;
        }
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
        const auto spec = std::find_if(specs.begin(), specs.end(),
                                       [&](const OptionSpec& s) { return name == s.name; });
        if (spec == specs.end()) {
            out.error = "unknown option --" + name;
            return out;
        }
        FoundOption found{name, {}};
        if (spec->takesValue) {
            if (equals != std::string::npos) {
                found.value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                found.value = args[++i];
            } else {
                out.error = "option --" + name + " needs a value";
                return out;
            }
        } else if (equals != std::string::npos) {
            out.error = "option --" + name + " takes no value";
            return out;
        }
        out.options.push_back(std::move(found));
    }
    return out;
}

// Exactly one FILE, not empty.
std::optional<std::string> TakeFile(const SplitArguments& split, std::string* file) {
    if (split.operands.empty()) return "missing FILE";
    if (split.operands.size() > 1) return "unexpected argument " + split.operands[1];
    if (split.operands.front().empty()) return "FILE must not be empty";
    *file = split.operands.front();
    return std::nullopt;
}

std::optional<std::string> NumberOption(const FoundOption& option, long min, long max, int* out) {
    long value = 0;
    if (!ParseNumber(option.value, min, max, &value)) {
        return "--" + option.name + " must be a number from " + std::to_string(min) + " to " +
               std::to_string(max) + ", not '" + option.value + "'";
    }
    *out = static_cast<int>(value);
    return std::nullopt;
}

std::optional<std::string> ReadOption(const FoundOption& option, ReadOptions* read) {
    if (option.name == "port") {
        if (option.value.empty()) return "--port must name a port";
        read->port = option.value;
        return std::nullopt;
    }
    if (option.name == "device") return NumberOption(option, 1, 31, &read->device);
    if (option.name == "baud") {
        long value = 0;
        if (!ParseNumber(option.value, 0, 1'000'000, &value) || !IsBaudRate(value)) {
            return "--baud must be one of " + BaudRateList(", ", ", ") + ", not '" + option.value +
                   "'";
        }
        read->baud = static_cast<int>(value);
        return std::nullopt;
    }
    if (option.name == "parity") {
        if (option.value != "N" && option.value != "O" && option.value != "E") {
            return "--parity must be N, O or E, not '" + option.value + "'";
        }
        read->parity = option.value[0];
        return std::nullopt;
    }
    if (option.name == "stop-bits") {
        if (option.value != "1" && option.value != "2") {
            return "--stop-bits must be 1 or 2, not '" + option.value + "'";
        }
        read->stopBits = option.value[0] - '0';
        return std::nullopt;
    }
    return NumberOption(option, 0, kMaxTxDelayMs, &read->txDelayMs);  // --tx-delay
}

ParsedCommand ParseCreate(const std::vector<std::string>& args) {
    const SplitArguments split = Split(args, {{"force", false}});
    if (split.error) return UsageError{"create", *split.error};
    if (split.help) return HelpRequest{"create"};
    CreateOptions create;
    create.force = !split.options.empty();
    if (auto error = TakeFile(split, &create.file)) return UsageError{"create", *error};
    return create;
}

// The options of read beyond the single-file form: a list of devices,
// --dir and --trace; the rest as ReadOption takes them.
std::optional<std::string> BusReadOption(const FoundOption& option, ReadOptions* read) {
    if (option.name == "trace") {
        read->trace = true;
        return std::nullopt;
    }
    if (option.name == "dir") {
        if (option.value.empty()) return "--dir must name a folder";
        read->dir = option.value;
        return std::nullopt;
    }
    if (option.name == "device" && option.value.find_first_of(",-") != std::string::npos) {
        if (!ParseDeviceList(option.value, &read->devices)) {
            return "--device must be numbers from 1 to 31 or ranges such as 5-7, separated by "
                   "commas, each number once, not '" +
                   option.value + "'";
        }
        read->device = read->devices.front();
        return std::nullopt;
    }
    if (auto error = ReadOption(option, read)) return error;
    if (option.name == "device") read->devices = {read->device};
    return std::nullopt;
}

ParsedCommand ParseRead(const std::vector<std::string>& args) {
    const SplitArguments split = Split(args, {{"port", true},
                                              {"device", true},
                                              {"baud", true},
                                              {"parity", true},
                                              {"stop-bits", true},
                                              {"tx-delay", true},
                                              {"dir", true},
                                              {"trace", false}});
    if (split.error) return UsageError{"read", *split.error};
    if (split.help) return HelpRequest{"read"};
    ReadOptions read;
    for (const FoundOption& option : split.options) {
        if (auto error = BusReadOption(option, &read)) return UsageError{"read", *error};
    }
    if (read.port.empty()) return UsageError{"read", "missing --port"};
    if (!read.dir.empty()) {
        if (!split.operands.empty()) {
            return UsageError{"read", "unexpected argument " + split.operands.front() +
                                          ": with --dir each device has its file in FOLDER"};
        }
        if (read.devices.empty()) read.devices = {read.device};
        return read;
    }
    if (read.devices.size() > 1) return UsageError{"read", "a list of devices needs --dir FOLDER"};
    if (auto error = TakeFile(split, &read.file)) return UsageError{"read", *error};
    return read;
}

ParsedCommand ParseScan(const std::vector<std::string>& args) {
    const SplitArguments split = Split(args, {{"port", true},
                                              {"from", true},
                                              {"to", true},
                                              {"reaction", true},
                                              {"baud", true},
                                              {"parity", true},
                                              {"stop-bits", true},
                                              {"tx-delay", true},
                                              {"trace", false}});
    if (split.error) return UsageError{"scan", *split.error};
    if (split.help) return HelpRequest{"scan"};
    ScanOptions scan;
    for (const FoundOption& option : split.options) {
        std::optional<std::string> error;
        if (option.name == "from") {
            error = NumberOption(option, 1, 31, &scan.from);
        } else if (option.name == "to") {
            error = NumberOption(option, 1, 31, &scan.to);
        } else if (option.name == "reaction") {
            error = NumberOption(option, 1, 60'000, &scan.reactionMs);
        } else {
            error = BusReadOption(option, &scan.line);
        }
        if (error) return UsageError{"scan", *error};
    }
    if (scan.line.port.empty()) return UsageError{"scan", "missing --port"};
    if (!split.operands.empty()) {
        return UsageError{"scan", "unexpected argument " + split.operands.front()};
    }
    if (scan.from > scan.to) return UsageError{"scan", "--from must not be above --to"};
    return scan;
}

ParsedCommand ParsePorts(const std::vector<std::string>& args) {
    const SplitArguments split = Split(args, {});
    if (split.error) return UsageError{"ports", *split.error};
    if (split.help) return HelpRequest{"ports"};
    if (!split.operands.empty()) {
        return UsageError{"ports", "unexpected argument " + split.operands.front()};
    }
    return PortsOptions{};
}

ParsedCommand ParseDump(const std::vector<std::string>& args) {
    const SplitArguments split = Split(args, {{"csv", false}});
    if (split.error) return UsageError{"dump", *split.error};
    if (split.help) return HelpRequest{"dump"};
    DumpOptions dump;
    dump.csv = !split.options.empty();
    if (auto error = TakeFile(split, &dump.file)) return UsageError{"dump", *error};
    return dump;
}

// `text` after `lead`, broken at blanks into lines of at most 79
// characters, the lines after the first indented as far as the lead.
std::string FilledLines(const std::string& lead, const std::string& text) {
    constexpr std::size_t kWidth = 79;
    std::string lines = lead;
    std::size_t lineLength = lead.size();
    bool lineEmpty = true;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        if (!lineEmpty && lineLength + 1 + word.size() > kWidth) {
            lines += '\n';
            lines.append(lead.size(), ' ');
            lineLength = lead.size();
            lineEmpty = true;
        }
        if (!lineEmpty) {
            lines += ' ';
            ++lineLength;
        }
        lines += word;
        lineLength += word.size();
        lineEmpty = false;
    }
    return lines + "\n";
}

// An option of the read help: its name in a column of its own, the text
// beside it.
std::string OptionHelp(const std::string& option, const std::string& text) {
    constexpr std::size_t kTextColumn = 21;
    std::string lead = "  " + option;
    lead.resize(std::max(kTextColumn, lead.size() + 1), ' ');
    return FilledLines(lead, text);
}

}  // namespace

bool ParseDeviceList(const std::string& text, std::vector<int>* devices) {
    std::vector<int> list;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? comma : comma - start);
        const std::size_t dash = item.find('-');
        long first = 0;
        long last = 0;
        if (dash == std::string::npos) {
            if (!ParseNumber(item, 1, 31, &first)) return false;
            last = first;
        } else if (!ParseNumber(item.substr(0, dash), 1, 31, &first) ||
                   !ParseNumber(item.substr(dash + 1), 1, 31, &last) || last < first) {
            return false;
        }
        for (long device = first; device <= last; ++device) {
            if (std::find(list.begin(), list.end(), device) != list.end()) return false;
            list.push_back(static_cast<int>(device));
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    *devices = std::move(list);
    return true;
}

bool ParseNumber(const std::string& text, long min, long max, long* value) {
    // Nine digits cannot overflow a long; every accepted range lies below.
    if (text.empty() || text.size() > 9) return false;
    long number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    if (number < min || number > max) return false;
    *value = number;
    return true;
}

ParsedCommand ParseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) return UsageError{"", "missing command"};
    const std::string& command = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "-h" || command == "--help") return HelpRequest{""};
    if (command == "create") return ParseCreate(rest);
    if (command == "read") return ParseRead(rest);
    if (command == "dump") return ParseDump(rest);
    if (command == "scan") return ParseScan(rest);
    if (command == "ports") return ParsePorts(rest);
    return UsageError{"", "unknown command " + command};
}

std::string UsageText(const std::string& command) {
    if (command == "create") return "usage: orbi3-cli create [--force] FILE\n";
    if (command == "read") {
        return "usage: orbi3-cli read --port PATH [--device N] [--baud B] [--parity N|O|E]\n"
               "                      [--stop-bits 1|2] [--tx-delay MS] [--trace] FILE\n"
               "       orbi3-cli read --port PATH --device LIST --dir FOLDER [--baud B]\n"
               "                      [--parity N|O|E] [--stop-bits 1|2] [--tx-delay MS]\n"
               "                      [--trace]\n";
    }
    if (command == "dump") return "usage: orbi3-cli dump [--csv] FILE\n";
    if (command == "scan") {
        return "usage: orbi3-cli scan --port PATH [--from N] [--to N] [--reaction MS]\n"
               "                      [--baud B] [--parity N|O|E] [--stop-bits 1|2]\n"
               "                      [--tx-delay MS] [--trace]\n";
    }
    if (command == "ports") return "usage: orbi3-cli ports\n";
    return "usage: orbi3-cli create [--force] FILE\n"
           "       orbi3-cli read --port PATH [--device N] [--baud B] [--parity N|O|E]\n"
           "                      [--stop-bits 1|2] [--tx-delay MS] FILE\n"
           "       orbi3-cli read --port PATH --device LIST --dir FOLDER [line options]\n"
           "       orbi3-cli dump [--csv] FILE\n"
           "       orbi3-cli scan --port PATH [--from N] [--to N] [line options]\n"
           "       orbi3-cli ports\n"
           "       orbi3-cli COMMAND --help\n";
}

std::string HelpText(const std::string& command) {
    static const char* const kFileRule =
        "FILE must end in \".dat\" (lower case); a name without an extension gets\n"
        "\".dat\" appended, any other extension is refused. Messages show the full name.\n";
    static const char* const kMessages =
        "The messages of the archive commands are printed in the window's words, as\n"
        "\"caption: text\": information boxes and plain messages (such as \"Закончено\n"
        "чтение архива\" or \"Файл архива не удается открыть\") on standard output,\n"
        "warnings, errors and questions on standard error.\n";
    static const char* const kExitCodes =
        "Exit codes: 0 success, 1 port or device exchange failed, 2 usage error,\n"
        "3 file error (cannot open, create or write, damaged, wrong extension, or in\n"
        "use by another read or create),\n"
        "4 the user declined to recreate an existing file.\n";
    if (command == "create") {
        return UsageText(command) +
               R"(
Creates an empty archive file: 8196 bytes of 0xFF.

An existing FILE is recreated only with --force, or when the user answers
yes ("да", "д", "y", "yes", any case) to the question on the terminal.
Any other answer, end of input, or standard input that is not a terminal
leaves the file unchanged (exit 4).

  --force   recreate an existing file without asking

)" + kFileRule +
               "\n" + kMessages + "\n" + kExitCodes;
    }
    if (command == "read") {
        return UsageText(command) +
               "\nReads the archive of a device into FILE, which must exist (see create).\n"
               "A never-filled file takes the whole device archive; a filled one takes only\n"
               "the records newer than its newest record.\n\n" +
               OptionHelp("--port PATH",
                          "serial port device under /dev, e.g. /dev/ttyUSB0 (required)") +
               OptionHelp("--device N", "device number, 1 to 31 (default 1)") +
               OptionHelp("--baud B", BaudRateList(", ", " or ") + " (default " +
                                          std::to_string(kExchangeDefaults.baud) + ")") +
               OptionHelp("--parity N|O|E", std::string("none, odd or even (default ") +
                                                kExchangeDefaults.parity + ")") +
               OptionHelp("--stop-bits 1|2",
                          "(default " + std::to_string(kExchangeDefaults.stopBits) + ")") +
               OptionHelp("--tx-delay MS", "pause before each request, 0 to " +
                                               std::to_string(kMaxTxDelayMs) + " ms (default " +
                                               std::to_string(kExchangeDefaults.txDelayMs) + ")") +
               "\n"
               "When standard error is a terminal, the block being read is shown there.\n"
               "After an exchange failure the file is still written back, as far as it was\n"
               "read (exit 1).\n"
               "Whenever the file was written back, a last line on standard output says what\n"
               "it took: \"Добавлено записей: N, с <oldest> по <newest>, файл <FILE>\".\n\n"
               "Several devices in one go: --device takes a list such as 1,3,5-7 and --dir\n"
               "a FOLDER (made when missing) instead of FILE. Each device is read, one after\n"
               "another on the same open port, into FOLDER/device-NN.dat (01 to 31), which\n"
               "is created when missing and merged into when present. One line per device\n"
               "tells how it went; a device that fails does not stop the others. The exit\n"
               "code is 0 only when every device was read; else that of the first failure.\n\n"
               "  --trace            the exchange log on standard error: every frame written\n"
               "                     and read, in hex, with the time in ms since the start,\n"
               "                     each pause and repeat, and each result with its message\n\n" +
               kFileRule + "\n" + kMessages + "\n" + kExitCodes;
    }
    if (command == "dump") {
        return UsageText(command) +
               R"(
Prints the records of an archive file from the newest back to the oldest:
every slot of the ring once, 1024 lines for a filled file. A never-filled
file prints no records.

  --csv   comma-separated values with a header line, instead of a table

Columns: position (1 = newest), slot (0 to 1023), time (HH:MM:SS DD.MM, empty
when the five time fields are all FF), the 8 bytes Data0, Data1, Second,
Minute, Hour, Day, Month, Data7 in hex, and the state of the slot:
  valid     a record with a valid time
  invalid   a record with an invalid time (hour > 23, minute or second > 59,
            day or month 0)
  marker    an end marker: first byte FF in one of the four slots that
            follow the newest record
  empty     never written: all 8 bytes FF

)" + kFileRule +
               "A file shorter than 8196 bytes, or whose next-write offset is neither -1\n"
               "nor a multiple of 8 below 8192, is damaged (exit 3).\n\n" +
               kExitCodes;
    }
    if (command == "scan") {
        return UsageText(command) +
               "\nFinds the devices on the bus: sends one archive block request (function 67,\n"
               "block 1) to each device number from --from to --to (default 1 to 31), once,\n"
               "with a time-out for the first byte of the device's reaction (--reaction,\n"
               "default 150 ms) and 20 character times, and prints each number that answered\n"
               "and how:\n"
               "  ответ получен                   a correct reply\n"
               "  ответ с исключением N: ...      the device refused, with its exception\n"
               "                                  code, e.g. 6 while it writes its database\n"
               "  ошибка контрольной суммы: ...   a device is there, but the line is poor\n"
               "  неполный ответ: ...             the same, the reply stopped short\n"
               "  ответ с чужим кодом функции     the same, the function byte came garbled\n"
               "Silence means no device. The line options are those of read; --trace\n"
               "prints the exchange log on standard error. Exit 0 when the scan ran\n"
               "(whether or not a device was found), 1 when the port failed.\n";
    }
    if (command == "ports") {
        return UsageText(command) +
               "\nLists the serial ports of this machine, one per line: the device path to\n"
               "give to --port, then what is known of it (description, manufacturer, serial\n"
               "number, USB vendor and product id). A pseudo-terminal of orbi3-sim says so.\n"
               "Ports that do not open now are listed too, marked \"Занят другой программой\"\n"
               "or \"Не открывается\" with the reason; the program's port dialog leaves them\n"
               "out.\n";
    }
    return UsageText("") +
           "\nThe archive commands of the ОРБИ-3 reader, without a window.\n\n"
           "  create   create an empty archive file\n"
           "  read     read a device's archive into an archive file over a serial port\n"
           "  dump     print the records of an archive file\n"
           "  scan     find the devices that answer on a serial port\n"
           "  ports    list the serial ports and what is known of them\n\n" +
           kExitCodes;
}

}  // namespace cli
