/*
 * Turns the words of a command line into one ParsedCommand, which holds the options of a
 * subcommand, a request for help or a usage error, and composes the usage and help texts.
 * ParseCommandLine picks a parser by the first word; the parsers below let Split sort the
 * remaining words into options and operands, then check the values one by one, then their
 * combinations. Errors travel up as optional strings, where an empty optional means success, and
 * the first one found becomes a UsageError that carries the command name. That name, or an empty
 * one for the program as a whole, is also the key by which UsageText and HelpText choose their
 * text.
 */
#include "cli_options.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "archive/batch_read.h"
#include "archive/history_text.h"
#include "history_commands.h"
#include "platform/baud_rates.h"
#include "report_command.h"
#include "report_pdf.h"
#include "serial/port_name.h"

namespace cli {

namespace {

// Used both by the check in ReadOption and by the read help, so the limit and its description stay
// in step. It must have at most nine digits, because ParseNumber refuses longer input whatever the
// range, and must fit an int, to which NumberOption narrows.
constexpr long kMaxTxDelayMs = 100'000;

// What a subcommand accepts. Split knows nothing of ranges or meanings; it uses this to match
// names and to decide whether the next word belongs to the option.
struct OptionSpec {
    const char* name;  // without the leading dashes
    // When false, "--name=value" is an error and the word after the option is left to be sorted on
    // its own.
    bool takesValue;
};

// One option as found on the command line.
struct FoundOption {
    // Without the dashes and without "=value", so it can be compared directly and put after "--"
    // again in messages.
    std::string name;
    // Empty for a flag, but also for "--name=" or an empty word after the option. The parsers that
    // need text therefore check for emptiness themselves.
    std::string value;
};

// The raw result of Split. Callers look at error first, since the lists are incomplete when it is
// set, then at help, and use options and operands after both.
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
    // Options are collected in the order given, repeats included. The parsers assign them in that
    // order, so of "--baud 9600 --baud 19200" the second value stays.
    SplitArguments out;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The size test comes before arg[0] so that an empty word is never indexed; it also makes
        // a lone "-" an operand. An empty word is kept as an operand here and refused later by
        // TakeFile.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            out.operands.push_back(arg);
            continue;
        }
        // The first "--" is dropped; a second one is an operand, because optionsEnded is already
        // set. This is how a file whose name starts with a dash can be given: "dump -- -old.dat".
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Scanning goes on after a help request, so an unknown option later on the line still ends
        // in an error, and the callers let that error win over the help.
        if (arg == "-h" || arg == "--help") {
            out.help = true;
            continue;
        }
        // rfind with position 0 can match only at the start, so this is a prefix test. "-h" was
        // taken above; every other word with a single dash, such as "-p", ends here.
        if (arg.rfind("--", 0) != 0) {
            out.error = "неизвестный параметр " + arg;
            return out;
        }
        // The first equals sign divides name and value, so a value may contain more of them:
        // "--server=host=db" gives the name "server" and the value "host=db".
        const std::size_t equals = arg.find('=');
        // Without an equals sign the length is npos, which takes the rest of the word. With one,
        // the two dashes are subtracted: in "--baud=9600" the sign is at 6, so 4 characters from
        // position 2 give "baud".
        const std::string name = arg.substr(2, equals == std::string::npos ? equals : equals - 2);
        // Names must match in full; abbreviations such as "--dev" are unknown options.
        const auto spec = std::find_if(specs.begin(), specs.end(),
                                       [&](const OptionSpec& s) { return name == s.name; });
        if (spec == specs.end()) {
            out.error = "неизвестный параметр --" + name;
            return out;
        }
        FoundOption found{name, {}};
        if (spec->takesValue) {
            if (equals != std::string::npos) {
                found.value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                // The next word is taken as it stands, even when it starts with a dash, and
                // advancing i keeps the loop from sorting it a second time. So in "--port -h" the
                // "-h" is the port and not a request for help.
                found.value = args[++i];
            } else {
                // Reached when the option is the last word of the line. A value that is present
                // but empty passes here and is judged by the subcommand's parser.
                out.error = "параметру --" + name + " нужно значение";
                return out;
            }
        } else if (equals != std::string::npos) {
            out.error = "параметр --" + name + " не принимает значения";
            return out;
        }
        out.options.push_back(std::move(found));
    }
    return out;
}

// Exactly one FILE, not empty.
std::optional<std::string> TakeFile(const SplitArguments& split, std::string* file) {
    // The order matters: front() needs at least one operand. With too many, the message names the
    // second, as the first is taken to be the file. The output is written only on success.
    if (split.operands.empty()) return "не указан FILE";
    if (split.operands.size() > 1) return "лишний аргумент " + split.operands[1];
    if (split.operands.front().empty()) return "FILE не может быть пустым";
    *file = split.operands.front();
    return std::nullopt;
}

// Sets *out only when the whole value is a decimal number within min and max, both included;
// otherwise the returned message names the option, the range and the text as typed. The range
// given by the caller must fit an int, or the cast below would change the number.
std::optional<std::string> NumberOption(const FoundOption& option, long min, long max, int* out) {
    long value = 0;
    if (!ParseNumber(option.value, min, max, &value)) {
        return "--" + option.name + " должен быть числом от " + std::to_string(min) + " до " +
               std::to_string(max) + ", а не '" + option.value + "'";
    }
    *out = static_cast<int>(value);
    return std::nullopt;
}

// Takes the options that describe the port and the line, for one device. Names are not checked
// again: whatever matches none of the tests is handled as tx-delay at the end, so a new option
// needs its own branch here or must be caught by the caller first.
std::optional<std::string> ReadOption(const FoundOption& option, ReadOptions* read) {
    if (option.name == "port") {
        if (option.value.empty()) return "--port должен называть порт";
        read->port = option.value;
        return std::nullopt;
    }
    if (option.name == "device") return NumberOption(option, 1, 31, &read->device);
    if (option.name == "baud") {
        long value = 0;
        // ParseNumber must succeed before IsBaudRate looks at value, which would otherwise still
        // be 0. A number outside the table, say 9601, passes the first test and fails the second;
        // both give the same message with the list of accepted rates.
        if (!ParseNumber(option.value, 0, 1'000'000, &value) || !IsBaudRate(value)) {
            return "--baud должен быть одной из скоростей " + BaudRateList(", ", ", ") +
                   ", а не '" + option.value + "'";
        }
        read->baud = static_cast<int>(value);
        return std::nullopt;
    }
    if (option.name == "parity") {
        // The comparison is with whole strings, so lower case, an empty value and longer words
        // such as "Even" are refused. That also makes value[0] below the complete value.
        if (option.value != "N" && option.value != "O" && option.value != "E") {
            return "--parity должен быть N, O или E, а не '" + option.value + "'";
        }
        read->parity = option.value[0];
        return std::nullopt;
    }
    if (option.name == "stop-bits") {
        if (option.value != "1" && option.value != "2") {
            return "--stop-bits должен быть 1 или 2, а не '" + option.value + "'";
        }
        // The value is exactly "1" or "2" here, so subtracting '0' gives the number 1 or 2.
        read->stopBits = option.value[0] - '0';
        return std::nullopt;
    }
    return NumberOption(option, 0, kMaxTxDelayMs, &read->txDelayMs);  // --tx-delay
}

// Help is answered before the operands are looked at, so "create --help" needs no FILE; an error
// found by Split comes before both.
ParsedCommand ParseCreate(const std::vector<std::string>& args) {
    const SplitArguments split = Split(args, {{"force", false}});
    if (split.error) return UsageError{"create", *split.error};
    if (split.help) return HelpRequest{"create"};
    CreateOptions create;
    // "force" is the only name Split accepts here, so the presence of any option means --force.
    // With a second option this test would have to look at the names.
    create.force = !split.options.empty();
    if (auto error = TakeFile(split, &create.file)) return UsageError{"create", *error};
    return create;
}

// Built like ParseCreate, but the operand is the copy to restore from, not the archive file to be
// replaced. The parser looks only at whether the name is there, not at its form.
ParsedCommand ParseRestore(const std::vector<std::string>& args) {
    const SplitArguments split = Split(args, {{"force", false}});
    if (split.error) return UsageError{"restore", *split.error};
    if (split.help) return HelpRequest{"restore"};
    RestoreOptions restore;
    restore.force = !split.options.empty();
    if (auto error = TakeFile(split, &restore.copy)) return UsageError{"restore", *error};
    return restore;
}

// The options of read beyond the single-file form: a list of devices,
// --dir and --trace; the rest as ReadOption takes them.
std::optional<std::string> BusReadOption(const FoundOption& option, ReadOptions* read) {
    if (option.name == "trace") {
        read->trace = true;
        return std::nullopt;
    }
    // An empty value is refused because the later checks read an empty server or site as "not
    // given".
    if (option.name == "server" || option.name == "site") {
        if (option.value.empty()) return "--" + option.name + " не может быть пустым";
        (option.name == "server" ? read->server : read->site) = option.value;
        return std::nullopt;
    }
    if (option.name == "dir") {
        if (option.value.empty()) return "--dir должен называть папку";
        read->dir = option.value;
        return std::nullopt;
    }
    // A comma or dash marks a list: "1,3" and "5-7" go to ParseDeviceList, a plain "5" falls
    // through to the number check in ReadOption. A value such as "-5" also contains a dash and so
    // gets the message about lists.
    if (option.name == "device" && option.value.find_first_of(",-") != std::string::npos) {
        if (!ParseDeviceList(option.value, &read->devices)) {
            return "--device должен быть номерами от 1 до 31 или диапазонами вида 5-7 через "
                   "запятую, каждый номер один раз, а не '" +
                   option.value + "'";
        }
        // Keeps the single device field in step with the list. front() requires that a successful
        // ParseDeviceList has put at least one number in it.
        read->device = read->devices.front();
        return std::nullopt;
    }
    if (auto error = ReadOption(option, read)) return error;
    // A single number also replaces the list, so that after "--device 1,3 --device 5" both fields
    // speak of device 5 and nothing of the earlier list remains.
    if (option.name == "device") read->devices = {read->device};
    return std::nullopt;
}

// Accepts two forms: one device into FILE, or one or more devices into the folder given by --dir.
// In the result a non-empty dir marks the second form, in which file stays empty.
ParsedCommand ParseRead(const std::vector<std::string>& args) {
    const SplitArguments split = Split(args, {{"port", true},
                                              {"device", true},
                                              {"baud", true},
                                              {"parity", true},
                                              {"stop-bits", true},
                                              {"tx-delay", true},
                                              {"dir", true},
                                              {"trace", false},
                                              {"server", true},
                                              {"site", true}});
    if (split.error) return UsageError{"read", *split.error};
    if (split.help) return HelpRequest{"read"};
    ReadOptions read;
    // Combinations are checked after this loop and not inside it, since options may come in any
    // order: --site may stand before the --server it needs.
    for (const FoundOption& option : split.options) {
        if (auto error = BusReadOption(option, &read)) return UsageError{"read", *error};
    }
    if (read.port.empty()) return UsageError{"read", "не указан --port"};
    if (!read.site.empty() && read.server.empty()) {
        return UsageError{"read", "--site имеет смысл только с --server"};
    }
    // The folder form ends inside this block. An operand is refused instead of ignored, because
    // each device's file name is derived from the folder and FILE would have no use.
    if (!read.dir.empty()) {
        if (!split.operands.empty()) {
            return UsageError{"read", "лишний аргумент " + split.operands.front() +
                                          ": с --dir файл каждого устройства лежит в FOLDER"};
        }
        // Without --device the list is still empty, as only that option fills it. The default
        // device is put in, so in the folder form the list always has an entry to read.
        if (read.devices.empty()) read.devices = {read.device};
        return read;
    }
    // The list itself may have one entry here, as after "--device 5", or none when --device was
    // not given; a single FILE can take either. Only several devices need a folder.
    if (read.devices.size() > 1)
        return UsageError{"read", "для списка устройств нужен --dir FOLDER"};
    if (auto error = TakeFile(split, &read.file)) return UsageError{"read", *error};
    return read;
}

// The line options are stored in scan.line, a ReadOptions, and go through the same checks as those
// of read. Options that read has and scan lacks, such as --dir, are already refused by Split
// because they are not in the list.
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
        // These three names must be caught before BusReadOption, whose last resort would take an
        // unfamiliar name for --tx-delay.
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
    if (scan.line.port.empty()) return UsageError{"scan", "не указан --port"};
    if (!split.operands.empty()) {
        return UsageError{"scan", "лишний аргумент " + split.operands.front()};
    }
    // Compared after the loop so that the order of the two options does not matter and a default
    // counts too: with "--to 3 --from 5" the pair is 5 and 3 and is refused. Equal numbers are
    // allowed and scan a single device.
    if (scan.from > scan.to) return UsageError{"scan", "--from не может быть больше --to"};
    return scan;
}

ParsedCommand ParsePorts(const std::vector<std::string>& args) {
    // With an empty list of options, any option but -h and --help is unknown.
    const SplitArguments split = Split(args, {});
    if (split.error) return UsageError{"ports", *split.error};
    if (split.help) return HelpRequest{"ports"};
    if (!split.operands.empty()) {
        return UsageError{"ports", "лишний аргумент " + split.operands.front()};
    }
    return PortsOptions{};
}

ParsedCommand ParseDump(const std::vector<std::string>& args) {
    const SplitArguments split = Split(args, {{"csv", false}});
    if (split.error) return UsageError{"dump", *split.error};
    if (split.help) return HelpRequest{"dump"};
    DumpOptions dump;
    // As with --force above, --csv is the only option in the list, so one entry is enough to know
    // it was given.
    dump.csv = !split.options.empty();
    if (auto error = TakeFile(split, &dump.file)) return UsageError{"dump", *error};
    return dump;
}

// Leaves *date as it was when the text is not a date. The caller keeps its own flag for "given",
// because a HistoryDate is not asked whether it was set.
std::optional<std::string> DateOption(const FoundOption& option, HistoryDate* date) {
    const std::optional<HistoryDate> parsed = ParseHistoryDate(option.value);
    if (!parsed) {
        return "--" + option.name + " должен быть датой ДД.ММ.ГГГГ, а не '" + option.value + "'";
    }
    *date = *parsed;
    return std::nullopt;
}

// Refuses an empty path, which lets ParseReport take an empty pdf or table to mean that the option
// is absent. Whether the file can be written is not tested.
std::optional<std::string> OutputOption(const FoundOption& option, std::string* path) {
    if (option.value.empty()) return "--" + option.name + " должен называть файл";
    *path = option.value;
    return std::nullopt;
}

// The source is either FILE or a device on a server, never both. Values are checked in the loop,
// then the possibility of a PDF, the source, the dates and the outputs, so with several mistakes
// the user hears of the first in that order.
ParsedCommand ParseReport(const std::vector<std::string>& args) {
    const SplitArguments split = Split(args, {{"from", true},
                                              {"to", true},
                                              {"pdf", true},
                                              {"table", true},
                                              {"server", true},
                                              {"site", true},
                                              {"device", true}});
    if (split.error) return UsageError{"report", *split.error};
    if (split.help) return HelpRequest{"report"};
    ReportOptions report;
    // Without these flags a missing date could not be told from one that was given, and both dates
    // are required.
    bool from = false;
    bool to = false;
    for (const FoundOption& option : split.options) {
        std::optional<std::string> error;
        if (option.name == "from") {
            error = DateOption(option, &report.from);
            from = true;
        } else if (option.name == "to") {
            error = DateOption(option, &report.to);
            to = true;
        } else if (option.name == "pdf") {
            error = OutputOption(option, &report.pdf);
        } else if (option.name == "server" || option.name == "site") {
            if (option.value.empty()) error = "--" + option.name + " не может быть пустым";
            (option.name == "server" ? report.server : report.site) = option.value;
        } else if (option.name == "device") {
            // The range starts at 1, which leaves 0 free to mean "no --device" in the checks
            // below.
            error = NumberOption(option, 1, 31, &report.device);
        } else {
            error = OutputOption(option, &report.table);
        }
        if (error) return UsageError{"report", *error};
    }
    // Before anything else is missing: where no PDF can be made, that is
    // what the user must hear first.
    if (!report.pdf.empty()) {
        // A filled optional is the reason why no PDF can be made; an empty one lets the parsing go
        // on. Since this follows the loop, a malformed date or device number is still reported
        // before it.
        if (std::optional<std::string> refused = PdfRefusal()) {
            return UsageError{"report", *refused};
        }
    }
    if (report.server.empty()) {
        // Refused instead of ignored: a site or device given along with a FILE would otherwise
        // appear to select something in the report while having no effect.
        if (!report.site.empty() || report.device != 0) {
            return UsageError{"report", "--site и --device имеют смысл только с --server"};
        }
        if (auto error = TakeFile(split, &report.file)) return UsageError{"report", *error};
    } else {
        if (!split.operands.empty()) {
            return UsageError{"report", "лишний аргумент " + split.operands.front() +
                                            ": с --server отчет составляется по серверу"};
        }
        // A server can hold many devices, so both parts are required to name one of them; unlike
        // read, no default is put in for either.
        if (report.site.empty() || report.device == 0) {
            return UsageError{"report", "с --server нужны --site NAME и --device N"};
        }
    }
    if (!from) return UsageError{"report", "не указан --from ДД.ММ.ГГГГ"};
    if (!to) return UsageError{"report", "не указан --to ДД.ММ.ГГГГ"};
    // The same day for both is allowed and asks for a report on that one day.
    if (report.from > report.to) return UsageError{"report", "--from не может быть позже --to"};
    if (report.pdf.empty() && report.table.empty()) {
        return UsageError{"report", "не указан ни --pdf, ни --table"};
    }
    // Two empty names would be equal as well, but the check above has already returned in that
    // case. Equality here means that both outputs were given the same name.
    if (report.pdf == report.table) {
        return UsageError{"report", "--pdf и --table называют один и тот же файл"};
    }
    return report;
}

// Characters, not bytes, of UTF-8 text: the help is mostly Cyrillic.
std::size_t Width(const std::string& text) {
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx; those are skipped,
    // so one byte per character is counted. "да" is 4 bytes and counts as 2. The cast keeps the
    // test free of the sign of char.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// `text` after `lead`, broken at blanks into lines of at most 79
// characters, the lines after the first indented as far as the lead.
std::string FilledLines(const std::string& lead, const std::string& text) {
    constexpr std::size_t kWidth = 79;
    std::string lines = lead;
    // Counted in bytes, so the lead must be ASCII, as the option names are. The words are measured
    // with Width, since they are mostly Cyrillic.
    std::size_t lineLength = lead.size();
    bool lineEmpty = true;
    std::istringstream words(text);
    std::string word;
    // Reading by words drops the original spacing: runs of blanks and line breaks in the text
    // become a single blank or a new break.
    while (words >> word) {
        // The 1 is the blank before the word: with 70 characters on the line, a word of 8 makes 79
        // and fits, one of 9 goes to the next line. A word is never split; the lineEmpty test lets
        // one that is too long stand on its own line instead of leaving a line with nothing but
        // the indent.
        if (!lineEmpty && lineLength + 1 + Width(word) > kWidth) {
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
        lineLength += Width(word);
        lineEmpty = false;
    }
    return lines + "\n";
}

// An option of the read help: its name in a column of its own, the text
// beside it.
std::string OptionHelp(const std::string& option, const std::string& text) {
    constexpr std::size_t kTextColumn = 21;
    std::string lead = "  " + option;
    // "  --stop-bits 1|2" has 17 characters and gets 4 blanks, so its text starts after column 21.
    // A name that reaches the column or passes it still gets one blank, and its text starts, and
    // is indented, further right.
    lead.resize(std::max(kTextColumn, lead.size() + 1), ' ');
    return FilledLines(lead, text);
}

}  // namespace

// Adapts the shared list parser to the form used here, a bool and an output that is left alone on
// failure.
bool ParseDeviceList(const std::string& text, std::vector<int>* devices) {
    // The leading :: is needed: inside this namespace the plain name would find this very
    // function, which takes two arguments, and hide the global one.
    std::optional<std::vector<int>> list = ::ParseDeviceList(text);
    if (!list) return false;
    *devices = std::move(*list);
    return true;
}

// Accepts decimal digits alone: no sign, blank, point or separator. Both bounds are included, and
// *value is not touched on failure, so a caller's default survives.
bool ParseNumber(const std::string& text, long min, long max, long* value) {
    // Nine digits cannot overflow a long; every accepted range lies below.
    if (text.empty() || text.size() > 9) return false;
    long number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        // Builds the number from the left: "107" goes through 1, 10 and 107. Leading zeros are
        // allowed, so "007" is 7, but they count towards the nine characters.
        number = number * 10 + (c - '0');
    }
    if (number < min || number > max) return false;
    *value = number;
    return true;
}

// Expects the words after the program name, because the first is compared with the command names.
// A problem with the command itself is returned with an empty command name, which makes UsageText
// give the usage of the whole program.
ParsedCommand ParseCommandLine(const std::vector<std::string>& args) {
    if (args.empty()) return UsageError{"", "не указана команда"};
    const std::string& command = args.front();
    // A command without further words gives an empty list, which the parsers handle: Split returns
    // nothing and the check for the required FILE or --port reports what is lacking.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "-h" || command == "--help") return HelpRequest{""};
    if (command == "create") return ParseCreate(rest);
    if (command == "read") return ParseRead(rest);
    if (command == "dump") return ParseDump(rest);
    if (command == "restore") return ParseRestore(rest);
    if (command == "scan") return ParseScan(rest);
    if (command == "ports") return ParsePorts(rest);
    if (command == "history") return ParseHistory(rest);
    if (command == "report") return ParseReport(rest);
    return UsageError{"", "неизвестная команда " + command};
}

// Each text ends with a line break, on which HelpText relies when it appends its own. An empty or
// unknown name falls through to the summary of all commands, so a new command needs both a branch
// of its own and a line in that summary.
std::string UsageText(const std::string& command) {
    if (command == "create") return "вызов: orbi3-cli create [--force] FILE\n";
    if (command == "read") {
        return "вызов: orbi3-cli read --port PATH [--device N] [--baud B] [--parity N|O|E]\n"
               "                      [--stop-bits 1|2] [--tx-delay MS] [--trace]\n"
               "                      [--server CONNINFO [--site NAME]] FILE\n"
               "       orbi3-cli read --port PATH --device LIST --dir FOLDER [--baud B]\n"
               "                      [--parity N|O|E] [--stop-bits 1|2] [--tx-delay MS]\n"
               "                      [--trace] [--server CONNINFO [--site NAME]]\n";
    }
    if (command == "dump") return "вызов: orbi3-cli dump [--csv] FILE\n";
    if (command == "restore") return "вызов: orbi3-cli restore [--force] COPY\n";
    if (command == "scan") {
        return "вызов: orbi3-cli scan --port PATH [--from N] [--to N] [--reaction MS]\n"
               "                      [--baud B] [--parity N|O|E] [--stop-bits 1|2]\n"
               "                      [--tx-delay MS] [--trace]\n";
    }
    if (command == "ports") return "вызов: orbi3-cli ports\n";
    if (command == "history") return HistoryUsageText();
    if (command == "report") return ReportUsageText();
    return "вызов: orbi3-cli create [--force] FILE\n"
           "       orbi3-cli read --port PATH [--device N] [--baud B] [--parity N|O|E]\n"
           "                      [--stop-bits 1|2] [--tx-delay MS] FILE\n"
           "       orbi3-cli read --port PATH --device LIST --dir FOLDER [параметры линии]\n"
           "       orbi3-cli dump [--csv] FILE\n"
           "       orbi3-cli restore [--force] COPY\n"
           "       orbi3-cli scan --port PATH [--from N] [--to N] [параметры линии]\n"
           "       orbi3-cli ports\n"
           "       orbi3-cli history [--from ДД.ММ.ГГГГ] [--to ДД.ММ.ГГГГ] [--csv] FILE\n"
           "       orbi3-cli history import --into ARCHIVE FILE...\n"
           "       orbi3-cli history sync --server CONNINFO FILE...\n"
           "       orbi3-cli history --server CONNINFO [--site NAME --device N]\n"
           "       orbi3-cli report --from ДД.ММ.ГГГГ --to ДД.ММ.ГГГГ [--pdf OUT.pdf]\n"
           "                        [--table OUT.csv] FILE\n"
           "       orbi3-cli COMMAND --help\n";
}

// Puts a help text together from the usage lines, the command's own part and the blocks below. The
// shared blocks appear in the help of several commands, so a change to one must be true for all of
// them.
std::string HelpText(const std::string& command) {
    const std::string kFileRule =
        "FILE должен оканчиваться на \".dat\" (строчными буквами); к имени без расширения\n"
        "добавляется \".dat\", другое расширение отвергается. В сообщениях — полное имя.\n";
    const std::string kMessages =
        "Сообщения команд архива выводятся словами окна программы, как\n"
        "\"заголовок: текст\": сведения и простые сообщения (например, \"Закончено\n"
        "чтение архива\" или \"Файл архива не удается открыть\") — в стандартный вывод,\n"
        "предупреждения, ошибки и вопросы — в стандартный поток ошибок.\n";
    // The numbers are plain text here and must agree with what ExitCodeOf and the commands return.
    // Scripts depend on them too.
    const std::string kExitCodes =
        "Коды завершения: 0 успех, 1 ошибка порта или обмена с устройством, 2 ошибка\n"
        "в командной строке, 3 ошибка файла (не открывается, не создается или не\n"
        "записывается, поврежден, неверное расширение, занят другим чтением или\n"
        "созданием), 4 пользователь отказался создавать существующий файл заново\n"
        "или восстанавливать файл из копии.\n";
    // When the read and the create keep a copy of the file, and how one is
    // put back.
    const std::string kCopies =
        "Копии. Прежде чем заменить записи, которых нет в том, что она запишет,\n"
        "команда сохраняет весь файл рядом с ним как копию FILE.ГГГГММДД-ЧЧММСС.bak\n"
        "(FILE.ГГГГММДД-ЧЧММСС-2.bak и далее, если копия в ту же секунду уже есть):\n"
        "create — перед тем как опустошить файл, в котором есть верные записи; read —\n"
        "когда прочитаны все 64 блока, а самой новой записи файла в архиве устройства\n"
        "нет (архив другого устройства или файл новее устройства), так что чтение\n"
        "заменило бы все записи файла. Строка \"прежний файл сохранен как ...\" называет\n"
        "копию. Хранятся 10 самых новых копий файла, более старые удаляются:\n"
        "строка \"удалена старая копия ...\" называет каждую удаленную.\n"
        "Копию можно посмотреть (orbi3-cli dump COPY) и вернуть на место файла\n"
        "(orbi3-cli restore COPY).\n";
    if (command == "create") {
        // UsageText ends with a line break and the raw string begins with one, which makes the
        // blank line between them. Inside the raw string every break and indent is printed as
        // written, so its lines must not be indented with the code.
        return UsageText(command) +
               R"(
Создает пустой файл архива: 8196 байт 0xFF.

Существующий FILE создается заново только с --force или когда пользователь
ответит на вопрос в терминале "да" ("да", "д", "y", "yes", в любом регистре).
Любой другой ответ, конец ввода или стандартный ввод не из терминала
оставляют файл как был (код 4).

  --force   создать существующий файл заново, не спрашивая

)" + kFileRule +
               "\n" + kCopies + "\n" + kMessages + "\n" + kExitCodes;
    }
    if (command == "restore") {
        return UsageText(command) +
               R"(
Возвращает копию COPY, которую сохранили read или create, на место файла
архива, с которого она снята: для FILE.dat.ГГГГММДД-ЧЧММСС.bak (или
...-N.bak) — на место FILE.dat в той же папке. Копия должна быть файлом
архива по содержимому (не короче 8196 байт). Файл архива должен
существовать; он занимается, как при чтении (занятый другим чтением или
созданием файл не трогается, код 3), сначала сам сохраняется как копия
(так что восстановление можно отменить таким же восстановлением), затем
заменяется содержимым COPY целиком. Копия остается на месте.

Перед заменой спрашивает подтверждения в терминале, как create; без
терминала или при ответе "нет" ничего не меняется (код 4).

  --force   восстановить, не спрашивая

)" + kMessages +
               "\n" + kExitCodes;
    }
    if (command == "read") {
        // The option lines at the top go through OptionHelp because they contain values known only
        // when the program runs, the baud rates and the defaults, and so cannot be broken into
        // lines by hand. The rest is already broken and has its columns aligned by hand.
        return UsageText(command) +
               "\nЧитает архив устройства в FILE, который должен существовать (см. create).\n"
               "Пустой файл получает весь архив устройства, заполненный — только записи\n"
               "новее своей самой новой записи.\n\n" +
               OptionHelp("--port PATH", std::string(kPortNameHelp) + " (обязателен)") +
               OptionHelp("--device N", "номер устройства, от 1 до 31 (по умолчанию 1)") +
               OptionHelp("--baud B", BaudRateList(", ", " или ") + " (по умолчанию " +
                                          std::to_string(kExchangeDefaults.baud) + ")") +
               OptionHelp("--parity N|O|E", std::string("нет, нечет или чет (по умолчанию ") +
                                                kExchangeDefaults.parity + ")") +
               OptionHelp("--stop-bits 1|2",
                          "(по умолчанию " + std::to_string(kExchangeDefaults.stopBits) + ")") +
               OptionHelp("--tx-delay MS", "пауза перед каждым запросом, от 0 до " +
                                               std::to_string(kMaxTxDelayMs) +
                                               " мс (по умолчанию " +
                                               std::to_string(kExchangeDefaults.txDelayMs) + ")") +
               "\n"
               "Когда стандартный поток ошибок — терминал, в нем показывается читаемый блок.\n"
               "После ошибки обмена файл все равно записывается, насколько он прочитан\n"
               "(код 1).\n"
               "Когда файл записан, последняя строка стандартного вывода говорит, что он\n"
               "получил: \"Добавлено записей: N, с <самая старая> по <самая новая>,\n"
               "файл <FILE>\".\n\n"
               "История. Каждое чтение добавляет все верные записи кольца FILE в историю\n"
               "рядом с ним: базу SQLite с именем FILE, в котором \".dat\" заменено на\n"
               "\".history.sqlite\" (котельная 3.dat — котельная 3.history.sqlite); ее нет —\n"
               "она создается. Там каждая запись хранится один раз, с годом, и остается,\n"
               "когда кольцо файла ее уже затерло. Историю, которую не удалось обновить,\n"
               "сообщение называет с причиной; файл архива все равно записывается.\n"
               "Посмотреть историю: orbi3-cli history FILE, отчет за период: orbi3-cli\n"
               "report (см. history --help и report --help).\n\n"
               "Несколько устройств сразу: --device принимает список вида 1,3,5-7, а --dir —\n"
               "папку FOLDER (создается, если ее нет) вместо FILE. Устройства читаются одно\n"
               "за другим через один открытый порт в FOLDER/device-NN.dat (от 01 до 31);\n"
               "файл создается, если его нет, и дополняется, если есть. По строке на\n"
               "устройство говорит, как прошло чтение; сбой одного устройства не\n"
               "останавливает остальные. Код завершения 0, только если прочитаны все\n"
               "устройства, иначе код первого сбоя.\n\n"
               "  --trace            журнал обмена в стандартный поток ошибок: каждый кадр,\n"
               "                     записанный и прочитанный, в шестнадцатеричном виде, со\n"
               "                     временем в мс от начала, каждая пауза и повтор, каждый\n"
               "                     результат с его сообщением\n\n"
               "  --server CONNINFO  после записи файла и его истории передать записи, которых\n"
               "                     нет на сервере истории PostgreSQL (см. history --help);\n"
               "                     недоступный сервер не мешает чтению: строка о нем\n"
               "                     выводится в стандартный поток ошибок, а записи\n"
               "                     передаются при следующем чтении\n"
               "  --site NAME        объект, под которым устройство хранится на сервере (по\n"
               "                     умолчанию имя файла без .dat, с --dir — имя папки)\n\n" +
               kFileRule + "\n" + kCopies + "\n" + kMessages + "\n" + kExitCodes;
    }
    if (command == "dump") {
        // The sizes in this text belong together: 1024 slots of 8 bytes are 8192 bytes, the bound
        // for the offset, and the smallest file of 8196 bytes has 4 more. They are literals and
        // have to be changed together.
        return UsageText(command) +
               R"(
Выводит записи файла архива от самой новой к самой старой: каждый слот
кольца один раз, 1024 строки для заполненного файла. Для пустого файла
записей не выводится.

  --csv   значения через запятую со строкой заголовка вместо таблицы; заголовок
          и значения — в машинном виде, как их читают другие программы

Столбцы: № (1 — самая новая), слот (от 0 до 1023), время (ЧЧ:ММ:СС ДД.ММ,
пусто, когда все пять полей времени FF), 8 байт Data0, Data1, сек, мин, час,
день, мес, Data7 в шестнадцатеричном виде и состояние слота (в таблице
по-русски, в --csv английским словом):
  запись    (valid)    запись с верным временем
  неверная  (invalid)  запись с неверным временем (час больше 23, минута или
                       секунда больше 59, день или месяц 0)
  маркер    (marker)   маркер конца: первый байт FF в одном из четырех слотов
                       после самой новой записи
  пусто     (empty)    слот еще не записывался: все 8 байт FF

В --csv столбцы: position, slot, time, Data0, Data1, Second, Minute, Hour,
Day, Month, Data7, state.

FILE может называться как угодно (например, копия ИМЯ.dat.ГГГГММДД-ЧЧММСС.bak):
файл архива узнается по содержимому. В сообщениях — полное имя.
)"
               "Файл короче 8196 байт или со смещением следующей записи, которое не -1 и\n"
               "не кратно 8 ниже 8192, поврежден (код 3).\n\n" +
               kExitCodes;
    }
    if (command == "scan") {
        // The defaults 1, 31 and 150 ms are written out here, unlike those in the read help. They
        // must match the initial values of ScanOptions, which ParseScan leaves in place when an
        // option is not given.
        return UsageText(command) +
               "\nИщет устройства на шине: посылает по одному запросу блока архива (функция 67,\n"
               "блок 1) каждому номеру устройства от --from до --to (по умолчанию от 1 до 31),\n"
               "один раз, с ожиданием первого байта ответа устройства (--reaction, по\n"
               "умолчанию 150 мс) и еще 20 символов, и выводит каждый ответивший номер и\n"
               "как он ответил:\n"
               "  ответ получен                   верный ответ\n"
               "  ответ с исключением N: ...      устройство отказало с кодом исключения,\n"
               "                                  например 6, пока оно пишет базу данных\n"
               "  ошибка контрольной суммы: ...   устройство есть, но линия плохая\n"
               "  неполный ответ: ...             то же, ответ оборвался\n"
               "  ответ с чужим кодом функции     то же, байт функции пришел искаженным\n"
               "Молчание значит, что устройства нет. Параметры линии — как у read; --trace\n"
               "выводит журнал обмена в стандартный поток ошибок. Код 0, когда поиск прошел\n"
               "(найдено ли устройство или нет), 1, когда отказал порт.\n";
    }
    if (command == "history") return HistoryHelpText();
    if (command == "report") return ReportHelpText();
    if (command == "ports") {
        return UsageText(command) +
               "\nПеречисляет последовательные порты компьютера, по одному в строке: путь\n"
               "устройства для --port, затем то, что о нем известно (описание,\n"
               "изготовитель, серийный номер, коды изготовителя и изделия USB).\n"
               "Псевдотерминал orbi3-sim так и назван. Порты, которые сейчас не открываются,\n"
               "тоже выводятся, с пометкой \"Занят другой программой\" или \"Не открывается\"\n"
               "и причиной; окно программы их не предлагает.\n";
    }
    // Reached with an empty name, as from "orbi3-cli --help", and with any name not handled above.
    // Passing an empty name on gives the usage of all commands even when the name was an unknown
    // one.
    return UsageText("") +
           "\nКоманды архива программы чтения ОРБИ-3 без окна.\n\n"
           "  create   создать пустой файл архива\n"
           "  read     прочитать архив устройства через последовательный порт в файл архива\n"
           "  dump     вывести записи файла архива\n"
           "  restore  вернуть сохраненную копию на место файла архива\n"
           "  scan     найти устройства, которые отвечают на последовательном порту\n"
           "  ports    перечислить последовательные порты и то, что о них известно\n"
           "  history  вывести историю файла архива или добавить в нее старые файлы\n"
           "  report   составить отчет за период по истории файла архива\n\n" +
           kExitCodes;
}

}  // namespace cli
