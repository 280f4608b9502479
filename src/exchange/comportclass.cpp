#include "exchange/comportclass.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "exchange/port_name.h"
#include "platform/baud_rates.h"

namespace {

constexpr std::uint8_t kFunctionReadDiscrete = 0x05;
constexpr std::uint8_t kFunctionEcho = 0x0E;
constexpr std::uint8_t kFunctionFixedEight = 0x0F;
constexpr std::uint8_t kFunctionNoReply = 0x45;
constexpr std::uint8_t kFunctionClock = 0x46;
constexpr std::int32_t kMaxDataLength = kFrameBufferSize - 4;
constexpr std::int32_t kFailurePauseMs = 300;

const char* const kPortLostText =
    "COM-порт отключен. Проверьте оборудование, перезапустите программу.";

// A quiet line is quiet for a whole reply's wire time and this much more:
// the port's own end-of-reply gap, and the scheduling of a busy machine.
constexpr std::int32_t kQuietMarginMs = 100;
// A line that does not fall quiet within the time of this many longest
// replies, and a second more, carries no late reply of ours but noise.
constexpr std::int32_t kQuietLimitReplies = 10;
constexpr std::int32_t kQuietLimitExtraMs = 1000;
// A device later than this is not waited for: its reply is taken for lost.
constexpr std::int32_t kLongestLateMs = 10 * 60 * 1000;

int BitsPerByte(const SerialLine& port) {
    return BitsPerCharacter(port.Parity.Bits, port.StopBits);
}

// Puts the port's read time-outs back however a wait on the line ends.
class TimeoutsRestorer {
  public:
    explicit TimeoutsRestorer(SerialLine& port) : port_(port), saved_(port.Timeouts) {}
    ~TimeoutsRestorer() { port_.Timeouts = saved_; }
    TimeoutsRestorer(const TimeoutsRestorer&) = delete;
    TimeoutsRestorer& operator=(const TimeoutsRestorer&) = delete;

  private:
    SerialLine& port_;
    TComTimeouts saved_;
};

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
    const auto found = std::find(kBaudRates.begin(), kBaudRates.end(), value);
    if (found == kBaudRates.end()) return false;
    // TBaudRate counts through the table in its order.
    *rate = static_cast<TBaudRate>(found - kBaudRates.begin());
    return true;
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

bool CrcMatches(std::int32_t length, const std::uint8_t* bytes) {
    if (length < 2) return false;
    const std::uint16_t crc = Crc16(length - 2, bytes);
    return bytes[length - 2] == (crc & 0xFF) && bytes[length - 1] == (crc >> 8);
}

ExchangeMessage ExchangeErrorMessage(std::int32_t deviceIndex, std::int32_t code,
                                     std::string_view portName) {
    const auto device = [&](std::string_view tail) {
        return "устройство " + std::to_string(static_cast<std::int64_t>(deviceIndex) + 1) + " " +
               std::string(portName) + std::string(tail);
    };
    const char* const warning = "Предупреждение";
    switch (code) {
        case kResultDeviceBusy:
            return {device(" Идет запись базы данных. Ждите."), warning, MessageIcon::Warning};
        case kResultBadReply:
            return {device(" ошибка приема данных "), warning, MessageIcon::Warning};
        case kResultIncomplete:
            return {device(" тайм-аут приема данных"), warning, MessageIcon::Warning};
        case kResultNoReply:
            return {device(" не отвечает на запрос"), warning, MessageIcon::Warning};
        case kResultCrc:
            return {device(" ошибка контрольной суммы"), warning, MessageIcon::Warning};
        case kResultPortNotOpened:
            return {" невозможно открыть последовательный порт ", warning, MessageIcon::Warning};
        case kResultPortNotConfigured:
            return {"вероятно, порт не настроен", "Ошибка", MessageIcon::Error};
        case kResultPortSetupAtPowerOff:
            return {"сбой настройки порта при выключении прибора", "Ошибка", MessageIcon::Error};
        case kResultPortSetupFailed:
            return {"ошибка настройки порта", "Ошибка", MessageIcon::Error};
        case kResultPortClosed:
            return {"Не выбран COM-порт.", "Ошибка", MessageIcon::Error};
        default:
            break;
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned>(code));
    return {device(" ошибка обмена ") + hex, warning, MessageIcon::Warning};
}

ExpectedReply ExpectNormalReply(std::int32_t deviceIndex, std::uint8_t function,
                                std::uint8_t count) {
    return {static_cast<std::uint8_t>(static_cast<std::uint32_t>(deviceIndex) + 1u), function,
            count};
}

TComPortClass::TComPortClass(SerialLine& port, MessageBoxes& messages, Clock& clock,
                             std::function<void()> closeRequest)
    : port_(port), messages_(&messages), clock_(clock), closeRequest_(std::move(closeRequest)) {
    SetFixedText(BaudText, std::to_string(kExchangeDefaults.baud));
    SetFixedText(ParityText, std::string(1, kExchangeDefaults.parity));
    SetFixedText(StopBitsText, std::to_string(kExchangeDefaults.stopBits));
    SetFixedText(PortName, kExchangeDefaults.portName);
}

void TComPortClass::ReportPortLost() {
    messages_->Show(kPortLostText, "Ошибка", MessageIcon::Error, MessageButtons::Ok);
    if (closeRequest_) closeRequest_();
}

std::int32_t TComPortClass::Request(std::int32_t deviceIndex, std::uint8_t function,
                                    std::int32_t dataLength, const std::uint8_t* data,
                                    std::span<std::uint8_t> reply) {
    return RequestExpecting(deviceIndex, function, dataLength, data, reply, nullptr);
}

std::int32_t TComPortClass::Request(std::int32_t deviceIndex, std::uint8_t function,
                                    std::int32_t dataLength, const std::uint8_t* data,
                                    std::span<std::uint8_t> reply, const ExpectedReply& expected) {
    return RequestExpecting(deviceIndex, function, dataLength, data, reply, &expected);
}

std::int32_t TComPortClass::RequestExpecting(std::int32_t deviceIndex, std::uint8_t function,
                                             std::int32_t dataLength, const std::uint8_t* data,
                                             std::span<std::uint8_t> reply,
                                             const ExpectedReply* expected) {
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
    if (!port_.Connected()) return NoteResult(deviceIndex, kResultPortClosed);

    try {
        ClearPortBuffers();
    } catch (const Exception&) {
        ReportPortLost();
    }
    return NoteResult(deviceIndex, TransferExpecting(frame_, reply, expected));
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
    return TransferExpecting(frame, reply, nullptr);
}

// The frame carries no request number, so only the line tells a reply from
// a late reply to an earlier write: the device answers every request it
// heard, in order, even after the master has given up on one. Hence, once
// an attempt has failed, no write goes out before the line has been quiet
// for a whole reply's time; and when replies were seen to come later than
// the attempts that asked for them, the next request first waits as long
// as the device took, so that what it still owes cannot be taken for the
// reply to a different request.
std::int32_t TComPortClass::TransferExpecting(const std::uint8_t* frame,
                                              std::span<std::uint8_t> reply,
                                              const ExpectedReply* expected) {
    const std::uint8_t function = frame[1];
    std::int32_t stage1 = Repeats1;
    std::int32_t stage2 = Repeats2;
    bool failed = false;
    // What the last request left owed, waited for before the first write.
    std::int32_t horizonMs = std::exchange(lateHorizonMs_, 0);
    std::int32_t horizonWrites = std::exchange(lateWrites_, 0);
    // The first write since which nothing at all has come, and the writes
    // since then: their replies may yet come, late.
    constexpr std::int32_t kNone = -1;
    std::int32_t unansweredSince = kNone;
    std::int32_t unanswered = 0;
    const auto heardAt = [&](std::int32_t atMs) {
        if (unansweredSince == kNone) return;
        std::int32_t late = atMs - unansweredSince;
        if (late < 0) late += kMsPerDay;
        lateHorizonMs_ = std::max(lateHorizonMs_, std::min(late, kLongestLateMs));
        lateWrites_ += unanswered;
        unansweredSince = kNone;
        unanswered = 0;
    };

    for (;;) {
        Pause(TxDelay);
        Attempt attempt;
        bool lineQuiet = true;
        if (lineSuspect_) {
            const std::int32_t replyMs = LongestReplyMs();
            std::int32_t quietMs = replyMs + kQuietMarginMs;
            std::int32_t limitMs = quietMs + kQuietLimitReplies * replyMs + kQuietLimitExtraMs;
            if (horizonMs > 0) {
                // A quarter more than the device took, for its own jitter.
                quietMs += horizonMs + horizonMs / 4;
                const long long limit =
                    (horizonWrites + 1LL) * (quietMs + replyMs) + kQuietLimitExtraMs;
                limitMs = static_cast<std::int32_t>(std::min<long long>(limit, INT32_MAX));
            }
            std::optional<std::int32_t> heard;
            lineQuiet = AwaitQuietLine(quietMs, limitMs, &heard);
            if (heard) heardAt(*heard);
            horizonMs = 0;
            horizonWrites = 0;
        }
        if (!lineQuiet) {
            // Writing into that would only mix our reply with what is there.
            attempt = {Attempt::Kind::Stage1Failure, kResultBadReply, true};
        } else {
            WritePort(frame, FrameLength);
            if (function == kFunctionNoReply || function == kFunctionClock) return kResultOk;
            const std::int32_t writtenAt = clock_.TimeOfDayMs();
            attempt = ReadReply(function, reply, expected);
            if (attempt.heard) {
                if (unansweredSince != kNone) heardAt(clock_.TimeOfDayMs());
            } else {
                if (unansweredSince == kNone) unansweredSince = writtenAt;
                ++unanswered;
            }
        }

        switch (attempt.kind) {
            case Attempt::Kind::Reply:
            case Attempt::Kind::Exception:
                // Replies to this request's earlier writes may follow; the
                // next request waits for a quiet line.
                lineSuspect_ = failed;
                return attempt.code;
            case Attempt::Kind::Stage2Failure:
                // The head was right.
                stage1 = Repeats1;
                break;
            case Attempt::Kind::Stage1Failure:
                break;
        }
        failed = true;
        lineSuspect_ = true;
        Pause(kFailurePauseMs);
        std::int32_t& budget = attempt.kind == Attempt::Kind::Stage1Failure ? stage1 : stage2;
        if (--budget <= 0) return attempt.code;
        NoteRepeat(static_cast<std::int32_t>(frame[0]) - 1, attempt.code);
    }
}

TComPortClass::Attempt TComPortClass::ReadReply(std::uint8_t function,
                                                std::span<std::uint8_t> reply,
                                                const ExpectedReply* expected) {
    using Kind = Attempt::Kind;
    std::uint8_t head[kReplyHeadLength] = {};
    const std::int32_t headCount = ReadPort(head, kReplyHeadLength);
    std::copy_n(head, std::min<std::size_t>(kReplyHeadLength, reply.size()), reply.begin());
    if (headCount == 0) return {Kind::Stage1Failure, kResultNoReply, false};
    if (headCount < kReplyHeadLength) return {Kind::Stage1Failure, kResultIncomplete, true};

    ReplyLength = head[2] + 5;
    if (function == kFunctionEcho || function == kFunctionReadDiscrete) {
        ReplyLength = FrameLength;
    } else if (function == kFunctionFixedEight) {
        ReplyLength = 8;
    }
    // Another device's reply, exception or not, says nothing about ours.
    if (expected != nullptr && head[0] != expected->address) {
        return {Kind::Stage1Failure, kResultBadReply, true};
    }
    const bool exception = head[1] == (function | 0x80);
    if (exception && head[2] != 0) {
        ReplyLength = 5;
        return {Kind::Exception, head[2], true};
    }
    if (expected != nullptr && (head[1] != expected->function || head[2] != expected->count)) {
        return {Kind::Stage1Failure, kResultBadReply, true};
    }
    if (head[1] != function && !exception) return {Kind::Stage1Failure, kResultBadReply, true};
    // Longer than the caller can take: refused whole, as a reply that
    // cannot be received.
    if (static_cast<std::size_t>(ReplyLength) > reply.size()) {
        return {Kind::Stage1Failure, kResultBadReply, true};
    }

    const std::int32_t rest = ReplyLength - kReplyHeadLength;
    const std::int32_t restCount = ReadPort(reply.data() + kReplyHeadLength, rest);
    if (restCount == 0 && rest > 0) return {Kind::Stage2Failure, kResultNoReply, true};
    if (restCount < rest) return {Kind::Stage2Failure, kResultIncomplete, true};
    if (!CrcMatches(ReplyLength, reply.data())) return {Kind::Stage2Failure, kResultCrc, true};
    return {Kind::Reply, kResultOk, true};
}

bool TComPortClass::AwaitQuietLine(std::int32_t quietMs, std::int32_t limitMs,
                                   std::optional<std::int32_t>* heardAtMs) {
    SerialLine& port = port_;
    const TimeoutsRestorer restorer(port);
    port.Timeouts.ReadTotalMultiplier = 0;
    port.Timeouts.ReadTotalConstant = quietMs;
    // A clock that stands still while the port waits must not keep a busy
    // line going for ever: the line cannot bring more than this in the limit.
    const long long byteLimit = static_cast<long long>(limitMs) * BaudRateValue(port.BaudRate) /
                                    (1000LL * BitsPerByte(port)) +
                                kMaxReplyLength;
    const std::int32_t start = clock_.TimeOfDayMs();
    std::uint8_t sink[kMaxReplyLength];
    long long dropped = 0;
    for (;;) {
        // Nothing within a whole read's time-out: the line was quiet for it.
        const std::int32_t got = ReadPort(sink, kMaxReplyLength);
        if (got == 0) return true;
        if (!*heardAtMs) *heardAtMs = clock_.TimeOfDayMs();
        dropped += got;
        if (ElapsedMs(start) >= limitMs || dropped > byteLimit) return false;
    }
}

std::int32_t TComPortClass::LongestReplyMs() const {
    const SerialLine& port = port_;
    const long long bits = static_cast<long long>(kMaxReplyLength) * BitsPerByte(port);
    const long long baud = BaudRateValue(port.BaudRate);
    return static_cast<std::int32_t>((bits * 1000 + baud - 1) / baud);
}

std::int32_t TComPortClass::ElapsedMs(std::int32_t sinceMs) {
    std::int32_t elapsed = clock_.TimeOfDayMs() - sinceMs;
    if (elapsed < 0) elapsed += kMsPerDay;
    return elapsed;
}

std::int32_t TComPortClass::WritePort(const std::uint8_t* buffer, std::int32_t count) {
    port_.Write(buffer, count);
    NoteWrite(buffer, count);
    return 0;
}

std::int32_t TComPortClass::ReadPort(std::uint8_t* buffer, std::int32_t count) {
    const std::int32_t received = port_.Read(buffer, count);
    NoteRead(buffer, count, received);
    return received;
}

void TComPortClass::ClearPortBuffers() {
    port_.ClearBuffer(true, true);
    NoteClear();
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
    SerialLine& port = port_;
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
    try {
        port_.Close();
    } catch (const Exception&) {
        // Closing is best effort here; the dialog that calls it reports nothing.
    }
}

void TComPortClass::ShowExchangeError(std::int32_t deviceIndex, std::int32_t code) {
    if (code == kResultOk) return;
    if (code == kResultPortClosed) port_.Close();
    const ExchangeMessage message = ExchangeErrorMessage(deviceIndex, code, PortName);
    messages_->Show(message.text, message.caption, message.icon, MessageButtons::Ok);
}
