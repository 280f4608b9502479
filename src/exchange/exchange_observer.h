#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// What the exchange tells an observer of each step it takes. The exchange
// works without one; given one, it reports every step as it happens, on the
// thread that runs the request.
enum class ExchangeEventKind {
    Clear,   // the port's buffers, input and output, were emptied
    Pause,   // a pause begins
    Write,   // a frame was written
    Read,    // a read of the port returned
    Repeat,  // a failed attempt is followed by another
    Result,  // a request returns its result code
};

// One step. Only the fields of its kind are set; `bytes` and `portName`
// point into the exchange and are valid only during the call.
struct ExchangeEvent {
    ExchangeEventKind kind = ExchangeEventKind::Result;
    // Microseconds on the exchange clock's monotonic reading.
    std::int64_t timeUs = 0;
    // Write: the frame; Read: the bytes received.
    std::span<const std::uint8_t> bytes{};
    // Read: the number of bytes asked for.
    std::int32_t asked = 0;
    // Pause: its length.
    std::int32_t milliseconds = 0;
    // Repeat: the failure that is repeated; Result: the result code.
    std::int32_t code = 0;
    // Repeat, Result: the device index and the port, as the messages name them.
    std::int32_t deviceIndex = 0;
    std::string_view portName{};
};

class ExchangeObserver {
  public:
    virtual ~ExchangeObserver() = default;
    virtual void OnExchangeEvent(const ExchangeEvent& event) = 0;
    // A line from the command that runs the exchange, on what it did besides
    // (a backup kept of the archive file). It has no time of its own: the
    // log shows it at the step before it. Ignored unless overridden.
    virtual void OnNote(std::string_view text) { static_cast<void>(text); }
    // A command begins under this title (the read of a device, a scan, a
    // batch): the log heads its lines with it and counts their times from 0
    // again. Ignored unless overridden.
    virtual void BeginCommand(std::string_view title) { static_cast<void>(title); }
};

// Tells `observer`, when there is one, a note of a command (OnNote).
void NoteToObserver(ExchangeObserver* observer, std::string_view text);
// Tells `observer`, when there is one, that a command begins (BeginCommand).
void BeginCommandOf(ExchangeObserver* observer, std::string_view title);
