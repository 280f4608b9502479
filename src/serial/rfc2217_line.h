#pragma once

#include <optional>
#include <vector>

#include "serial/net_line.h"
#include "serial/rfc2217_codec.h"

// rfc2217://: the frames over telnet with the COM port control option. At
// connect the far port is given our baud rate, 8 data bits, our parity and
// stop bits, and each value the server acknowledges is checked; a far port
// that does not take one is an error that names it. Only these four are
// sent: servers built on gensio 2.6 (Debian's ser2net 4.3) answer the
// control and flow control commands badly, and the line needs neither.
// Clearing the buffers also asks the server to purge its own (not awaited:
// the request that follows is behind it on the same stream). Every 0xFF
// data byte is doubled on the way out and undoubled on the way in.
class Rfc2217Line final : public NetLine {
  public:
    explicit Rfc2217Line(LineAddress address) : NetLine(std::move(address)) {}

  protected:
    void Receive(std::span<const std::uint8_t> bytes) override;
    void AfterConnect(int budgetMs) override;
    std::vector<std::uint8_t> Encode(std::span<const std::uint8_t> data) const override;
    void PurgeFarPort() override;

  private:
    void Answer(const telnet::Event& event);

    telnet::Decoder decoder_;
    telnet::OptionStates options_;
    // The COM port option's answers not yet looked at.
    std::vector<telnet::Event> replies_;
};
