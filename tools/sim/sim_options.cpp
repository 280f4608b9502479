#include "sim/sim_options.h"

#include <charconv>
#include <chrono>
#include <set>

#include "platform/baud_rates.h"

namespace sim {

namespace {

// A whole decimal number, or hexadecimal after 0x, within [min, max].
long long ParseNumber(std::string_view text, long long min, long long max,
                      const std::string& what) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || text[0] == '-' || text[0] == '+' || ec != std::errc() || ptr != end) {
        throw UsageError(what + ": not a number: \"" + std::string(text) + "\"");
    }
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
    const auto eq = text.find('=');
    if (eq == std::string_view::npos) return {text, {}, false};
    return {text.substr(0, eq), text.substr(eq + 1), true};
}

DeviceOption ParseDevice(std::string_view spec) {
    DeviceOption device;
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

FaultOption ParseFault(std::string_view spec) {
    const auto first = spec.find(':');
    const auto second = first == std::string_view::npos ? first : spec.find(':', first + 1);
    if (second == std::string_view::npos) {
        throw UsageError("--fault: expected DEVICE:WHEN:KIND, not \"" + std::string(spec) + "\"");
    }
    FaultOption option;
    option.address =
        static_cast<int>(ParseNumber(spec.substr(0, first), 1, 31, "--fault: device number"));

    const Pair when = SplitPair(spec.substr(first + 1, second - first - 1));
    if (when.name == "always" && !when.hasValue) {
        option.when = FaultOption::When::Always;
    } else if (when.name == "block" && when.hasValue) {
        option.when = FaultOption::When::Block;
        const auto x = when.value.find('x');
        option.number = static_cast<int>(
            ParseNumber(when.value.substr(0, x), 1, kBlockCount, "--fault: block"));
        if (x != std::string_view::npos) {
            option.times = static_cast<int>(
                ParseNumber(when.value.substr(x + 1), 1, 1'000'000'000, "--fault: times"));
        }
    } else if (when.name == "request" && when.hasValue) {
        option.when = FaultOption::When::Request;
        option.number =
            static_cast<int>(ParseNumber(when.value, 1, 1'000'000'000, "--fault: request"));
    } else {
        throw UsageError("--fault: WHEN must be always, block=B[xTIMES] or request=R");
    }
    option.fault = ParseKind(spec.substr(second + 1));
    return option;
}

}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    bool ptyAsked = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (name.rfind("--", 0) == 0) {
            if (const auto eq = name.find('='); eq != std::string::npos) {
                inlineValue = name.substr(eq + 1);
                name.resize(eq);
            }
        }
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
        } else {
            throw UsageError("unknown option \"" + args[i] + "\"");
        }
    }
    if (options.help) return options;
    if (ptyAsked && options.port) throw UsageError("--pty and --port exclude each other");

    if (options.devices.empty()) options.devices.push_back(DeviceOption{});
    std::set<int> addresses;
    for (const DeviceOption& device : options.devices) {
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
    return options;
}

std::string UsageText() {
    return R"(Usage: orbi3-sim [OPTIONS]
Simulates ORBI-3 devices on a serial bus, for trying the reader without one.

Line:
  --pty                 serve a new pseudo-terminal (default); its path is
                        printed on stdout and offered in the reader's port list
  --port PATH           serve a serial device instead (e.g. /dev/ttyUSB1)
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

  --help                this text

Function 67 (block request 0, n) is answered with the block; block numbers
outside 1..64 with exception code 2. Functions 69 and 70 get no reply; other
functions get exception code 1. Frames with a bad CRC or for a device that is
not on the bus get no reply. Stop with Ctrl+C.
Example: orbi3-sim --baud 115200 --device 1 --device 2:file=old.dat --fault 2:block=3x1:silence
)";
}

void Populate(const Options& options, Bus& bus) {
    for (const DeviceOption& option : options.devices) {
        Archive archive;
        switch (option.source) {
            case DeviceOption::Source::Generate:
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
