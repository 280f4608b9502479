#pragma once

#include <cstdio>
#include <string>

#include "exchange/exchange_log.h"
#include "exchange/exchange_observer.h"
#include "platform/clock.h"
#include "terminal.h"

namespace cli {

// --trace: the lines of the window's exchange log, on a stream (standard
// error). An open progress line there is ended first, so that it never
// runs into a log line.
class TraceObserver final : public ExchangeObserver {
  public:
    TraceObserver(TerminalLine& line, std::FILE* stream, Clock& clock)
        : line_(line), stream_(stream), clock_(clock) {}

    // Heads the lines of the command that begins now; its times count from 0.
    void BeginCommand(std::string_view title) override;
    void OnExchangeEvent(const ExchangeEvent& event) override;
    void OnNote(std::string_view text) override;

  private:
    void Print(const std::string& text);

    TerminalLine& line_;
    std::FILE* stream_;
    Clock& clock_;
    ExchangeLogFormatter formatter_;
};

}  // namespace cli
