#include "command_port.h"

namespace cli {

namespace {

const char* const kErrorCaption = "Ошибка";
const char* const kNotADeviceText = "это не имя устройства в /dev";

// The texts, as the port command writes them. False when one does not fit
// its field.
bool PutSettings(TComPortClass& exchange, const ReadOptions& line) {
    return SetFixedText(exchange.BaudText, std::to_string(line.baud)) &&
           SetFixedText(exchange.ParityText, std::string(1, line.parity)) &&
           SetFixedText(exchange.StopBitsText, std::to_string(line.stopBits)) &&
           SetFixedText(exchange.PortName, line.port);
}

}  // namespace

void CommandLinePort::Open() {
    openFailure_.reset();
    try {
        TComPort::Open();
    } catch (const EComPort& e) {
        openFailure_ = e.Message();
    }
}

int PortCommand::Open(const ReadOptions& line, const std::string& command) {
    if (!PutSettings(exchange, line)) {
        std::fprintf(stderr, "orbi3-cli: слишком длинное имя порта\n%s",
                     UsageText(command).c_str());
        return kExitUsage;
    }
    exchange.SetTxDelay(line.txDelayMs);
    if (exchange.ApplySettings() == 0) return kExitOk;
    if (port.OpenFailure()) {
        boxes.Show(*port.OpenFailure(), kErrorCaption, MessageIcon::Error, MessageButtons::Ok);
    } else {
        // The options pass only line settings that the port takes, so the
        // name was refused before any attempt to open it.
        boxes.Show("Открытие порта " + line.port + ": " + kNotADeviceText, kErrorCaption,
                   MessageIcon::Error, MessageButtons::Ok);
    }
    return kExitExchange;
}

}  // namespace cli
