#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "exchange/exchange_observer.h"
#include "platform/clock.h"
#include "serial/serial_line.h"

// The lines of the exchange log, one per event, the same in the window and
// on the command line:
//
//       0.000   очистка буферов приема и передачи
//       0.004   пауза 25 мс
//      25.113 → 01 43 00 01 31 CC
//      36.870 ← (3 из 3) 01 43 80
//     507.300   повтор после 130: устройство 1 /dev/ttyUSB0 не отвечает на запрос
//    2031.950   прежний файл сохранен как /home/user/arch.dat.20260615-104207.bak
//
// The time is in milliseconds since the command began; then the direction
// of the bytes (→ to the device, ← from it) and the bytes in hex, or what
// the exchange did. Results carry their code and the text the user would
// be shown for it.
class ExchangeLogFormatter {
  public:
    // The next event is the first of a new command: its time is 0.
    void StartCommand() {
        startUs_.reset();
        lastUs_.reset();
    }
    std::string Format(const ExchangeEvent& event);
    // A command's note (ExchangeObserver::OnNote), at the time of the last
    // event, e.g. "  2031.950   прежний файл сохранен как ...".
    std::string FormatNote(std::string_view text) const;

  private:
    std::optional<std::int64_t> startUs_;
    // The time of the last event that had one: a note is shown at it.
    std::optional<std::int64_t> lastUs_;
};

// "01 43 00 01 31 CC": upper-case hex, one blank between bytes.
std::string HexBytes(std::span<const std::uint8_t> bytes);

// The words for a result code: "успешно" for 0, else the message text of
// the code as ShowExchangeError would show it.
std::string ResultWords(std::int32_t code, std::int32_t deviceIndex, std::string_view portName);

// The line settings as the log and the scan show them: "9600 бит/с, 8N2".
std::string LineDescription(int baud, char parity, int stopBits);
std::string LineDescription(const SerialLine& port);

// The titles of the commands in the log, after what they do: "порт P", or
// "порт P, 9600 бит/с, 8N2" where the line matters.
std::string ReadCommandTitle(int device, std::string_view where);
std::string ScanCommandTitle(int from, int to, std::string_view where);
std::string BatchCommandTitle(std::string_view where);
std::string CreateCommandTitle(std::string_view file);

// The line that heads a command in the log: the local time and the title.
std::string CommandHeading(std::string_view title, const LocalDateTime& now);
