#include "exchange/clock_broadcast.h"

#include <array>
#include <cstdio>

#include "exchange/protocol.h"

namespace {

constexpr std::int32_t kClockBytes = 5;

// Takes the clock bytes of the frame as it is written, and passes every
// step on to the observer that was there.
class SentClock final : public ExchangeObserver {
  public:
    explicit SentClock(TComPortClass& exchange)
        : exchange_(exchange), previous_(exchange.Observer()) {
        exchange_.SetObserver(this);
    }
    ~SentClock() override { exchange_.SetObserver(previous_); }
    SentClock(const SentClock&) = delete;
    SentClock& operator=(const SentClock&) = delete;

    void OnExchangeEvent(const ExchangeEvent& event) override {
        if (event.kind == ExchangeEventKind::Write && event.bytes.size() >= 2 + kClockBytes) {
            sent_ = {.second = event.bytes[2],
                     .minute = event.bytes[3],
                     .hour = event.bytes[4],
                     .day = event.bytes[5],
                     .month = event.bytes[6],
                     .year = exchange_.TimeSource().Now().year};
        }
        if (previous_ != nullptr) previous_->OnExchangeEvent(event);
    }
    void OnNote(std::string_view text) override {
        if (previous_ != nullptr) previous_->OnNote(text);
    }
    void BeginCommand(std::string_view title) override {
        if (previous_ != nullptr) previous_->BeginCommand(title);
    }

    const LocalDateTime& Sent() const { return sent_; }

  private:
    TComPortClass& exchange_;
    ExchangeObserver* previous_;
    LocalDateTime sent_{};
};

}  // namespace

ClockBroadcast BroadcastClock(TComPortClass& exchange) {
    SentClock watch(exchange);
    // The data area is filled from the clock; the caller's bytes are not read.
    const std::array<std::uint8_t, kClockBytes> unused{};
    std::array<std::uint8_t, 8> reply{};
    ClockBroadcast broadcast;
    broadcast.code = exchange.Request(0, function_code::kClock, kClockBytes, unused.data(), reply);
    broadcast.sent = watch.Sent();
    // No reply tells when the frame has left, and closing the port drops
    // what it has not sent yet: the frame's time on the wire is waited for,
    // and as long again for the far side to take it off the line.
    if (broadcast.code == kResultOk) {
        const SerialLine& line = exchange.Port();
        constexpr int kFrameBytes = 2 + kClockBytes + 2;
        const int bits = kFrameBytes * BitsPerCharacter(line.Parity.Bits, line.StopBits);
        exchange.Pause(2 * (bits * 1000 / BaudRateValue(line.BaudRate) + 1) + 20);
    }
    return broadcast;
}

std::string ClockQuestionText(const LocalDateTime& now, const std::string& line) {
    char time[64];
    std::snprintf(time, sizeof time, "%02d.%02d.%04d %02d:%02d:%02d", now.day, now.month, now.year,
                  now.hour, now.minute, now.second);
    return std::string("Отправить время компьютера ") + time + " всем устройствам линии " + line +
           "?";
}

std::string ClockSentText(const LocalDateTime& sent) {
    char time[64];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d %02d.%02d", sent.hour, sent.minute,
                  sent.second, sent.day, sent.month);
    return std::string("время компьютера ") + time +
           " отправлено устройствам линии (ответа на эту команду нет)";
}
