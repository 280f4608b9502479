#pragma once

// The part of telnet and its COM port control option (RFC 854, RFC 2217)
// that a client of a serial device server needs, as pure functions and a
// decoder without I/O: the line (rfc2217_line.cpp) sends what these build
// and feeds the decoder what it receives.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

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

// The COM port option's commands from the client; the server answers each
// with the same number plus kServerOffset.
enum class ComCommand : std::uint8_t {
    SetBaudRate = 1,
    SetDataSize = 2,
    SetParity = 3,
    SetStopSize = 4,
    SetControl = 5,
    PurgeData = 12,
};
inline constexpr std::uint8_t kServerOffset = 100;

// RFC 2217's values for the settings.
inline constexpr std::uint8_t kParityNone = 1;
inline constexpr std::uint8_t kParityOdd = 2;
inline constexpr std::uint8_t kParityEven = 3;
inline constexpr std::uint8_t kPurgeBoth = 3;

// Data bytes as telnet carries them: each 0xFF doubled.
std::vector<std::uint8_t> EscapeData(std::span<const std::uint8_t> data);

// IAC verb option.
std::vector<std::uint8_t> Negotiation(std::uint8_t verb, std::uint8_t option);

// IAC SB COM-PORT-OPTION command value IAC SE, the value escaped.
std::vector<std::uint8_t> ComPortCommand(ComCommand command, std::span<const std::uint8_t> value);
// The baud rate as its four bytes, most significant first.
std::vector<std::uint8_t> BaudRateValue(std::uint32_t bitsPerSecond);

// What the decoder found besides data.
struct Event {
    enum class Kind { Negotiation, SubNegotiation };
    Kind kind = Kind::Negotiation;
    // Negotiation: kWill, kWont, kDo or kDont.
    std::uint8_t verb = 0;
    std::uint8_t option = 0;
    // SubNegotiation: its bytes after the option, unescaped (for the COM
    // port option, the command and its value).
    std::vector<std::uint8_t> payload;

    bool operator==(const Event&) const = default;
};

// Splits what the server sends into data and telnet commands. A command may
// be split across any number of Feed calls.
class Decoder {
  public:
    // Appends the data bytes of `received` to `data` and the commands to
    // `events`, in their order within the stream.
    void Feed(std::span<const std::uint8_t> received, std::vector<std::uint8_t>& data,
              std::vector<Event>& events);

  private:
    enum class State { Data, Iac, Verb, Sub, SubIac };
    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    std::vector<std::uint8_t> sub_;
};

// A server's answer to one of the settings: its value as a number (the
// baud rate's four bytes, or the one byte of the others); none when the
// payload is no answer to `command`.
std::optional<std::uint32_t> ComReplyValue(const Event& event, ComCommand command);

// What a client answers to the server's negotiation of `option`: it wants
// binary transmission, suppressed go-ahead and the COM port option, and
// nothing else. Empty when nothing is to be said (the option already in
// the state asked, or a refusal of what was not on).
class OptionStates {
  public:
    std::vector<std::uint8_t> Answer(std::uint8_t verb, std::uint8_t option);
    // Marks what the client itself asked at connect, so that the server's
    // agreement is not answered again.
    void Asked(std::uint8_t verb, std::uint8_t option);
    // Whether the server took part in the COM port option (DO or WILL),
    // refused it (DONT or WONT), or has not said.
    std::optional<bool> ComPortAccepted() const { return comPort_; }

  private:
    // Per option, whether we (local) and the server (remote) have it on.
    bool local_[256] = {};
    bool remote_[256] = {};
    bool askedLocal_[256] = {};
    bool askedRemote_[256] = {};
    std::optional<bool> comPort_;
};

}  // namespace telnet
