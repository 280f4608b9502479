#pragma once

// The exchange's unit tests: helpers for frames and replies, and a fixture
// that puts the scripted port (support/fake_port.h) and its virtual clock in
// place of the main window's port.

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
#include "support/fake_port.h"
#include "support/reference_crc.h"
#include "support/scripted.h"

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

// One exchange object wired to the fake port, a virtual clock and scripted
// message boxes. Boxes
// and close requests also go into the port's event list, so that a test can
// see what happened in which order.
class ExchangeFixture : public ::testing::Test {
  protected:
    ExchangeFixture() {
        messages.onShow = [this](const ShownMessage&) { port.events.push_back("Box"); };
    }

    TestClock clock;
    FakePort port{clock};
    ScriptedMessageBoxes messages;
    TComPortClass exchange{port, messages, clock, [this] {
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
