/*
 * Turns command-line arguments into Options, and Options into devices, records and faults on a
 * bus. ParseOptions reads the arguments in one pass, handing values to small parsers that throw
 * UsageError for bad text, and only afterwards checks what depends on several options together, so
 * that their order does not matter. Network settings are gathered aside and become options.network
 * only when an address was given. Populate relies on those checks: it sets up the clock log, adds
 * the devices and then attaches the faults, in that order, since a fault needs its device on the
 * bus.
 */
#include "sim/sim_options.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <set>

#include "platform/baud_rates.h"
#include "sim/clock_log.h"

namespace sim {

namespace {

// A whole decimal number, or hexadecimal after 0x, within [min, max].
long long ParseNumber(std::string_view text, long long min, long long max,
                      const std::string& what) {
    // The prefix counts only with something after it: "0x1F" becomes "1F" in base 16, which is 31,
    // while "0x" alone stays decimal, where from_chars stops at the x and the text is refused.
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    // from_chars would take a minus sign and stop quietly at the first odd character, so signs are
    // refused by hand and ptr must have reached the end: "12a" stops at the a. A number too large
    // for long long sets ec and gets the same message.
    if (text.empty() || text[0] == '-' || text[0] == '+' || ec != std::errc() || ptr != end) {
        throw UsageError(what + ": not a number: \"" + std::string(text) + "\"");
    }
    // Both bounds are inclusive. Callers narrow the result to int, uint32_t or uint8_t on the
    // strength of this check, so the max they pass must fit the target type.
    if (value < min || value > max) {
        throw UsageError(what + " must be " + std::to_string(min) + " to " + std::to_string(max));
    }
    return value;
}

// Splits "name=value"; value is empty (and hasValue false) without "=".
struct Pair {
    std::string_view name;
    std::string_view value;
    bool hasValue = false;
};

Pair SplitPair(std::string_view text) {
    // Splits at the first equals sign, so the value may hold more of them: "file=a=b" gives the
    // name "file" and the value "a=b".
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) return {text, {}, false};
    // An equals sign with nothing after it still counts as a value, an empty one, so "generate="
    // goes on to ParseNumber and is refused instead of passing for plain "generate".
    return {text.substr(0, eq), text.substr(eq + 1), true};
}

DeviceOption ParseDevice(std::string_view spec) {
    DeviceOption device;
    // Only the first colon separates, so a file path may hold colons: "2:file=a:b.dat" gives
    // device 2 and the path "a:b.dat". Without a colon, substr(0, npos) is the whole text and the
    // source stays as DeviceOption sets it.
    const auto colon = spec.find(':');
    device.address =
        static_cast<int>(ParseNumber(spec.substr(0, colon), 1, 31, "--device: device number"));
    if (colon == std::string_view::npos) return device;
    const Pair source = SplitPair(spec.substr(colon + 1));
    if (source.name == "generate") {
        device.source = DeviceOption::Source::Generate;
        if (source.hasValue) {
            device.seed = static_cast<std::uint32_t>(
                ParseNumber(source.value, 0, 0xFFFFFFFFLL, "--device: seed"));
        }
    } else if (source.name == "empty" && !source.hasValue) {
        device.source = DeviceOption::Source::Empty;
    } else if (source.name == "file" && source.hasValue && !source.value.empty()) {
        device.source = DeviceOption::Source::File;
        device.path = std::string(source.value);
    } else {
        throw UsageError("--device: source must be generate[=SEED], empty or file=PATH, not \"" +
                         std::string(spec.substr(colon + 1)) + "\"");
    }
    return device;
}

std::chrono::microseconds Milliseconds(std::string_view text, const std::string& what) {
    return std::chrono::milliseconds(ParseNumber(text, 1, 60'000, what));
}

// Maps the KIND text to a Fault. Each kind settles for itself whether a value is forbidden,
// required or optional. An optional value left out falls back on the default of the Fault function
// called, except that bad-crc passes CrcDamage::Both and the two exception kinds pass
// kExceptionBusy.
Fault ParseKind(std::string_view text) {
    const Pair kind = SplitPair(text);
    const auto noValue = [&] {
        if (kind.hasValue)
            throw UsageError("--fault: " + std::string(kind.name) + " takes no value");
    };
    const auto needValue = [&] {
        if (!kind.hasValue)
            throw UsageError("--fault: " + std::string(kind.name) + " needs =VALUE");
    };
    if (kind.name == "silence") {
        noValue();
        return Fault::Silence();
    }
    if (kind.name == "head-only") {
        noValue();
        return Fault::HeadOnly();
    }
    if (kind.name == "partial") {
        needValue();
        return Fault::Partial(
            static_cast<int>(ParseNumber(kind.value, 0, 260, "--fault: partial")));
    }
    if (kind.name == "bad-crc") {
        if (!kind.hasValue || kind.value == "both") return Fault::BadCrc(CrcDamage::Both);
        if (kind.value == "low") return Fault::BadCrc(CrcDamage::LowByte);
        if (kind.value == "high") return Fault::BadCrc(CrcDamage::HighByte);
        throw UsageError("--fault: bad-crc takes both, low or high");
    }
    if (kind.name == "foreign-function") {
        if (!kind.hasValue) return Fault::ForeignFunction();
        return Fault::ForeignFunction(
            static_cast<std::uint8_t>(ParseNumber(kind.value, 0, 255, "--fault: function")));
    }
    if (kind.name == "exception" || kind.name == "exception-frame") {
        const ExceptionForm form =
            kind.name == "exception" ? ExceptionForm::Head : ExceptionForm::Whole;
        if (!kind.hasValue) return Fault::ExceptionReply(kExceptionBusy, form);
        return Fault::ExceptionReply(
            static_cast<std::uint8_t>(ParseNumber(kind.value, 0, 255, "--fault: exception code")),
            form);
    }
    if (kind.name == "trickle") {
        needValue();
        return Fault::Trickle(Milliseconds(kind.value, "--fault: trickle gap in ms"));
    }
    if (kind.name == "delay") {
        needValue();
        return Fault::Delay(Milliseconds(kind.value, "--fault: delay in ms"));
    }
    if (kind.name == "foreign-address") {
        if (!kind.hasValue) return Fault::ForeignAddress();
        return Fault::ForeignAddress(
            static_cast<int>(ParseNumber(kind.value, 0, 255, "--fault: address")));
    }
    if (kind.name == "short-count") {
        if (!kind.hasValue) return Fault::ShortCount();
        return Fault::ShortCount(
            static_cast<std::uint8_t>(ParseNumber(kind.value, 0, 127, "--fault: short-count")));
    }
    if (kind.name == "hang-up") {
        noValue();
        return Fault::HangUp();
    }
    throw UsageError("--fault: unknown kind \"" + std::string(kind.name) + "\"");
}

// DEVICE:WHEN: of a fault option, and what follows them.
std::pair<Trigger, std::string_view> ParseTrigger(std::string_view spec, const std::string& what) {
    // Finds the two colons that bound WHEN. Without a first colon, second is npos as well, so one
    // test covers both cases. For "2:block=3x1:silence" first is 1 and second is 11, which leaves
    // "block=3x1" as WHEN and "silence" as the rest.
    const auto first = spec.find(':');
    const auto second = first == std::string_view::npos ? first : spec.find(':', first + 1);
    if (second == std::string_view::npos) {
        throw UsageError(what + ": expected DEVICE:WHEN:KIND, not \"" + std::string(spec) + "\"");
    }
    Trigger trigger;
    trigger.address =
        static_cast<int>(ParseNumber(spec.substr(0, first), 1, 31, what + ": device number"));

    const Pair when = SplitPair(spec.substr(first + 1, second - first - 1));
    if (when.name == "always" && !when.hasValue) {
        trigger.when = Trigger::When::Always;
    } else if (when.name == "block" && when.hasValue) {
        trigger.when = Trigger::When::Block;
        // An x splits off the count: "3x1" gives block 3 and times 1. Without an x, find returns
        // npos, substr takes the whole value as the block, and times keeps kEveryTime, so the
        // fault does not run out.
        const auto x = when.value.find('x');
        trigger.number = static_cast<int>(
            ParseNumber(when.value.substr(0, x), 1, kBlockCount, what + ": block"));
        if (x != std::string_view::npos) {
            trigger.times = static_cast<int>(
                ParseNumber(when.value.substr(x + 1), 1, 1'000'000'000, what + ": times"));
        }
    } else if (when.name == "request" && when.hasValue) {
        trigger.when = Trigger::When::Request;
        trigger.number =
            static_cast<int>(ParseNumber(when.value, 1, 1'000'000'000, what + ": request"));
    } else {
        throw UsageError(what + ": WHEN must be always, block=B[xTIMES] or request=R");
    }
    // The rest is a view into spec, so the caller's text must live until the kind is parsed.
    // Further colons stay in it and reach the kind parser.
    return {trigger, spec.substr(second + 1)};
}

FaultOption ParseFault(std::string_view spec) {
    const auto [trigger, kind] = ParseTrigger(spec, "--fault");
    FaultOption option;
    option.address = trigger.address;
    option.when = trigger.when;
    option.number = trigger.number;
    option.times = trigger.times;
    option.fault = ParseKind(kind);
    return option;
}

NetFaultRule ParseNetFault(std::string_view spec) {
    const auto [trigger, kind] = ParseTrigger(spec, "--net-fault");
    constexpr std::pair<std::string_view, NetFault> kKinds[] = {
        {"close", NetFault::Close},
        {"reset", NetFault::Reset},
        {"hang", NetFault::Hang},
        {"byte-segments", NetFault::BytePerSegment},
    };
    for (const auto& [name, fault] : kKinds) {
        // The whole rest must equal a name. These kinds take no value, so "close=1" is refused
        // like an unknown kind.
        if (kind == name) return {trigger, fault};
    }
    throw UsageError("--net-fault: KIND must be close, reset, hang or byte-segments, not \"" +
                     std::string(kind) + "\"");
}

// Reads a comma-separated list into a set, so a name given twice counts once. An empty list or an
// empty item, as after the comma in "baud,", gives an empty name, which matches no setting and is
// refused.
std::set<ComSetting> ParseRefused(std::string_view list) {
    constexpr std::pair<std::string_view, ComSetting> kSettings[] = {
        {"baud", ComSetting::Baud},
        {"datasize", ComSetting::DataSize},
        {"parity", ComSetting::Parity},
        {"stopsize", ComSetting::StopSize},
    };
    std::set<ComSetting> refused;
    while (true) {
        const auto comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        const auto it = std::find_if(std::begin(kSettings), std::end(kSettings),
                                     [&](const auto& s) { return s.first == name; });
        if (it == std::end(kSettings)) {
            throw UsageError("--refuse: settings are baud, datasize, parity and stopsize, not \"" +
                             std::string(name) + "\"");
        }
        refused.insert(it->second);
        // With no comma left, substr(0, npos) above has already taken the last name. This test
        // must stay ahead of remove_prefix: npos + 1 wraps to 0, which would leave the list as it
        // was and repeat the loop for ever.
        if (comma == std::string_view::npos) return refused;
        list.remove_prefix(comma + 1);
    }
}

// A duration as one or more NUMBER UNIT pairs, unit s, m, h or d ("30m",
// "1h30m"); with `signed_`, a leading + or - and a plain "0" too.
std::chrono::seconds ParseDuration(std::string_view text, bool signed_, const std::string& what) {
    const std::string expected = what + ": expected a duration such as " +
                                 (signed_ ? "+30m, -1h30m or 0" : "30s, 10m or 1h") + ", not \"" +
                                 std::string(text) + "\"";
    long long sign = 1;
    // The sign stands once in front and applies to the total: -1h30m is -(3600 + 1800) = -5400 s,
    // not an hour back and half an hour forward.
    if (signed_ && !text.empty() && (text[0] == '+' || text[0] == '-')) {
        sign = text[0] == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    // Only a signed duration may be a bare 0, and as the sign is already gone, "+0" passes too.
    // Without signed_, "0" fails in the loop for want of a unit.
    if (signed_ && text == "0") return std::chrono::seconds(0);
    if (text.empty()) throw UsageError(expected);
    constexpr long long kLimit = 100LL * 366 * 86'400;  // a century
    long long total = 0;
    while (!text.empty()) {
        long long number = 0;
        // from_chars leaves ptr at the unit letter. When ptr is at the end the unit is missing,
        // which must be caught here because text[0] is read next.
        const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (ec != std::errc() || ptr == text.data() || ptr == text.data() + text.size()) {
            throw UsageError(expected);
        }
        text.remove_prefix(static_cast<std::size_t>(ptr - text.data()));
        long long unit = 0;
        switch (text[0]) {
            case 's':
                unit = 1;
                break;
            case 'm':
                unit = 60;
                break;
            case 'h':
                unit = 3600;
                break;
            case 'd':
                unit = 86'400;
                break;
            default:
                throw UsageError(expected);
        }
        text.remove_prefix(1);
        // Dividing the limit lets a huge number be refused before it is multiplied: for days the
        // quotient is 36600, so 36601d fails the first test. The second test covers sums such as
        // 36600d1s, where each pair alone would pass.
        if (number > kLimit / unit || total + number * unit > kLimit) {
            throw UsageError(what + ": at most a century");
        }
        total += number * unit;
    }
    return std::chrono::seconds(sign * total);
}

// "YYYY-MM-DD HH:MM[:SS]" (or with T between date and time) that exists.
FaceSeconds ParseDateTime(std::string_view text, const std::string& what) {
    LocalDateTime t;
    char separator = 0;
    char rest = 0;
    const std::string copy(text);
    // The last %c catches text after the seconds by making n 8. Six fields mean no seconds, as in
    // "2027-01-15 00:00" with 16 characters; seven mean seconds, with 19. The length test also
    // stops what sscanf lets through, such as a one-digit month or text that goes on after the
    // minutes.
    const int n = std::sscanf(copy.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &t.year, &t.month, &t.day,
                              &separator, &t.hour, &t.minute, &t.second, &rest);
    if (!(n == 6 || n == 7) || (separator != ' ' && separator != 'T') || t.year < 1970 ||
        t.year > 2200 || copy.size() != (n == 6 ? 16u : 19u)) {
        throw UsageError(what + ": expected a date and time such as \"2027-01-15 00:00\", not \"" +
                         copy + "\"");
    }
    // sscanf writes nothing to second when the text ends at the minutes, so it is set here.
    if (n == 6) t.second = 0;
    try {
        // The scan settles only the form and the year. ToFaceSeconds is what finds a date such as
        // 2027-02-30, and its exception is turned into a UsageError, the type main catches around
        // ParseOptions.
        return ToFaceSeconds(t);
    } catch (const std::invalid_argument&) {
        throw UsageError(what + ": there is no such date and time: \"" + copy + "\"");
    }
}

}  // namespace

// Reads the arguments from left to right, then checks the combinations. A repeated --device,
// --fault or --net-fault adds another entry, --refuse merges with what came before, and a second
// --tcp or --rfc2217 is an error; for a plain setting such as --baud the last one wins.
Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    bool ptyAsked = false;
    // These two remember that the options were given at all. The values cannot tell, since one
    // that was given may equal the default, and it must still be refused without --records-from.
    bool recordEveryGiven = false;
    bool clockOffsetGiven = false;
    // Gathered apart from options because --refuse, --net-fault and --stale-at-connect may come
    // before the --tcp or --rfc2217 they need.
    struct {
        std::optional<NetAddress> address;
        NetProtocol protocol = NetProtocol::Raw;
        std::set<ComSetting> refused;
        int staleBytes = 0;
        std::vector<NetFaultRule> faults;
    } network;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Only arguments that begin with two dashes are split, at their first equals sign:
        // "--clock-offset=2=+30m" gives the name "--clock-offset" and the value "2=+30m".
        if (name.rfind("--", 0) == 0) {
            if (const auto eq = name.find('='); eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name.resize(eq);
            }
        }
        // Without an inline value this takes the next argument and moves i past it, so a branch
        // must call it just once. The next argument is taken as it stands, even when it starts
        // with a dash, which "--clock-offset -1h30m" needs.
        const auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
            return args[++i];
        };
        const auto flag = [&] {
            if (inlineValue) throw UsageError(name + " takes no value");
        };

        if (name == "--help" || name == "-h") {
            flag();
            options.help = true;
        } else if (name == "--pty") {
            flag();
            ptyAsked = true;
        } else if (name == "--port") {
            const std::string path = value();
            if (path.empty()) throw UsageError("--port needs a device path");
            options.port = path;
        } else if (name == "--baud") {
            options.line.baud = static_cast<int>(ParseNumber(value(), 1, 4'000'000, "--baud"));
            if (!IsBaudRate(options.line.baud)) {
                throw UsageError("--baud must be one of " + BaudRateList(", ", " or "));
            }
        } else if (name == "--parity") {
            const std::string parity = value();
            // The size is tested first, so parity[0] is looked up only for a one-character text.
            // Lower case is accepted but stored as upper case, the form LineSettings uses.
            if (parity.size() != 1 || std::string("NOEnoe").find(parity[0]) == std::string::npos) {
                throw UsageError("--parity must be N, O or E");
            }
            options.line.parity = static_cast<char>(std::toupper(parity[0]));
        } else if (name == "--stop-bits") {
            options.line.stopBits = static_cast<int>(ParseNumber(value(), 1, 2, "--stop-bits"));
        } else if (name == "--device") {
            options.devices.push_back(ParseDevice(value()));
        } else if (name == "--fault") {
            options.faults.push_back(ParseFault(value()));
        } else if (name == "--tcp" || name == "--rfc2217") {
            if (network.address)
                throw UsageError("--tcp and --rfc2217 are given once, one of them");
            try {
                // ParseNetAddress reports bad text with std::invalid_argument, which main does not
                // catch around ParseOptions, so it becomes a UsageError with the option's name in
                // front.
                network.address = ParseNetAddress(value());
            } catch (const std::invalid_argument& e) {
                throw UsageError(name + ": " + e.what());
            }
            network.protocol = name == "--tcp" ? NetProtocol::Raw : NetProtocol::Rfc2217;
        } else if (name == "--refuse") {
            const std::set<ComSetting> more = ParseRefused(value());
            network.refused.insert(more.begin(), more.end());
        } else if (name == "--stale-at-connect") {
            network.staleBytes =
                static_cast<int>(ParseNumber(value(), 1, kBlockReplyLength, "--stale-at-connect"));
        } else if (name == "--net-fault") {
            network.faults.push_back(ParseNetFault(value()));
        } else if (name == "--records-from") {
            options.recordsFrom = ParseDateTime(value(), "--records-from");
        } else if (name == "--record-every") {
            options.recordEvery = ParseDuration(value(), false, "--record-every");
            if (options.recordEvery.count() < 1) throw UsageError("--record-every: at least 1s");
            recordEveryGiven = true;
        } else if (name == "--clock-offset") {
            // With N= the offset goes into the map under that device, otherwise into the common
            // value. The sign belongs after the equals sign: "2=-1d" puts device 2 a day behind
            // the computer.
            const std::string text = value();
            const auto eq = text.find('=');
            if (eq == std::string::npos) {
                options.clockOffset = ParseDuration(text, true, "--clock-offset");
            } else {
                const int address = static_cast<int>(ParseNumber(
                    std::string_view(text).substr(0, eq), 1, 31, "--clock-offset: device number"));
                options.clockOffsets[address] =
                    ParseDuration(std::string_view(text).substr(eq + 1), true, "--clock-offset");
            }
            clockOffsetGiven = true;
        } else if (name == "--log-clock") {
            const std::string path = value();
            if (path.empty()) throw UsageError("--log-clock needs a file path");
            options.clockLog = path;
        } else {
            throw UsageError("unknown option \"" + args[i] + "\"");
        }
    }
    // Leaves before the checks below, so --help works beside options that exclude each other. A
    // malformed option has already thrown by now, and devices may still be empty, so this result
    // is not meant for Populate.
    if (options.help) return options;
    if (ptyAsked && options.port) throw UsageError("--pty and --port exclude each other");
    if (network.address && (ptyAsked || options.port)) {
        throw UsageError("--tcp and --rfc2217 exclude --pty and --port");
    }
    if (!network.address && (network.staleBytes > 0 || !network.faults.empty())) {
        throw UsageError("--stale-at-connect and --net-fault need --tcp or --rfc2217");
    }
    // The address needs no test of its own: the protocol starts as Raw and becomes Rfc2217 only
    // after an address has been stored.
    if (!network.refused.empty() && network.protocol != NetProtocol::Rfc2217) {
        throw UsageError("--refuse needs --rfc2217");
    }
    if (network.address) {
        options.network = NetOptions{network.protocol, *network.address, network.refused,
                                     network.staleBytes, network.faults};
    }

    // Must come before the checks by address, so that a fault for the default device passes when
    // no --device was given.
    if (options.devices.empty()) options.devices.push_back(DeviceOption{});
    std::set<int> addresses;
    for (const DeviceOption& device : options.devices) {
        // insert tells whether the address was new, so this one pass finds duplicates and also
        // builds the set that the fault checks below look in.
        if (!addresses.insert(device.address).second) {
            throw UsageError("--device " + std::to_string(device.address) + " given twice");
        }
    }
    for (const FaultOption& fault : options.faults) {
        if (addresses.count(fault.address) == 0) {
            throw UsageError("--fault for device " + std::to_string(fault.address) +
                             ", which is not on the bus");
        }
    }
    for (const NetFaultRule& rule : network.faults) {
        if (addresses.count(rule.trigger.address) == 0) {
            throw UsageError("--net-fault for device " + std::to_string(rule.trigger.address) +
                             ", which is not on the bus");
        }
    }
    if (!options.recordsFrom && (recordEveryGiven || clockOffsetGiven)) {
        throw UsageError("--record-every and --clock-offset need --records-from");
    }
    // Populate uses the growth settings in its Generate case alone, so for a device with an empty
    // or file archive they would have no effect; they are refused rather than ignored.
    std::set<int> growing;
    for (const DeviceOption& device : options.devices) {
        if (device.source == DeviceOption::Source::Generate) growing.insert(device.address);
    }
    if (options.recordsFrom && growing.empty()) {
        throw UsageError("--records-from grows generated archives, and no device has one");
    }
    for (const auto& [address, offset] : options.clockOffsets) {
        if (growing.count(address) == 0) {
            throw UsageError("--clock-offset for device " + std::to_string(address) +
                             ", whose archive does not grow");
        }
    }
    return options;
}

// The ranges, kinds and defaults in this text are typed by hand, not taken from the constants the
// parsers use, so a change to one of them in a parser has to be made here too. The raw string is
// returned as written, line breaks and indents included.
std::string UsageText() {
    return R"(Usage: orbi3-sim [OPTIONS]
Simulates ORBI-3 devices on a serial bus, for trying the reader without one,
on a pseudo-terminal, a serial port or the network.

Line:
  --pty                 serve a new pseudo-terminal (default); its path is
                        printed on stdout and offered in the reader's port list
  --port PATH           serve a serial device instead (e.g. /dev/ttyUSB1)
  --tcp [HOST:]PORT     serve TCP instead, as a serial device server in its
                        raw mode: the frames as on the wire, paced at --baud;
                        HOST is 127.0.0.1 unless given ([::1] for IPv6,
                        0.0.0.0 for every interface), PORT 0 a free one. The
                        URL to read from is printed on stdout
                        (tcp://127.0.0.1:40123). One client at a time: a new
                        connection takes the place of the one before
  --rfc2217 [HOST:]PORT the same over telnet with the COM port control
                        option (RFC 2217): the client sets the line (each
                        connection starts from --baud, --parity, --stop-bits)
                        and the reply is paced at its speed; a value the
                        line cannot take (a rate the reader does not set,
                        1.5 stop bits, mark or space, other than 8 data bits)
                        is answered with the one it keeps. Every 0xFF data
                        byte is doubled both ways
  --refuse SETTING[,SETTING...]
                        --rfc2217: the far port keeps its own value of these
                        and answers with it (baud, parity, stopsize: the
                        --baud, --parity, --stop-bits given; datasize: 7);
                        a refusal shows when the client asks another value
  --baud N              bits per second, a rate the reader sets (default 9600)
  --parity N|O|E        (default N)
  --stop-bits 1|2       (default 2)

Devices (repeatable; default: one device 1 with a generated archive):
  --device N[:SOURCE]   device number 1..31; SOURCE is one of
                          generate[=SEED]  1024 plausible records (seed 1)
                          empty            no records (all bytes 0xFF)
                          file=PATH        the records of an archive file

Faults (repeatable):
  --fault DEVICE:WHEN:KIND
    WHEN  always | block=B (1..64, every time) | block=BxT (first T times)
          | request=R (the R-th request the device receives)
    KIND  silence | head-only | partial=BYTES | bad-crc[=both|low|high]
          | foreign-function[=F] (default 0x11)
          | exception[=CODE]        3 bytes: address, function|0x80, code (default 6)
          | exception-frame[=CODE]  the same with its CRC (5 bytes)
          | foreign-address[=A]     the reply as from address A (default: the
                                    next device number), its CRC to match
          | short-count[=C]         a reply of C data bytes, count byte C
                                    (0..127, default 2), its CRC to match
          | trickle=MS  an extra pause of MS ms before every reply byte
          | delay=MS    the reply starts MS ms late
          | hang-up     no reply: the line is closed, as by a pulled cable,
                        and nothing more is served until restarted

Time (archives that grow as the computer's clock moves, libfaketime's too):
  --records-from "YYYY-MM-DD HH:MM[:SS]"
                        every generated device's archive grows: its first
                        record at this time on the device's clock, then one
                        each --record-every; the newest is the last one not
                        after the device's clock now, the 1024 newest are
                        kept. A record's data follow from its time and the
                        device's seed: the same time, the same record
  --record-every DURATION
                        between two records (default 30m); a DURATION is
                        numbers with units s, m, h, d: 90s, 10m, 1h30m
  --clock-offset [N=]OFFSET
                        the device's clock minus the computer's, such as
                        +30m, -1d or 0 (default 0); with N=, device N's only
  --log-clock FILE      append a line for each clock broadcast (function 70
                        to address 0) received: the computer's local time,
                        then the frame in hex, such as
                        2027-01-15 23:05:00 00 46 00 05 17 0F 01 C1 D2

Network faults (--tcp and --rfc2217; repeatable):
  --net-fault DEVICE:WHEN:KIND
    WHEN  as for --fault; requests are counted over every connection
    KIND  close          the connection closed instead of the reply
          | reset        the connection reset (RST) instead of the reply
          | hang         no reply, nor anything else, from then on, the
                         connection left open; the next connection is served
          | byte-segments  the reply a byte per write, each in its own segment
  --stale-at-connect N  at each connection send the first N bytes (1..133) of
                        a reply that came too late for a client before: block
                        64 of the lowest device

  --help                this text

Function 67 (block request 0, n) is answered with the block; block numbers
outside 1..64 with exception code 2. Functions 69 and 70 get no reply; other
functions get exception code 1. Frames with a bad CRC or for a device that is
not on the bus get no reply. Stop with Ctrl+C.
Example: orbi3-sim --baud 115200 --device 1 --device 2:file=old.dat --fault 2:block=3x1:silence
Example: orbi3-sim --records-from "2027-01-15 00:00" --record-every 30m --clock-offset +30m
Example: orbi3-sim --rfc2217 127.0.0.1:4001 --net-fault 1:block=20x1:close
)";
}

// Expects options that ParseOptions has checked. The clock log and the growing devices are given
// the same clock, so a caller that passes its own steers both; with a null pointer they get the
// system clock.
void Populate(const Options& options, Bus& bus, std::shared_ptr<Clock> clock) {
    if (!clock) clock = std::make_shared<SystemClock>();
    if (options.clockLog) {
        auto log = std::make_shared<ClockLog>(*options.clockLog, clock);
        // The lambda holds the log by shared_ptr, so the log lives for as long as the listener is
        // kept.
        bus.SetClockListener([log](std::span<const std::uint8_t> frame) { log->Append(frame); });
    }
    for (const DeviceOption& option : options.devices) {
        Archive archive;
        switch (option.source) {
            case DeviceOption::Source::Generate:
                if (options.recordsFrom) {
                    // A device's own offset wins over the common one, even when it is 0: with
                    // --clock-offset +30m and --clock-offset 2=0, device 2 runs level with the
                    // computer and the other generated devices half an hour ahead.
                    const auto offset = options.clockOffsets.find(option.address);
                    const Growth growth{
                        *options.recordsFrom, options.recordEvery,
                        offset == options.clockOffsets.end() ? options.clockOffset : offset->second,
                        option.seed};
                    // A growing device is added with an empty archive, and SetGrowth tells it
                    // which records to have. The continue goes on to the next device in the for
                    // loop, past the AddDevice call below the switch, which would add the same
                    // address a second time.
                    bus.AddDevice(option.address, EmptyArchive()).SetGrowth(growth, clock);
                    continue;
                }
                archive = GenerateArchive(option.seed);
                break;
            case DeviceOption::Source::Empty:
                archive = EmptyArchive();
                break;
            case DeviceOption::Source::File:
                archive = ArchiveFromFile(option.path);
                break;
        }
        bus.AddDevice(option.address, archive);
    }
    for (const FaultOption& option : options.faults) {
        Device* device = bus.Find(option.address);
        if (device == nullptr) continue;  // ParseOptions refuses this
        switch (option.when) {
            case FaultOption::When::Always:
                device->SetFault(option.fault);
                break;
            case FaultOption::When::Block:
                device->SetBlockFault(option.number, option.fault, option.times);
                break;
            case FaultOption::When::Request:
                device->SetRequestFault(option.number, option.fault);
                break;
        }
    }
}

}  // namespace sim
