/*
 * Sets up a far serial port over telnet and separates the incoming stream into frame data and
 * port-control answers. Receive runs the bytes through decoder_, appends plain data to data_ and
 * hands the commands to Answer, which replies to option negotiation at once and queues COM port
 * answers in replies_. AfterConnect sends the whole set-up in one write and then waits, through
 * ReceiveSome, until replies_ holds a matching answer for every setting. options_ and replies_ are
 * thus the channel from the receiving side to the waiting loop, and AfterConnect resets both
 * before it sends anything.
 */
#include "serial/rfc2217_line.h"

#include <chrono>

using telnet::ComCommand;

namespace {

using Clock = std::chrono::steady_clock;

// One setting to send and then check. value holds the bytes put into the command, expected the
// number ComReplyValue should give for the answer: for 9600 baud, value is 00 00 25 80 and
// expected is 9600.
struct Setting {
    ComCommand command;
    std::vector<std::uint8_t> value;
    std::uint32_t expected;
    // "скорость 9600 бод", for the words of a refusal.
    std::string words;
};

std::uint8_t ParityValue(TParityBits parity) {
    switch (parity) {
        case prOdd:
            return telnet::kParityOdd;
        case prEven:
            return telnet::kParityEven;
        case prNone:
            break;
    }
    // prNone and a value outside the enumeration both end here, as no parity.
    return telnet::kParityNone;
}

const char* ParityWords(TParityBits parity) {
    return parity == prOdd ? "нечет" : parity == prEven ? "чет" : "нет";
}

}  // namespace

void Rfc2217Line::Receive(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> data;
    std::vector<telnet::Event> events;
    decoder_.Feed(bytes, data, events);
    // Stored before the commands are answered, so an exception while replying does not lose data
    // that came in the same chunk.
    data_.insert(data_.end(), data.begin(), data.end());
    for (const telnet::Event& event : events) Answer(event);
}

void Rfc2217Line::Answer(const telnet::Event& event) {
    if (event.kind == telnet::Event::Kind::Negotiation) {
        const std::vector<std::uint8_t> answer = options_.Answer(event.verb, event.option);
        if (!answer.empty()) Send(answer, "Запись в ");
        return;
    }
    // Line and modem state notices, and the purge's acknowledgement, tell
    // the exchange nothing it uses.
    if (event.option == telnet::kComPortOption) replies_.push_back(event);
}

std::vector<std::uint8_t> Rfc2217Line::Encode(std::span<const std::uint8_t> data) const {
    return telnet::EscapeData(data);
}

void Rfc2217Line::PurgeFarPort() {
    // A named byte, because the span passed to ComPortCommand needs an address to point at.
    const std::uint8_t both = telnet::kPurgeBoth;
    Send(telnet::ComPortCommand(ComCommand::PurgeData, {&both, 1}), "Очистка буферов ");
}

void Rfc2217Line::AfterConnect(int budgetMs) {
    // A new connection is a new telnet stream. A half-read command or an old answer would be taken
    // for part of it, and a refusal left in options_ would make the wait below throw at once.
    decoder_ = {};
    options_ = {};
    replies_.clear();
    const std::string step = Step("Настройка порта ");
    std::vector<std::uint8_t> hello;
    for (const auto& [verb, option] :
         {std::pair{telnet::kWill, telnet::kComPortOption},
          std::pair{telnet::kWill, telnet::kBinary}, std::pair{telnet::kDo, telnet::kBinary}}) {
        options_.Asked(verb, option);
        const std::vector<std::uint8_t> ask = telnet::Negotiation(verb, option);
        hello.insert(hello.end(), ask.begin(), ask.end());
    }
    const auto baud = static_cast<std::uint32_t>(BaudRateValue(BaudRate));
    const std::uint8_t stopSize = StopBits == sbTwoStopBits ? 2 : 1;
    const Setting settings[] = {
        {ComCommand::SetBaudRate, telnet::BaudRateValue(baud), baud,
         "скорость " + std::to_string(baud) + " бод"},
        {ComCommand::SetDataSize, {8}, 8, "8 бит данных"},
        {ComCommand::SetParity,
         {ParityValue(Parity.Bits)},
         ParityValue(Parity.Bits),
         std::string("четность \"") + ParityWords(Parity.Bits) + "\""},
        {ComCommand::SetStopSize, {stopSize}, stopSize, std::to_string(stopSize) + " стоп-бит"},
    };
    // The settings follow the option requests in the same buffer, so the server reads our WILL for
    // the COM port option before the first command that depends on it.
    for (const Setting& setting : settings) {
        const std::vector<std::uint8_t> command =
            telnet::ComPortCommand(setting.command, setting.value);
        hello.insert(hello.end(), command.begin(), command.end());
    }
    // One write: one round trip for the whole set-up.
    Send(hello, "Настройка порта ");

    const auto deadline = Clock::now() + std::chrono::milliseconds(budgetMs);
    // Finds the first queued answer to this setting. Answers are not removed, so the server may
    // send them in another order than the settings were asked.
    const auto answered = [&](const Setting& setting) -> std::optional<std::uint32_t> {
        for (const telnet::Event& reply : replies_) {
            if (const auto value = telnet::ComReplyValue(reply, setting.command)) return value;
        }
        return std::nullopt;
    };
    for (const Setting& setting : settings) {
        for (;;) {
            // An optional without a value does not equal false, so this fires on an outright
            // refusal and not while the server has yet to say.
            if (options_.ComPortAccepted() == false) {
                throw EComPort(step, "сервер не поддерживает управление портом (RFC 2217)");
            }
            // Looked at before the time is checked, so an answer already received counts even when
            // the budget has just run out.
            if (const auto value = answered(setting)) {
                if (*value != setting.expected) {
                    throw EComPort(step, "удаленный порт не принял " + setting.words + " (ответ " +
                                             std::to_string(*value) + ")");
                }
                break;
            }
            // What is left of one budget shared by all the settings: with 3000 ms, if the first
            // answer took 1200, the rest have 1800 together. The cast drops fractions, so less
            // than a whole millisecond counts as none.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                    .count();
            if (left <= 0) {
                throw EComPort(step, "сервер не подтвердил " + setting.words + " за " +
                                         std::to_string(budgetMs) + " мс");
            }
            ReceiveSome(static_cast<int>(left), "Настройка порта ");
        }
    }
    replies_.clear();
}
