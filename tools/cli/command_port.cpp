#include "command_port.h"

#include "console_output.h"
#include "serial/port_name.h"

namespace cli {

namespace {

const char* const kErrorCaption = "Ошибка";
const char* const kPortListHint = "порты этого компьютера перечисляет orbi3-cli ports";

}  // namespace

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
