#include "exchange/device_scan.h"

#include <algorithm>

#include "exchange/protocol.h"
#include "exchange/request_frame.h"

namespace {

constexpr int kCrcLength = 2;
constexpr int kFirstByteCharacters = 20;

// The tail of a device message ("Идет запись базы данных. Ждите."), or the
// whole text of a message that names no device.
std::string MessageTail(std::int32_t code) {
    const std::string prefix = "устройство 1 ";
    std::string text = ExchangeErrorMessage(0, code, "").text;
    if (text.rfind(prefix, 0) == 0) text.erase(0, prefix.size());
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// What a reading at `device` tells the scan.
std::optional<ScanFinding> FindingOf(int device, const ReplyReading& reading) {
    const auto found = [&](ScanAnswer answer, std::int32_t code) {
        return ScanFinding{device, answer, code};
    };
    switch (reading.kind) {
        case ReplyClass::Silence:
        // Another device's reply, late for its own number; this number did
        // not answer.
        case ReplyClass::ForeignAddress:
            return std::nullopt;
        case ReplyClass::ShortHead:
        case ReplyClass::ShortRest:
            return found(ScanAnswer::Incomplete, kResultIncomplete);
        case ReplyClass::Exception:
            return found(ScanAnswer::Exception, reading.exceptionCode);
        case ReplyClass::BadCrc:
            return found(ScanAnswer::BadCrc, kResultCrc);
        case ReplyClass::Whole:
            return found(ScanAnswer::Reply, kResultOk);
        case ReplyClass::ForeignFunction:
        case ReplyClass::UnexpectedCount:
        case ReplyClass::TooLong:
            break;
    }
    return found(ScanAnswer::Foreign, kResultBadReply);
}

int CeilDiv(long long value, long long by) { return static_cast<int>((value + by - 1) / by); }

}  // namespace

std::string DescribeFinding(const ScanFinding& finding) {
    switch (finding.answer) {
        case ScanAnswer::Reply:
            return "ответ получен";
        case ScanAnswer::Exception:
            return "ответ с исключением " + std::to_string(finding.code) + ": " +
                   MessageTail(finding.code);
        case ScanAnswer::BadCrc:
            return "ошибка контрольной суммы: устройство есть, на линии помехи";
        case ScanAnswer::Incomplete:
            return "неполный ответ: устройство есть, на линии помехи";
        case ScanAnswer::Foreign:
            break;
    }
    return "ответ с чужим кодом функции";
}

TComTimeouts ScanTimeouts(const TComTimeouts& current, int baud, TParityBits parity,
                          TStopBits stopBits, int reactionMs) {
    const int bits = BitsPerCharacter(parity, stopBits);
    const long long characterUs = 1'000'000LL * bits / std::max(baud, 1);
    TComTimeouts timeouts = current;
    timeouts.ReadTotalMultiplier = std::max(1, CeilDiv(2 * characterUs, 1000));
    timeouts.ReadTotalConstant = reactionMs + CeilDiv(kFirstByteCharacters * characterUs, 1000);
    return timeouts;
}

DeviceScan::DeviceScan(TComPortClass& exchange, int reactionMs) : exchange_(exchange) {
    SerialLine& port = exchange_.Port();
    savedTimeouts_ = port.Timeouts;
    port.Timeouts = ScanTimeouts(savedTimeouts_, BaudRateValue(port.BaudRate), port.Parity.Bits,
                                 port.StopBits, reactionMs);
}

DeviceScan::~DeviceScan() {
    exchange_.Port().Timeouts = savedTimeouts_;
    if (unanswered_) exchange_.SuspectLine();
}

std::optional<ScanFinding> DeviceScan::Probe(int device) {
    if (!exchange_.Port().Connected()) return std::nullopt;

    const std::uint8_t data[2] = {0, 1};
    const RequestFrame frame = *BuildRequestFrame(device - 1, function_code::kArchiveBlock, 2, data,
                                                  exchange_.TimeSource());

    // Cleared after the pause, just before the request goes out: the tail
    // of a reply to the number before (an exception's checksum, a late
    // reply) must not be read as the head of this one.
    exchange_.Pause(exchange_.TxDelay);
    // Until the reply is in, a device may still answer late.
    unanswered_ = true;
    exchange_.ClearPortBuffers();
    exchange_.WritePort(frame.bytes.data(), frame.Length());

    std::uint8_t reply[kMaxReplyLength] = {};
    const ReplyRules rules{
        .function = frame.Function(), .requestLength = frame.Length(), .address = frame.Address()};
    const ReplyReading reading = ReadAndClassifyReply(exchange_.LineReader(), rules, reply);
    if (reading.kind == ReplyClass::Exception) {
        // Its checksum, when the device sends one, is taken off the line.
        exchange_.ReadPort(reply + kReplyHeadLength, kCrcLength);
    }
    const std::optional<ScanFinding> finding = FindingOf(device, reading);
    // A whole reply, correct or an exception, leaves nothing owed.
    unanswered_ = !finding || (finding->answer != ScanAnswer::Reply &&
                               finding->answer != ScanAnswer::Exception);
    exchange_.NoteResult(device - 1, finding ? finding->code : kResultNoReply);
    return finding;
}
