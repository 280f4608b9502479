#pragma once

#include <cstdint>
#include <string>

#include "exchange/comportclass.h"
#include "platform/clock.h"

// The clock broadcast: function 70 to address 0, which every device on the
// line takes, with the computer's local second, minute, hour, day and month.
// No device answers it, so all that is known afterwards is that the time was
// sent, not that a device set it.
struct ClockBroadcast {
    // The exchange's result: kResultOk once the frame was written.
    std::int32_t code = 0;
    // The time the frame carried.
    LocalDateTime sent{};
};

// Sends the exchange clock's time now. Raises what the port raises.
ClockBroadcast BroadcastClock(TComPortClass& exchange);

// The caption of the clock command's boxes in every front end.
inline constexpr const char* kClockCaption = "Установка времени устройств";

// The question before the broadcast: "Отправить время компьютера 12.06.2026
// 03:00:00 всем устройствам линии порт /dev/ttyUSB0?"; No is its answer by
// default.
std::string ClockQuestionText(const LocalDateTime& now, const std::string& line);

// "время компьютера 03:00:00 12.06 отправлено устройствам линии (ответа на эту
// команду нет)".
std::string ClockSentText(const LocalDateTime& sent);
