/*
 * Turns command headings, exchange events and notes into text and writes them to one stream, first
 * ending any progress line left open on the terminal.
 */
#include "trace.h"

#include "console_output.h"

namespace cli {

void TraceObserver::BeginCommand(std::string_view title) {
    formatter_.StartCommand();
    Print(CommandHeading(title, clock_.Now()));
}

void TraceObserver::OnExchangeEvent(const ExchangeEvent& event) { Print(formatter_.Format(event)); }

void TraceObserver::OnNote(std::string_view text) { Print(formatter_.FormatNote(text)); }

void TraceObserver::Print(const std::string& text) {
    line_.Break();
    Write(stream_, text + "\n");
}

}  // namespace cli
