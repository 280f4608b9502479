#include "exchange/device_scan.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kFunctionArchiveBlock = 67;
constexpr std::uint8_t kExceptionBit = 0x80;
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

DeviceScan::DeviceScan(TComPortClass& exchange, int reactionMs)
    : exchange_(exchange),
      savedFrameLength_(exchange.FrameLength),
      savedDataLength_(exchange.DataLength),
      savedReplyLength_(exchange.ReplyLength) {
    SerialLine& port = exchange_.Port();
    savedTimeouts_ = port.Timeouts;
    port.Timeouts = ScanTimeouts(savedTimeouts_, BaudRateValue(port.BaudRate), port.Parity.Bits,
                                 port.StopBits, reactionMs);
}

DeviceScan::~DeviceScan() {
    exchange_.Port().Timeouts = savedTimeouts_;
    exchange_.FrameLength = savedFrameLength_;
    exchange_.DataLength = savedDataLength_;
    exchange_.ReplyLength = savedReplyLength_;
    if (unanswered_) exchange_.SuspectLine();
}

std::optional<ScanFinding> DeviceScan::Probe(int device) {
    if (!exchange_.Port().Connected()) return std::nullopt;

    exchange_.DataLength = 2;
    exchange_.FrameLength = exchange_.DataLength + 4;
    const std::uint8_t data[2] = {0, 1};
    std::uint8_t frame[6] = {};
    exchange_.BuildFrame(device - 1, kFunctionArchiveBlock, data, frame);

    // Cleared after the pause, just before the request goes out: the tail
    // of a reply to the number before (an exception's checksum, a late
    // reply) must not be read as the head of this one.
    exchange_.Pause(exchange_.TxDelay);
    // Until the reply is in, a device may still answer late.
    unanswered_ = true;
    exchange_.ClearPortBuffers();
    exchange_.WritePort(frame, exchange_.FrameLength);

    std::uint8_t reply[kMaxReplyLength] = {};
    const std::int32_t head = exchange_.ReadPort(reply, kReplyHeadLength);
    std::optional<ScanFinding> finding;
    std::int32_t code = kResultNoReply;
    const auto found = [&](ScanAnswer answer, std::int32_t result) {
        code = result;
        finding = ScanFinding{device, answer, result};
    };

    if (head == 0) {
        // Silence: no device at this number.
    } else if (head < kReplyHeadLength) {
        found(ScanAnswer::Incomplete, kResultIncomplete);
    } else if (reply[0] != static_cast<std::uint8_t>(device)) {
        // Another device's reply, late for its own number; this number did
        // not answer.
    } else if (reply[1] == (kFunctionArchiveBlock | kExceptionBit) && reply[2] != 0) {
        // Its checksum, when the device sends one, is taken off the line.
        exchange_.ReadPort(reply + kReplyHeadLength, kCrcLength);
        found(ScanAnswer::Exception, reply[2]);
    } else if (reply[1] == kFunctionArchiveBlock ||
               reply[1] == (kFunctionArchiveBlock | kExceptionBit)) {
        exchange_.ReplyLength = reply[2] + 5;
        const std::int32_t rest = exchange_.ReplyLength - kReplyHeadLength;
        if (exchange_.ReadPort(reply + kReplyHeadLength, rest) < rest) {
            found(ScanAnswer::Incomplete, kResultIncomplete);
        } else {
            if (CrcMatches(exchange_.ReplyLength, reply)) {
                found(ScanAnswer::Reply, kResultOk);
            } else {
                found(ScanAnswer::BadCrc, kResultCrc);
            }
        }
    } else {
        found(ScanAnswer::Foreign, kResultBadReply);
    }
    // A whole reply, correct or an exception, leaves nothing owed.
    unanswered_ = code != kResultOk && !(finding && finding->answer == ScanAnswer::Exception);
    exchange_.NoteResult(device - 1, code);
    return finding;
}
