/*
 * Turns exchange events into the text lines of the log, and builds the titles and headings that
 * introduce a command. Format stamps each event relative to the first one it sees after
 * StartCommand and remembers its time, which FormatNote reuses because a note brings no time of
 * its own. The free functions keep no state between calls.
 */
#include "exchange/exchange_log.h"

#include <cstdio>

#include "exchange/comportclass.h"
#include "exchange/line_settings.h"

namespace {

// "  1234.567" in milliseconds from microseconds, without rounding through
// a floating point number.
std::string Milliseconds(std::int64_t us) {
    char text[32];
    // Quotient and remainder keep every microsecond: 25113 gives 25 and 113, printed as "25.113"
    // after padding. Without the zero padding, 4 us would read as 0.4 instead of 0.004. The time
    // must not be negative, since the remainder would carry a sign too.
    std::snprintf(text, sizeof text, "%6lld.%03lld", static_cast<long long>(us / 1000),
                  static_cast<long long>(us % 1000));
    return text;
}

}  // namespace

std::string HexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::uint8_t byte : bytes) {
        // The blank goes before each byte except the first, so none trails and an empty span gives
        // an empty string.
        if (!text.empty()) text += ' ';
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::string ResultWords(std::int32_t code, std::int32_t deviceIndex, std::string_view portName) {
    if (code == kResultOk) return "успешно";
    return ExchangeErrorMessage(deviceIndex, code, portName).text;
}

std::string CommandHeading(std::string_view title, const LocalDateTime& now) {
    char time[32];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d %02d.%02d", now.hour, now.minute, now.second,
                  now.day, now.month);
    return "--- " + std::string(time) + " " + std::string(title) + " ---";
}

std::string ExchangeLogFormatter::FormatNote(std::string_view text) const {
    // Before the first event of a command both times are unset; each falls back so that the
    // difference is 0 and the note shows 0.000.
    const std::int64_t at = lastUs_.value_or(0);
    return Milliseconds(at - startUs_.value_or(at)) + "   " + std::string(text);
}

std::string ExchangeLogFormatter::Format(const ExchangeEvent& event) {
    // Must come before the subtraction below, which dereferences startUs_; the first event thus
    // gets time 0.
    if (!startUs_) startUs_ = event.timeUs;
    lastUs_ = event.timeUs;
    std::string line = Milliseconds(event.timeUs - *startUs_);
    switch (event.kind) {
        case ExchangeEventKind::Write:
            return line + " → " + HexBytes(event.bytes);
        case ExchangeEventKind::Read: {
            // Appended piece by piece: MinGW's GCC 12 warns (-Wrestrict) on
            // a literal + std::string here.
            std::string count = "(";
            count += std::to_string(event.bytes.size());
            count += " из ";
            count += std::to_string(event.asked);
            count += ")";
            // The count first: a block's bytes run far to the right.
            if (event.bytes.empty()) return line + " ← " + count;
            return line + " ← " + count + " " + HexBytes(event.bytes);
        }
        case ExchangeEventKind::Clear:
            return line + "   очистка буферов приема и передачи";
        case ExchangeEventKind::Pause:
            return line + "   пауза " + std::to_string(event.milliseconds) + " мс";
        case ExchangeEventKind::Repeat:
            return line + "   повтор после " + std::to_string(event.code) + ": " +
                   ResultWords(event.code, event.deviceIndex, event.portName);
        case ExchangeEventKind::Result:
            // Leaves the switch for the shared return below, so the function returns a line on
            // every path.
            break;
    }
    return line + "   результат " + std::to_string(event.code) + ": " +
           ResultWords(event.code, event.deviceIndex, event.portName);
}

std::string LineDescription(int baud, char parity, int stopBits) {
    // The 8 is a literal, not a port setting. Starting from a std::string matters: a bare literal
    // plus the parity char would be pointer arithmetic.
    return std::to_string(baud) + " бит/с, 8" + parity + std::to_string(stopBits);
}

std::string LineDescription(const SerialLine& port) {
    // Any stop bit setting other than sbTwoStopBits is shown as 1.
    return LineDescription(BaudRateValue(port.BaudRate), TextOf(port.Parity.Bits)[0],
                           port.StopBits == sbTwoStopBits ? 2 : 1);
}

std::string ReadCommandTitle(int device, std::string_view where) {
    return "Чтение архива, устройство " + std::to_string(device) + ", " + std::string(where);
}

std::string ScanCommandTitle(int from, int to, std::string_view where) {
    return "Поиск устройств " + std::to_string(from) + "–" + std::to_string(to) + ", " +
           std::string(where);
}

std::string BatchCommandTitle(std::string_view where) {
    return "Чтение нескольких устройств, " + std::string(where);
}

std::string CreateCommandTitle(std::string_view file) {
    return "Создание файла архива " + std::string(file);
}
