#pragma once

// Test doubles for the exchange's unit tests: a clock that moves only in
// virtual time, a serial port that answers from a script, a reference
// CRC, and a fixture that puts them in place of the main window's port.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "exchange/comportclass.h"
#include "platform/clock.h"
#include "serial/comport.h"
#include "support/reference_crc.h"
#include "support/scripted.h"
#include "support/virtual_clock.h"

namespace exchange_test {

using Bytes = std::vector<std::uint8_t>;

using reference::ReferenceCrc;

// The bytes followed by their CRC, low byte first, as on the wire.
inline Bytes WithCrc(Bytes bytes) {
    const std::uint16_t crc = ReferenceCrc(bytes);
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
    return bytes;
}

// The same reply with one byte changed.
inline Bytes Flipped(Bytes bytes, std::size_t index) {
    bytes.at(index) ^= 0xFF;
    return bytes;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The time a real read of `wanted` bytes waits with the port's default
// time-outs: the total time-out when nothing comes, the interval time-out
// after the last byte when only part comes.
constexpr std::int64_t NothingCameMs(int wanted) { return 100LL * wanted + 1000; }
constexpr std::int64_t PartCameMs = 100;

// A virtual clock that counts how it is used. A wait that runs away (as
// one that waited for the next day would, or one that spins on the clock
// without sleeping, which virtual time never ends) fails the test instead
// of hanging it.
class TestClock final : public Clock {
  public:
    explicit TestClock(std::int64_t startMs = 12 * 3'600'000LL)
        : inner_(startMs), startUs_(startMs * 1000) {}

    std::int32_t TimeOfDayMs() override {
        if (++readings > kRunawayReadings) throw std::runtime_error("the clock is read in a spin");
        return inner_.TimeOfDayMs();
    }
    LocalDateTime Now() override { return inner_.Now(); }
    void SleepFor(std::chrono::microseconds duration) override {
        ++sleeps;
        if (ElapsedUs() > kRunawayUs) throw std::runtime_error("a wait ran away in virtual time");
        inner_.Advance(duration);
    }

    void Advance(std::chrono::microseconds duration) { inner_.Advance(duration); }
    void SetNow(const LocalDateTime& now) { inner_.SetNow(now); }
    // Virtual time passed since the clock was made.
    std::int64_t ElapsedUs() const { return inner_.ElapsedUs() - startUs_; }

    int readings = 0;
    int sleeps = 0;

  private:
    static constexpr std::int64_t kRunawayUs = 10LL * 60 * 1'000'000;
    static constexpr int kRunawayReadings = 10'000'000;
    VirtualClock inner_;
    std::int64_t startUs_;
};

// A serial port that records what the exchange does with it and answers
// each written request with the next reply of its script. Each write makes
// the device answer afresh: whatever the exchange left unread of the
// previous answer is dropped, so every attempt sees exactly its scripted
// reply. An empty reply, or a used-up script, is a silent device. Reads
// that come up short advance the clock by the time a real read would have
// waited.
//
// For the line's own timing, a test can also put bytes on the line at a
// moment of virtual time (ArriveAt, or from onWrite) and keep unread input
// across writes (keepInput), as on a real line; a read then waits for them
// as the real one would: until all it asked for came, the interval time-out
// after the last byte, or the total time-out.
class FakePort final : public TComPort {
  public:
    explicit FakePort(TestClock& clock) : clock_(clock) {}

    // Bytes that come on the line `atMs` milliseconds of virtual time after
    // the clock was made.
    void ArriveAt(std::int64_t atMs, const Bytes& bytes) {
        const std::int64_t atUs = atMs * 1000;
        auto it = std::upper_bound(arrivals_.begin(), arrivals_.end(), atUs,
                                   [](std::int64_t t, const Arrival& a) { return t < a.atUs; });
        arrivals_.insert(it, Arrival{atUs, bytes});
    }
    // Virtual time now, in milliseconds since the clock was made.
    std::int64_t NowMs() const { return clock_.ElapsedUs() / 1000; }

    struct OpenedWith {
        TBaudRate baudRate;
        TParityBits parity;
        TStopBits stopBits;
        std::string port;
    };

    bool Connected() const override { return connected; }

    void Open() override {
        events.push_back("Open");
        if (throwOnOpen) throw EComPort("Открытие порта " + Port, "порт занят");
        if (connected) return;
        connected = true;
        opened.push_back({BaudRate, Parity.Bits, StopBits, Port});
    }

    // Like the component, a failing close has released the port already.
    void Close() override {
        events.push_back("Close");
        connected = false;
        if (throwOnClose) throw EComPort("Закрытие порта " + Port, "ошибка ввода-вывода");
    }

    void ClearBuffer(bool input, bool output) override {
        events.push_back("ClearBuffer");
        ++clears;
        if (throwOnClear) throw EComPort("Очистка буферов порта " + Port, "устройство отключено");
        if (input) {
            // What has come by now, whether or not a read has seen it yet.
            pending_.clear();
            while (!arrivals_.empty() && arrivals_.front().atUs <= clock_.ElapsedUs()) {
                arrivals_.erase(arrivals_.begin());
            }
        }
        (void)output;
    }

    int Write(const void* buffer, int n) override {
        events.push_back("Write");
        if (throwOnWrite) throw EComPort("Запись в порт " + Port, "устройство отключено");
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        frames.emplace_back(bytes, bytes + n);
        writeTimesMs.push_back(NowMs());
        if (!keepInput) pending_.clear();
        if (!replies.empty()) {
            pending_.insert(pending_.end(), replies.front().begin(), replies.front().end());
            replies.pop_front();
        }
        if (onWrite) onWrite(static_cast<int>(frames.size()));
        return n;
    }

    int Read(void* buffer, int n) override {
        events.push_back("Read " + std::to_string(n));
        readTimeouts.push_back(Timeouts);
        if (throwOnRead) throw EComPort("Чтение из порта " + Port, "устройство отключено");
        auto* out = static_cast<std::uint8_t*>(buffer);
        const std::int64_t totalEndUs =
            clock_.ElapsedUs() +
            1000 * (static_cast<std::int64_t>(Timeouts.ReadTotalMultiplier) * n +
                    Timeouts.ReadTotalConstant);
        int got = 0;
        std::int64_t lastByteUs = 0;
        for (;;) {
            const std::int64_t nowUs = clock_.ElapsedUs();
            while (!arrivals_.empty() && arrivals_.front().atUs <= nowUs) {
                const Bytes& bytes = arrivals_.front().bytes;
                pending_.insert(pending_.end(), bytes.begin(), bytes.end());
                arrivals_.erase(arrivals_.begin());
            }
            const int taken = std::min<int>(n - got, static_cast<int>(pending_.size()));
            for (int i = 0; i < taken; ++i) {
                out[got++] = pending_.front();
                pending_.pop_front();
            }
            if (taken > 0) lastByteUs = nowUs;
            if (got == n) return got;
            std::int64_t endUs = totalEndUs;
            if (got > 0) {
                endUs = std::min<std::int64_t>(endUs, lastByteUs + 1000LL * Timeouts.ReadInterval);
            }
            if (!arrivals_.empty() && arrivals_.front().atUs <= endUs) {
                clock_.Advance(std::chrono::microseconds(arrivals_.front().atUs - nowUs));
                continue;
            }
            clock_.Advance(std::chrono::microseconds(std::max<std::int64_t>(0, endUs - nowUs)));
            return got;
        }
    }

    // Script and failures, set by the test.
    std::deque<Bytes> replies;
    // Unread input stays across writes, as on a real line.
    bool keepInput = false;
    // Called after each write with its number (1 for the first).
    std::function<void(int)> onWrite;
    bool connected = false;
    bool throwOnOpen = false;
    bool throwOnClose = false;
    bool throwOnClear = false;
    bool throwOnWrite = false;
    bool throwOnRead = false;

    // What the exchange did.
    std::vector<std::string> events;
    std::vector<Bytes> frames;
    std::vector<OpenedWith> opened;
    int clears = 0;
    // The virtual time of each write, and the time-outs of each read.
    std::vector<std::int64_t> writeTimesMs;
    std::vector<TComTimeouts> readTimeouts;

  private:
    struct Arrival {
        std::int64_t atUs;
        Bytes bytes;
    };

    TestClock& clock_;
    std::deque<std::uint8_t> pending_;
    std::vector<Arrival> arrivals_;
};

// One exchange object wired to the fake port, a virtual clock and scripted
// message boxes; the process-wide port is put back after each test. Boxes
// and close requests also go into the port's event list, so that a test can
// see what happened in which order.
class ExchangeFixture : public ::testing::Test {
  protected:
    ExchangeFixture() {
        ComPort1 = &port;
        DeviceIndex = 0;
        messages.onShow = [this](const ShownMessage&) { port.events.push_back("Box"); };
    }
    ~ExchangeFixture() override {
        ComPort1 = nullptr;
        DeviceIndex = 0;
    }

    TestClock clock;
    FakePort port{clock};
    ScriptedMessageBoxes messages;
    TComPortClass exchange{messages, clock, [this] {
                               ++closeRequests;
                               port.events.push_back("CloseMainWindow");
                           }};
    int closeRequests = 0;
};

inline const char* const kPortLostText =
    "COM-порт отключен. Проверьте оборудование, перезапустите программу.";

// Exactly one box was shown: the lost-port error.
inline void ExpectPortLostBox(const ScriptedMessageBoxes& messages) {
    ASSERT_EQ(messages.Shown().size(), 1u);
    const ShownMessage& box = messages.Shown()[0];
    EXPECT_EQ(box.kind, ShownMessage::Kind::Box);
    EXPECT_EQ(box.text, kPortLostText);
    EXPECT_EQ(box.caption, "Ошибка");
    EXPECT_EQ(box.icon, MessageIcon::Error);
    EXPECT_EQ(box.buttons, MessageButtons::Ok);
}

}  // namespace exchange_test
