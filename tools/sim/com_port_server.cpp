#include "sim/com_port_server.h"

#include "platform/baud_rates.h"

namespace sim {

using namespace telnet;

namespace {

// The options the server takes, either way: 8-bit data, no go-ahead, the
// COM port control.
bool Accepted(std::uint8_t option) {
    return option == kBinary || option == kSuppressGoAhead || option == kComPortOption;
}

// RFC 2217 parity and stop size values.
constexpr std::uint8_t kParityNone = 1, kParityOdd = 2, kParityEven = 3;

std::uint8_t ParityValue(char parity) {
    return parity == 'O' ? kParityOdd : parity == 'E' ? kParityEven : kParityNone;
}

// The answer to SET-CONTROL: the state asked for, or for a question the
// state the port has (no flow control, no break, DTR and RTS on).
std::uint8_t ControlAnswer(std::uint8_t value) {
    switch (value) {
        case 0:   // outbound flow control?
        case 13:  // inbound flow control?
            return value == 0 ? 1 : 14;
        case 4:  // break?
            return 6;
        case 7:  // DTR?
            return 8;
        case 10:  // RTS?
            return 11;
        default:
            return value;
    }
}

}  // namespace

ComPortServer::ComPortServer(const LineSettings& line, std::set<ComSetting> refused)
    : line_(line), refused_(std::move(refused)) {}

void ComPortServer::Escape(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out) {
    for (const std::uint8_t byte : data) {
        out.push_back(byte);
        if (byte == kIac) out.push_back(kIac);
    }
}

void ComPortServer::Take(std::span<const std::uint8_t> bytes, Input& input) {
    // A sub-negotiation longer than any this server knows is noise.
    constexpr std::size_t kMaxSub = 64;
    for (const std::uint8_t byte : bytes) {
        switch (state_) {
            case State::Data:
                if (byte == kIac) {
                    state_ = State::Iac;
                } else {
                    input.data.push_back(byte);
                }
                break;
            case State::Iac:
                if (byte == kIac) {
                    input.data.push_back(kIac);
                    state_ = State::Data;
                } else if (byte >= kWill && byte <= kDont) {
                    command_ = byte;
                    state_ = State::Option;
                } else if (byte == kSb) {
                    sub_.clear();
                    state_ = State::Sub;
                } else {
                    state_ = State::Data;  // NOP, go-ahead, AYT...: nothing to do
                }
                break;
            case State::Option:
                Negotiate(command_, byte, input);
                state_ = State::Data;
                break;
            case State::Sub:
                if (byte == kIac) {
                    state_ = State::SubIac;
                } else if (sub_.size() < kMaxSub) {
                    sub_.push_back(byte);
                }
                break;
            case State::SubIac:
                if (byte == kIac) {
                    if (sub_.size() < kMaxSub) sub_.push_back(kIac);
                    state_ = State::Sub;
                } else {
                    if (byte == kSe) SubOption(input);
                    state_ = State::Data;
                }
                break;
        }
    }
}

// Answers only a change of state, so that two sides never loop (RFC 854).
void ComPortServer::Negotiate(std::uint8_t command, std::uint8_t option, Input& input) {
    const auto send = [&](std::uint8_t answer) {
        input.answer.insert(input.answer.end(), {kIac, answer, option});
    };
    switch (command) {
        case kWill:
            if (!Accepted(option)) {
                send(kDont);
            } else if (theirs_.insert(option).second) {
                send(kDo);
            }
            break;
        case kWont:
            if (theirs_.erase(option) != 0) send(kDont);
            break;
        case kDo:
            if (!Accepted(option)) {
                send(kWont);
            } else if (ours_.insert(option).second) {
                send(kWill);
            }
            break;
        case kDont:
            if (ours_.erase(option) != 0) send(kWont);
            break;
        default:
            break;
    }
}

void ComPortServer::AnswerSub(std::uint8_t command, std::span<const std::uint8_t> value,
                              Input& input) {
    input.answer.insert(input.answer.end(), {kIac, kSb, kComPortOption,
                                             static_cast<std::uint8_t>(command + kServerOffset)});
    Escape(value, input.answer);
    input.answer.insert(input.answer.end(), {kIac, kSe});
}

void ComPortServer::SubOption(Input& input) {
    if (sub_.size() < 2 || sub_[0] != kComPortOption) return;
    const std::uint8_t command = sub_[1];
    const std::span<const std::uint8_t> value = std::span(sub_).subspan(2);
    const std::uint8_t one = value.empty() ? 0 : value[0];
    const LineSettings before = line_;
    switch (command) {
        case kSignature:
            // Without text it asks for ours; with text it tells us the client's.
            if (value.empty()) {
                const std::uint8_t name[] = {'o', 'r', 'b', 'i', '3', '-', 's', 'i', 'm'};
                AnswerSub(command, name, input);
            }
            return;
        case kSetBaudRate: {
            if (value.size() != 4) return;
            const int asked =
                static_cast<int>(static_cast<std::uint32_t>(value[0]) << 24 |
                                 static_cast<std::uint32_t>(value[1]) << 16 |
                                 static_cast<std::uint32_t>(value[2]) << 8 | value[3]);
            // 0 asks for the rate; one the line cannot take leaves it.
            if (asked != 0 && !Refused(ComSetting::Baud) && IsBaudRate(asked)) line_.baud = asked;
            const auto baud = static_cast<std::uint32_t>(line_.baud);
            const std::uint8_t answer[] = {
                static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
                static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)};
            AnswerSub(command, answer, input);
            break;
        }
        case kSetDataSize: {
            // The line has 8 data bits and no other; refused, it says 7 to
            // stand for a far port fixed at another size.
            const std::uint8_t answer[] = {
                static_cast<std::uint8_t>(Refused(ComSetting::DataSize) ? 7 : 8)};
            AnswerSub(command, answer, input);
            break;
        }
        case kSetParity: {
            if (!Refused(ComSetting::Parity)) {
                if (one == kParityNone) line_.parity = 'N';
                if (one == kParityOdd) line_.parity = 'O';
                if (one == kParityEven) line_.parity = 'E';
            }
            const std::uint8_t answer[] = {ParityValue(line_.parity)};
            AnswerSub(command, answer, input);
            break;
        }
        case kSetStopSize: {
            if (!Refused(ComSetting::StopSize) && (one == 1 || one == 2)) line_.stopBits = one;
            const std::uint8_t answer[] = {static_cast<std::uint8_t>(line_.stopBits)};
            AnswerSub(command, answer, input);
            break;
        }
        case kSetControl: {
            const std::uint8_t answer[] = {ControlAnswer(one)};
            AnswerSub(command, answer, input);
            break;
        }
        case kSetLineStateMask:
        case kSetModemStateMask: {
            const std::uint8_t answer[] = {one};
            AnswerSub(command, answer, input);
            break;
        }
        case kPurgeData: {
            if (one < 1 || one > 3) return;
            input.purgeReceived = input.purgeReceived || one == 1 || one == 3;
            input.purgeTransmit = input.purgeTransmit || one == 2 || one == 3;
            // What came before the purge is purged with the rest.
            if (one != 1) input.data.clear();
            const std::uint8_t answer[] = {one};
            AnswerSub(command, answer, input);
            break;
        }
        default:
            return;  // notifications and flow control suspend: nothing to answer
    }
    if (!(line_ == before)) input.lineChanged = true;
}

}  // namespace sim
