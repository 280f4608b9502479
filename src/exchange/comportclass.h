#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "exchange/exchange_observer.h"
#include "platform/clock.h"
#include "platform/messages.h"
#include "serial/comport.h"

// The main window's serial port component and its close request. The main
// window sets both when it is created; tests put their own in. Every
// operation of TComPortClass reaches the port through ComPort1.
extern TComPort* ComPort1;
extern std::function<void()> CloseMainWindow;

// The selected device number minus one (0 to 30); the address on the wire
// is DeviceIndex + 1. Set by whoever picks the device (the main window's
// device box, the command line); 0 at start.
extern std::int32_t DeviceIndex;

// Exchange result codes (0 is success); device exception codes 1 to 255
// are passed on as they come.
inline constexpr std::int32_t kResultOk = 0;
inline constexpr std::int32_t kResultUnknownFunction = 1;
inline constexpr std::int32_t kResultBadReply = 128;
inline constexpr std::int32_t kResultIncomplete = 129;
inline constexpr std::int32_t kResultNoReply = 130;
inline constexpr std::int32_t kResultCrc = 131;
inline constexpr std::int32_t kResultPortNotOpened = 132;
inline constexpr std::int32_t kResultPortClosed = 256;

inline constexpr std::array<std::uint8_t, 16> AllowedFunctions = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0E, 0x0F, 0x11, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x64};

// The largest reply the count byte can announce: 255 + 5.
inline constexpr int kMaxReplyLength = 260;
inline constexpr int kFrameBufferSize = 3000;
inline constexpr int kFailurePauseMs = 300;

// CRC-16/MODBUS: polynomial 0x8005 reflected (0xA001), initial value
// 0xFFFF, input and output reflected, no final XOR. A count of 0 or less
// gives 0xFFFF.
std::uint16_t Crc16(std::int32_t count, const std::uint8_t* bytes);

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
class TComPortClass {
  public:
    TComPortClass(MessageBoxes& messages, Clock& clock);
    ~TComPortClass() = default;

    std::int32_t FrameLength = 0;
    std::int32_t DataLength = 0;
    std::int32_t ReplyLength = 0;
    std::int32_t Repeats1 = 5;
    std::int32_t Repeats2 = 10;
    std::int32_t TxDelay = 25;
    std::int32_t RxDelay = 20;
    char BaudText[7] = "9600";
    char ParityText[2] = "N";
    char StopBitsText[2] = "2";
    // Room for any device path of this platform.
    char PortName[4096] = "COM1";

    // One transaction. The reply goes into `reply` from its first byte; a
    // reply that would not fit is refused as a bad reply, never written
    // past the buffer.
    std::int32_t Request(std::int32_t deviceIndex, std::uint8_t function, std::int32_t dataLength,
                         const std::uint8_t* data, std::span<std::uint8_t> reply);
    std::int32_t BuildFrame(std::int32_t deviceIndex, std::uint8_t function,
                            const std::uint8_t* data, std::uint8_t* frame);
    std::int32_t Transfer(const std::uint8_t* frame, std::span<std::uint8_t> reply);
    std::int32_t WritePort(const std::uint8_t* buffer, std::int32_t count);
    std::int32_t ReadPort(std::uint8_t* buffer, std::int32_t count);
    void Pause(std::int32_t milliseconds);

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
    void ReportPortLost();
    void DropStaleInput();

    // Each tells the observer, if there is one, of one step.
    void NoteClear(ClearedBuffers buffers);
    void NotePause(std::int32_t milliseconds);
    void NoteWrite(const std::uint8_t* frame, std::int32_t count);
    void NoteRead(const std::uint8_t* buffer, std::int32_t asked, std::int32_t received);
    void NoteRepeat(std::int32_t failure);
    // Returns the code, so that a return statement can pass through it.
    std::int32_t NoteResult(std::int32_t deviceIndex, std::int32_t code);

    MessageBoxes& messages_;
    Clock& clock_;
    std::uint8_t frame_[kFrameBufferSize] = {};
    ExchangeObserver* observer_ = nullptr;
};
