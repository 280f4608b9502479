#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "exchange/exchange_defaults.h"
#include "exchange/exchange_observer.h"
#include "exchange/exchange_result.h"
#include "exchange/late_replies.h"
#include "exchange/line_io.h"
#include "exchange/line_settings.h"
#include "exchange/protocol.h"
#include "exchange/reply_reader.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "serial/serial_line.h"

inline constexpr int kFrameBufferSize = 3000;

// Copies text into a fixed zero-terminated field; false, and the field
// untouched, when it does not fit.
template <std::size_t N>
bool SetFixedText(char (&field)[N], std::string_view text) {
    if (text.size() >= N) return false;
    text.copy(field, text.size());
    field[text.size()] = '\0';
    return true;
}

// How opening the port with line settings ended.
enum class LineOpening {
    Opened,
    // A setting the line does not take (a text that names no setting, or a
    // port name that the serial backend refuses); the port stays closed.
    Refused,
    // The port name does not fit PortName, which is left empty; the port
    // stays closed.
    PortNameTooLong,
    // The port did not open.
    NotOpened,
};

// What opening does with an exception of the port while it closes and
// opens it.
enum class PortErrors {
    // Tells the user that the port is lost, asks the front end to close,
    // and goes on, as ApplySettings does.
    Report,
    // Lets it leave the call, for a caller that says in its own words which
    // port failed and why.
    Raise,
};

// The bus master's side of the device protocol: one request/response
// transaction per Request, with the pause before each write, two repeat
// budgets and the result codes; and the line settings, kept as the four
// short texts that ShowExchangeError and ApplySettings read.
// Every request goes out on the serial line it is made with, which must
// outlive it.
class TComPortClass {
  public:
    // `closeRequest`, when given, is called once the user has been told that
    // the port was lost: a front end ends its work on it.
    TComPortClass(SerialLine& port, MessageBoxes& messages, Clock& clock,
                  std::function<void()> closeRequest = nullptr);
    ~TComPortClass() = default;
    TComPortClass(const TComPortClass&) = delete;
    TComPortClass& operator=(const TComPortClass&) = delete;

    // The serial line of every request.
    SerialLine& Port() const { return port_; }
    // Where the exchange's own boxes go (ShowExchangeError, a lost port). A
    // command that gathers them into a report of its own puts its sink in
    // for a while (MessagesRedirect).
    MessageBoxes& Messages() const { return *messages_; }
    void SetMessages(MessageBoxes& messages) { messages_ = &messages; }
    // The clock of its pauses and of the clock broadcast.
    Clock& TimeSource() const { return clock_; }
    // Reads of the line through ReadPort, so that the observer sees them.
    ReadBytes LineReader();

    std::int32_t FrameLength = 0;
    std::int32_t DataLength = 0;
    std::int32_t ReplyLength = 0;
    std::int32_t Repeats1 = kExchangeDefaults.repeats1;
    std::int32_t Repeats2 = kExchangeDefaults.repeats2;
    std::int32_t TxDelay = kExchangeDefaults.txDelayMs;
    std::int32_t RxDelay = kExchangeDefaults.rxDelayMs;
    // The four texts start as kExchangeDefaults gives them.
    char BaudText[7] = {};
    char ParityText[2] = {};
    char StopBitsText[2] = {};
    // Room for any device path of this platform.
    char PortName[4096] = {};

    // One transaction, its result as a value: the outcome, and the device's
    // exception code where it sent one. The reply goes into `reply` from its
    // first byte; a reply that would not fit is refused as a bad reply,
    // never written past the buffer. With `expected`, only that reply is
    // taken as a success.
    ExchangeResult Transact(std::int32_t deviceIndex, std::uint8_t function,
                            std::int32_t dataLength, const std::uint8_t* data,
                            std::span<std::uint8_t> reply, const ExpectedReply* expected = nullptr);
    // The same transaction returning the plain result code.
    std::int32_t Request(std::int32_t deviceIndex, std::uint8_t function, std::int32_t dataLength,
                         const std::uint8_t* data, std::span<std::uint8_t> reply);
    // The same, taking only the expected reply as a success.
    std::int32_t Request(std::int32_t deviceIndex, std::uint8_t function, std::int32_t dataLength,
                         const std::uint8_t* data, std::span<std::uint8_t> reply,
                         const ExpectedReply& expected);
    std::int32_t BuildFrame(std::int32_t deviceIndex, std::uint8_t function,
                            const std::uint8_t* data, std::uint8_t* frame);
    std::int32_t Transfer(const std::uint8_t* frame, std::span<std::uint8_t> reply);
    std::int32_t WritePort(const std::uint8_t* buffer, std::int32_t count);
    std::int32_t ReadPort(std::uint8_t* buffer, std::int32_t count);
    void Pause(std::int32_t milliseconds);
    // Drops what the port holds either way. Raises what the port raises.
    void ClearPortBuffers();

    // For attempts made through the steps above rather than Request (the
    // device scan): tells the observer an attempt's result, and returns it.
    std::int32_t NoteResult(std::int32_t deviceIndex, std::int32_t code);
    ExchangeResult NoteResult(std::int32_t deviceIndex, const ExchangeResult& result);
    // Such attempts that went unanswered leave the line suspect, as failed
    // attempts of a request do: the next request first waits for a quiet line.
    void SuspectLine() { lineSuspect_ = true; }

    // Opens the port with `settings`: the four texts take them first (so
    // that the messages name the port, and ApplySettings reopens it with
    // them), then the port is closed, given every setting up to the first
    // that it does not take, and opened.
    LineOpening Open(const LineSettings& settings, PortErrors errors = PortErrors::Report);
    // The same with the settings that the four texts give; 0 when the port
    // is open afterwards, -1 otherwise.
    std::int32_t ApplySettings();
    // What the four texts give, as ApplySettings reads them.
    ParsedLineSettings TextSettings() const;
    void ClosePort();

    void SetRepeats1(std::int32_t value) { Repeats1 = value; }
    void SetRepeats2(std::int32_t value) { Repeats2 = value; }
    std::int32_t GetTxDelay() const { return TxDelay; }
    void SetTxDelay(std::int32_t value) { TxDelay = value; }
    std::int32_t GetRxDelay() const { return RxDelay; }
    void SetRxDelay(std::int32_t value) { RxDelay = value; }

    void ShowExchangeError(std::int32_t deviceIndex, std::int32_t code);
    void ShowExchangeError(std::int32_t deviceIndex, const ExchangeResult& result);

    // Told of every step of each request; none by default.
    void SetObserver(ExchangeObserver* observer) { observer_ = observer; }
    ExchangeObserver* Observer() const { return observer_; }

  private:
    ExchangeResult TransferExpecting(const std::uint8_t* frame, std::span<std::uint8_t> reply,
                                     const ExpectedReply* expected);
    // Writes the texts of `settings`; false, with PortName left empty, when
    // the port name does not fit.
    bool StoreSettingTexts(const LineSettings& settings);
    LineOpening OpenChecked(const ParsedLineSettings& checked, PortErrors errors);
    // Waits for the line to fall quiet before a write, covering what
    // earlier requests left `owed`; false when it does not.
    bool LineFallsQuiet(const LateReplies::Owed& owed);
    void ReportPortLost();

    // Each tells the observer, if there is one, of one step.
    void NoteClear();
    void NotePause(std::int32_t milliseconds);
    void NoteWrite(const std::uint8_t* frame, std::int32_t count);
    void NoteRead(const std::uint8_t* buffer, std::int32_t asked, std::int32_t received);
    void NoteRepeat(std::int32_t deviceIndex, std::int32_t failure);

    SerialLine& port_;
    MessageBoxes* messages_;
    Clock& clock_;
    std::function<void()> closeRequest_;
    std::uint8_t frame_[kFrameBufferSize] = {};

    // Line discipline across requests. After a failed attempt the line is
    // suspect: a reply may still be on its way, and the device answers
    // every request it heard, so the next write waits for a quiet line.
    bool lineSuspect_ = false;
    // How late the device has been seen to answer, and how many of its
    // replies may still be owed: the next request first waits that long
    // for them.
    LateReplies lateReplies_;

    ExchangeObserver* observer_ = nullptr;
};

// Sends the exchange's boxes to `messages` while it exists.
class MessagesRedirect {
  public:
    MessagesRedirect(TComPortClass& exchange, MessageBoxes& messages)
        : exchange_(exchange), saved_(exchange.Messages()) {
        exchange.SetMessages(messages);
    }
    ~MessagesRedirect() { exchange_.SetMessages(saved_); }
    MessagesRedirect(const MessagesRedirect&) = delete;
    MessagesRedirect& operator=(const MessagesRedirect&) = delete;

  private:
    TComPortClass& exchange_;
    MessageBoxes& saved_;
};
