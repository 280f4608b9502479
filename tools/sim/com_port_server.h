#pragma once

// The access server's side of telnet with the COM port control option
// (RFC 854, RFC 2217), as much as a serial device server in front of one
// line needs: the option negotiated, the line set and acknowledged, the
// buffers purged, every 0xFF data byte doubled (com_port_server.cpp).

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "sim/line.h"

namespace sim {

// A setting a client may ask for that the far port can be told to refuse:
// it then answers with the value it keeps.
enum class ComSetting { Baud, DataSize, Parity, StopSize };

namespace telnet {
inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kSuppressGoAhead = 3;
inline constexpr std::uint8_t kComPortOption = 44;
// Client to server sub-options; the server answers each with its number + 100.
inline constexpr std::uint8_t kSignature = 0;
inline constexpr std::uint8_t kSetBaudRate = 1;
inline constexpr std::uint8_t kSetDataSize = 2;
inline constexpr std::uint8_t kSetParity = 3;
inline constexpr std::uint8_t kSetStopSize = 4;
inline constexpr std::uint8_t kSetControl = 5;
inline constexpr std::uint8_t kSetLineStateMask = 10;
inline constexpr std::uint8_t kSetModemStateMask = 11;
inline constexpr std::uint8_t kPurgeData = 12;
inline constexpr std::uint8_t kServerOffset = 100;
}  // namespace telnet

class ComPortServer {
  public:
    // What one piece of the client's stream came to.
    struct Input {
        std::vector<std::uint8_t> data;    // for the line, unescaped
        std::vector<std::uint8_t> answer;  // telnet commands to send back
        bool purgeReceived = false;        // PURGE-DATA 1 or 3: what the line sent us
        bool purgeTransmit = false;        // PURGE-DATA 2 or 3: what is still for the line,
                                           // `data` before the purge already dropped
        bool lineChanged = false;
    };

    // `line`: the far port's settings until the client sets others.
    explicit ComPortServer(const LineSettings& line, std::set<ComSetting> refused = {});

    // The client's bytes, in pieces as they come; a command may span pieces.
    void Take(std::span<const std::uint8_t> bytes, Input& input);
    const LineSettings& Line() const { return line_; }
    // Appends data for the client, each 0xFF doubled.
    static void Escape(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out);

  private:
    enum class State { Data, Iac, Option, Sub, SubIac };
    void Negotiate(std::uint8_t command, std::uint8_t option, Input& input);
    void SubOption(Input& input);
    void AnswerSub(std::uint8_t command, std::span<const std::uint8_t> value, Input& input);
    bool Refused(ComSetting setting) const { return refused_.count(setting) != 0; }

    LineSettings line_;
    std::set<ComSetting> refused_;
    State state_ = State::Data;
    std::uint8_t command_ = 0;
    std::vector<std::uint8_t> sub_;
    std::set<std::uint8_t> ours_;    // options we do
    std::set<std::uint8_t> theirs_;  // options the client does
};

}  // namespace sim
