#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "exchange/exchange_defaults.h"
#include "exchange/exchange_observer.h"
#include "exchange/late_replies.h"
#include "exchange/line_io.h"
#include "exchange/protocol.h"
#include "exchange/reply_reader.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "serial/serial_line.h"

// Exchange result codes (0 is success); device exception codes 1 to 255
// are passed on as they come.
inline constexpr std::int32_t kResultOk = 0;
inline constexpr std::int32_t kResultUnknownFunction = 1;
// A device's exception code: its database is being written.
inline constexpr std::int32_t kResultDeviceBusy = 6;
inline constexpr std::int32_t kResultBadReply = 128;
inline constexpr std::int32_t kResultIncomplete = 129;
inline constexpr std::int32_t kResultNoReply = 130;
inline constexpr std::int32_t kResultCrc = 131;
inline constexpr std::int32_t kResultPortNotOpened = 132;
// Never produced here; they have messages because a device may send them
// as its exception code.
inline constexpr std::int32_t kResultPortNotConfigured = 133;
inline constexpr std::int32_t kResultPortSetupAtPowerOff = 134;
inline constexpr std::int32_t kResultPortSetupFailed = 135;
inline constexpr std::int32_t kResultPortClosed = 256;

inline constexpr int kFrameBufferSize = 3000;

// What a result code tells the user.
struct ExchangeMessage {
    std::string text;
    std::string caption;
    MessageIcon icon = MessageIcon::Warning;
};
ExchangeMessage ExchangeErrorMessage(std::int32_t deviceIndex, std::int32_t code,
                                     std::string_view portName);

// Copies text into a fixed zero-terminated field; false, and the field
// untouched, when it does not fit.
template <std::size_t N>
bool SetFixedText(char (&field)[N], std::string_view text) {
    if (text.size() >= N) return false;
    text.copy(field, text.size());
    field[text.size()] = '\0';
    return true;
}

// The bus master's side of the device protocol: one request/response
// transaction per Request, with the pause before each write, two repeat
// budgets and the result codes; and the line settings as short texts.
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

    // One transaction. The reply goes into `reply` from its first byte; a
    // reply that would not fit is refused as a bad reply, never written
    // past the buffer.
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
    // Such attempts that went unanswered leave the line suspect, as failed
    // attempts of a request do: the next request first waits for a quiet line.
    void SuspectLine() { lineSuspect_ = true; }

    std::int32_t ApplySettings();
    void ClosePort();

    void SetRepeats1(std::int32_t value) { Repeats1 = value; }
    void SetRepeats2(std::int32_t value) { Repeats2 = value; }
    std::int32_t GetTxDelay() const { return TxDelay; }
    void SetTxDelay(std::int32_t value) { TxDelay = value; }
    std::int32_t GetRxDelay() const { return RxDelay; }
    void SetRxDelay(std::int32_t value) { RxDelay = value; }

    void ShowExchangeError(std::int32_t deviceIndex, std::int32_t code);

    // Told of every step of each request; none by default.
    void SetObserver(ExchangeObserver* observer) { observer_ = observer; }
    ExchangeObserver* Observer() const { return observer_; }

  private:
    std::int32_t RequestExpecting(std::int32_t deviceIndex, std::uint8_t function,
                                  std::int32_t dataLength, const std::uint8_t* data,
                                  std::span<std::uint8_t> reply, const ExpectedReply* expected);
    std::int32_t TransferExpecting(const std::uint8_t* frame, std::span<std::uint8_t> reply,
                                   const ExpectedReply* expected);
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
