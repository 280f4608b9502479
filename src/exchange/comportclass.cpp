#include "exchange/comportclass.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "exchange/quiet_line.h"
#include "exchange/repeat_budget.h"
#include "exchange/request_frame.h"

namespace {

constexpr std::int32_t kMaxDataLength = kFrameBufferSize - kFrameOverhead;
constexpr std::int32_t kFailurePauseMs = 300;

const char* const kPortLostText =
    "COM-порт отключен. Проверьте оборудование, перезапустите программу.";

// How one attempt ended: its result, and the stage whose failure it was;
// none when the attempt brought the request's answer.
struct Attempt {
    ExchangeResult result;
    std::optional<RepeatBudget::Stage> failed;
};

// What a reading means to a request.
Attempt AttemptOf(const ReplyReading& reading) {
    using Stage = RepeatBudget::Stage;
    using Outcome = ExchangeOutcome;
    switch (reading.kind) {
        case ReplyClass::Silence:
            return {ExchangeResult(Outcome::NoReply), Stage::One};
        case ReplyClass::ShortHead:
            return {ExchangeResult(Outcome::Incomplete), Stage::One};
        case ReplyClass::ForeignAddress:
        case ReplyClass::ForeignFunction:
        case ReplyClass::UnexpectedCount:
        case ReplyClass::TooLong:
            return {ExchangeResult(Outcome::BadReply), Stage::One};
        case ReplyClass::Exception:
            // Returned at once, never repeated.
            return {ExchangeResult::FromDevice(reading.exceptionCode), std::nullopt};
        case ReplyClass::ShortRest:
            return {
                ExchangeResult(reading.restReceived == 0 ? Outcome::NoReply : Outcome::Incomplete),
                Stage::Two};
        case ReplyClass::BadCrc:
            return {ExchangeResult(Outcome::BadCrc), Stage::Two};
        case ReplyClass::Whole:
            break;
    }
    return {ExchangeResult(Outcome::Ok), std::nullopt};
}

bool HasNoReply(std::uint8_t function) {
    return function == function_code::kNoReply || function == function_code::kClock;
}

}  // namespace

TComPortClass::TComPortClass(SerialLine& port, MessageBoxes& messages, Clock& clock,
                             std::function<void()> closeRequest)
    : port_(port), messages_(&messages), clock_(clock), closeRequest_(std::move(closeRequest)) {
    SetFixedText(BaudText, std::to_string(kExchangeDefaults.baud));
    SetFixedText(ParityText, std::string(1, kExchangeDefaults.parity));
    SetFixedText(StopBitsText, std::to_string(kExchangeDefaults.stopBits));
    SetFixedText(PortName, kExchangeDefaults.portName);
}

void TComPortClass::ReportPortLost() {
    // A network line has words of its own, naming its address.
    const std::string lineText = port_.LostText();
    messages_->Show(lineText.empty() ? kPortLostText : lineText, "Ошибка", MessageIcon::Error,
                    MessageButtons::Ok);
    if (closeRequest_) closeRequest_();
}

std::int32_t TComPortClass::Request(std::int32_t deviceIndex, std::uint8_t function,
                                    std::int32_t dataLength, const std::uint8_t* data,
                                    std::span<std::uint8_t> reply) {
    return Transact(deviceIndex, function, dataLength, data, reply).Code();
}

std::int32_t TComPortClass::Request(std::int32_t deviceIndex, std::uint8_t function,
                                    std::int32_t dataLength, const std::uint8_t* data,
                                    std::span<std::uint8_t> reply, const ExpectedReply& expected) {
    return Transact(deviceIndex, function, dataLength, data, reply, &expected).Code();
}

ExchangeResult TComPortClass::Transact(std::int32_t deviceIndex, std::uint8_t function,
                                       std::int32_t dataLength, const std::uint8_t* data,
                                       std::span<std::uint8_t> reply,
                                       const ExpectedReply* expected) {
    // A frame that does not fit the working buffer cannot be built; like an
    // unknown function, nothing is sent.
    if (dataLength < 0 || dataLength > kMaxDataLength) {
        return NoteResult(deviceIndex, ExchangeResult(ExchangeOutcome::UnknownFunction));
    }
    DataLength = dataLength;
    FrameLength = dataLength + 4;
    std::memset(frame_, 0, static_cast<std::size_t>(FrameLength));

    if (BuildFrame(deviceIndex, function, data, frame_) != kResultOk) {
        return NoteResult(deviceIndex, ExchangeResult(ExchangeOutcome::UnknownFunction));
    }
    if (!port_.Connected()) {
        return NoteResult(deviceIndex, ExchangeResult(ExchangeOutcome::PortClosed));
    }

    try {
        ClearPortBuffers();
    } catch (const Exception&) {
        ReportPortLost();
    }
    return NoteResult(deviceIndex, TransferExpecting(frame_, reply, expected));
}

std::int32_t TComPortClass::BuildFrame(std::int32_t deviceIndex, std::uint8_t function,
                                       const std::uint8_t* data, std::uint8_t* frame) {
    const auto built = BuildRequestFrame(deviceIndex, function, DataLength, data, clock_);
    if (!built) return kResultUnknownFunction;
    std::copy(built->bytes.begin(), built->bytes.end(), frame);
    return kResultOk;
}

std::int32_t TComPortClass::Transfer(const std::uint8_t* frame, std::span<std::uint8_t> reply) {
    return TransferExpecting(frame, reply, nullptr).Code();
}

// The frame carries no request number, so only the line tells a reply from
// a late reply to an earlier write: the device answers every request it
// heard, in order, even after the master has given up on one. Hence, once
// an attempt has failed, no write goes out before the line has been quiet
// for a whole reply's time; and when replies were seen to come later than
// the attempts that asked for them, the next request first waits as long
// as the device took, so that what it still owes cannot be taken for the
// reply to a different request.
ExchangeResult TComPortClass::TransferExpecting(const std::uint8_t* frame,
                                                std::span<std::uint8_t> reply,
                                                const ExpectedReply* expected) {
    ReplyRules rules{.function = frame[1], .requestLength = FrameLength};
    if (expected != nullptr) {
        rules.address = expected->address;
        rules.expected = *expected;
    }
    RepeatBudget budget(Repeats1, Repeats2);
    // What the last request left owed, covered by the first wait.
    LateReplies::Owed owed = lateReplies_.StartRequest();
    bool failed = false;

    for (;;) {
        Pause(TxDelay);
        Attempt attempt;
        if (lineSuspect_ && !LineFallsQuiet(std::exchange(owed, {}))) {
            // Writing into that would only mix our reply with what is there.
            attempt = {ExchangeResult(ExchangeOutcome::BadReply), RepeatBudget::Stage::One};
        } else {
            WritePort(frame, FrameLength);
            if (HasNoReply(rules.function)) return ExchangeResult(ExchangeOutcome::Ok);
            const std::int32_t writtenAt = clock_.TimeOfDayMs();
            const ReplyReading reading = ReadAndClassifyReply(LineReader(), rules, reply);
            if (reading.length > 0) ReplyLength = reading.length;
            if (reading.kind == ReplyClass::Silence) {
                lateReplies_.Unanswered(writtenAt);
            } else if (lateReplies_.Waiting()) {
                lateReplies_.HeardAt(clock_.TimeOfDayMs());
            }
            attempt = AttemptOf(reading);
        }

        if (!attempt.failed) {
            // Replies to this request's earlier writes may follow; the next
            // request waits for a quiet line.
            lineSuspect_ = failed;
            return attempt.result;
        }
        failed = true;
        lineSuspect_ = true;
        Pause(kFailurePauseMs);
        if (!budget.Spend(*attempt.failed)) return attempt.result;
        NoteRepeat(static_cast<std::int32_t>(frame[0]) - 1, attempt.result.Code());
    }
}

bool TComPortClass::LineFallsQuiet(const LateReplies::Owed& owed) {
    const QuietWait wait =
        SizeQuietWait(LongestReplyMs(port_.BaudRate, port_.Parity.Bits, port_.StopBits), owed);
    std::optional<std::int32_t> heard;
    const bool quiet = AwaitQuietLine(port_, clock_, LineReader(), wait, &heard);
    if (heard) lateReplies_.HeardAt(*heard);
    return quiet;
}

ReadBytes TComPortClass::LineReader() {
    return [this](std::uint8_t* buffer, std::int32_t count) { return ReadPort(buffer, count); };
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

bool TComPortClass::StoreSettingTexts(const LineSettings& settings) {
    SetFixedText(BaudText, TextOf(settings.baud));
    SetFixedText(ParityText, TextOf(settings.parity));
    SetFixedText(StopBitsText, TextOf(settings.stopBits));
    if (SetFixedText(PortName, settings.portName)) return true;
    // A name that does not fit is no name: no port takes an empty one.
    SetFixedText(PortName, "");
    return false;
}

ParsedLineSettings TComPortClass::TextSettings() const {
    return ParseLineSettings(
        {.baud = BaudText, .parity = ParityText, .stopBits = StopBitsText, .portName = PortName});
}

LineOpening TComPortClass::Open(const LineSettings& settings, PortErrors errors) {
    if (!StoreSettingTexts(settings)) {
        LineSettings unnamed = settings;
        unnamed.portName.clear();
        OpenChecked(CheckLineSettings(unnamed), errors);
        return LineOpening::PortNameTooLong;
    }
    return OpenChecked(CheckLineSettings(settings), errors);
}

std::int32_t TComPortClass::ApplySettings() {
    return OpenChecked(TextSettings(), PortErrors::Report) == LineOpening::Opened ? 0 : -1;
}

LineOpening TComPortClass::OpenChecked(const ParsedLineSettings& checked, PortErrors errors) {
    const auto guarded = [&](void (SerialLine::*step)()) {
        try {
            (port_.*step)();
        } catch (const Exception&) {
            if (errors == PortErrors::Raise) throw;
            ReportPortLost();
        }
    };
    guarded(&SerialLine::Close);
    if (!ApplyLineSettings(checked, port_)) return LineOpening::Refused;
    guarded(&SerialLine::Open);
    return port_.Connected() ? LineOpening::Opened : LineOpening::NotOpened;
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

void TComPortClass::ShowExchangeError(std::int32_t deviceIndex, const ExchangeResult& result) {
    ShowExchangeError(deviceIndex, result.Code());
}
