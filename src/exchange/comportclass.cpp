#include "exchange/comportclass.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

TComPort* ComPort1 = nullptr;
std::function<void()> CloseMainWindow;
std::int32_t DeviceIndex = 0;

namespace {

constexpr std::uint8_t kFunctionReadDiscrete = 0x05;
constexpr std::uint8_t kFunctionEcho = 0x0E;
constexpr std::uint8_t kFunctionFixedEight = 0x0F;
constexpr std::uint8_t kFunctionNoReply = 0x45;
constexpr std::uint8_t kFunctionClock = 0x46;
constexpr std::int32_t kMaxDataLength = kFrameBufferSize - 4;

const char* const kPortLostText =
    "COM-порт отключен. Проверьте оборудование, перезапустите программу.";

bool Connected() { return ComPort1 != nullptr && ComPort1->Connected(); }

// Reads a decimal number as the settings texts are read: leading blanks
// skipped, reading stops at the first non-digit, an empty text is 0.
long ReadDecimal(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > 1'000'000'000L) return value;  // no rate is that large
    }
    return value;
}

bool BaudFromNumber(long value, TBaudRate* rate) {
    static constexpr TBaudRate kRates[] = {br110,   br300,   br600,   br1200,  br2400,
                                           br4800,  br9600,  br14400, br19200, br38400,
                                           br56000, br57600, br115200};
    for (TBaudRate r : kRates) {
        if (BaudRateValue(r) == value) {
            *rate = r;
            return true;
        }
    }
    return false;
}

// Linux names its serial devices under /dev; a name that climbs out of
// that folder is not a port.
bool PortNameAcceptable(std::string_view name) {
#ifdef _WIN32
    return name.find("COM") != std::string_view::npos || name.find("com") != std::string_view::npos;
#else
    if (name.rfind("/dev/", 0) != 0) return false;
    return name.find("/../") == std::string_view::npos &&
           !(name.size() >= 3 && name.substr(name.size() - 3) == "/..");
#endif
}

}  // namespace

std::uint16_t Crc16(std::int32_t count, const std::uint8_t* bytes) {
    std::uint16_t crc = 0xFFFF;
    for (std::int32_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(crc >> 1);
        }
    }
    return crc;
}

ExchangeMessage ExchangeErrorMessage(std::int32_t deviceIndex, std::int32_t code,
                                     std::string_view portName) {
    const auto device = [&](std::string_view tail) {
        return "устройство " + std::to_string(static_cast<std::int64_t>(deviceIndex) + 1) + " " +
               std::string(portName) + std::string(tail);
    };
    const char* const warning = "Предупреждение";
    switch (code) {
        case 6:
            return {device(" Идет запись базы данных. Ждите."), warning, MessageIcon::Warning};
        case 128:
            return {device(" ошибка приема данных "), warning, MessageIcon::Warning};
        case 129:
            return {device(" тайм-аут приема данных"), warning, MessageIcon::Warning};
        case 130:
            return {device(" не отвечает на запрос"), warning, MessageIcon::Warning};
        case 131:
            return {device(" ошибка контрольной суммы"), warning, MessageIcon::Warning};
        case 132:
            return {" невозможно открыть последовательный порт ", warning, MessageIcon::Warning};
        case 133:
            return {"вероятно, порт не настроен", "Ошибка", MessageIcon::Error};
        case 134:
            return {"сбой настройки порта при выключении прибора", "Ошибка", MessageIcon::Error};
        case 135:
            return {"ошибка настройки порта", "Ошибка", MessageIcon::Error};
        case 256:
            return {"Не выбран COM-порт.", "Ошибка", MessageIcon::Error};
        default:
            break;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(code));
    return {device(" ошибка обмена ") + hex, warning, MessageIcon::Warning};
}

TComPortClass::TComPortClass(MessageBoxes& messages, Clock& clock)
    : messages_(messages), clock_(clock) {}

void TComPortClass::ReportPortLost() {
    messages_.Show(kPortLostText, "Ошибка", MessageIcon::Error, MessageButtons::Ok);
    if (CloseMainWindow) CloseMainWindow();
}

std::int32_t TComPortClass::Request(std::int32_t deviceIndex, std::uint8_t function,
                                    std::int32_t dataLength, const std::uint8_t* data,
                                    std::span<std::uint8_t> reply) {
    // A frame that does not fit the working buffer cannot be built; like an
    // unknown function, nothing is sent.
    if (dataLength < 0 || dataLength > kMaxDataLength) {
        return NoteResult(deviceIndex, kResultUnknownFunction);
    }
    DataLength = dataLength;
    FrameLength = dataLength + 4;
    std::memset(frame_, 0, static_cast<std::size_t>(FrameLength));

    const std::int32_t built = BuildFrame(deviceIndex, function, data, frame_);
    if (built != 0) return NoteResult(deviceIndex, built);
    if (!Connected()) return NoteResult(deviceIndex, kResultPortClosed);

    try {
        ComPort1->ClearBuffer(true, true);
        NoteClear(ClearedBuffers::InputAndOutput);
    } catch (const Exception&) {
        ReportPortLost();
    }
    return NoteResult(deviceIndex, Transfer(frame_, reply));
}

std::int32_t TComPortClass::BuildFrame(std::int32_t deviceIndex, std::uint8_t function,
                                       const std::uint8_t* data, std::uint8_t* frame) {
    if (std::find(AllowedFunctions.begin(), AllowedFunctions.end(), function) ==
        AllowedFunctions.end()) {
        return kResultUnknownFunction;
    }
    frame[0] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(deviceIndex) + 1u);
    frame[1] = function;
    if (DataLength != 0) {
        if (function == kFunctionClock) {
            // Sent to every device at once, with the local clock.
            frame[0] = 0;
            const LocalDateTime now = clock_.Now();
            const std::uint8_t fields[5] = {
                static_cast<std::uint8_t>(now.second), static_cast<std::uint8_t>(now.minute),
                static_cast<std::uint8_t>(now.hour), static_cast<std::uint8_t>(now.day),
                static_cast<std::uint8_t>(now.month)};
            std::memset(frame + 2, 0, static_cast<std::size_t>(DataLength));
            std::memcpy(frame + 2, fields, static_cast<std::size_t>(std::min(DataLength, 5)));
        } else {
            std::memcpy(frame + 2, data, static_cast<std::size_t>(DataLength));
        }
    }
    const std::uint16_t crc = Crc16(FrameLength - 2, frame);
    frame[2 + DataLength] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[3 + DataLength] = static_cast<std::uint8_t>(crc >> 8);
    return kResultOk;
}

std::int32_t TComPortClass::Transfer(const std::uint8_t* frame, std::span<std::uint8_t> reply) {
    const std::uint8_t function = frame[1];
    std::int32_t stage1 = Repeats1;
    std::int32_t stage2 = Repeats2;
    for (bool first = true;; first = false) {
        Pause(TxDelay);
        // What a failed attempt left unread (a late reply, the rest of a
        // refused one) would otherwise be taken for the next reply, and a
        // late block whose CRC matches would be stored as the wrong block.
        if (!first) DropStaleInput();
        WritePort(frame, FrameLength);
        if (function == kFunctionNoReply || function == kFunctionClock) return kResultOk;

        std::int32_t failure = kResultOk;
        bool stage1Failure = true;
        std::uint8_t head[3] = {};
        const std::int32_t headCount = ReadPort(head, 3);
        std::copy_n(head, std::min<std::size_t>(3, reply.size()), reply.begin());
        if (headCount == 0) {
            failure = kResultNoReply;
        } else if (headCount < 3) {
            failure = kResultIncomplete;
        } else {
            ReplyLength = head[2] + 5;
            if (function == kFunctionEcho || function == kFunctionReadDiscrete) {
                ReplyLength = FrameLength;
            } else if (function == kFunctionFixedEight) {
                ReplyLength = 8;
            }
            const bool exception = head[1] == (function | 0x80);
            if (exception && head[2] != 0) {
                ReplyLength = 5;
                return head[2];
            }
            if (head[1] != function && !exception) {
                failure = kResultBadReply;
            } else if (static_cast<std::size_t>(ReplyLength) > reply.size()) {
                // Longer than the caller can take: refused whole, as a reply
                // that cannot be received.
                failure = kResultBadReply;
            } else {
                stage1 = Repeats1;
                stage1Failure = false;
                const std::int32_t rest = ReplyLength - 3;
                const std::int32_t restCount = ReadPort(reply.data() + 3, rest);
                if (restCount == 0 && rest > 0) {
                    failure = kResultNoReply;
                } else if (restCount < rest) {
                    failure = kResultIncomplete;
                } else {
                    const std::uint16_t crc = Crc16(ReplyLength - 2, reply.data());
                    if (reply[ReplyLength - 2] == (crc & 0xFF) &&
                        reply[ReplyLength - 1] == (crc >> 8)) {
                        return kResultOk;
                    }
                    failure = kResultCrc;
                }
            }
        }

        Pause(kFailurePauseMs);
        std::int32_t& budget = stage1Failure ? stage1 : stage2;
        if (--budget <= 0) return failure;
        NoteRepeat(failure);
    }
}

void TComPortClass::DropStaleInput() {
    try {
        ComPort1->ClearBuffer(true, false);
        NoteClear(ClearedBuffers::Input);
    } catch (const Exception&) {
        // A lost port was reported when the request began; the write and
        // read that follow raise on their own.
    }
}

std::int32_t TComPortClass::WritePort(const std::uint8_t* buffer, std::int32_t count) {
    ComPort1->Write(buffer, count);
    NoteWrite(buffer, count);
    return 0;
}

std::int32_t TComPortClass::ReadPort(std::uint8_t* buffer, std::int32_t count) {
    const int received = ComPort1->Read(buffer, count);
    NoteRead(buffer, count, received < 0 ? 0 : received);
    return received < 0 ? 0 : received;
}

void TComPortClass::Pause(std::int32_t milliseconds) {
    NotePause(milliseconds);
    const std::int32_t start = clock_.TimeOfDayMs();
    for (;;) {
        std::int32_t elapsed = clock_.TimeOfDayMs() - start;
        if (elapsed < 0) elapsed += kMsPerDay;
        if (elapsed >= milliseconds) return;
        // Sleeping a little between readings keeps the wait from burning a
        // processor core; the wait still ends on the time of day.
        const std::int32_t left = milliseconds - elapsed;
        clock_.SleepFor(std::chrono::microseconds(std::min<std::int32_t>(left, 1) * 1000));
    }
}

std::int32_t TComPortClass::ApplySettings() {
    if (ComPort1 == nullptr) return -1;
    TComPort& port = *ComPort1;
    try {
        port.Close();
    } catch (const Exception&) {
        ReportPortLost();
    }

    TBaudRate rate{};
    if (!BaudFromNumber(ReadDecimal(BaudText), &rate)) return -1;
    port.BaudRate = rate;

    switch (ParityText[0]) {
        case 'E':
            port.Parity.Bits = prEven;
            break;
        case 'N':
            port.Parity.Bits = prNone;
            break;
        case 'O':
            port.Parity.Bits = prOdd;
            break;
        default:
            return -1;
    }

    const long stopBits = ReadDecimal(StopBitsText);
    if (stopBits != 1 && stopBits != 2) return -1;
    port.StopBits = stopBits == 1 ? sbOneStopBit : sbTwoStopBits;

    if (!PortNameAcceptable(PortName)) return -1;
    port.Port = PortName;

    try {
        port.Open();
    } catch (const Exception&) {
        ReportPortLost();
    }
    return port.Connected() ? 0 : -1;
}

void TComPortClass::ClosePort() {
    if (ComPort1 == nullptr) return;
    try {
        ComPort1->Close();
    } catch (const Exception&) {
        // Closing is best effort here; the dialog that calls it reports nothing.
    }
}

void TComPortClass::ShowExchangeError(std::int32_t deviceIndex, std::int32_t code) {
    if (code == kResultOk) return;
    if (code == kResultPortClosed && ComPort1 != nullptr) ComPort1->Close();
    const ExchangeMessage message = ExchangeErrorMessage(deviceIndex, code, PortName);
    messages_.Show(message.text, message.caption, message.icon, MessageButtons::Ok);
}
