#include "command_port.h"

#include "console_output.h"
#include "serial/line_address.h"
#include "serial/make_line.h"
#include "serial/port_name.h"

namespace cli {

namespace {

const char* const kErrorCaption = "Ошибка";
const char* const kPortListHint = "порты этого компьютера перечисляет orbi3-cli ports";

// The options have judged a network address already; what is left is a
// serial port's name.
std::unique_ptr<SerialLine> LineOf(const ReadOptions& line) {
    const ParsedAddress address = ParseLineAddress(line.port);
    std::unique_ptr<SerialLine> made =
        MakeLine(address.address.value_or(LineAddress{LineKind::Serial, line.port, 0}));
    made->NetTimeoutMs = line.netTimeoutMs;
    return made;
}

}  // namespace

PortCommand::PortCommand(QuestionAnswerer answerer, const ReadOptions& line)
    : boxes(errorLine, std::move(answerer)), port(LineOf(line)) {}

int PortCommand::Open(const ReadOptions& line, const std::string& command) {
    exchange.SetTxDelay(line.txDelayMs);
    // The options pass only line settings that the port takes.
    const std::optional<LineSettings> settings =
        LineSettingsOf(line.baud, line.parity, line.stopBits, line.port);
    LineOpening opened = LineOpening::Refused;
    try {
        if (settings) opened = exchange.Open(*settings, PortErrors::Raise);
    } catch (const EComPort& e) {
        boxes.Show(e.Message(), kErrorCaption, MessageIcon::Error, MessageButtons::Ok);
        return kExitExchange;
    }
    switch (opened) {
        case LineOpening::Opened:
            return kExitOk;
        case LineOpening::PortNameTooLong:
            Print(stderr, "orbi3-cli: слишком длинное имя порта\n%s", UsageText(command).c_str());
            return kExitUsage;
        case LineOpening::Refused:
        case LineOpening::NotOpened:
            break;
    }
    // The name was refused before any attempt to open it. A name of the
    // other system (COM5 on Linux) is the usual slip; the port list says
    // what this one calls its ports.
    boxes.Show("Открытие порта " + line.port + ": " + kPortNameRefused + "; " + kPortListHint,
               kErrorCaption, MessageIcon::Error, MessageButtons::Ok);
    return kExitExchange;
}

}  // namespace cli
